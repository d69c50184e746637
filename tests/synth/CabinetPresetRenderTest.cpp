#include "synth/CabSynth.h"
#include "synth/Cabinets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using device::Cabinets;
constexpr int length = 8192;
constexpr double rate = 48000;

// The energy of a response between two frequencies: a plain DFT at every bin of a 16384-point
// transform that falls in the band.
double bandEnergy (const std::vector<float>& response, double lowHz, double highHz)
{
    constexpr int points = 16384;
    constexpr double pi = 3.14159265358979323846;
    double energy = 0;
    for (int k = (int) std::ceil (lowHz * points / rate); k <= (int) std::floor (highHz * points / rate); ++k)
    {
        std::complex<double> sum;
        const std::complex<double> step = std::polar (1.0, -2 * pi * k / points);
        std::complex<double> turn = 1;
        for (float x : response)
        {
            sum += (double) x * turn;
            turn *= step;
        }
        energy += std::norm (sum);
    }
    return energy;
}

const Cabinets::Cabinet& preset (int kind, const std::string& name)
{
    for (const auto& e : Cabinets::builtIn (kind))
        if (e.name == name)
            return e;
    throw std::runtime_error ("no preset " + name);
}

std::vector<float> rendered (int kind, const pallon::State& state)
{
    pallon::synth::PairRenderer renderer;
    return renderer.filtered (pallon::builtInDocument (kind), state.box, pallon::synth::pairOf (state), length, rate).mix;
}

TEST (CabinetPresetRender, EveryFactoryPresetRendersAFiniteResponse)
{
    for (int kind : { 1, 2 })
        for (const auto& entry : Cabinets::builtIn (kind))
        {
            const auto mix = rendered (kind, entry.state);
            ASSERT_FALSE (mix.empty()) << entry.name;
            float peak = 0;
            bool finite = true;
            for (float x : mix)
            {
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
            EXPECT_TRUE (finite) << entry.name;
            // A silent render would stay silent through the scaling to a peak of 0.5.
            EXPECT_NEAR (peak, 0.5f, 1e-4f) << entry.name;
            EXPECT_GT (bandEnergy (mix, 20, 150), 0.0) << entry.name;
        }
}

// The twins of a plain set differ only by their back: closing it keeps the low end the open
// back lets round the box cancel. And a horn adds its top above the cones.
TEST (CabinetPresetRender, ClosedBacksCarryMoreLowEndAndHornsMoreTop)
{
    struct Twins
    {
        int kind;
        const char *more, *less;
        double lowHz, highHz;
    };
    const Twins twins[] = {
        { 2, "2x12 CLOSED: SM57+RIBBON", "2x12 OPEN: SM57+RIBBON", 20, 150 },
        { 2, "1x12 CLOSED: SM57+RIBBON", "1x12 OPEN: SM57+RIBBON", 20, 150 },
        { 2, "2x12 VERTICAL CLOSED: SM57+RIBBON", "2x12 VERTICAL OPEN: SM57+RIBBON", 20, 150 },
        { 1, "4x10 CLOSED NO HORN \xc2\xb7 MD421+U47", "4x10 OPEN NO HORN \xc2\xb7 MD421+U47", 20, 150 },
        { 1, "2x10 CLOSED HORN -6 \xc2\xb7 MD421+U47", "2x10 CLOSED NO HORN \xc2\xb7 MD421+U47", 5000, 12000 },
        { 1, "8x10 CLOSED HORN -6 \xc2\xb7 MD421+U47", "8x10 CLOSED NO HORN \xc2\xb7 MD421+U47", 5000, 12000 },
    };
    for (const auto& t : twins)
    {
        const auto& more = preset (t.kind, t.more);
        const auto& less = preset (t.kind, t.less);
        const double moreDb = 10 * std::log10 (bandEnergy (rendered (t.kind, more.state), t.lowHz, t.highHz));
        const double lessDb = 10 * std::log10 (bandEnergy (rendered (t.kind, less.state), t.lowHz, t.highHz));
        EXPECT_GT (moreDb, lessDb + 0.5) << t.more << " against " << t.less;
    }
}
} // namespace
