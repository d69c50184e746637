/*
 * Turns the ring's newest samples into a pitch reading and decides whether steady mains hum is
 * sounding. Each update runs one chain: copy the ring, detect a pitch, measure the level, fold the
 * pitch into a short median, then feed level and median to the watch state machine. Until
 * configure has accepted a rate, a tick counts as having neither pitch nor level. detectPitch
 * fills decimated, energyPrefix, lags and nsdf in that order, each step reading earlier ones. The
 * watch answers its questions about range and trend from its own history of levels.
 */
#include "dsp/tuner/PitchTracker.h"

#include "dsp/tuner/AnalysisRing.h"
#include "dsp/tuner/Notes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr int maxDecimated = 3072;
constexpr int maxLag = maxDecimated / 2;
constexpr int maxRefine = 768;
// The autocorrelation's transform: every lag below maxDecimated without wrap-around.
constexpr int transformSize = 2 * 4096;
static_assert (transformSize >= 2 * maxDecimated);

// Unsigned subtraction stays right when the clock wraps: a time of 4294967286 seen at 5 is 15 ms
// old. A time later than nowMs comes out as a huge age.
uint32_t ageOf (uint32_t timeMs, uint32_t nowMs) noexcept
{
    return nowMs - timeMs;
}
} // namespace

int detectMains (double frequencyHz, double toleranceCents) noexcept
{
    if (! (frequencyHz > 0.0))
        return 0;
    for (int mainsHz : { 50, 60 })
        for (int j = 1; j <= 4; ++j)
            if (std::abs (1200.0 * std::log2 (frequencyHz / (mainsHz * j))) <= toleranceCents)
                return mainsHz;
    return 0;
}

double parabolicVertex (double a, double b, double c) noexcept
{
    // For 0.8, 0.9, 0.85 the curvature is -0.15 and the offset -0.05 / -0.30, about 0.17 towards
    // the higher neighbour.
    const double d = a - 2.0 * b + c;
    if (std::abs (d) <= 1e-12)
        return 0.0;
    return std::clamp ((a - c) / (2.0 * d), -1.0, 1.0);
}

PitchTracker::PitchTracker() : transform (transformSize, dsp::Fft::real)
{
    padded.resize (transformSize);
    spectrum.resize (transformSize);
    lags.resize (transformSize);
    // Reserved at their largest sizes, so that the ticks refill these buffers without growing
    // them.
    decimated.reserve (maxDecimated);
    nsdf.reserve (maxLag + 1);
    energyPrefix.reserve (maxDecimated + 1);
    refine.reserve (maxRefine);
    block.resize (AnalysisRing::capacity);
    recentHz.reserve (5);
}

void PitchTracker::configure (double fs)
{
    // Compares the rate as given, not the clamped sampleRate, so that a rate below 8000 is also
    // recognised when it is passed again. A NaN fails the first test.
    if (! (fs > 0.0) || fs == lastSampleRate)
        return;
    sampleRate = std::max (fs, 8000.0);
    // 48000 gives 4 and 44100 also rounds to 4, a decimated rate of 11025; low rates keep every
    // sample.
    factor = std::max (1, (int) std::lround (sampleRate / 12000.0));
    // Fourth-order Butterworth at 1500 Hz: two sections with Q = 0.5412 and 1.3066.
    const double w = 2.0 * pi * 1500.0 / sampleRate;
    // These are 2Q of each section, so that alpha is sin(w) / (2Q).
    const double k[2] = { 1.0823922, 2.61312592 };
    for (int s = 0; s < 2; ++s)
    {
        const double alpha = std::sin (w) / k[s];
        const double cw = std::cos (w);
        auto& q = lowpass[(size_t) s];
        q.b0 = q.b2 = (1.0 - cw) / 2.0 / (1.0 + alpha);
        q.b1 = (1.0 - cw) / (1.0 + alpha);
        q.a1 = -2.0 * cw / (1.0 + alpha);
        q.a2 = (1.0 - alpha) / (1.0 + alpha);
    }
    lastSampleRate = fs;
    last.valid = false;
    recentHz.clear();
    median = smoothed = 0.0f;
    // An empty history also makes the next watchMains forget peakDb and restart its quiet time.
    entryCount = 0;
    head = 0;
    watch = 0;
    mains = 0;
}

