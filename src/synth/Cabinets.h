#pragma once

#include "synth/State.h"

#include <optional>
#include <string>
#include <string_view>

namespace device
{
/** Cabinet preset documents: a drawn cabinet's state as TOML text and back. Pure functions,
    any thread. */
struct Cabinets
{
    /** The state a document describes, or nothing when anything in it is wrong: all or
        nothing. Unknown keys are ignored. */
    static std::optional<pallon::State> readDescription (std::string_view text);

    /** The document of a state in its fixed key order and number formats; empty when a
        field cannot be written (a non-finite number). */
    static std::string writeDescription (const pallon::State& state);

    /** 1 when the bass catalogue holds the state's box, else 2 when the guitar catalogue
        does, else 0. */
    static int kindOf (const pallon::State& state);
};
} // namespace device
