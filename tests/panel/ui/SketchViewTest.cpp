// The picker's view of a cabinet state, field by field, over each catalogue.

#include "panel/ui/Sketch.h"

#include <gtest/gtest.h>

namespace
{
using pallon::cabinetSketch;
using pallon::State;
using CabSetup = pallon::Panel::Setup;

// Each field has its own non-fatal check, so one run reports all the fields that differ, and the
// text in what tells which case they belong to. Floats are compared exactly: an expected value
// must have gone through the same double to float conversion as the one under test, or its last
// bits differ.
void expectSameSetup (const CabSetup& a, const CabSetup& b, const std::string& what)
{
    // Pairs the two a microphones and the two b microphones, so one loop covers both. In each pair
    // the first pointer belongs to the setup a and the second to b.
    const std::pair<const CabSetup::Mic*, const CabSetup::Mic*> mics[] { { &a.a, &b.a }, { &a.b, &b.b } };
    for (const auto& [x, y] : mics)
    {
        EXPECT_EQ (x->x, y->x) << what;
        EXPECT_EQ (x->y, y->y) << what;
        EXPECT_EQ (x->distance, y->distance) << what;
        EXPECT_EQ (x->horn, y->horn) << what;
        EXPECT_EQ (x->model, y->model) << what;
        EXPECT_EQ (x->angle, y->angle) << what;
        EXPECT_EQ (x->hornDb, y->hornDb) << what;
    }
    EXPECT_EQ (a.blend, b.blend) << what;
    EXPECT_EQ (a.align, b.align) << what;
    EXPECT_EQ (a.invert, b.invert) << what;
    EXPECT_EQ (a.aOn, b.aOn) << what;
    EXPECT_EQ (a.bOn, b.bOn) << what;
    EXPECT_EQ (a.back, b.back) << what;
    EXPECT_EQ (a.shift, b.shift) << what;
    EXPECT_EQ (a.speaker, b.speaker) << what;
    EXPECT_EQ (a.wall, b.wall) << what;
    EXPECT_EQ (a.altCone, b.altCone) << what;
    EXPECT_EQ (a.room, b.room) << what;
    EXPECT_EQ (a.eq.on, b.eq.on) << what;
    EXPECT_EQ (a.eq.high_pass, b.eq.high_pass) << what;
    EXPECT_EQ (a.eq.low_pass, b.eq.low_pass) << what;
    EXPECT_EQ (a.eq.high_pass_slope, b.eq.high_pass_slope) << what;
    EXPECT_EQ (a.eq.low_pass_slope, b.eq.low_pass_slope) << what;
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (a.eq.bells[i].hz, b.eq.bells[i].hz) << what;
        EXPECT_EQ (a.eq.bells[i].db, b.eq.bells[i].db) << what;
        EXPECT_EQ (a.eq.bells[i].q, b.eq.bells[i].q) << what;
    }
}

// A state whose every field differs from the defaults, with doubles no float holds exactly.
State unusual (const std::string& box)
{
    State s;
    s.box = box;
    s.back = 3;
    s.speaker = "bright";
    s.wall = true;
    s.cone = "anything";
    s.room = "hall";
    // The horn switch and its level are set once for the cabinet, while a setup holds them per
    // microphone. The test below expects false and -3.3 in both microphones.
    s.horn = false;
    s.horn_db = -3.3;
    // The first microphone is off and the second on, and their numbers differ, so a view that
    // swapped the two would fail the comparison.
    s.a = { false, "e906", 0.123456789, -0.987654321, 0.0711, 12.345 };
    s.b = { true, "", -0.55, 0.25, 0.3333333333, -7.77 };
    s.blend = 0.3141592653589793;
    s.align = false;
    s.invert = true;
    s.shift = 0.123456789012;
    s.eq.on = true;
    s.eq.high_pass = 81.5;
    s.eq.low_pass = 7321.25;
    s.eq.high_pass_slope = 24;
    s.eq.low_pass_slope = 6;
    s.eq.bells = { State::Bell { 120.5, -2.25, 0.7 }, State::Bell { 900, 3, 2.5 }, State::Bell { 5000, -6, 0.3 } };
    return s;
}

