#include "dsp/effects/PreampEq.h"

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/DspMath.h"
#include "dsp/core/SvfLanes.h"

#include <algorithm>
#include <immintrin.h>
#include <cmath>
#include <utility>

namespace dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr Biquad identity {};

// The Butterworth Qs of each slope's second-order sections.
constexpr double q12[] = { 0.70710678 };
constexpr double q24[] = { 0.5411961, 1.30656296 };
constexpr double q48[] = { 0.50979558, 0.60134489, 0.89997622, 2.56291545 };

Biquad firstOrderHighpass (double f, double fs) noexcept
{
    const double T = dsp::tan (pi * f / fs);
    const double E = 1.0 / (T + 1.0);
    return { E, -E, 0.0, E * (T - 1.0), 0.0 };
}

// The matched shelf S(v) assembled from the five quantities of the gain section.
Biquad shelf (double x, double v) noexcept
{
    const Biquad p = Biquad::matchedGainSection (x, v);
    const double p0 = p.b0, p1 = p.b1, p2 = p.b2, p3 = p.a1, p4 = p.a2;
    Biquad s;
    s.b0 = (std::sqrt (std::max (p1 * p1 + p4, 0.0)) + p1) / (2.0 * p2);
    s.b1 = (1.0 - p1) / p2;
    s.b2 = -p4 / (4.0 * s.b0 * p2 * p2);
    s.a1 = (1.0 - p0) / p2;
    s.a2 = -p3 / (4.0 * p2 * p2);
    return s;
}

double shelfGain (double db) noexcept
{
    const double g = dsp::exp10 (db / 20.0);
    return std::abs (1.0 - g) < 1e-6 ? 1.00001 : g;
}

// A finite asked value, else the one in force.
double finiteOr (double asked, double current) noexcept
{
    return std::isfinite (asked) ? asked : current;
}

// A usable Q (finite and positive), else the one in force.
double usableQ (double asked, double current) noexcept
{
    return std::isfinite (asked) && asked > 0.0 ? asked : current;
}

PreampEq::Settings usable (const PreampEq::Settings& a, const PreampEq::Settings& in) noexcept
{
    PreampEq::Settings s = a;
    s.hpfHz = finiteOr (a.hpfHz, in.hpfHz);
    s.lowDb = finiteOr (a.lowDb, in.lowDb);
    s.lowHz = finiteOr (a.lowHz, in.lowHz);
    s.band1Db = finiteOr (a.band1Db, in.band1Db);
    s.band1Hz = finiteOr (a.band1Hz, in.band1Hz);
    s.band1Q = usableQ (a.band1Q, in.band1Q);
    s.band2Db = finiteOr (a.band2Db, in.band2Db);
    s.band2Hz = finiteOr (a.band2Hz, in.band2Hz);
    s.band2Q = usableQ (a.band2Q, in.band2Q);
    s.band3Db = finiteOr (a.band3Db, in.band3Db);
    s.band3Hz = finiteOr (a.band3Hz, in.band3Hz);
    s.band3Q = usableQ (a.band3Q, in.band3Q);
    s.highDb = finiteOr (a.highDb, in.highDb);
    s.highHz = finiteOr (a.highHz, in.highHz);
    s.lpfHz = finiteOr (a.lpfHz, in.lpfHz);
    return s;
}

bool sameSettings (const PreampEq::Settings& a, const PreampEq::Settings& b) noexcept
{
    return a.hpfOn == b.hpfOn && a.hpfHz == b.hpfHz && a.hpfSlope == b.hpfSlope && a.lowDb == b.lowDb
           && a.lowHz == b.lowHz && a.band1Db == b.band1Db && a.band1Hz == b.band1Hz && a.band1Q == b.band1Q
           && a.band2Db == b.band2Db && a.band2Hz == b.band2Hz && a.band2Q == b.band2Q && a.band3On == b.band3On
           && a.band3Db == b.band3Db && a.band3Hz == b.band3Hz && a.band3Q == b.band3Q && a.highDb == b.highDb
           && a.highHz == b.highHz && a.lpfOn == b.lpfOn && a.lpfHz == b.lpfHz && a.lpfSlope == b.lpfSlope
           && a.gainsOn == b.gainsOn;
}

