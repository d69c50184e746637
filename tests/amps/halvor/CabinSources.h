#pragma once

// The editor's side of the Corvane cabin drawing for the cabin tests: a light set the test
// hands over, or the record of real light sets made at once; the two channels' cabin states.

#include "amps/halvor/Cabin.h"
#include "amps/halvor/LightSets.h"

#include <array>
#include <string>

namespace corvanetest
{
/** Hands over the test's light set (none while null) and keeps the scale last drawn at. */
struct Source : halvor::CabinSource
{
    const halvor::CabinLight* light = nullptr;
    float scale = 0;
    const halvor::CabinLight* cabinLight() override { return light; }
    void drawnAtScale (float s) override { scale = s; }
};

/** Real light sets: the record of the light, made at once. */
struct SetsSource : halvor::CabinSource
{
    halvor::LightSets sets;
    int light = 0;
    const halvor::CabinLight* cabinLight() override { return sets.get (light, true); }
    void drawnAtScale (float s) override { sets.setScale (s); }
};

/** A channel as the cabin shows it: CLEAN in light 1 at a shown light of 1, DIRTY in light 0
    at 0. */
struct Channel
{
    const char* name;
    int light;
    float shown;
};
inline constexpr std::array<Channel, 2> channels { { { "clean", halvor::dirtyLight, 1.0f }, { "dirty", halvor::cleanLight, 0.0f } } };

/** The channel's cabin state with the wheel turned, a heading, a level and a note shown. */
inline halvor::CabinState stateOf (const Channel& c)
{
    halvor::CabinState state;
    state.shownLight = state.channelLight = c.shown;
    state.steerAngle = -8.0f;
    state.readings.heading = 40;
    state.readings.level = 0.6;
    state.notePosition = 3.0f;
    return state;
}
} // namespace corvanetest