TEST (CabSketchView, NoStateGivesNoCabinetAndTheDefaultSetup)
{
    // Without a state the index is -1, the same answer as for a box that is not on the list.
    const auto view = cabinetSketch (pallon::Panel::guitarSetup(), std::nullopt);
    EXPECT_EQ (view.index, -1);
    expectSameSetup (view.setup, CabSetup {}, "no state");
}

TEST (CabSketchView, EveryFieldIsCarriedOverAndTheListsAreSearched)
{
    // The rooms are set here so that the room search has something to find: "studio" is 0 and
    // "hall" is 1.
    auto guitar = pallon::Panel::guitarSetup(); // a copy that offers rooms
    guitar.rooms = { "studio", "hall" };
    struct Case
    {
        std::string box, speaker, room, cone;
        int index, speakerIndex, roomIndex;
        bool altCone;
    };
    // A name that is not found, or is empty, gives -1, and the match is case sensitive: "HALL"
    // misses "hall". The cone is not searched: "anything" and "paper" both give true, and only the
    // empty name gives false.
    const Case cases[] {
        { "4x12-closed", "bright", "hall", "anything", 0, 1, 1, true },
        { "2x12-vertical", "snap", "studio", "paper", 1, 5, 0, true },
        { "unknown", "nope", "HALL", "", -1, -1, -1, false },
        { "8x10-classic", "", "", "", -1, -1, -1, false }, // a bass box on the guitar list
    };
    for (const auto& c : cases)
    {
        auto state = unusual (c.box);
        state.speaker = c.speaker;
        state.room = c.room;
        state.cone = c.cone;
        // The whole setup is compared even where the box index is -1, so an unknown box must not
        // stop the other fields from being carried over.
        const auto view = cabinetSketch (guitar, state);
        EXPECT_EQ (view.index, c.index) << c.box;

        CabSetup expected;
        // Casts each double just as the view is expected to, which the exact comparison needs. The
        // literal false and -3.3 are the cabinet's horn values from unusual().
        const auto mic = [&] (const State::Mic& m) {
            return CabSetup::Mic { static_cast<float> (m.x), static_cast<float> (m.y),
                                   static_cast<float> (m.distance), false,
                                   m.model, static_cast<float> (m.angle),
                                   static_cast<float> (-3.3) };
        };
        expected.a = mic (state.a);
        expected.b = mic (state.b);
        expected.blend = static_cast<float> (state.blend);
        expected.align = false;
        expected.invert = true;
        expected.aOn = false;
        expected.bOn = true;
        expected.back = 3;
        expected.shift = static_cast<float> (state.shift);
        expected.speaker = c.speakerIndex;
        expected.wall = true;
        expected.altCone = c.altCone;
        expected.room = c.roomIndex;
        // Repeats the EQ of unusual(). The slopes differ, 24 for the high pass and 6 for the low
        // pass, so exchanging them would show.
        expected.eq = { true, 81.5, 7321.25, 24, 6, { { { 120.5, -2.25, 0.7 }, { 900, 3, 2.5 }, { 5000, -6, 0.3 } } } };
        expectSameSetup (view.setup, expected, c.box);
    }
}

TEST (CabSketchView, ABassStateIsFoundOnTheBassCatalogueOnly)
{
    State s;
    s.box = "8x10-classic";
    EXPECT_EQ (cabinetSketch (pallon::Panel::bassSetup(), s).index, 6);
    EXPECT_EQ (cabinetSketch (pallon::Panel::guitarSetup(), s).index, -1);
    s.box = "4x12-closed";
    EXPECT_EQ (cabinetSketch (pallon::Panel::bassSetup(), s).index, -1);
    EXPECT_EQ (cabinetSketch (pallon::Panel::guitarSetup(), s).index, 0);
    // Whatever the catalogue in use says.
    auto& inUse = pallon::Panel::catalogueInUse();
    // inUse is a reference to the shared pointer, so the old value has to be copied before the
    // next line overwrites it.
    const auto* kept = inUse;
    // Points the shared catalogue at the guitar list while the bass list is passed in. A search
    // that used the shared one would give -1 instead of 6.
    inUse = &pallon::Panel::guitarSetup();
    s.box = "8x10-classic";
    EXPECT_EQ (cabinetSketch (pallon::Panel::bassSetup(), s).index, 6);
    // The pointer outlives this test, so it is put back for the tests that run after it in the
    // same process.
    inUse = kept;
}
} // namespace