bool switched (const PreampEq::Settings& a, const PreampEq::Settings& b) noexcept
{
    return a.hpfOn != b.hpfOn || a.lpfOn != b.lpfOn || a.band3On != b.band3On || a.gainsOn != b.gainsOn;
}

void flushStates (float& s1, float& s2) noexcept
{
    if (! std::isfinite (s1) || ! std::isfinite (s2))
    {
        s1 = s2 = 0.0f;
        return;
    }
    if (std::abs (s1) < 1e-15f)
        s1 = 0.0f;
    if (std::abs (s2) < 1e-15f)
        s2 = 0.0f;
}

// The coefficients and states of the sections that run, in order, both channels side by side:
// each lane runs the operations of one channel's sections, in double with float states and a
// float sample handed from one section to the next.
struct SectionLanes
{
    int used = 0;
    int order[PreampEq::sectionCount];
    lanes::Pair b0[PreampEq::sectionCount], b1[PreampEq::sectionCount], b2[PreampEq::sectionCount];
    lanes::Pair a1[PreampEq::sectionCount], a2[PreampEq::sectionCount];
    lanes::Pair s1[PreampEq::sectionCount], s2[PreampEq::sectionCount];

    lanes::Pair step (lanes::Pair u) noexcept
    {
        for (int j = 0; j < used; ++j)
            u = section (j, u, s1[j], s2[j]);
        return u;
    }

    lanes::Pair section (int j, lanes::Pair u, lanes::Pair& t1, lanes::Pair& t2) const noexcept
    {
        const lanes::Pair y = b0[j] * u + t1;
        t1 = lanes::toFloat (b1[j] * u - a1[j] * y + t2);
        t2 = lanes::toFloat (b2[j] * u - a2[j] * y);
        return lanes::toFloat (y);
    }
};

// On processors with AVX, the sections as a pipeline: two sections of both channels in one
// four-lane vector, and at step t section j works on sample t - j, so the sections of a step
// do not wait on each other (each takes what the one before it gave a step earlier). Every
// lane runs one section's operations on one channel, so the bits are those of steadyBlock (no
// fused multiply-adds). V vectors hold 2V - 1 or 2V sections.
// Sections 2k and 2k + 1 of a lane array in one vector (zeros past the count).
__attribute__ ((target ("avx"))) inline __m256d quadOf (const lanes::Pair* c, int k, int count) noexcept
{
    return _mm256_set_m128d (2 * k + 1 < count ? c[2 * k + 1].v : _mm_setzero_pd(), c[2 * k].v);
}

// Rounds each lane to float, as storing into a float does.
__attribute__ ((target ("avx"))) inline __m256d toFloat4 (__m256d v) noexcept
{
    return _mm256_cvtps_pd (_mm256_cvtpd_ps (v));
}

