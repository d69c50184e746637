#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Corvane editor's small services: its developer switches, the read-out's glow and the
// cabin gauges' needle angles. Message thread.
namespace halvor
{
/** The environment variable's value; empty when it is not set. */
juce::String envText (const char* name);
/** The variable is set to a value that is not empty. */
bool envFlag (const char* name);

/** The read-out's glow at a cabin light of 0 .. 1 (clamped): the glow colour with alpha
    round(255 · (0.35 + 0.45 · light)), 0x59 dark to 0xcc lit. */
juce::Colour readoutGlow (float light);

/** One exponential approach of x towards the target with the time constant tau over dt
    seconds; dt 0 leaves x, tau 0 or less lands on the target. */
float approach (float x, float target, float tau, float dt);

/** What the cabin's gauges show, as the scene published it. */
struct Readings
{
    double heading = 0;      ///< degrees
    double verticalRate = 0; ///< the incline's value
    double climb = 0;        ///< the vario's own reading, −1 .. 1
    double strikeLamp = 0;   ///< the lightning lamp, 0 .. 1: kicks the vario
    double height = 0;       ///< the altimeters' value
    double level = 0;        ///< the scene's glow, 0 .. 1: the gas gauge
    bool tunerOn = false;
    double cents = 0; ///< the tuner's reading while it is on
};

/** The needle angle in degrees of cabin gauge kind 0 .. 6 (the dial rows: compass, incline,
    vario, the two altimeters, gas, tuner), read from the readings; a kind outside them shows
    its row's default, 0. */
float gaugeAngle (const Readings& readings, int kind);
} // namespace halvor
