/*
 * Turns each named capture model into a delay, a polarity and up to two all-pass corners that line
 * a clean signal up with its low-frequency phase. Model bytes come through the reader, are loaded
 * into a stage, measured with sines, and the resulting complex responses go to a search over lag
 * and corners. The search runs coarse first, then fine around the coarse winner, and both passes
 * rank candidates by the same phase agreement score. A model that fails at some step simply gets
 * no entry, and the caller's lag table is only read.
 */
#include "capture/core/FitEngine.h"

#include "capture/namz/ModelTraits.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace core
{
namespace
{
using Complex = std::complex<double>;
using mirelka::rigplayer::CleanMatch;

constexpr double pi = 3.14159265358979323846;
// Index 0 stands for no section; the other 40 are corners in geometric steps, so the 1/39 exponent
// in fitPhase depends on this count.
constexpr int candidates = 41;
constexpr int chunk = 512;

// The response of a first-order all-pass with corner c (its phase passes -90 degrees there);
// no section for c <= 0.
Complex allpassAt (double f, double c, double fs)
{
    if (c <= 0.0)
        return 1.0;
    // The tangents give the phase of the discrete-time filter: at f = c the ratio is 1, its
    // arctangent 45 degrees, and the result -90.
    return std::polar (1.0, -2.0 * std::atan (std::tan (pi * f / fs) / std::tan (pi * c / fs)));
}

// The frequencies are only viewed, so the caller's array must outlive the model.
struct PhaseModel
{
    std::span<const double> hz;
    std::vector<Complex> unit; // the responses' phases, conjugated
    double fs;

    double score (int lag, double a, double b) const
    {
        // Each term is the cosine of the remaining phase error, so 15 matched frequencies score 15
        // and the same match with inverted polarity scores -15.
        double sum = 0.0;
        for (size_t k = 0; k < unit.size(); ++k)
            sum += (std::polar (1.0, -2.0 * pi * hz[k] * lag / fs) * allpassAt (hz[k], a, fs) * allpassAt (hz[k], b, fs) * unit[k]).real();
        return sum;
    }
};
} // namespace

FitResults fitModels (const device::CaptureSet& captures, const PackReader& reader, const mirelka::rigplayer::LagTable& lags,
                      double inputDb, double rate)
{
    FitResults result;
    if (! reader)
        return result;
    // Start lags are asked of a copy without clean matches, so no earlier match can feed into
    // them.
    auto working = lags;
    working.cleanMatches.clear();
    std::set<std::string> handled;
    for (const auto& file : captures.files)
    {
        const auto& name = file.file;
        // The name is noted before reading, so a file that fails is not tried again when it is
        // listed twice.
        if (name.empty() || ! handled.insert (name).second)
            continue;
        const auto bytes = reader (name);
        if (bytes.empty())
            continue;
        mirelka::nam::NamStage stage;
        stage.prepareStereo (rate, chunk);
        if (! stage.loadBytes (bytes.data(), bytes.size(), 0.0))
            continue;
        const double own = namz::modelRateOf (stage);
        const double modelRate = own > 0.0 ? own : rate;
        // A model of another rate is measured at its own rate, so no converter colours its phase.
        if (std::abs (modelRate - rate) > 0.5)
            stage.prepareStereo (modelRate, chunk);
        // Both levels add in dB on top of 0.1: a sum of 0 dB gives 0.1, a sum of 20 dB gives 1.0.
        const double amplitude = 0.1 * std::pow (10.0, (inputDb + file.input_db) / 20.0);
        const auto responses = measureResponse (stage, fitFrequencies, amplitude, modelRate);
        if (responses.empty())
            continue;
        const auto hint = working.inverted.find (name);
        const bool invertHint = hint != working.inverted.end() && hint->second;
        const int startLag = working.lagOf (name, modelRate, modelRate, 0, 0);
        if (const auto match = fitPhase (fitFrequencies, responses, startLag, invertHint, modelRate))
            result[name] = *match;
    }
    return result;
}

std::vector<std::complex<double>> measureResponse (mirelka::nam::NamStage& stage, std::span<const double> frequencies,
                                                   double amplitude, double fs)
{
    std::vector<Complex> responses;
    std::vector<float> x, y;
    for (const double f : frequencies)
    {
        // The first 0.1 s is played but not measured, which keeps the onset out of the result.
        const long settle = std::lround (0.1 * fs);
        // Whole periods covering at least 0.15 s: 30 Hz gives ceil(4.5) = 5 periods, 8000 samples
        // at 48000.
        const auto periods = (long) std::ceil (0.15 * f);
        const long n = std::max (1L, std::lround ((double) periods * fs / f));
        x.resize ((size_t) (settle + n));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (amplitude * std::sin (2.0 * pi * f * (double) i / fs));
        // The stage overwrites its buffer, so x stays behind as the reference for the ratio.
        y = x;
        for (size_t pos = 0; pos < y.size(); pos += chunk)
        {
            float* p = y.data() + pos;
            if (! stage.process (&p, 1, (int) std::min<size_t> (chunk, y.size() - pos), false))
                return {};
        }
        Complex sumX, sumY;
        for (long i = 0; i < n; ++i)
        {
            const long at = settle + i;
            // The Hann window fades both ends, limiting leakage from harmonics and from a period
            // count that n had to round.
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * ((double) i + 0.5) / (double) n);
            const Complex turn = std::polar (w, -2.0 * pi * f * (double) at / fs);
            sumX += (double) x[(size_t) at] * turn;
            sumY += (double) y[(size_t) at] * turn;
        }
        // Dividing by the input's own sum cancels amplitude and window gain; a silent input yields
        // zero instead of a division by zero.
        responses.push_back (std::norm (sumX) == 0.0 ? Complex {} : sumY / sumX);
    }
    return responses;
}