template <int V>
__attribute__ ((target ("avx"))) void runPipelined (SectionLanes& r, float* left, float* right, int n) noexcept
{
    const int count = r.used, last = count - 1;
    __m256d b0[V], b1[V], b2[V], a1[V], a2[V], s1[V], s2[V], out[V];
    for (int k = 0; k < V; ++k)
    {
        b0[k] = quadOf (r.b0, k, count), b1[k] = quadOf (r.b1, k, count), b2[k] = quadOf (r.b2, k, count);
        a1[k] = quadOf (r.a1, k, count), a2[k] = quadOf (r.a2, k, count);
        s1[k] = quadOf (r.s1, k, count), s2[k] = quadOf (r.s2, k, count);
        out[k] = _mm256_setzero_pd();
    }
    for (int t = 0; t < n + last; ++t)
    {
        __m128d x = _mm_setzero_pd();
        if (t < n)
        {
            const float l = left[t], rr = right[t];
            x = lanes::pair (std::isfinite (l) ? l : 0.0f, std::isfinite (rr) ? rr : 0.0f).v;
        }
        __m256d in[V];
        in[0] = _mm256_set_m128d (_mm256_castpd256_pd128 (out[0]), x);
        for (int k = 1; k < V; ++k)
            in[k] = _mm256_permute2f128_pd (out[k - 1], out[k], 0x21);
        // While the pipeline fills and drains, a section outside the block keeps its states.
        const bool whole = t >= last && t < n;
#pragma GCC unroll 8
        for (int k = 0; k < V; ++k)
        {
            const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0[k], in[k]), s1[k]);
            const __m256d n1 = toFloat4 (_mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1[k], in[k]), _mm256_mul_pd (a1[k], y)), s2[k]));
            const __m256d n2 = toFloat4 (_mm256_sub_pd (_mm256_mul_pd (b2[k], in[k]), _mm256_mul_pd (a2[k], y)));
            if (whole)
            {
                s1[k] = n1, s2[k] = n2;
            }
            else
            {
                const auto inside = [t, n] (int j) { return t - j >= 0 && t - j < n ? -1LL : 0LL; };
                const long long lo = inside (2 * k), hi = inside (2 * k + 1);
                const __m256d on = _mm256_castsi256_pd (_mm256_set_epi64x (hi, hi, lo, lo));
                s1[k] = _mm256_blendv_pd (s1[k], n1, on);
                s2[k] = _mm256_blendv_pd (s2[k], n2, on);
            }
            out[k] = toFloat4 (y);
        }
        if (t >= last)
        {
            const int i = t - last;
            const __m128d y = last % 2 == 0 ? _mm256_castpd256_pd128 (out[last / 2]) : _mm256_extractf128_pd (out[last / 2], 1);
            if (std::isfinite (right[i]))
                right[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
            if (std::isfinite (left[i]))
                left[i] = (float) _mm_cvtsd_f64 (y);
        }
    }
    for (int j = 0; j < count; ++j)
    {
        r.s1[j] = { j % 2 == 0 ? _mm256_castpd256_pd128 (s1[j / 2]) : _mm256_extractf128_pd (s1[j / 2], 1) };
        r.s2[j] = { j % 2 == 0 ? _mm256_castpd256_pd128 (s2[j / 2]) : _mm256_extractf128_pd (s2[j / 2], 1) };
    }
}

using PipelineRunner = void (*) (SectionLanes&, float*, float*, int);

template <int... V>
constexpr std::array<PipelineRunner, 2 * sizeof...(V) + 1> pipelinedFor (std::integer_sequence<int, V...>) noexcept
{
    // 2V - 1 and 2V sections share the runner of V vectors.
    std::array<PipelineRunner, 2 * sizeof...(V) + 1> runners {};
    const PipelineRunner byVectors[] = { &runPipelined<V + 1>... };
    for (size_t k = 1; k < runners.size(); ++k)
        runners[k] = byVectors[(k - 1) / 2];
    return runners;
}

// A runner for each count of sections, 1 to all (and one more for the pipeline's pairs).
constexpr auto pipelinedRunners = pipelinedFor (std::make_integer_sequence<int, (PreampEq::sectionCount + 1) / 2> {});

const bool haveAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();
} // namespace

void PreampEq::prepare (const Spec& spec) noexcept
{
    const double sampleRateHz = spec.sampleRateHz;
    sampleRate = sampleRateHz > 0.0 && std::isfinite (sampleRateHz) ? sampleRateHz : 48000.0;
    channels = std::clamp (spec.numChannels, 1, 2);
    fadeStep = GainRamp::stepFor (sampleRate);
    fadeWeight = 1.0f;
    design (settings, true);
}

