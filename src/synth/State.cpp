/*
 * Moving a State transfers its texts and leaves the source's empty, while numbers and flags are
 * simply copied and stay in the source.
 */
#include "synth/State.h"

#include <utility>

namespace pallon
{
namespace
{
std::string taken (std::string& s) noexcept
{
    std::string out = std::move (s);
    s.clear(); // a moved-from string is valid but unspecified; make it empty
    return out;
}

State::Mic takenMic (State::Mic& m) noexcept
{
    State::Mic out;
    out.on = m.on;
    out.model = taken (m.model);
    out.x = m.x;
    out.y = m.y;
    out.distance = m.distance;
    out.angle = m.angle;
    return out;
}
} // namespace

// The fields are listed by hand, and both the move constructor and move assignment rely on it: a
// new State field must be added here or moves drop it.
void State::moveFrom (State& other) noexcept
{
    box = taken (other.box);
    back = other.back;
    speaker = taken (other.speaker);
    wall = other.wall;
    cone = taken (other.cone);
    room = taken (other.room);
    horn = other.horn;
    horn_db = other.horn_db;
    a = takenMic (other.a);
    b = takenMic (other.b);
    blend = other.blend;
    align = other.align;
    invert = other.invert;
    shift = other.shift;
    eq = other.eq;
}
} // namespace pallon
