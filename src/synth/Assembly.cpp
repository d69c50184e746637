/*
 * Turns a state into cabinets ready to render. pairOf splits the state into two microphone setups
 * and decides which of them sounds. cabFor then builds a cabinet for one setup: it merges text
 * sections into one key set, compiles it, and applies the setup's overrides to the result.
 * firstArrival works on such a finished cabinet and finds how soon its cones are heard.
 */
#include "synth/Assembly.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pallon::synth
{
MicSetup micSetupOf (const State& state, const State::Mic& mic)
{
    MicSetup s;
    s.x = mic.x;
    s.y = mic.y;
    s.distance = mic.distance;
    s.horn = state.horn;
    s.model = mic.model;
    s.angle = mic.angle;
    s.horn_db = state.horn_db;
    s.back = state.back;
    s.speaker = state.speaker;
    s.wall = state.wall;
    s.cone = state.cone;
    s.room = state.room;
    return s;
}

Pair pairOf (const State& state)
{
    Pair p;
    p.a = micSetupOf (state, state.a);
    p.b = micSetupOf (state, state.b);
    p.blend = state.blend;
    p.align = state.align;
    p.invert = state.invert;
    // The state holds milliseconds and the pair holds seconds, so 2 becomes 0.002.
    p.shift = state.shift / 1000.0;
    p.eq = state.eq;
    if (! state.b.on)
        p.blend = 0.0; // A renders alone, on or not
    else if (! state.a.on)
    {
        // A sole microphone always ends up in slot A with blend 0, so whoever renders the pair
        // needs no case for B alone.
        p.a = p.b;
        p.blend = 0.0;
    }
    return p;
}

Cab cabFor (const Doc& doc, const std::string& cabinet, const MicSetup& setup, double sampleRate)
{
    Keys keys = resolveSection (doc, cabinet + " cap");
    auto layer = [&] (const std::string& section) {
        // A later section overwrites keys of the same name and keeps the others, so the order of
        // the calls below sets the priority: the microphone section wins over all.
        for (auto& [key, value] : resolveSection (doc, section))
            keys[key] = std::move (value);
    };
    if (! setup.speaker.empty())
        layer ("speaker-" + setup.speaker);
    // The cone section's name needs a speaker. Without an override it comes from the cabinet's own
    // speaker_name, so cone "x" on speaker "y" reads "speaker-y-x".
    if (! setup.cone.empty())
        layer ("speaker-" + (setup.speaker.empty() ? keyOr (keys, "speaker_name", "") : setup.speaker) + "-" + setup.cone);
    if (! setup.room.empty())
        layer ("room-" + setup.room);
    if (! setup.model.empty())
        layer ("mic-" + setup.model);

    // The overrides must follow compilation: compileCab stores the document's microphone place in
    // refMic, and moving only mic afterwards keeps that reference intact.
    Cab cab = compileCab (keys);
    cab.sampleRate = sampleRate;
    cab.mic.offsetX = setup.x;
    cab.mic.offsetY = setup.y;
    cab.mic.distance = setup.distance;
    cab.mic.tiltDeg = setup.angle;
    // The setup can remove a horn but can't add one to a cabinet that has none.
    cab.hasHorn = cab.hasHorn && setup.horn;
    cab.hornDb += setup.horn_db;

    if (! setup.wall)
        cab.backWall = 0.0;
    else if (cab.roomWidth > 0.0)
    {
        // The room model carries the wall.
        cab.roomBack = cab.backWall;
        cab.backWall = 0.0;
    }

    // A half back counts as open too, so case 3 sets both flags.
    switch (setup.back)
    {
        case 0:
            cab.ported = cab.openBack = cab.halfBack = false;
            break;
        case 2:
            cab.openBack = true;
            cab.ported = cab.halfBack = false;
            break;
        case 3:
            cab.openBack = cab.halfBack = true;
            cab.ported = false;
            break;
        case 1:
            // A cabinet that is already ported keeps its own port place and tuning.
            if (cab.ported)
                break;
            cab.ported = true;
            cab.openBack = false;
            cab.rearPort = false;
            // A box made ported here gets a port low on the baffle, tuned near its driver.
            if (keys.count ("equivalent_port_xy") == 0)
                cab.port = { 0.0, 0.045 - cab.baffleHeight / 2.0 };
            // An fs of 50 gives 42.5 Hz; 30 would give 25.5 and is raised to 35, and 80 would give
            // 68 and is held at 55.
            if (keys.count ("fb_hz") == 0)
                cab.portHz = std::clamp (0.85 * cab.fs, 35.0, 55.0);
            break;
        default:
            break; // the cabinet's own back
    }
    return cab;
}

double Cab::firstArrival() const
{
    if (drivers.empty())
        return 0.0;
    constexpr double pi = 3.14159265358979323846;
    constexpr double speedOfSound = 343.0;
    const double r = radius, c = coneDepth, d = mic.distance;
    // The offsets count from the first driver, yet every driver is searched below, since another
    // cone may be nearer.
    const double micX = drivers.front().x + r * mic.offsetX;
    const double micY = drivers.front().y + r * mic.offsetY;
    double nearest = std::numeric_limits<double>::infinity();
    for (const Point& driver : drivers)
        for (int ring = 0; ring < 7; ++ring)
        {
            // Each cone is sampled at 7 rings of 16 points, at ring centres from 1/14 to 13/14 of
            // the radius. The cone is deepest in the middle, so the nearest point need not be the
            // central one: with the default sizes and a centred microphone at 0.05 m, the second
            // ring wins with about 0.074 m, or 0.216 ms.
            const double h = (ring + 0.5) / 7.0;
            const double depth = c * r * (1.0 - h) + d;
            for (int j = 0; j < 16; ++j)
            {
                // Odd rings are turned by half a step.
                const double theta = (j + 0.5 * (ring % 2)) * 2.0 * pi / 16.0;
                const double dx = driver.x + r * h * std::cos (theta) - micX;
                const double dy = driver.y + r * h * std::sin (theta) - micY;
                nearest = std::min (nearest, std::sqrt (dx * dx + dy * dy + depth * depth));
            }
        }
    return nearest / speedOfSound;
}
} // namespace pallon::synth
