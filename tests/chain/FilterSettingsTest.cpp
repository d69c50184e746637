// The envelope filter's response as its curve draws it, against closed forms of the sections.

#include "chain/FilterSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
FilterSettings settings (int bandPass, double keepLows, double wet, double q = 4.0)
{
    FilterSettings s;
    s.bandPass = bandPass;
    s.keepLows = keepLows;
    s.wet = wet;
    s.resonance = q;
    return s;
}

TEST (FilterResponse, DryIsFlatInBothModes)
{
    // Without the wet share only the crossover's two halves remain, and they sum flat.
    for (int mode : { 0, 1 })
        for (double keep : { 0.0, 1.0 })
            for (double f : { 20.0, 80.0, 150.0, 1000.0, 8000.0, 20000.0 })
                EXPECT_NEAR (settings (mode, keep, 0.0).responseDb (600.0, f, 48000.0), 0.0, 1e-9) << mode << " " << keep << " " << f;
}

TEST (FilterResponse, TheResonantLowPassPeaksAtItsCentre)
{
    // At its centre the section is gQ / (j / Q): its level is 20 log10 (Q / sqrt Q) = 10 log10 Q.
    for (double q : { 2.0, 4.0, 8.0 })
        EXPECT_NEAR (settings (0, 0.0, 1.0, q).responseDb (700.0, 700.0, 48000.0), 10.0 * std::log10 (q), 0.05) << q;
    // A Q at or below 1 takes no gain correction: at Q 1 the centre reads 0 dB.
    EXPECT_NEAR (settings (0, 0.0, 1.0, 1.0).responseDb (700.0, 700.0, 48000.0), 0.0, 1e-9);
    // Far above the centre it falls by 12 dB an octave.
    const auto s = settings (0, 0.0, 1.0, 2.0);
    EXPECT_NEAR (s.responseDb (100.0, 3200.0, 48000.0) - s.responseDb (100.0, 1600.0, 48000.0), -12.0, 0.3);
    // The band-pass at its centre: gQ Q, the same peak, and unity far below the keep frequency is kept out.
    EXPECT_NEAR (settings (1, 0.0, 1.0, 4.0).responseDb (900.0, 900.0, 48000.0), 10.0 * std::log10 (4.0), 0.05);
}

TEST (FilterResponse, FrequenciesClampToTheSampleRate)
{
    const auto s = settings (0, 1.0, 1.0);
    // A centre above 0.45 fs counts as 0.45 fs; an evaluated frequency above 0.499 fs as 0.499 fs.
    for (double f : { 1000.0, 4000.0, 5500.0 })
        EXPECT_DOUBLE_EQ (s.responseDb (8000.0, f, 12000.0), s.responseDb (5400.0, f, 12000.0)) << f;
    EXPECT_DOUBLE_EQ (s.responseDb (3000.0, 7000.0, 12000.0), s.responseDb (3000.0, 5988.0, 12000.0));
    // A rate of 0 counts as 48 kHz.
    EXPECT_DOUBLE_EQ (s.responseDb (500.0, 2000.0, 0.0), s.responseDb (500.0, 2000.0, 48000.0));
    EXPECT_TRUE (std::isfinite (s.responseDb (500.0, 2000.0, -1.0)));
}

TEST (FilterResponse, RestIsTheStartOfTheSweep)
{
    FilterSettings s;
    s.lowHz = 300.0;
    s.highHz = 6000.0;
    EXPECT_DOUBLE_EQ (s.restHz(), 300.0);
    s.down = 1;
    EXPECT_DOUBLE_EQ (s.restHz(), 6000.0);
    s.highHz = 20000.0;
    EXPECT_DOUBLE_EQ (s.restHz(), 12000.0);
}
} // namespace
