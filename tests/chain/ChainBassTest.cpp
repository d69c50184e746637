// The bass chain's own filters, checked against the analytic magnitude of a bilinear
// second-order Butterworth section: the input high-pass at each of its points, the output
// high-pass and low-pass after the cabinet, and their fades when switched.

#include "chain/ChainCore.h"
#include "ChainRender.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using chain::ChainCore;
using chain::Controls;
using chain::Layout;

constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

// |H|^2 of the bilinear Butterworth high-pass is 1 / (1 + (tan(pi fc/fs) / tan(pi f/fs))^4),
// of the low-pass the same with the ratio turned over.
double highPassDb (double f, double cornerHz)
{
    const double r = std::tan (pi * cornerHz / rate) / std::tan (pi * f / rate);
    return -10.0 * std::log10 (1.0 + std::pow (r, 4.0));
}

double lowPassDb (double f, double cornerHz)
{
    const double r = std::tan (pi * f / rate) / std::tan (pi * cornerHz / rate);
    return -10.0 * std::log10 (1.0 + std::pow (r, 4.0));
}

Layout bassLayout (bool comp, bool octave)
{
    Layout layout;
    layout.bass = true;
    layout.bassFilterParameters = true;
    layout.compParameters = comp;
    layout.octaveParameters = octave;
    return layout;
}

// Every block off but the amp, which plays no captures here; delay and reverb out of the
// chain, so only the bass filters and the limiter's latency act on the signal.
Controls filtersOnly (const Layout& layout)
{
    Controls c;
    for (int n = 0; n < blocks::count; ++n)
        c.enabled[(size_t) n] = layout.offers (n);
    c.enabled[blocks::delay] = c.enabled[blocks::reverb] = false;
    c.runs[blocks::amp] = true;
    c.delay.mixPercent = c.reverb.mixPercent = 0.0f;
    c.inputChannels = c.outputChannels = 2;
    c.bass.hpfOn = 1.0f;
    return c;
}

std::vector<float> render (ChainCore& chain, const Controls& controls, std::vector<float> signal, int chunk = 256)
{
    return qmtest::renderMono (chain, controls, std::move (signal), chunk);
}

std::vector<float> impulseResponse (ChainCore& chain, const Controls& controls)
{
    std::vector<float> impulse (1 << 16, 0.0f);
    impulse[0] = 1.0f;
    return render (chain, controls, impulse);
}
} // namespace

