#include "dsp/effects/PreampEq.h"

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>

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

    // The active sections in order, with their states in locals. Sample by sample through
    // all of them lets the next sample's first sections overlap this one's last.
    struct Run
    {
        int order[sectionCount];
        int used = 0;
        double s1[sectionCount][2], s2[sectionCount][2];

        void take (std::array<Section, sectionCount>& from, const std::array<bool, sectionCount>& on, int count) noexcept
        {
            used = 0;
            for (int k = 0; k < sectionCount; ++k)
                if (on[(size_t) k])
                    order[used++] = k;
            for (int j = 0; j < used; ++j)
                for (int c = 0; c < count; ++c)
                {
                    s1[j][c] = from[(size_t) order[j]].s1[c];
                    s2[j][c] = from[(size_t) order[j]].s2[c];
                }
        }

        double run (const std::array<Section, sectionCount>& from, double u, int c) noexcept
        {
            for (int j = 0; j < used; ++j)
            {
                const Section& s = from[(size_t) order[j]];
                const double y = s.b0 * u + s1[j][c];
                s1[j][c] = (double) (float) (s.b1 * u - s.a1 * y + s2[j][c]);
                s2[j][c] = (double) (float) (s.b2 * u - s.a2 * y);
                u = (double) (float) y; // each section hands on a float sample
            }
            return u;
        }

        void give (std::array<Section, sectionCount>& to, int count) const noexcept
        {
            for (int j = 0; j < used; ++j)
                for (int c = 0; c < count; ++c)
                {
                    float a = (float) s1[j][c], b = (float) s2[j][c];
                    flushStates (a, b);
                    to[(size_t) order[j]].s1[c] = a;
                    to[(size_t) order[j]].s2[c] = b;
                }
        }
    };
    if (count < 1)
        return;
    heard = true;
    Run now, before;
    now.take (sections, active, count);
    const bool fadingNow = fadeWeight < 1.0f;
    if (fadingNow)
        before.take (fading, fadingActive, count);
    else if (now.used == 0)
        return;

    float weight = fadeWeight;
    for (int i = 0; i < numSamples; ++i)
    {
        if (fadingNow)
            weight = std::min (1.0f, weight + fadeStep);
        for (int c = 0; c < count; ++c)
        {
            float& sample = channelData[c][i];
            // A non-finite sample passes as it is; the sections hear silence in its place.
            const bool finite = std::isfinite (sample);
            const double x = finite ? (double) sample : 0.0;
            double u = now.run (sections, x, c);
            if (fadingNow)
            {
                const double old = before.run (fading, x, c);
                u = (double) (float) (old + (u - old) * (double) weight);
            }
            if (finite)
                sample = (float) u;
        }
    }
    fadeWeight = weight;
    now.give (sections, count);
    if (fadingNow)
        before.give (fading, count);
}
} // namespace dsp
