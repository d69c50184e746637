/*
 * Translates a cabinet state into the picker's view in one pass, narrowing numbers to float where
 * the setup asks for it and turning names into list indexes.
 */
#include "panel/ui/Sketch.h"

#include "panel/Labels.h"
#include "panel/NameList.h"

namespace pallon
{
namespace
{
// The values are matched by position, so their order must follow the members of Panel::Setup::Mic.
Panel::Setup::Mic micOf (const State::Mic& mic, const State& state)
{
    // Both microphones carry the cabinet's horn switch and level.
    return { static_cast<float> (mic.x), static_cast<float> (mic.y), static_cast<float> (mic.distance), state.horn,
             mic.model, static_cast<float> (mic.angle), static_cast<float> (state.horn_db) };
}
} // namespace

SketchView cabinetSketch (const Panel::Catalogue& catalogue, const std::optional<State>& state)
{
    SketchView view;
    if (! state.has_value())
        return view;
    const auto& s = *state;
    view.index = Panel::catalogueIndexOf (catalogue, s.box);
    auto& setup = view.setup;
    setup.a = micOf (s.a, s);
    setup.b = micOf (s.b, s);
    setup.blend = static_cast<float> (s.blend);
    setup.align = s.align;
    setup.invert = s.invert;
    // The on switches belong to the setup, not to its microphones, so micOf does not carry them.
    setup.aOn = s.a.on;
    setup.bOn = s.b.on;
    setup.back = s.back;
    setup.shift = static_cast<float> (s.shift);
    setup.speaker = NameList::indexOf (catalogue.speakerChoices, s.speaker);
    setup.wall = s.wall;
    // The setup only records whether a cone is named, not which one.
    setup.altCone = ! s.cone.empty();
    setup.room = NameList::indexOf (catalogue.rooms, s.room);
    setup.eq.on = s.eq.on;
    setup.eq.high_pass = s.eq.high_pass;
    setup.eq.low_pass = s.eq.low_pass;
    setup.eq.high_pass_slope = s.eq.high_pass_slope;
    setup.eq.low_pass_slope = s.eq.low_pass_slope;
    // The setup's band count sets the limit, so the state must hold at least as many bells.
    for (size_t i = 0; i < setup.eq.bells.size(); ++i)
        setup.eq.bells[i] = { s.eq.bells[i].hz, s.eq.bells[i].db, s.eq.bells[i].q };
    return view;
}
} // namespace pallon
