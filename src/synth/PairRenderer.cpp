/*
 * Renders one or two microphones of a cabinet, mixes them and applies a final EQ, with the result
 * scaled to peak at 0.5. filtered is the way in: it publishes the stop function, runs mixed, then
 * filters and rescales what comes back. mixed keeps the last raw response of each microphone under
 * a text key, and works out shift, blend and polarity afresh from those on each call. Both slots
 * belong to one document and are emptied when another is passed.
 */
#include "synth/PairRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>

namespace pallon::synth
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double peakOf (const std::vector<double>& v, std::size_t n)
{
    // The floor keeps the callers' 0.5 / peak finite for a silent or empty response.
    double peak = 1e-12;
    for (std::size_t i = 0; i < n && i < v.size(); ++i)
        peak = std::max (peak, std::abs (v[i]));
    return peak;
}

std::vector<float> toFloat (const std::vector<double>& v, double gain)
{
    std::vector<float> out (v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = static_cast<float> (v[i] * gain);
    return out;
}

// Every section from a zero state, transposed direct form II, in double precision.
void runSections (std::vector<float>& part, const std::vector<Biquad>& sections)
{
    if (part.empty())
        return;
    std::vector<double> x (part.begin(), part.end());
    for (const Biquad& s : sections)
    {
        double s1 = 0.0, s2 = 0.0;
        for (double& v : x)
        {
            const double y = s.b0 * v + s1;
            s1 = s.b1 * v - s.a1 * y + s2;
            s2 = s.b2 * v - s.a2 * y;
            v = y;
        }
    }
    for (std::size_t i = 0; i < x.size(); ++i)
        part[i] = static_cast<float> (x[i]);
}
} // namespace

// Whatever changes a render must be part of this text, or a slot would hand back a stale response.
// Blend, shift, polarity and EQ are absent because they are applied after the render. Positions
// are printed to six decimals, so smaller differences share a key.
std::string cacheKey (const std::string& cabinet, const MicSetup& s, double referenceDelay, int length, double rate)
{
    char printed[256];
    std::snprintf (printed, sizeof printed, "|%.6f|%.6f|%.6f|%d|%.4f|%.4f|%d|%.12g|%zu|%.0f|", s.x, s.y, s.distance, s.horn ? 1 : 0, s.angle,
                   s.horn_db, (int) s.back, referenceDelay, (std::size_t) length, rate);
    return cabinet + "|" + s.model + "|" + s.speaker + (s.wall ? "|wall|" : "||") + s.cone + "|" + s.room + printed;
}

void passSections (std::vector<Biquad>& sections, bool highPass, double cornerHz, int slope, double rate)
{
    if (slope <= 6)
    {
        // First-order section by the bilinear transform; the corner must lie below rate / 2, where
        // the tangent has its pole. At a corner of rate / 4, k is 1, so a1 is 0 and the low-pass
        // has b0 = b1 = 0.5, the high-pass 0.5 and -0.5.
        const double k = std::tan (pi * cornerHz / rate);
        Biquad b;
        b.a1 = (k - 1.0) / (k + 1.0);
        b.b2 = b.a2 = 0.0;
        b.b0 = highPass ? 1.0 / (k + 1.0) : k / (k + 1.0);
        b.b1 = highPass ? -1.0 / (k + 1.0) : k / (k + 1.0);
        sections.push_back (b);
        return;
    }
    // Each second-order section gets the Q of one Butterworth pole pair. A slope of 24 means order
    // 4 and two sections, with Q about 0.541 and 1.307; a slope of 12 means one with 0.707.
    const int order = slope / 6, pairs = slope / 12;
    for (int k = 1; k <= pairs; ++k)
        sections.push_back (Biquad::design (highPass ? "hp" : "lp", cornerHz, 1.0 / (2.0 * std::cos ((2.0 * k - 1.0) * pi / (2.0 * order))), 0.0, rate));
}

std::vector<Biquad> eqSections (const State::Eq& eq, double rate)
{
    std::vector<Biquad> sections;
    if (! eq.on)
        return sections;
    const bool anyBell = std::any_of (eq.bells.begin(), eq.bells.end(), [] (const State::Bell& b) { return std::abs (b.db) >= 0.05; });
    if (! (eq.high_pass > 0.0 || eq.low_pass > 0.0 || anyBell))
        return sections;
    // Keeps corners clear of half the rate: 21600 Hz at 48000. A high-pass above the cap is pulled
    // down to it, while a low-pass or bell at or above it is dropped.
    const double cap = 0.45 * rate;
    if (eq.high_pass > 0.0)
        passSections (sections, true, std::min (cap, eq.high_pass), eq.high_pass_slope, rate);
    if (eq.low_pass > 0.0 && eq.low_pass < cap)
        passSections (sections, false, eq.low_pass, eq.low_pass_slope, rate);
    for (const State::Bell& b : eq.bells)
        if (std::abs (b.db) >= 0.05 && b.hz < cap)
            sections.push_back (Biquad::design ("peak", b.hz, b.q, b.db, rate));
    return sections;
}