void PitchTracker::update (const AnalysisRing& ring, double lowestTunerHz, double floorDb, double referenceSetting, uint32_t nowMs)
{
    lowestHz = std::clamp (std::isfinite (lowestTunerHz) ? lowestTunerHz : 40.0, 20.0, 400.0);
    floorAmplitude = std::pow (10.0, floorDb / 20.0);
    reference = referenceSetting > 0.0 ? (float) referenceSetting : 440.0f;

    float pitch = 0.0f;
    bool haveLevel = false;
    double level = 0.0;
    if (lastSampleRate > 0.0 && ring.everWritten())
    {
        // Read before the copy: a push that lands meanwhile changes it, so the next tick looks again.
        const uint32_t total = ring.total();
        if (last.valid && last.total == total && last.rate == lastSampleRate && last.lowestHz == lowestHz
            && last.floorAmplitude == floorAmplitude)
        {
            pitch = last.pitch;
            level = last.level;
            haveLevel = true;
        }
    }
    if (lastSampleRate > 0.0 && ring.everWritten() && ! haveLevel)
    {
        const uint32_t total = ring.total();
        const int m = (int) std::clamp (std::lround (sampleRate * 100.0 / 1000.0), 1L, (long) AnalysisRing::capacity);
        // Only what the pitch and the level read: the older samples stay as they were.
        const int from = std::min (firstRead (AnalysisRing::capacity), AnalysisRing::capacity - m);
        // At 48 kHz with factor 4 the pitch reads from sample 19520 and the 100 ms level from
        // 27968, so 13248 samples are copied to the end of block.
        ring.copyNewest (block.data() + from, AnalysisRing::capacity - from);
        pitch = detectPitch (block.data(), (int) block.size());
        double sum = 0.0, squares = 0.0;
        for (int i = AnalysisRing::capacity - m; i < AnalysisRing::capacity; ++i)
        {
            const double x = std::isfinite (block[(size_t) i]) ? block[(size_t) i] : 0.0;
            sum += x;
            squares += x * x;
        }
        const double mean = sum / m;
        // The standard deviation, so a constant offset does not count as level. The max catches a
        // tiny negative result from rounding.
        level = std::sqrt (std::max (0.0, squares / m - mean * mean));
        haveLevel = true;
        last = { true, total, lastSampleRate, lowestHz, floorAmplitude, pitch, level };
        ++analysed;
    }

    // Runs on reused analyses too, so an unchanged ring keeps feeding the same pitch. It must come
    // before watchMains, which stores and judges the new median.
    updateMedian (pitch, nowMs);

    if (haveLevel)
        watchMains (level, nowMs);
    else
        mains = watch == 2 ? detectMains (median) : 0;
}

void PitchTracker::updateMedian (float p, uint32_t nowMs)
{
    bool fresh = false;
    if (p > 0.0f)
    {
        // A gap of more than 100 ms starts a new list, so that the median does not mix two notes
        // and the smoothed cents jump straight to the new value.
        if (recentHz.empty() || ageOf (lastPitchMs, nowMs) > 100)
        {
            recentHz.clear();
            fresh = true;
        }
        if (recentHz.size() >= 5)
            recentHz.erase (recentHz.begin());
        recentHz.push_back (p);
        lastPitchMs = nowMs;
    }
    else
    {
        if (recentHz.empty())
            median = 0.0f;
        // Short dropouts keep the last reading; it is cleared only after more than 700 ms without
        // a pitch.
        if (ageOf (lastPitchMs, nowMs) > 700)
        {
            recentHz.clear();
            median = 0.0f;
        }
    }

    // A tick without a pitch passes here while the list still holds values, so smoothed goes on
    // closing in on the same median.
    if (recentHz.empty())
        return;
    // At most five values: an insertion sort into a fixed array.
    std::array<float, 5> sorted {};
    size_t count = 0;
    for (float v : recentHz)
    {
        size_t i = count++;
        for (; i > 0 && sorted[i - 1] > v; --i)
            sorted[i] = sorted[i - 1];
        sorted[i] = v;
    }
    // With an even count this is the upper of the two middle values.
    median = sorted[count / 2];
    const float c = median > 0.0f ? frequencyToNote (median, reference).cents : 0.0f;
    // Each tick covers 30 % of the remaining distance: from 0 towards 10 cents it goes 3, 5.1 and
    // so on.
    smoothed = fresh ? c : smoothed + 0.3f * (c - smoothed);
}

