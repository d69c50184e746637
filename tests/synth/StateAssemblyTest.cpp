/*
 * Checks how the settings in a State become the Cab that is simulated. pairOf turns a State into
 * two MicSetups with a blend and a shift, and cabFor lays one MicSetup over a cabinet's section of
 * a document to give a Cab at a sample rate. The first tests cover the State itself, the later
 * ones each group of overrides: microphone, horn, cone, back, wall and room. Many of them compare
 * whole Cabs, so an override that changes an unrelated field fails as well. The last test checks
 * firstArrival, which works on the Cab alone.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using pallon::State;
using namespace pallon::synth;

// The document comes back by reference, so the case tables below can hold its address.
const pallon::Doc& guitarDoc() { return pallon::builtInDocument (2); }
const pallon::Doc& bassDoc() { return pallon::builtInDocument (1); }
} // namespace

TEST (SynthState, DefaultsCopiesAndMoves)
{
    const State s;
    EXPECT_TRUE (s.box.empty() && s.speaker.empty() && s.cone.empty() && s.room.empty());
    // -1 keeps the cabinet's own back; BackConstructions below shows this for a half-open cabinet.
    EXPECT_EQ (s.back, -1);
    EXPECT_FALSE (s.wall);
    EXPECT_TRUE (s.horn);
    EXPECT_EQ (s.horn_db, 0.0);
    EXPECT_EQ (s.a, (State::Mic { true, "", -0.3, 0.0, 0.05, 0.0 }));
    // The second microphone has a model even while it is off. PairsOfAState switches it on without
    // naming one and expects "u87".
    EXPECT_EQ (s.b, (State::Mic { false, "u87", 0.4, 0.0, 0.25, 0.0 }));
    EXPECT_EQ (s.blend, 0.5);
    EXPECT_TRUE (s.align);
    EXPECT_FALSE (s.invert);
    EXPECT_EQ (s.shift, 0.0);
    EXPECT_FALSE (s.eq.on);
    EXPECT_EQ (s.eq.high_pass, 0.0);
    EXPECT_EQ (s.eq.low_pass, 0.0);
    EXPECT_EQ (s.eq.high_pass_slope, 12);
    EXPECT_EQ (s.eq.low_pass_slope, 12);
    EXPECT_EQ (s.eq.bells[0], (State::Bell { 250, 0, 1 }));
    EXPECT_EQ (s.eq.bells[1], (State::Bell { 800, 0, 1 }));
    EXPECT_EQ (s.eq.bells[2], (State::Bell { 3500, 0, 1 }));

    State edited;
    edited.box = "4x12-closed";
    edited.a.model = "a model name long enough to live on the heap, not in the string";
    edited.blend = 0.25;
    State copy = edited;
    EXPECT_EQ (copy, edited);
    State moved (std::move (copy));
    EXPECT_EQ (moved, edited);
    // That the source ends up empty is a promise of State: the standard leaves a moved-from
    // std::string valid but unspecified. One short and one long string are checked, as the two may
    // be stored differently.
    EXPECT_TRUE (copy.box.empty());
    EXPECT_TRUE (copy.a.model.empty());
    State assigned;
    assigned = std::move (moved);
    EXPECT_EQ (assigned, edited);
    EXPECT_TRUE (moved.a.model.empty());
    // initEmpty restores the defaults rather than zeros: blend goes from 0.25 back to 0.5.
    assigned.initEmpty();
    EXPECT_EQ (assigned, State());
}

TEST (SynthState, Equality)
{
    EXPECT_EQ (State(), State());

    State offModel;
    offModel.b.model = "ribbon"; // B is off, and still counts
    EXPECT_NE (offModel, State());

    State nan;
    // Equality follows floating point, so a NaN field makes a state differ even from its own copy.
    nan.blend = std::numeric_limits<double>::quiet_NaN();
    const State nanCopy = nan;
    EXPECT_FALSE (nan == nanCopy);

    State eqOn;
    eqOn.eq.on = true;
    EXPECT_FALSE (eqOn.eq == State::Eq());
    EXPECT_NE (eqOn, State());

    State bell;
    // A change in the last bell alone must count, which shows the comparison reaches the end of
    // the array.
    bell.eq.bells[2].q = 1.5;
    EXPECT_FALSE (bell.eq == State::Eq());

    State zero;
    zero.shift = -0.0; // numbers, not bits
    EXPECT_EQ (zero, State());
}

TEST (SynthAssembly, PairsOfAState)
{
    State s;
    s.a.model = "e906";
    s.b.on = true;
    // State holds the shift in milliseconds and Pair in seconds, so 1.5 becomes 0.0015 below.
    s.shift = 1.5;
    s.blend = 0.7;
    s.speaker = "dark";
    s.back = 2;
    Pair p = pairOf (s);
    EXPECT_EQ (p.a.model, "e906");
    EXPECT_EQ (p.b.model, "u87");
    // Speaker and back belong to the cabinet, not to one microphone, so they must reach both
    // setups.
    EXPECT_EQ (p.a.speaker, "dark");
    EXPECT_EQ (p.b.back, 2);
    EXPECT_EQ (p.blend, 0.7);
    EXPECT_DOUBLE_EQ (p.shift, 0.0015);
    EXPECT_EQ (p.b, micSetupOf (s, s.b));

    // With both microphones off the pair falls back to the first one, and the blend of 0.7 is
    // overruled by 0.
    State bothOff = s;
    bothOff.a.on = bothOff.b.on = false;
    p = pairOf (bothOff);
    EXPECT_EQ (p.blend, 0.0);
    EXPECT_EQ (p.a, micSetupOf (bothOff, bothOff.a));

    // With only B on, its setup takes the first place as well as the second. A blend of 0 then
    // means B alone, so a reader of the pair needs no special case.
    State onlyB = s;
    onlyB.a.on = false;
    p = pairOf (onlyB);
    EXPECT_EQ (p.blend, 0.0);
    EXPECT_EQ (p.a, micSetupOf (onlyB, onlyB.b));
    EXPECT_EQ (p.a, p.b);
}

TEST (SynthAssembly, TheSetupMovesTheMicrophone)
{
    MicSetup m;
    m.x = 0.5;
    m.y = -0.25;
    m.distance = 0.1;
    m.angle = 20;
    m.horn_db = 3;
    const Cab cab = cabFor (bassDoc(), "1x12-round", m, 44100);
    EXPECT_EQ (cab.sampleRate, 44100.0);
    // The fields run distance, x, y, angle, so the setup's distance of 0.1 comes first.
    EXPECT_EQ (cab.mic, (Cab::Mic { 0.1, 0.5, -0.25, 20 }));
    // The document's own place stays in refMic.
    EXPECT_EQ (cab.refMic.distance, 0.05);
    // The setup's horn level is added to the cabinet's own -12 dB and does not replace it.
    EXPECT_EQ (cab.hornDb, -12.0 + 3.0);
    EXPECT_TRUE (cab.hasHorn);
    m.horn = false;
    EXPECT_FALSE (cabFor (bassDoc(), "1x12-round", m, 44100).hasHorn);
    // The model's section is laid last.
    m.model = "u47";
    EXPECT_EQ (cabFor (bassDoc(), "1x12-round", m, 48000).micTopCornerHz, 15000.0);
    EXPECT_EQ (cabFor (bassDoc(), "1x12-round", MicSetup {}, 48000).proximityStrength, 0.9);
}

TEST (SynthAssembly, ConeLayers)
{
    // With the speaker empty the cone's section is named by the cabinet's speaker_name.
    MicSetup paper;
    paper.cone = "paper";
    MicSetup named = paper;
    named.speaker = "mid";
    const Cab viaName = cabFor (guitarDoc(), "4x12-closed", paper, 48000);
    EXPECT_EQ (viaName, cabFor (guitarDoc(), "4x12-closed", named, 48000));
    // The equality above would also hold if no cone layer were laid at all. This inequality and
    // the value 0.12 rule that out.
    EXPECT_NE (viaName, cabFor (guitarDoc(), "4x12-closed", MicSetup {}, 48000));
    EXPECT_EQ (viaName.coneDecoupleFloor, 0.12);

    // Without speaker_name the layer is "speaker--paper", which no document has.
    const pallon::Doc plain = parseTable ("[box cap]\ndriver_xy = 0/0\n[speaker--paper]\nradius = 1\n[speaker-mid-paper]\ncone_decouple_floor = 0.5\n", {});
    EXPECT_EQ (cabFor (plain, "box", paper, 48000), cabFor (plain, "box", MicSetup {}, 48000));
}

TEST (SynthAssembly, BackConstructions)
{
    struct Case
    {
        const pallon::Doc* doc;
        const char* cabinet;
        // The codes, as the cases show them: 0 sealed, 1 ported, 2 open, 3 half open, which sets
        // both the open and the half flag.
        int back;
        bool ported, open, half;
    };
    const Case cases[] = {
        { &bassDoc(), "1x12-round", 0, false, false, false },
        { &bassDoc(), "1x12-round", 2, false, true, false },
        { &bassDoc(), "1x12-round", 3, false, true, true },
        { &bassDoc(), "1x12-round", 1, true, false, false },
        { &guitarDoc(), "2x12-vertical", -1, false, true, true },
        { &guitarDoc(), "2x12-vertical", 7, false, true, true },
        { &guitarDoc(), "2x12-vertical", -5, false, true, true },
        { &guitarDoc(), "2x12-vertical", 1, true, false, true }, // a half back keeps its flag
        { &guitarDoc(), "2x12-vertical", 0, false, false, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (std::string (c.cabinet) + " back " + std::to_string (c.back));
        MicSetup m;
        m.back = c.back;
        const Cab cab = cabFor (*c.doc, c.cabinet, m, 48000);
        EXPECT_EQ (cab.ported, c.ported);
        EXPECT_EQ (cab.openBack, c.open);
        EXPECT_EQ (cab.halfBack, c.half);
    }
    // Values outside 0..3 assemble like the cabinet's own back.
    MicSetup own, seven, minusFive;
    // The table above checks three flags; these comparisons cover the whole Cab, once for a
    // half-open cabinet and once for a sealed one.
    seven.back = 7;
    minusFive.back = -5;
    EXPECT_EQ (cabFor (guitarDoc(), "2x12-vertical", seven, 48000), cabFor (guitarDoc(), "2x12-vertical", own, 48000));
    EXPECT_EQ (cabFor (bassDoc(), "4x10-classic", minusFive, 48000), cabFor (bassDoc(), "4x10-classic", own, 48000));

    MicSetup ported;
    ported.back = 1;
    // Already ported: its own port and tuning stay.
    const Cab round = cabFor (bassDoc(), "1x12-round", ported, 48000);
    EXPECT_EQ (round.port, (Point { 0.17, -0.12 }));
    EXPECT_EQ (round.portHz, 43.0);
    EXPECT_EQ (round, cabFor (bassDoc(), "1x12-round", own, 48000));
    // Sealed made ported: a port low on the baffle, tuned at 0.85 fs within 35..55 Hz.
    struct Sealed
    {
        const pallon::Doc* doc;
        const char* cabinet;
        double height, portHz;
    };
    const Sealed sealed[] = {
        { &bassDoc(), "4x10-classic", 0.66, 0.85 * 45 }, // a 10 inch bass driver, fs 45
        { &bassDoc(), "1x15-plain", 0.66, 35.0 },        // fs 37: 31.45 clamped up
        { &guitarDoc(), "4x12-closed", 0.76, 55.0 },     // fs 80: 68 clamped down
    };
    for (const Sealed& s : sealed)
    {
        SCOPED_TRACE (s.cabinet);
        const Cab cab = cabFor (*s.doc, s.cabinet, ported, 48000);
        EXPECT_TRUE (cab.ported);
        EXPECT_FALSE (cab.rearPort);
        EXPECT_NEAR (cab.port.x, 0.0, 0.0);
        // The port sits 0.045 above the lower edge, measured from the middle of the baffle: a
        // height of 0.66 gives 0.045 - 0.33 = -0.285.
        EXPECT_DOUBLE_EQ (cab.port.y, 0.045 - s.height / 2);
        EXPECT_DOUBLE_EQ (cab.portHz, s.portHz);
    }
    // A rear-ported cabinet keeps its rear port when it is already ported.
    EXPECT_TRUE (cabFor (bassDoc(), "2x10-classic", ported, 48000).rearPort);
}

TEST (SynthAssembly, Walls)
{
    MicSetup wall, noWall;
    wall.wall = true;
    // No room: the back wall stays, and goes when the switch is off.
    EXPECT_EQ (cabFor (guitarDoc(), "1x12-open", wall, 48000).backWall, 0.6);
    EXPECT_EQ (cabFor (guitarDoc(), "1x12-open", noWall, 48000).backWall, 0.0);
    // Switching the wall off clears only its distance. The reflection is a separate field that
    // happens to hold 0.6 too.
    EXPECT_EQ (cabFor (guitarDoc(), "1x12-open", noWall, 48000).backWallReflection, 0.6);
    // With a room the room model carries the wall.
    const pallon::Doc roomy = parseTable ("[box cap]\nback_wall_m = 0.8\nroom_width_m = 4\nroom_back_m = 2\n[room-big]\nroom_width_m = 6\n", {});
    const Cab inRoom = cabFor (roomy, "box", wall, 48000);
    EXPECT_EQ (inRoom.backWall, 0.0);
    // With the wall on, back_wall_m (0.8) replaces room_back_m (2) and backWall itself is 0, so
    // the wall is not present twice. With it off, the room keeps its 2.
    EXPECT_EQ (inRoom.roomBack, 0.8);
    EXPECT_EQ (cabFor (roomy, "box", noWall, 48000).roomBack, 2.0);
    MicSetup big = wall;
    big.room = "big";
    EXPECT_EQ (cabFor (roomy, "box", big, 48000).roomWidth, 6.0);
    // A room the document lacks adds nothing.
    big.room = "hall";
    EXPECT_EQ (cabFor (roomy, "box", big, 48000), inRoom);
}

TEST (SynthAssembly, FirstArrival)
{
    Cab flat;
    flat.drivers = { { 0.1, -0.2 } };
    flat.radius = 0.14;
    flat.coneDepth = 0.0;
    flat.mic.distance = 0.03;
    // The cone is sampled on rings, not at its centre. The innermost ring lies at half of a
    // seventh of the radius, 0.14 / 14 = 0.01, so the path is sqrt(0.01² + 0.03²), about 0.0316 m,
    // divided by the speed of sound, 343 m/s.
    EXPECT_DOUBLE_EQ (flat.firstArrival(), std::sqrt (std::pow (0.14 / 14, 2) + 0.03 * 0.03) / 343.0);

    // A deep cone: the rim is nearest for a microphone far out over it; brute force over
    // the same points agrees, and a second driver nearer the microphone wins.
    Cab deep = flat;
    deep.coneDepth = 0.5;
    deep.mic.offsetX = 3.0;
    deep.drivers.push_back ({ 0.6, -0.2 });
    double best = 1e9;
    // The offset counts in cone radii from the first driver: 0.1 + 0.14 * 3 = 0.52, which lies
    // over the second driver at 0.6.
    const double mx = 0.1 + 0.14 * 3.0, my = -0.2;
    for (const Point& d : deep.drivers)
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 16; ++j)
            {
                // Seven rings of 16 points, each odd ring turned by half a step. The comparison
                // below is nearly exact, so this grid must stay the same as the one firstArrival
                // uses.
                const double h = (i + 0.5) / 7, t = (j + 0.5 * (i % 2)) * 2 * M_PI / 16;
                const double dx = d.x + 0.14 * h * std::cos (t) - mx, dy = d.y + 0.14 * h * std::sin (t) - my;
                // The cone is deepest at the centre and rises to the rim: coneDepth is a share of
                // the radius, so dz falls from 0.095 on the innermost ring to 0.035 on the
                // outermost.
                const double dz = 0.5 * 0.14 * (1 - h) + 0.03;
                best = std::min (best, std::sqrt (dx * dx + dy * dy + dz * dz));
            }
    EXPECT_DOUBLE_EQ (deep.firstArrival(), best / 343.0);
    EXPECT_EQ (Cab {}.firstArrival(), 0.0);
}
