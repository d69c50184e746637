#pragma once

#include <array>

namespace tuner
{
/** The poly tuner's read-out as the tuner painters take it: up to six strings, lowest first. */
struct Readout
{
    /** What a string's column shows. */
    enum State : int
    {
        nothing = 0,
        pluck = 1,
        reading = 2,
        far = 3
    };

    /** One string. */
    struct String
    {
        int note = -1;       ///< MIDI note of the string's target; -1 unset
        int state = nothing; ///< a State
        float cents = 0.0f;  ///< the deviation while reading, held to -50 .. +50
        bool inTune = false; ///< within 2.5 cents
        bool sharp = false;  ///< above its target
    };

    int count = 0; ///< strings shown, 0 .. 6
    std::array<String, 6> strings {};
};
} // namespace tuner