const PitchTracker::Entry& PitchTracker::entryAt (int newestFirst) const noexcept
{
    // Adding 256 keeps the index from going negative: head 2 and newestFirst 5 give slot 253.
    return entries[(size_t) ((head - newestFirst + 256) % 256)];
}

int PitchTracker::entryNear (uint32_t targetMs, uint32_t nowMs) const noexcept
{
    int best = -1;
    uint32_t bestDistance = 31;
    for (int i = 0; i < entryCount; ++i) // newest first, so the newer wins a tie
    {
        const uint32_t age = ageOf (entryAt (i).timeMs, nowMs);
        const uint32_t distance = age > targetMs ? age - targetMs : targetMs - age;
        if (distance <= 30 && distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

float PitchTracker::recentRange (uint32_t fromMs, uint32_t toMs) const noexcept
{
    // With no entry in the span the result is -2000, which would pass a flatness test. watchMains
    // stores the current entry before it asks, so at least that one qualifies.
    float lo = 1000.0f, hi = -1000.0f;
    const uint32_t span = toMs - fromMs;
    for (int i = 0; i < entryCount; ++i)
    {
        const auto& e = entryAt (i);
        if (ageOf (e.timeMs, toMs) <= span)
        {
            lo = std::min (lo, e.levelDb);
            hi = std::max (hi, e.levelDb);
        }
    }
    return hi - lo;
}

double PitchTracker::recentTrend (uint32_t windowMs, uint32_t nowMs) const noexcept
{
    int count = 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < entryCount; ++i)
    {
        const auto& e = entryAt (i);
        const uint32_t age = ageOf (e.timeMs, nowMs);
        if (age >= windowMs)
            continue;
        // Time runs from negative seconds up to 0 at now, so a falling level gives a negative
        // slope.
        const double x = -(double) age / 1000.0;
        sx += x;
        sy += e.levelDb;
        sxx += x * x;
        sxy += x * e.levelDb;
        ++count;
    }
    // The huge negative result reads as a steep fall, so too short a history cannot pass for a
    // steady level.
    if (count <= 7)
        return -1e9;
    const double d = count * sxx - sx * sx;
    if (std::abs (d) <= 1e-12)
        return -1e9;
    return (count * sxy - sx * sy) / d;
}

void PitchTracker::watchMains (double level, uint32_t now)
{
    if (entryCount > 0 && ageOf (entryAt (0).timeMs, now) > 1500)
        entryCount = 0;
    if (entryCount == 0)
    {
        watch = 0;
        peakDb = -1000.0f;
        quietMs = now;
    }

    const float L = (float) (20.0 * std::log10 (std::max (level, 1e-8)));
    // Looked up before this tick is stored, so these compare the new level with earlier ticks
    // about 100, 200 and 300 ms back.
    const int vi = entryNear (100, now), ui = entryNear (200, now), hi = entryNear (300, now);
    const Entry* v = vi >= 0 ? &entryAt (vi) : nullptr;
    const Entry* u = ui >= 0 ? &entryAt (ui) : nullptr;
    const Entry* h = hi >= 0 ? &entryAt (hi) : nullptr;

    // A rise of 3 dB in 100 ms after a nearly level stretch: -60, -60, -50 is an attack, while
    // -60, -57, -50 is a rise already under way and is not.
    const bool attack = v != nullptr && L - v->levelDb >= 3.0f && (u == nullptr || v->levelDb - u->levelDb < 1.0f);
    const bool drop = attack || (v != nullptr && v->levelDb - L >= 3.0f);
    const bool steady = watch == 2;
    const bool peakHeld = peakDb > -1000.0f && dropMs == 0;

    bool change = false;
    if (steady && h != nullptr)
    {
        float lo = 1000.0f, hiLevel = -1000.0f;
        for (int i = 0; i < entryCount; ++i)
        {
            const auto& e = entryAt (i);
            const uint32_t age = ageOf (e.timeMs, now);
            if (age >= 300 && age <= 1100)
            {
                lo = std::min (lo, e.levelDb);
                hiLevel = std::max (hiLevel, e.levelDb);
            }
        }
        // With no entries in that span hiLevel stays below lo, and the past counts as flat.
        const bool flatBefore = hiLevel < lo || hiLevel - lo <= 0.1f;
        // A step of 1 dB or more than 1 cent is enough after such a flat stretch; 110 to 110.1 Hz
        // is already 1.6 cents.
        const bool moved = std::abs (L - h->levelDb) >= 1.0f
                           || (h->hz > 0.0f && median > 0.0f && std::abs (1200.0 * std::log2 (median / h->hz)) > 1.0);
        change = flatBefore && moved;
    }
    // A smaller rise suffices when the level was falling just before, as in -30, -31, -29.
    const bool reattack = ! steady && v != nullptr && u != nullptr && L - v->levelDb >= 1.5f && v->levelDb < u->levelDb;

    // A steady tone with a held peak must exceed it by 3 dB to become an attack. With the peak at
    // -50, a jump to -49 falls through to the next branch and goes quiet instead.
    if ((attack && (! steady || ! peakHeld || L >= peakDb + 3.0f)) || reattack)
    {
        watch = 1;
        attackMs = now;
    }
    else if (steady && (drop || change))
    {
        watch = 0;
        quietMs = now;
    }

    // New slots are taken at least 20 ms apart, so 256 of them span more than the 2.5 s looked
    // back on. Faster ticks overwrite the newest entry below.
    if (entryCount == 0 || ageOf (lastPushMs, now) > 19)
    {
        head = (head + 1) % 256;
        entryCount = std::min (entryCount + 1, 256);
        lastPushMs = now;
    }
    entries[(size_t) head] = { now, L, median };

    const bool flat = recentRange (now - 800, now) <= 0.1f;
    if (watch == 0 || watch == 1)
    {
        // The minimum time matters because a history of one entry is already flat. Quiet at 1000
        // ms can turn steady at 1800 if flat, or from 3500 if the slope is above -0.1 dB/s; after
        // an attack both waits are 150 ms longer.
        const uint32_t since = ageOf (watch == 0 ? quietMs : attackMs, now);
        const uint32_t flatAfter = watch == 0 ? 800 : 950, trendAfter = watch == 0 ? 2500 : 2650;
        if (since >= flatAfter && (flat || (since >= trendAfter && recentTrend (2500, now) > -0.1)))
            watch = 2;
    }
    else
    {
        // A clean decay: entries of the last 2.5 s that fall steadily, never rising more than
        // 0.5 dB above the lowest so far and never dropping 3 dB within 100 ms.
        int oldest = -1;
        for (int i = 0; i < entryCount; ++i)
            if (ageOf (entryAt (i).timeMs, now) < 2500)
                oldest = i;
        const bool reachesBack = oldest >= 0 && ageOf (entryAt (oldest).timeMs, now) >= 2400;
        if (reachesBack && recentTrend (2500, now) <= -0.25 && recentTrend (800, now) <= -0.25)
        {
            bool clean = true;
            float lowest = entryAt (oldest).levelDb;
            // Walks from oldest to newest, so that lowest holds the minimum of the entries before
            // e.
            for (int i = oldest; i >= 0 && clean; --i)
            {
                const auto& e = entryAt (i);
                if (e.levelDb > lowest + 0.5f)
                    clean = false;
                for (int j = i + 1; j <= oldest; ++j)
                {
                    const auto& earlier = entryAt (j);
                    if (ageOf (earlier.timeMs, e.timeMs) >= 100)
                    {
                        if (e.levelDb <= earlier.levelDb - 3.0f)
                            clean = false;
                        // Only the nearest entry at least 100 ms older is compared.
                        break;
                    }
                }
                lowest = std::min (lowest, e.levelDb);
            }
            // A level within 2.5 dB of the held mains peak stays steady even while it falls: with
            // a peak of -50, -52 stays and -53 does not.
            if (clean && ! (peakDb > -1000.0f && L >= peakDb - 2.5f))
            {
                watch = 0;
                quietMs = now;
            }
        }
    }

    // Must follow every change of watch in this tick, and the peak tracking below relies on it.
    mains = watch == 2 ? detectMains (median) : 0;

    // The peak survives a dip and is forgotten only after 2.5 s spent more than 3 dB below it. It
    // rises only while mains is recognised and the level has kept within 1 dB for 800 ms.
    if (peakDb > -1000.0f && L < peakDb - 3.0f)
    {
        if (dropMs == 0)
            dropMs = now;
        if (ageOf (dropMs, now) >= 2500)
            peakDb = -1000.0f;
    }
    else
    {
        dropMs = 0;
        if (mains != 0 && recentRange (now - 800, now) <= 1.0f)
            peakDb = std::max (peakDb, L);
    }
}

float PitchTracker::fallSinceAttackDb() const noexcept
{
    if (watch != 1 || entryCount == 0)
        return 0.0f;
    const auto& newest = entryAt (0);
    const uint32_t sinceAttack = ageOf (attackMs, newest.timeMs);
    float highest = newest.levelDb;
    // Goes back from the newest entry and stops at the attack, so louder sound before it is
    // ignored. Levels of -40, -20, -26 since the attack give 6.
    for (int i = 1; i < entryCount && ageOf (entryAt (i).timeMs, newest.timeMs) <= sinceAttack; ++i)
        highest = std::max (highest, entryAt (i).levelDb);
    return highest - newest.levelDb;
}

void PitchTracker::autocorrelate() noexcept
{
    // The zero padding to twice the input keeps every lag's sum free of the wrap-around.
    std::fill (padded.begin(), padded.end(), 0.0f);
    std::copy (decimated.begin(), decimated.end(), padded.begin());
    transform.forwardReal (padded.data(), spectrum.data());
    // The first two slots are real bins of their own and are squared singly; the rest are real and
    // imaginary pairs that become a power and a zero. The inverse of that power spectrum is the
    // autocorrelation.
    spectrum[0] *= spectrum[0];
    spectrum[1] *= spectrum[1];
    for (size_t k = 2; k < spectrum.size(); k += 2)
    {
        spectrum[k] = spectrum[k] * spectrum[k] + spectrum[k + 1] * spectrum[k + 1];
        spectrum[k + 1] = 0.0f;
    }
    transform.inverseReal (spectrum.data(), lags.data());
}

double PitchTracker::differenceAt (int lag) const noexcept
{
    const int n = (int) decimated.size();
    const double r = lags[(size_t) lag];
    // The energy of the two overlapping stretches, first n - lag samples and last n - lag. For 1,
    // -1, 1, -1 at lag 2 this is 4 and r is 2, giving 1, a perfect repeat; lag 1 gives -1.
    const double m = energyPrefix[(size_t) (n - lag)] + (energyPrefix[(size_t) n] - energyPrefix[(size_t) lag]);
    return m > 1e-12 ? 2.0 * r / m : 0.0;
}

int PitchTracker::firstRead (int n) const noexcept
{
    // The filter's memory fades within a millisecond: it starts 20 ms before the first group kept.
    const int firstKept = std::max (0, n / factor - maxDecimated);
    const int warmGroups = (int) std::ceil (0.02 * sampleRate / factor);
    // A multiple of factor, so that filtering starts on a group boundary. update uses the same
    // function to choose what to copy, so the two must agree.
    return std::max (0, firstKept - warmGroups) * factor;
}

float PitchTracker::detectPitch (const float* x, int n)
{
    if (x == nullptr || n < 256 * factor)
        return 0.0f;

    // Decimate behind the low-pass, keeping the last output of each group. The filter's
    // memory fades within a millisecond: it starts 20 ms before the first group kept, from
    // rest, not at the start of the input.
    decimated.clear();
    {
        double s1[2] = {}, s2[2] = {};
        const int groups = n / factor;
        const int firstKept = std::max (0, groups - maxDecimated);
        const auto a = lowpass[0], b = lowpass[1];
        double y = 0.0;
        for (int group = firstRead (n) / factor; group < groups; ++group)
        {
            for (const float* in = x + group * factor; in != x + (group + 1) * factor; ++in)
            {
                // A single NaN or infinity would otherwise stay in the filter's state and spoil
                // every later output.
                const double v = std::isfinite (*in) ? *in : 0.0;
                const double u = a.b0 * v + s1[0];
                s1[0] = a.b1 * v - a.a1 * u + s2[0];
                s2[0] = a.b2 * v - a.a2 * u;
                y = b.b0 * u + s1[1];
                s1[1] = b.b1 * u - b.a1 * y + s2[1];
                s2[1] = b.b2 * u - b.a2 * y;
            }
            if (group >= firstKept)
                decimated.push_back ((float) y);
        }
    }
    const int N = (int) decimated.size();
    if (N < 4)
        return 0.0f;

    double mean = 0.0;
    for (float v : decimated)
        mean += v;
    // An offset left in would lift every lag's value and could keep the function from ever
    // crossing zero, which the peak search needs.
    mean /= N;
    double energy = 0.0;
    for (auto& v : decimated)
    {
        v = (float) (v - mean);
        energy += (double) v * v;
    }
    if (std::sqrt (energy / N) < floorAmplitude)
        return 0.0f;

    const double c = sampleRate / factor;
    // Lags from k0 to K cover the pitch range: at 12 kHz, 7 for the 1600 Hz end and 300 for a
    // lowest pitch of 40 Hz.
    const int k0 = std::max (2, (int) std::floor (c / 1600.0));
    const int K = std::min (N / 2, (int) (c / lowestHz));
    if (k0 + 2 >= K)
        return 0.0f;

    energyPrefix.assign ((size_t) N + 1, 0.0);
    for (int i = 0; i < N; ++i)
        energyPrefix[(size_t) i + 1] = energyPrefix[(size_t) i] + (double) decimated[(size_t) i] * decimated[(size_t) i];
    autocorrelate();
    nsdf.assign ((size_t) K + 1, 0.0f);
    nsdf[0] = 1.0f;
    for (int tau = 1; tau <= K; ++tau)
        nsdf[(size_t) tau] = (float) differenceAt (tau);

    // The function falls from 1 at lag 0, so peaks count only after its first value at or below
    // zero. Without one there is no pitch.
    int firstNegative = -1;
    for (int tau = 1; tau <= K; ++tau)
        if (nsdf[(size_t) tau] <= 0.0f)
        {
            firstNegative = tau;
            break;
        }
    if (firstNegative < 0)
        return 0.0f;
    const int l = std::max (firstNegative, k0);

    // Strict on the left only, so a flat top counts once, at its first lag. It reads t + 1, hence
    // the loops stop before K.
    auto isPeak = [&] (int t) { return nsdf[(size_t) t] > nsdf[(size_t) t - 1] && nsdf[(size_t) t] >= nsdf[(size_t) t + 1]; };
    float highest = 0.0f;
    for (int t = std::max (l, 1); t < K; ++t)
        if (isPeak (t))
            highest = std::max (highest, nsdf[(size_t) t]);
    if (highest <= 0.0f)
        return 0.0f;

    int lag = -1;
    // Multiples of the period peak about as high as the period itself. With 0.97 at lag 100 and
    // 0.98 at 200 the limit is 0.882, so 100 wins and the reading is not an octave low.
    for (int t = std::max (l, 1); t < K; ++t)
        if (isPeak (t) && nsdf[(size_t) t] >= 0.9f * highest)
        {
            lag = t;
            break;
        }
    if (lag < 0)
        return 0.0f;
    const double left = nsdf[(size_t) lag - 1], centre = nsdf[(size_t) lag], right = nsdf[(size_t) lag + 1];
    const double delta = parabolicVertex (left, centre, right);
    const double clarity = std::min (1.0, centre - 0.25 * (left - right) * delta);
    if (clarity < 0.85)
        return 0.0f;

    double period = lag + delta;
    // With 3072 samples and a period of 100 this is 8: the search covers lags 774 to 826, a
    // quarter period either side of 800.
    const int periods = std::min (8, (int) (N / (2.0 * period)));
    if (periods > 1)
    {
        // The same peak several periods out measures the period with proportionally less error.
        const int E = (int) std::lround (periods * period);
        const int F = std::max (2, (int) (0.25 * period));
        if (N - 1 >= E + F + 1 && E - F - 1 > 0 && 2 * F + 3 <= maxRefine)
        {
            refine.clear();
            for (int t = E - F - 1; t <= E + F + 1; ++t)
                refine.push_back (differenceAt (t));
            int best = 1;
            for (int i = 1; i <= 2 * F + 1; ++i)
                if (refine[(size_t) i] > refine[(size_t) best])
                    best = i;
            const double a = refine[(size_t) best - 1], b = refine[(size_t) best], d = refine[(size_t) best + 1];
            // Index 0 stands for lag E - F - 1, so a peak at index 27 is lag 801 and a period of
            // 100.125. A weak or one-sided maximum leaves the single-period estimate in place.
            if (b > a && b >= d && b > 0.75 * clarity)
                period = (E - F - 1 + best + parabolicVertex (a, b, d)) / periods;
        }
    }
    return (float) (c / period);
}