void PreampEq::reset() noexcept
{
    for (auto& s : sections)
        for (int c = 0; c < 2; ++c)
            s.s1[c] = s.s2[c] = 0.0f;
    fadeWeight = 1.0f;
    heard = false;
}

void PreampEq::setSettings (const Settings& asked) noexcept
{
    const Settings next = usable (asked, settings);
    if (sameSettings (next, settings))
        return;
    const bool isSwitch = switched (next, settings);
    const auto before = sections;
    const auto ranBefore = active;
    design (next, false);
    // A section that starts running starts from rest, as the identity it was would have been.
    for (int k = 0; k < sectionCount; ++k)
        if (active[(size_t) k] && ! ranBefore[(size_t) k])
            for (int c = 0; c < 2; ++c)
                sections[(size_t) k].s1[c] = sections[(size_t) k].s2[c] = 0.0f;
    // A switch while a fade runs changes only the sections faded to.
    if (isSwitch && heard && fadeWeight >= 1.0f)
    {
        fading = before;
        fadingActive = ranBefore;
        fadeWeight = 0.0f;
    }
}

void PreampEq::design (const Settings& asked, bool clear) noexcept
{
    settings = usable (asked, settings);
    const Settings& s = settings;
    const double fs = sampleRate;
    const double fmax = 0.49 * fs;
    const auto corner = [fmax] (double f) { return std::clamp (f, 10.0, fmax); };

    display.fill (identity);
    active.fill (false);

    // High-pass (0..3) and low-pass (4..7): the first section runs whenever the filter is on.
    const auto edge = [&] (int first, bool on, double hz, int slope, bool highPass) {
        if (! on)
            return;
        const double f = corner (hz);
        const auto second = [&] (double q) { return highPass ? Biquad::matchedHighpass (f, fs, q) : Biquad::matchedLowpass (f, fs, q); };
        const auto firstOrder = [&] { return highPass ? firstOrderHighpass (f, fs) : Biquad::matchedOnePoleLowpass (f, fs); };
        int used = 0;
        const auto put = [&] (const Biquad& b) { display[(size_t) (first + used)] = b; active[(size_t) (first + used)] = true; ++used; };
        switch (slope)
        {
            case 6: put (firstOrder()); break;
            case 18:
                put (firstOrder());
                put (second (1.0));
                break;
            case 24:
                for (double q : q24) put (second (q));
                break;
            case 48:
                for (double q : q48) put (second (q));
                break;
            default:
                for (double q : q12) put (second (q));
                break;
        }
    };
    edge (0, s.hpfOn, s.hpfHz, s.hpfSlope, true);
    edge (4, s.lpfOn, s.lpfHz, s.lpfSlope, false);

    // Off, the gains play as if at 0 dB (and band 3 as off); their settings are kept.
    const double lowDb = s.gainsOn ? s.lowDb : 0.0, highDb = s.gainsOn ? s.highDb : 0.0;
    if (lowDb != 0.0)
    {
        const double g = shelfGain (lowDb);
        Biquad b = shelf (2.0 * corner (s.lowHz) / fs, 1.0 / g);
        b.b0 *= g;
        b.b1 *= g;
        b.b2 *= g;
        display[lowShelfSection] = b;
        active[lowShelfSection] = true;
    }

    const struct
    {
        bool on;
        double db, hz, q;
    } bands[3] = {
        { s.gainsOn, s.band1Db, s.band1Hz, s.band1Q },
        { s.gainsOn, s.band2Db, s.band2Hz, s.band2Q },
        { s.gainsOn && s.band3On, s.band3Db, s.band3Hz, s.band3Q },
    };
    for (int k = 0; k < 3; ++k)
    {
        if (! bands[k].on || bands[k].db == 0.0)
            continue;
        display[(size_t) (firstBandSection + k)] =
            Biquad::matchedPeak (corner (bands[k].hz), fs, bands[k].q, dsp::exp10 (bands[k].db / 20.0));
        active[(size_t) (firstBandSection + k)] = true;
    }

    if (highDb != 0.0)
    {
        display[highShelfSection] = shelf (2.0 * corner (s.highHz) / fs, shelfGain (highDb));
        active[highShelfSection] = true;
    }

    for (int k = 0; k < sectionCount; ++k)
    {
        Section& run = sections[(size_t) k];
        const Biquad& b = display[(size_t) k];
        run.b0 = b.b0;
        run.b1 = b.b1;
        run.b2 = b.b2;
        run.a1 = b.a1;
        run.a2 = b.a2;
    }
    if (clear)
        reset();
}

