#pragma once

#include "chain/ChainCore.h"

/** The envelope filter's settings as its parameters give them: what the chain plays and what
    the filter's curve draws, made by one function so the two never differ. */
struct FilterSettings
{
    double sensitivityDb = 6.0;
    double attackMs = 3.0;
    double releaseMs = 120.0;
    double lowHz = 150.0, highHz = 3000.0;
    /** 1 when the sweep runs downward. */
    int down = 0;
    /** 1 band-pass, 0 low-pass. */
    int bandPass = 0;
    double resonance = 4.0;
    /** 1 when the lows below keepHz stay out of the filter. */
    double keepLows = 1.0;
    double keepHz = 150.0;
    /** The filtered share, 0 … 1. */
    double wet = 1.0;

    /** Where the filter rests: the high corner when the sweep runs down, else the low one,
        within 20 … 12000 Hz. */
    double restHz() const noexcept;
    /** The level in dB at f of the filter centred at centreHz, at the sample rate (0 counts as
        48000): the resonant section mixed with the kept lows and the dry signal. */
    double responseDb (double centreHz, double f, double sampleRate) const noexcept;
};

namespace chain
{
/** The settings of the bass controls; the amount counts only when the block runs. A
    non-finite amount keeps the defaults' sensitivity and wet share. Any thread. */
FilterSettings envelopeSettings (const BassControls& controls, bool runs, const FilterSettings& defaults) noexcept;
} // namespace chain
