#pragma once

#include "synth/CabModel.h"
#include "synth/State.h"

namespace pallon::synth
{
/** What one microphone of a state hears: its place and model, and the state's overrides. */
struct MicSetup
{
    double x = 0.0;         ///< offset across, fraction of the first driver's effective radius
    double y = 0.0;         ///< offset up the baffle, same unit
    double distance = 0.05; ///< metres in front of the cap plane
    bool horn = true;       ///< keep the cabinet's horn
    std::string model;      ///< microphone model; empty keeps the cabinet's
    double angle = 0.0;     ///< axis tilt, degrees
    double horn_db = 0.0;   ///< dB added to the horn level
    std::int32_t back = -1; ///< back construction as in State
    std::string speaker;    ///< speaker override
    bool wall = false;      ///< cabinet in front of a wall
    std::string cone;       ///< cone override
    std::string room;       ///< room override

    bool operator== (const MicSetup&) const = default;
};

/** A state split into its two microphones and how they are mixed. */
struct Pair
{
    MicSetup a;          ///< rendered first; B's setup when only B is on
    MicSetup b;          ///< the second microphone
    double blend = 0.5;  ///< share of B; 0 renders A alone
    bool align = true;   ///< each response starts at its own first arrival
    bool invert = false; ///< B's polarity reversed
    double shift = 0.0;  ///< seconds; positive delays B
    State::Eq eq;        ///< final EQ
};

/** One microphone of a state with the state's overrides. */
MicSetup micSetupOf (const State& state, const State::Mic& mic);

/** The state's microphone pair; with B off A renders alone, with only B on B takes A's place. */
Pair pairOf (const State& state);

/** The cabinet that one microphone hears: the cabinet's cap section with the setup's speaker,
    cone, room and microphone sections laid over it, compiled, then moved to the setup's place
    and overrides, at the given sample rate. */
Cab cabFor (const Doc& doc, const std::string& cabinet, const MicSetup& setup, double sampleRate);
} // namespace pallon::synth
