#include "processor/HumListening.h"

#include "appkit/Prefs.h"
#include "dsp/tuner/AnalysisRing.h"
#include "dsp/tuner/TunerEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Hum sits far below playing levels: the finder looks down to -80 dB.
constexpr double floorAmplitude = 1.0e-4;
// The finder needs a steady stretch this long before the verdict.
constexpr double shortestSeconds = 0.7;
// An onset this early is the finder's own start.
constexpr double settleSeconds = 0.3;
} // namespace

HumListening::HumListening() = default;
HumListening::~HumListening() = default;

void HumListening::tick (HumLearnExchange& x, const AnalysisRing& ring, double fs, int mainsMode, double lagMs)
{
    const int request = x.request.load();
    if (request == HumLearnExchange::stopListening || request == HumLearnExchange::noRequest)
    {
        if (listening)
            x.listening.store (false);
        listening = false;
        return;
    }
    // A preparation since the run began drops what was heard at the old rate: listen afresh.
    if (x.prepared.exchange (false) && listening)
        listening = false;
    if (request == HumLearnExchange::listen && ! listening)
    {
        if (fs <= 0.0)
            return; // nothing plays yet: the learner gives up by itself
        begin (x, ring, fs, lagMs);
    }
    if (! listening)
        return;

    uint32_t skipped = 0;
    for (;;)
    {
        const int n = ring.readLatest (cursor, buffer.data(), (int) buffer.size(), skipped);
        if (n <= 0)
            break;
        finder->pushSamples (buffer.data(), n);
        samplesHeard += (uint64_t) n;
        double peak = 0.0;
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, (double) std::abs (buffer[(size_t) i]));
        const float db = peak > 0.0 ? (float) (20.0 * std::log10 (peak)) : -200.0f;
        quietestDb = quietestDb <= -200.0f ? db : std::min (quietestDb, db);
    }
    x.elapsedMs.store ((float) ((double) samplesHeard * 1000.0 / rateHz));

    if (request == HumLearnExchange::giveVerdict)
    {
        x.publish (verdict (mainsMode));
        listening = false; // the request stays at 2 until a new run asks again
        x.listening.store (false);
    }
}

void HumListening::begin (HumLearnExchange& x, const AnalysisRing& ring, double fs, double lagMs)
{
    if (finder == nullptr)
        finder = std::make_unique<TunerEngine>();
    if (buffer.empty())
        buffer.assign ((size_t) AnalysisRing::maxRead, 0.0f);
    finder->prepare (fs);
    finder->setFloorAmplitude (floorAmplitude);
    rateHz = fs;
    cursor = ring.total(); // only what is played from now on
    samplesHeard = 0;
    quietestDb = -200.0f;
    listening = true;
    x.listening.store (true);
    x.extraMs.store ((float) std::max (lagMs, 0.0));
    x.elapsedMs.store (0.0f);
}

HumLearnExchange::Verdict HumListening::verdict (int mainsMode)
{
    HumLearnExchange::Verdict v;
    v.quietestDb = quietestDb;
    // The finder's filters starting on a hum that already sounds count as one onset at the
    // start; only a later one is the player's.
    if (finder->onsetCount() > 0 && (double) finder->onsetTime() > settleSeconds * finder->decimatedRate())
    {
        v.outcome = HumLearnExchange::disturbed;
        return v;
    }
    if ((double) samplesHeard < shortestSeconds * rateHz)
    {
        v.outcome = HumLearnExchange::tooShort;
        return v;
    }
    finder->analyseHum();
    const double f0 = finder->humF0();
    if (! (f0 > 0.0))
    {
        v.outcome = HumLearnExchange::noHum;
        return v;
    }

    // The hum's level: the harmonics found, summed by power over the last half second.
    const double rate = finder->decimatedRate();
    const int count = (int) std::min<uint64_t> ((uint64_t) std::lround (0.5 * rate), finder->decimatedCount());
    const uint64_t start = finder->decimatedCount() - (uint64_t) count;
    double power = 0.0;
    for (int h = 1; h <= 20; ++h)
        if ((finder->humMask() >> h) & 1u)
        {
            const double amplitude = 4.0 * std::abs (finder->hannDft (start, count, f0 * h)) / std::max (count, 1);
            power += amplitude * amplitude;
        }

    v.outcome = HumLearnExchange::heard;
    v.heardHz = f0 < 55.0 ? 50 : 60;
    v.measuredHz = (float) f0;
    v.levelDb = power > 0.0 ? (float) (10.0 * std::log10 (power)) : -200.0f;
    using namespace prefs::humtune;
    v.found = mainsMode == humAuto || (mainsMode == hum50Hz && v.heardHz == 50) || (mainsMode == hum60Hz && v.heardHz == 60);
    return v;
}