std::vector<double> shifted (const std::vector<double>& response, double seconds, double rate)
{
    if (std::abs (seconds) < 1e-12 || response.empty())
        return response;
    const std::size_t length = response.size();
    // The delay is circular in the transform, so zero padding to at least twice the length gives
    // the delayed tail room instead of wrapping it onto the start. A length of 1000 gives 2048
    // points.
    std::size_t n = 1;
    while (n < 2 * length)
        n *= 2;
    std::vector<Complex> x (n);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = response[i];
    fft (x, false);
    // A delay of d samples turns bin k by -2 pi k d / n, and d need not be whole: 0.5 ms at 48000
    // Hz is 24 samples, at 44100 Hz 22.05.
    for (std::size_t k = 0; k <= n / 2; ++k)
        x[k] *= std::polar (1.0, -2.0 * pi * (double) k * seconds * rate / (double) n);
    // A real result needs the upper bins to be conjugates of the lower ones. Bin n / 2 has no
    // partner and must be real itself.
    for (std::size_t k = 1; k < n / 2; ++k)
        x[n - k] = std::conj (x[k]);
    x[n / 2] = x[n / 2].real();
    fft (x, true);
    std::vector<double> out (length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = x[i].real();
    return out;
}

double presenceLevel (const std::vector<double>& response, int length, double rate)
{
    std::vector<Complex> x ((std::size_t) length);
    for (std::size_t i = 0; i < x.size() && i < response.size(); ++i)
        x[i] = response[i];
    fft (x, false);
    // Both end bins are included: with 8192 points at 48000 Hz these are 85 and 341. The tiny
    // starting sum keeps the result above zero, as mixed divides by it.
    const auto k0 = (std::size_t) std::floor (length * 500.0 / rate), k1 = (std::size_t) std::floor (length * 2000.0 / rate);
    double sum = 1e-30;
    for (std::size_t k = k0; k <= k1 && k < x.size(); ++k)
        sum += std::norm (x[k]);
    return std::sqrt (sum);
}

// The lambda reads stopping at the time of each render, so it sees the stop of the filtered call
// then running. It holds this, so the object must stay where it was built.
PairRenderer::PairRenderer()
    : renderCabinet ([this] (const Cab& cab, int length) { return render (cab, length, 0, stopping != nullptr ? *stopping : std::function<bool()> {}); })
{
}

const std::vector<double>& PairRenderer::cached (const std::string& key, const Cab& cab, int length)
{
    if (key != keyA)
    {
        // The key is set only after the render has returned, so a throw leaves the old key and
        // response matching.
        responseA = renderCabinet (cab, length);
        keyA = key;
    }
    return responseA;
}

PairParts PairRenderer::mixed (const Doc& doc, const std::string& cabinet, const Pair& pair, int length, double rate)
{
    // Documents are told apart by address alone; a change inside the same object does not empty
    // the slots.
    if (&doc != document)
    {
        keyA.clear();
        keyB.clear();
        responseA.clear();
        responseB.clear();
        document = &doc;
    }
    PairParts parts;
    // Microphone A alone: slot B is left untouched, so it can still match when the blend is raised
    // again.
    if (pair.blend <= 0.0)
    {
        const Cab cab = cabFor (doc, cabinet, pair.a, rate);
        const auto& response = cached (cacheKey (cabinet, pair.a, cab.referenceDelay, length, rate), cab, length);
        parts.mix = toFloat (response, 0.5 / peakOf (response, response.size()));
        return parts;
    }

    // B hears the cabinet as A's overrides make it; only its place and model are its own.
    MicSetup b = pair.b;
    b.horn = pair.a.horn;
    b.horn_db = pair.a.horn_db;
    b.back = pair.a.back;
    b.speaker = pair.a.speaker;
    b.wall = pair.a.wall;
    b.cone = pair.a.cone;
    b.room = pair.a.room;
    Cab cabA = cabFor (doc, cabinet, pair.a, rate);
    Cab cabB = cabFor (doc, cabinet, b, rate);
    const double tA = cabA.firstArrival(), tB = cabB.firstArrival();
    // Aligned, each microphone is referred to its own first arrival; otherwise both use the
    // earlier one. With arrivals of 2 and 5 ms that is 2 and 5, or 2 for both. The reference
    // enters the key, so without alignment a move of the earlier microphone makes the other render
    // again too.
    cabA.referenceDelay = pair.align ? tA : std::min (tA, tB);
    cabB.referenceDelay = pair.align ? tB : std::min (tA, tB);
    const std::string newA = cacheKey (cabinet, pair.a, cabA.referenceDelay, length, rate);
    const std::string newB = cacheKey (cabinet, b, cabB.referenceDelay, length, rate);

    if (newA != keyA && newB != keyB)
    {
        // renderCabinet now runs on two threads at once, so any function put in its place must
        // bear concurrent calls.
        auto taskB = std::async (std::launch::async, [this, &cabB, length] { return renderCabinet (cabB, length); });
        std::vector<double> renderedA;
        try
        {
            renderedA = renderCabinet (cabA, length);
        }
        catch (...)
        {
            taskB.wait(); // never leave the task reading cabB behind
            throw;
        }
        // A is stored before get, which rethrows a failure of B, so the next call with the same
        // setup needs to render only B.
        responseA = std::move (renderedA);
        keyA = newA;
        responseB = taskB.get(); // a failure leaves slot B as it was
        keyB = newB;
    }
    else if (newA != keyA)
        cached (newA, cabA, length);
    else if (newB != keyB)
    {
        responseB = renderCabinet (cabB, length);
        keyB = newB;
    }

    // Only delays are applied: a negative shift delays A, a positive one B. The slots keep the
    // unshifted responses for later calls.
    std::vector<double> a = pair.shift < 0.0 ? shifted (responseA, -pair.shift, rate) : responseA;
    std::vector<double> bShifted = pair.shift > 0.0 ? shifted (responseB, pair.shift, rate) : responseB;
    // Dividing by the level first makes blend a ratio between equally strong signals: 0.25 gives A
    // 0.75 and B 0.25 of the same midrange level.
    const double wA = (1.0 - pair.blend) / presenceLevel (a, length, rate);
    const double wB = (pair.invert ? -1.0 : 1.0) * pair.blend / presenceLevel (bShifted, length, rate);
    const std::size_t n = std::min (a.size(), bShifted.size());
    std::vector<double> mix (n), shareA (n), shareB (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        shareA[i] = wA * a[i];
        shareB[i] = wB * bShifted[i];
        mix[i] = shareA[i] + shareB[i];
    }
    // One gain, taken from the mix, scales the shares too; separate gains would break mix = shareA
    // + shareB.
    const double g = 0.5 / peakOf (mix, n);
    parts.mix = toFloat (mix, g);
    parts.shareA = toFloat (shareA, g);
    parts.shareB = toFloat (shareB, g);
    return parts;
}

PairParts PairRenderer::filtered (const Doc& doc, const std::string& cabinet, const Pair& pair, int length, double rate,
                                  const std::function<bool()>& stop)
{
    PairParts parts;
    // Points at the caller's function, or at a default argument that dies with the call, so both
    // ways out of the render must reset it.
    stopping = &stop;
    try
    {
        parts = mixed (doc, cabinet, pair, length, rate);
        stopping = nullptr;
    }
    catch (...)
    {
        stopping = nullptr;
        // On the cabinet pool's thread an escaping exception would end the host.
        PairParts failed;
        failed.failed = true;
        return failed;
    }
    // Without sections the parts return as they are, since mixed has already scaled them to 0.5.
    const auto sections = eqSections (pair.eq, rate);
    if (sections.empty())
        return parts;
    // The sections are linear, so filtering the shares like the mix keeps them adding up to it.
    // Empty shares pass through unchanged.
    for (auto* part : { &parts.mix, &parts.shareA, &parts.shareB })
        runSections (*part, sections);
    float peak = 1e-12f;
    for (float v : parts.mix)
        peak = std::max (peak, std::abs (v));
    // Filtering moves the peak, so it is measured again on the mix and the same gain goes to all
    // three parts.
    const float g = 0.5f / peak;
    for (auto* part : { &parts.mix, &parts.shareA, &parts.shareB })
        for (float& v : *part)
            v *= g;
    return parts;
}
} // namespace pallon::synth
