// Tone band designs (message thread) and the band cascade that plays them (audio thread).

#include "capture/rigplayer/ToneBands.h"

#include "dsp/convolution/FirDesign.h"

#include <algorithm>
#include <cmath>

namespace mirelka::rigplayer
{
namespace
{
// Bell leaves the switch for the shared return, so a value outside the listed types also designs
// as a bell.
int cookbookKind (device::ToneSection::Type type)
{
    switch (type)
    {
        case device::ToneSection::Type::low_shelf: return dsp::Biquad::lowShelf;
        case device::ToneSection::Type::high_shelf: return dsp::Biquad::highShelf;
        case device::ToneSection::Type::tilt: return dsp::Biquad::tilt;
        case device::ToneSection::Type::bell: break;
    }
    return dsp::Biquad::bell;
}

// The comparison is exact: a coefficient that differs in its last bit counts as a new design and
// makes process start a glide.
bool sameSection (const dsp::Biquad& a, const dsp::Biquad& b) noexcept
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Mixes coefficients, not frequency or gain, which is cheap enough to do per sample. The stable
// (a1, a2) pairs form a triangle, so a point on the line between two stable sections is itself
// stable.
dsp::Biquad between (const dsp::Biquad& from, const dsp::Biquad& to, double t) noexcept
{
    return { from.b0 + (to.b0 - from.b0) * t, from.b1 + (to.b1 - from.b1) * t, from.b2 + (to.b2 - from.b2) * t,
             from.a1 + (to.a1 - from.a1) * t, from.a2 + (to.a2 - from.a2) * t };
}

// NaN or infinity clears the pair; what is left below 1e-15 becomes 0 (no denormal tails).
void clean (float& s1, float& s2) noexcept
{
    // Each state feeds the other's next value through the recursion, so one bad value condemns
    // both.
    if (! std::isfinite (s1) || ! std::isfinite (s2))
    {
        s1 = s2 = 0.0f;
        return;
    }
    if (std::fabs (s1) < 1e-15f)
        s1 = 0.0f;
    if (std::fabs (s2) < 1e-15f)
        s2 = 0.0f;
}

// One sample through one section; states rounded to float each sample, so that where a
// block is cut never changes the output.
inline float step (const dsp::Biquad& c, float x, float& s1, float& s2) noexcept
{
    // Transposed direct form II with a0 taken as 1. The states are updated from the unrounded y;
    // just the stored states and the returned sample are floats.
    const double in = x;
    const double y = c.b0 * in + s1;
    s1 = (float) (c.b1 * in - c.a1 * y + s2);
    s2 = (float) (c.b2 * in - c.a2 * y);
    return (float) y;
}
} // namespace

int placementIndexOf (const std::string& placement)
{
    if (placement == "pre")
        return 0;
    if (placement == "post")
        return 1;
    return -1;
}

double deflectionOf (const device::ToneControl& control, const std::string& valueText)
{
    const int n = device::trimmedNumber (valueText);
    const int r = device::trimmedNumber (control.reference);
    // Unusable settings count as no deflection. With the reference inside 0 to sweep, neither
    // division below can hit zero: a step below r needs r > 0, and a step above r needs r < sweep.
    if (control.sweep <= 0 || n < 0 || r < 0 || r > control.sweep)
        return 0.0;
    // (u - C) / C below the reference and (u - C) / (1 - C) above it, with u = n / sweep and
    // C = r / sweep, taken in whole steps so that a step designs at its exact fraction.
    const int step = std::min (n, control.sweep);
    // With sweep 10 and reference 4, value 1 gives -3/4 = -0.75 and value 7 gives 3/6 = 0.5.
    // Values above the sweep count as its last step, so the result stays within -1 to 1.
    if (step < r)
        return (double) (step - r) / (double) r;
    if (step > r)
        return (double) (step - r) / (double) (control.sweep - r);
    return 0.0;
}

dsp::Biquad sweptBiquad (const device::SweptSection& section, double deflection, double sampleRateHz,
                         double hzOverride, double qOverride)
{
    const double d = std::clamp (deflection, -1.0, 1.0);
    const size_t side = d < 0.0 ? 0 : 1;
    const double a = std::fabs (d);
    // The magnitude of the deflection scales the range of its side, so the sign of the gain comes
    // from range_db: deflection -0.5 with range_db[0] = -12 gives -6 dB.
    const double gainDb = d < 0.0 ? -d * section.range_db[0] : d * section.range_db[1];
    // Frequency moves geometrically, in equal musical steps: from 1000 Hz toward 4000 Hz, half
    // deflection gives 2000 Hz. A positive override replaces the result, and a side without its
    // own frequency stays at section.hz.
    double hz = section.hz;
    if (hzOverride > 0.0)
        hz = hzOverride;
    else if (section.hz_at[side] > 0.0 && section.hz > 0.0)
        hz = section.hz * std::pow (section.hz_at[side] / section.hz, a);
    // Q follows the same order of choice as the frequency but moves linearly: from 1 toward 3,
    // half deflection gives 2.
    double q = section.q;
    if (qOverride > 0.0)
        q = qOverride;
    else if (section.q_at[side] > 0.0)
        q = section.q + (section.q_at[side] - section.q) * a;
    return dsp::Biquad::cookbook (cookbookKind (section.type), hz, gainDb, q, sampleRateHz, section.pivot);
}

std::vector<dsp::Biquad> positionBiquads (const device::ToneControl& control, const std::string& valueText,
                                          double sampleRateHz)
{
    std::vector<dsp::Biquad> designed;
    // Matches the text exactly, and the first position with that value wins. No match, or a match
    // without sections, returns an empty list.
    for (const auto& p : control.positions)
        if (p.value == valueText)
        {
            for (const auto& s : p.sections)
                designed.push_back (dsp::Biquad::cookbook (cookbookKind (s.type), s.hz, s.gain_db, s.q, sampleRateHz, s.pivot));
            break;
        }
    return designed;
}

std::vector<double> trustedCurve (const std::vector<double>& curveDb, const device::TrustedRange& range)
{
    const bool says = range.lo_hz > 0.0 || range.hi_hz > 0.0 || range.lo_index != 0 || range.hi_index != 0;
    if (range.levels < 2 || ! says || curveDb.empty())
        return curveDb;
    // A range that contradicts itself cannot say which part of the curve to keep, so the answer is
    // a flat 0 dB curve of the same length instead of the measured one.
    if (range.lo_index > range.hi_index || (range.hi_hz > 0.0 && range.lo_hz >= range.hi_hz))
        return std::vector<double> (curveDb.size(), 0.0);
    // The frequencies only validate; the hold is by index.
    const int last = (int) curveDb.size() - 1;
    // Clamping keeps both indices inside the curve and i <= j. For five values a b c d e with
    // indices 1 and 3, the result is b b c d d.
    const auto i = (size_t) std::clamp (range.lo_index, 0, last);
    const auto j = (size_t) std::clamp (range.hi_index, 0, last);
    std::vector<double> held = curveDb;
    std::fill (held.begin(), held.begin() + (long) i, curveDb[i]);
    std::fill (held.begin() + (long) j + 1, held.end(), curveDb[j]);
    return held;
}

std::vector<double> holdBelow50Hz (const std::vector<double>& curveDb, const std::vector<double>& gridHz)
{
    if (gridHz.empty())
        return curveDb;
    // The grid's own last frequency is the upper limit, so on an ascending grid just the low end
    // is held.
    return dsp::holdOutside (curveDb, gridHz, 50.0, gridHz.back());
}

std::vector<double> curveBetween (const std::vector<std::vector<double>>& curves, const std::vector<double>& norms,
                                  double x)
{
    if (curves.empty())
        return {};
    // Outside the norms the end curve is returned, without extrapolation. A count mismatch falls
    // back to the first curve, as no norm can then be paired with its curve.
    if (curves.size() != norms.size() || curves.size() == 1 || x <= norms.front())
        return curves.front();
    if (x >= norms.back())
        return curves.back();
    // Expects ascending norms. For norms 0, 0.5, 1 and x = 0.75 the search stops at i = 2 and t is
    // 0.5. Two equal norms give t = 0, the lower curve, instead of a division by zero.
    size_t i = 1;
    while (i + 1 < norms.size() && ! (x <= norms[i]))
        ++i;
    const double span = norms[i] - norms[i - 1];
    const double t = span > 1e-12 ? (x - norms[i - 1]) / span : 0.0;
    const auto& lo = curves[i - 1];
    const auto& hi = curves[i];
    std::vector<double> mixed (std::min (lo.size(), hi.size()));
    for (size_t k = 0; k < mixed.size(); ++k)
        mixed[k] = lo[k] + (hi[k] - lo[k]) * t;
    return mixed;
}

std::vector<double> toneCurveAt (const device::ToneControl& control, const std::vector<double>& gridHz, double x)
{
    if (control.positions.empty() || gridHz.empty())
        return {};
    std::vector<std::vector<double>> curves;
    std::vector<double> norms;
    // A position whose curve does not fit the grid is left out with its norm, so both lists stay
    // paired and its neighbours are blended across the gap. The trusted range is applied per curve
    // before blending, the 50 Hz hold once to the blend.
    for (const auto& p : control.positions)
        if (p.db.size() == gridHz.size())
        {
            curves.push_back (trustedCurve (p.db, control.trusted));
            norms.push_back (p.norm);
        }
    if (curves.empty())
        return {};
    return holdBelow50Hz (curveBetween (curves, norms, x), gridHz);
}

bool selectorFrequency (const std::vector<device::ToneControl>& controls, const device::Settings& values,
                        const std::string& name, double& hz, double& q)
{
    for (const auto& c : controls)
    {
        // A control counts as a selector when it has positions, no sections of its own and a
        // positive frequency at its first position. The first such control with the name decides,
        // even if its valueAt returns false.
        if (c.name != name || c.positions.empty() || ! c.sections.empty() || ! (c.positions.front().hz > 0.0))
            continue;
        const auto it = values.find (name);
        // The set value goes first, then the control's default, then its reference.
        const std::string& text = it != values.end() ? it->second : (c.default_value.empty() ? c.reference : c.default_value);
        return c.valueAt (text, hz, q);
    }
    return false;
}

std::int32_t decaySamples (double a1, double a2, std::int32_t cap)
{
    // The poles solve z^2 + a1 z + a2 = 0. For a real pair the larger magnitude is taken; a
    // complex pair has the magnitude sqrt(a2) for both.
    const double discriminant = a1 * a1 - 4.0 * a2;
    const double radius = discriminant >= 0.0 ? (std::sqrt (discriminant) + std::fabs (a1)) / 2.0 : std::sqrt (std::fabs (a2));
    if (! (radius > 0.0))
        return 0;
    if (! (radius < 1.0))
        return cap; // undamped or unstable: the longest glide
    // Counts samples until radius^n falls to 0.001, which is -60 dB. With a1 = 0 and a2 = 0.81 the
    // radius is 0.9 and the count 65.6, rounded up to 66.
    const double samples = std::ceil (std::log (0.001) / std::log (radius));
    return samples < (double) cap ? (std::int32_t) samples : cap;
}

void BandCascade::reset() noexcept
{
    // With the count at 0 the next adopt treats each section as new and overwrites its glide
    // coefficients, so these need no clearing here.
    activeBands.count = 0;
    bandRampPos.fill (0);
    bandRampLength.fill (0);
    bandFlushCount = 0;
    for (auto& section : bandChannel)
        for (auto& channel : section)
            channel.s1 = channel.s2 = 0.0f;
}

void BandCascade::adopt (const BandBlock& block) noexcept
{
    const int count = std::clamp (block.count, 0, maxBandSections);
    // Just the sections beyond the old count start directly on their design with silent states.
    // Going from 2 to 4 sections primes 2 and 3, while 0 and 1 keep their states and glide to the
    // new design in process.
    for (int i = std::max (0, activeBands.count); i < count; ++i)
    {
        const auto& s = block.sections[(size_t) i];
        bandTo[(size_t) i] = bandFrom[(size_t) i] = bandNow[(size_t) i] = s;
        bandRampPos[(size_t) i] = bandRampLength[(size_t) i] = 0;
        for (auto& channel : bandChannel[i])
        {
            channel.coefficients = s;
            channel.s1 = channel.s2 = 0.0f;
        }
    }
    activeBands = block;
    // The copy above brought the block's raw count back; the loops in process index fixed arrays
    // by it, so the clamped one must replace it.
    activeBands.count = count;
}

void BandCascade::process (float* const* channelData, int numChannels, int n, double sampleRateHz) noexcept
{
    const int count = activeBands.count;
    if (count <= 0 || n <= 0)
        return;
    numChannels = std::clamp (numChannels, 0, 2);
    if (numChannels == 0)
        return;
    const double fs = sampleRateHz > 0.0 ? sampleRateHz : 48000.0;
    // 64 and 2048 samples at 48 kHz: long enough to hide the change, short enough to follow a knob.
    const int shortest = std::max (1, (int) (fs * 0.0013333333333333333));
    const int longest = std::max (shortest, (int) (fs * 0.042666666666666665));

    for (size_t i = 0; i < (size_t) count; ++i)
    {
        const auto& wanted = activeBands.sections[i];
        if (sameSection (wanted, bandTo[i]))
            continue;
        // Starts from the coefficients in force, not from the old goal, so a change in mid-glide
        // bends the path without a jump.
        bandFrom[i] = bandNow[i];
        bandTo[i] = wanted;
        // The slower-decaying of the two sections sets the glide length. At 48 kHz a decay of 10
        // samples is raised to 64, one of 500 stays, and an undamped section gets 2048.
        const int decay = std::max (decaySamples (bandNow[i].a1, bandNow[i].a2, longest), decaySamples (wanted.a1, wanted.a2, longest));
        bandRampLength[i] = std::clamp (decay, shortest, longest);
        bandRampPos[i] = 0;
    }

    for (int offset = 0; offset < n;)
    {
        // bandFlushCount survives between calls, so states are cleaned every 64 processed samples
        // whatever the block size. At count 40 a block of 100 is cut into 24, 64 and 12. The count
        // stays below 64, so m is at least 1.
        const int m = std::min (n - offset, 64 - bandFlushCount);
        for (int i = 0; i < count; ++i)
            applyBand (i, channelData, numChannels, offset, m);
        offset += m;
        bandFlushCount += m;
        if (bandFlushCount >= 64)
        {
            bandFlushCount = 0;
            for (int i = 0; i < count; ++i)
                for (auto& channel : bandChannel[i])
                    clean (channel.s1, channel.s2);
        }
    }
    // Keeps a non-finite state from reaching the next call. Tiny values are left alone here, since
    // zeroing them at a block's end would make the output depend on the block size.
    for (int i = 0; i < count; ++i)
        for (auto& channel : bandChannel[i])
            if (! std::isfinite (channel.s1) || ! std::isfinite (channel.s2))
                channel.s1 = channel.s2 = 0.0f;
}

void BandCascade::applyBand (int i, float* const* channelData, int numChannels, int offset, int m) noexcept
{
    const auto k = (size_t) i;
    const int r = bandRampPos[k], length = bandRampLength[k];
    auto& left = bandChannel[i][0];
    auto& right = bandChannel[i][1];
    float* x0 = channelData[0] + offset;
    float* x1 = numChannels > 1 ? channelData[1] + offset : nullptr;
    // Also taken right after adopt primes a section, when both values are 0.
    if (r >= length)
    {
        const dsp::Biquad c = bandTo[k];
        bandNow[k] = left.coefficients = right.coefficients = c;
        // Both channels in one pass: two independent recursions keep the pipeline busy.
        if (x1 != nullptr)
            for (int s = 0; s < m; ++s)
            {
                x0[s] = step (c, x0[s], left.s1, left.s2);
                x1[s] = step (c, x1[s], right.s1, right.s2);
            }
        else
            for (int s = 0; s < m; ++s)
                x0[s] = step (c, x0[s], left.s1, left.s2);
        return;
    }
    // The glide is computed once per sample, so every channel sees the same coefficients.
    dsp::Biquad c = left.coefficients;
    // With length 64, r = 40 and m = 64, the first 24 samples glide and the other 40 run on the
    // goal. The last glide step takes bandTo itself, so rounding leaves no remainder.
    int position = r;
    for (int s = 0; s < m; ++s)
    {
        if (position < length)
        {
            ++position;
            c = position == length ? bandTo[k] : between (bandFrom[k], bandTo[k], (double) position / (double) length);
        }
        x0[s] = step (c, x0[s], left.s1, left.s2);
        if (x1 != nullptr)
            x1[s] = step (c, x1[s], right.s1, right.s2);
    }
    // Records how far the coefficients got: process starts a new glide from bandNow, and the next
    // slice resumes at bandRampPos.
    bandNow[k] = left.coefficients = right.coefficients = c;
    bandRampPos[k] = std::min (length, r + m);
}
} // namespace mirelka::rigplayer