std::optional<CleanMatch> fitPhase (std::span<const double> frequencies, std::span<const std::complex<double>> responses,
                                    int startLag, bool invertHint, double fs)
{
    // Written as a negation so that NaN also falls back.
    if (! (fs > 0.0))
        fs = 48000.0;
    const size_t count = std::min (responses.size(), frequencies.size());
    if (count == 0)
        return std::nullopt;
    double total = 0.0;
    for (size_t k = 0; k < count; ++k)
        total += std::abs (responses[k]);
    if (total <= (double) count * 1e-9)
        return std::nullopt;

    PhaseModel model { frequencies.first (count), {}, fs };
    for (size_t k = 0; k < count; ++k)
    {
        const double magnitude = std::abs (responses[k]);
        // Unit length lets every audible frequency count equally; a practically silent one becomes
        // zero and has no vote.
        model.unit.push_back (magnitude > total * 1e-9 ? std::conj (responses[k] / magnitude) : Complex {});
    }

    const int lag0 = std::max (0, startLag);
    const double base = model.score (lag0, 0.0, 0.0);
    double best = std::abs (base);
    int bestLag = lag0;
    double bestA = 0.0, bestB = 0.0;
    // At 48000 the search reaches lag 240, or 60 past the start if that is further: a start of 200
    // gives 260.
    const int maxLag = (int) std::max (std::lround (0.005 * fs), (long) lag0 + std::lround (0.00125 * fs));

    const double g = std::pow (std::min (0.45 * fs, 2000.0) / 10.0, 1.0 / 39.0);
    std::array<double, candidates> corner {};
    for (int m = 0; m < candidates - 1; ++m)
        corner[(size_t) m + 1] = 10.0 * std::pow (g, m);

    // Coarse search over every lag and corner pair, with the all-pass responses tabulated once
    // and the delay rotation once per lag.
    std::vector<Complex> table ((size_t) candidates * count), rotated ((size_t) candidates * count);
    for (int i = 0; i < candidates; ++i)
        for (size_t k = 0; k < count; ++k)
            table[(size_t) i * count + k] = allpassAt (model.hz[k], corner[(size_t) i], fs);
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        for (size_t k = 0; k < count; ++k)
        {
            const Complex d = std::polar (1.0, -2.0 * pi * model.hz[k] * lag / fs) * model.unit[k];
            for (int i = 0; i < candidates; ++i)
                rotated[(size_t) i * count + k] = d * table[(size_t) i * count + k];
        }
        for (int i = 0; i < candidates; ++i)
        {
            const Complex* q = rotated.data() + (size_t) i * count;
            // Two sections in series commute, so starting at i visits each pair once, 861 instead
            // of 1681.
            for (int m = i; m < candidates; ++m)
            {
                const Complex* p = table.data() + (size_t) m * count;
                double sum = 0.0;
                for (size_t k = 0; k < count; ++k)
                    sum += q[k].real() * p[k].real() - q[k].imag() * p[k].imag();
                const double v = std::abs (sum);
                // The magnitude lets an inverted match win too, and the strict comparison keeps
                // the smallest lag among equals.
                if (v > best)
                {
                    best = v;
                    bestLag = lag;
                    bestA = corner[(size_t) i];
                    bestB = corner[(size_t) m];
                }
            }
        }
    }

    // Fine search around the coarse result, in eighths of a corner step.
    const int centreLag = bestLag;
    // The centre stays fixed while the best moves, otherwise the window would drift during the
    // search.
    const double centreA = bestA, centreB = bestB;
    const double fine = std::pow (g, 1.0 / 8.0);
    for (int dl = -3; dl <= 3; ++dl)
    {
        const int lag = centreLag + dl;
        if (lag < 0 || lag > maxLag)
            continue;
        for (int p = -8; p <= 8; ++p)
        {
            // An absent section stays absent, and one pass is enough for it.
            if (centreA <= 0.0 && p != 0)
                continue;
            // Eight fine steps make one coarse step, so the range reaches the neighbouring coarse
            // corners.
            const double a = centreA > 0.0 ? centreA * std::pow (fine, p) : 0.0;
            for (int q = -8; q <= 8; ++q)
            {
                if (centreB <= 0.0 && q != 0)
                    continue;
                const double b = centreB > 0.0 ? centreB * std::pow (fine, q) : 0.0;
                const double v = std::abs (model.score (lag, a, b));
                if (v > best)
                {
                    best = v;
                    bestLag = lag;
                    bestA = a;
                    bestB = b;
                }
            }
        }
    }

    // The best value has lost its sign, so the score is taken again to read the polarity.
    const double s = model.score (bestLag, bestA, bestB);
    // No better than what the rig description already states, with the polarity it states.
    if (best <= (double) count * 1e-12 + base * (invertHint ? -1.0 : 1.0))
        return std::nullopt;
    CleanMatch match;
    match.lag = bestLag;
    match.invert = s < 0.0;
    const double lo = std::min (bestA, bestB), hi = std::max (bestA, bestB);
    // A single section always lands in A: corners 0 and 80 become A = 80, B = 0.
    match.allpassA = lo > 0.0 ? lo : hi;
    match.allpassB = lo > 0.0 ? hi : 0.0;
    // The lag counts samples at this rate, so it means nothing without it.
    match.rate = fs;
    return match;
}
} // namespace core