// The input high-pass sits at a third of the chosen string at each of its points (the input,
// after COMP and OCTAVE where the chain has them, after the amp), the output high-pass at the
// string and the low-pass at the playing style's corner: the impulse response's magnitude is
// their analytic product within 0.05 dB.
TEST (ChainBassFilters, TheResponseIsTheAnalyticProductOfEveryFilterPoint)
{
    struct Case
    {
        const char* name;
        bool comp, octave;
        int inputPoints;
        float strings, lpfOn, lpfStyle;
        double stringHz, lowPassHz;  ///< 0: the low-pass is off
    };
    const Case cases[] = {
        { "four strings, no COMP or OCTAVE", false, false, 2, 1.0f, 0.0f, 0.0f, 30.0, 0.0 },
        { "four strings with COMP", true, false, 3, 1.0f, 0.0f, 0.0f, 30.0, 0.0 },
        { "four strings with COMP and OCTAVE", true, true, 4, 1.0f, 0.0f, 0.0f, 30.0, 0.0 },
        { "five strings, fingers", true, true, 4, 0.0f, 1.0f, 0.0f, 20.0, 4500.0 },
        { "four strings, slap", true, true, 4, 1.0f, 1.0f, 1.0f, 30.0, 9500.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = bassLayout (c.comp, c.octave);
        ChainCore chain (layout);
        auto controls = filtersOnly (layout);
        controls.bass.hpfStrings = c.strings;
        controls.bass.lpfOn = c.lpfOn;
        controls.bass.lpfStyle = c.lpfStyle;
        chain.prepare ({ rate, 256, 2 }, controls);
        const auto ir = impulseResponse (chain, controls);

        for (double f : { 5.0, 10.0, 20.0, 30.0, 60.0, 200.0, 1000.0, 4500.0, 9500.0, 15000.0 })
        {
            double expected = c.inputPoints * highPassDb (f, c.stringHz / 3.0) + highPassDb (f, c.stringHz);
            if (c.lowPassHz > 0.0)
                expected += lowPassDb (f, c.lowPassHz);
            EXPECT_NEAR (qmtest::magnitudeDbAt (ir, f, rate), expected, 0.05) << f << " Hz";
        }
    }

    // Switched off, every point passes the signal untouched.
    const auto layout = bassLayout (true, true);
    ChainCore chain (layout);
    auto controls = filtersOnly (layout);
    controls.bass.hpfOn = 0.0f;
    chain.prepare ({ rate, 256, 2 }, controls);
    const auto ir = impulseResponse (chain, controls);
    for (double f : { 5.0, 30.0, 1000.0, 15000.0 })
        EXPECT_NEAR (qmtest::magnitudeDbAt (ir, f, rate), 0.0, 0.01) << f << " Hz";
}

// Switching the low-pass on fades it in over 15 ms and retuning it glides, so an 8 kHz tone
// falls smoothly to the analytic level of its new corner instead of stepping there.
TEST (ChainBassFilters, SwitchingAndRetuningFadeAndGlide)
{
    const auto layout = bassLayout (false, false);
    ChainCore chain (layout);
    auto controls = filtersOnly (layout);
    chain.prepare ({ rate, 256, 2 }, controls);
    const double toneHz = 8000.0;
    std::vector<float> tone (48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * pi * toneHz * (double) i / rate);
    // The amplitude over one 6-sample period of the tone ending at sample i: the squares of
    // six equally spaced samples of a sine sum to 3 A^2 whatever its phase.
    const auto amplitudeAt = [] (const std::vector<float>& v, size_t i)
    {
        double sum = 0.0;
        for (size_t k = i - 5; k <= i; ++k)
            sum += (double) v[k] * v[k];
        return std::sqrt (sum / 3.0);
    };

    const auto before = render (chain, controls, std::vector<float> (tone.begin(), tone.begin() + 12000));
    const double open = amplitudeAt (before, before.size() - 1);
    EXPECT_NEAR (20.0 * std::log10 (open / 0.5), 0.0, 0.1);

    controls.bass.lpfOn = 1.0f;  // fingers, 4500 Hz
    const auto switched = render (chain, controls, std::vector<float> (tone.begin() + 12000, tone.begin() + 24000));
    const double closedDb = lowPassDb (toneHz, 4500.0);
    const int latency = chain.limiterLatency();
    const size_t fade = (size_t) std::lround (0.015 * rate);
    // A third into the fade the tone lies between the open and the closed level.
    const double early = 20.0 * std::log10 (amplitudeAt (switched, (size_t) latency + fade / 3) / 0.5);
    EXPECT_LT (early, -1.0);
    EXPECT_GT (early, closedDb + 1.0);
    EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (switched, switched.size() - 1) / 0.5), closedDb, 0.1);
    double largestStep = 0.0;
    for (size_t i = 1; i < switched.size(); ++i)
        largestStep = std::max (largestStep, (double) std::abs (switched[i] - switched[i - 1]));
    EXPECT_LT (largestStep, 0.5 * 2.0 * std::sin (pi * toneHz / rate) * 1.01) << "no step beyond the tone's own slope";

    // Slap moves the corner to 9500 Hz by a glide: between the two levels shortly after.
    controls.bass.lpfStyle = 1.0f;
    const auto retuned = render (chain, controls, std::vector<float> (tone.begin() + 24000, tone.end()));
    const double slapDb = lowPassDb (toneHz, 9500.0);
    const double gliding = 20.0 * std::log10 (amplitudeAt (retuned, (size_t) latency + 240) / 0.5);
    EXPECT_GT (gliding, closedDb + 0.5);
    EXPECT_LT (gliding, slapDb - 0.5);
    EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (retuned, retuned.size() - 1) / 0.5), slapDb, 0.1);
}