void PreampEq::process (const BlockView& block) noexcept
{
    float* const* channelData = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    if (numSamples < 1)
        return;
    const int count = std::min (numChannels, channels);
    if (! channelsPresent (channelData, count))
        return;

    if (count < 1)
        return;
    heard = true;
    // The active sections in order, both channels side by side in lanes (one channel runs in
    // both and keeps the first).
    const int second = count == 2 ? 1 : 0;
    const auto take = [second] (SectionLanes& into, const std::array<Section, sectionCount>& from,
                                const std::array<bool, sectionCount>& on) {
        into.used = 0;
        for (int k = 0; k < sectionCount; ++k)
            if (on[(size_t) k])
            {
                const Section& f = from[(size_t) k];
                const int j = into.used++;
                into.order[j] = k;
                into.b0[j] = lanes::both (f.b0);
                into.b1[j] = lanes::both (f.b1);
                into.b2[j] = lanes::both (f.b2);
                into.a1[j] = lanes::both (f.a1);
                into.a2[j] = lanes::both (f.a2);
                into.s1[j] = lanes::pair (f.s1[0], f.s1[second]);
                into.s2[j] = lanes::pair (f.s2[0], f.s2[second]);
            }
    };
    const auto give = [count] (const SectionLanes& from, std::array<Section, sectionCount>& to) {
        for (int j = 0; j < from.used; ++j)
        {
            Section& t = to[(size_t) from.order[j]];
            const double s1[2] = { lanes::lane0 (from.s1[j]), lanes::lane1 (from.s1[j]) };
            const double s2[2] = { lanes::lane0 (from.s2[j]), lanes::lane1 (from.s2[j]) };
            for (int c = 0; c < count; ++c)
            {
                float a = (float) s1[c], b = (float) s2[c];
                flushStates (a, b);
                t.s1[c] = a;
                t.s2[c] = b;
            }
        }
    };
    SectionLanes now, before;
    take (now, sections, active);
    float* const left = channelData[0];
    float* const right = channelData[second];
    const bool fadingNow = fadeWeight < 1.0f;
    if (! fadingNow && now.used == 0)
        return;
    if (! fadingNow && haveAvx)
    {
        pipelinedRunners[(size_t) now.used](now, left, right, numSamples);
        give (now, sections);
        return;
    }

    // Sample by sample through every section, and while a switch fades through the sections
    // before it too.
    if (fadingNow)
        take (before, fading, fadingActive);
    float weight = fadeWeight;
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        const bool finiteLeft = std::isfinite (l), finiteRight = std::isfinite (r);
        const lanes::Pair x = lanes::pair (finiteLeft ? l : 0.0f, finiteRight ? r : 0.0f);
        lanes::Pair u = now.step (x);
        if (fadingNow)
        {
            weight = std::min (1.0f, weight + fadeStep);
            const lanes::Pair old = before.step (x);
            u = lanes::toFloat (old + (u - old) * lanes::both (weight));
        }
        if (finiteRight)
            right[i] = (float) lanes::lane1 (u);
        if (finiteLeft)
            left[i] = (float) lanes::lane0 (u);
    }
    fadeWeight = weight;
    give (now, sections);
    if (fadingNow)
        give (before, fading);
}
} // namespace dsp
