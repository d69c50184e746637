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

/** What the cabin's gauges show; the editor's animation step fills it. */
struct Readings
{
    double heading = 0;      ///< degrees
    double verticalRate = 0; ///< the incline's value: the shown tilt, easing after the tilt
    double climb = 0;        ///< the vario's own reading, −1 .. 1
    double strikeLamp = 0;   ///< the pluck glow, 0 .. 1, decaying: kicks the vario
    double height = 0;       ///< the altimeters' value
    double level = 0;        ///< the gas gauge, 0 .. 1: the guitar's level, eased
    bool tunerOn = false;    ///< the tuner shows a note
    double cents = 0;        ///< the tuner's reading while it shows a note
    double tilt = 0;         ///< the wheel's tilt, degrees −18 .. 18
    int plucks = 0;          ///< rises of the pluck level counted
    int seenPlucks = 0;      ///< the plucks the glow has answered
    float lastPluck = 0;     ///< the pluck level of the previous step, 0 .. 1
};

/** The needle angle in degrees of cabin gauge kind 0 .. 6 (the dial rows: compass, incline,
    vario, the two altimeters, gas, tuner), read from the readings; a kind outside them shows
    its row's default, 0. */
float gaugeAngle (const Readings& readings, int kind);
} // namespace halvor
