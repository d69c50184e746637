#pragma once

#include "panel/Catalogue.h"
#include "panel/Setup.h"
#include "synth/State.h"

#include <optional>

namespace pallon
{
/** What the cabinet picker draws of a cabinet state: the state's cabinet in a catalogue and the
    panel setup made from the state. */
struct SketchView
{
    std::int32_t index = -1; ///< the state's box in the catalogue; -1 when absent or without a state
    Panel::Setup setup;
};

/** The picker's view of a state over the catalogue the caller draws from (the editor's own
    kind, never the catalogue in use): the box, speaker and room found in its lists, every other
    field carried over. No state gives index -1 and a default setup. */
SketchView cabinetSketch (const Panel::Catalogue& catalogue, const std::optional<State>& state);
} // namespace pallon
