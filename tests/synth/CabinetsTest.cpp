/*
 * Pins down the text form of a cabinet State from both sides: what Cabinets::readDescription
 * accepts and which State it yields, and what Cabinets::writeDescription prints, character by
 * character. Fixed cases cover defaults, bounds, rounding and refusals. Then random states go
 * through write, read and write again, and must come back equal with identical text. The same
 * texts are also given to two other TOML readers, whose trees must match the project's own parser.
 * Failure has a fixed form on each side: an empty optional from reading, an empty string from
 * writing.
 */
#include "synth/Cabinets.h"

#include "panel/Catalogue.h"

#include "tml/TmlTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using device::Cabinets;
using pallon::State;

// Ends in a newline and opens no table, so a case can append either more top-level keys or a table
// header. Keys appended after a header belong to that table.
const std::string minimal = "pallon = 1\nbox = \"2x12-open\"\n";

// Comparing with a default-built State shows that absent keys take State's own defaults. The
// literal checks after it pin those defaults, so a changed default in State cannot slip through by
// changing both sides of the comparison.
TEST (CabinetDocument, AMinimalDocumentReadsAsTheDefaultStateWithItsBox)
{
    const auto state = Cabinets::readDescription (minimal);
    ASSERT_TRUE (state.has_value());
    State expected;
    expected.box = "2x12-open";
    EXPECT_EQ (*state, expected);
    EXPECT_EQ (state->back, -1);
    EXPECT_TRUE (state->horn);
    // Field order is on, model, x, y, distance, angle. The two mics have different defaults: A
    // starts on with no model, B starts off with a model named.
    EXPECT_EQ (state->a, (State::Mic { true, "", -0.3, 0.0, 0.05, 0.0 }));
    EXPECT_EQ (state->b, (State::Mic { false, "u87", 0.4, 0.0, 0.25, 0.0 }));
    EXPECT_EQ (state->eq.high_pass_slope, 12);
    EXPECT_EQ (state->eq.low_pass_slope, 12);
}

// One bad value discards the whole document; there is no partly filled State. Unknown keys and an
// unknown word for back are tolerated, but a known key with the wrong type or a number out of
// range is not.
TEST (CabinetDocument, ReadingIsAllOrNothing)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool reads;
        // Left null where it is enough to know whether the text reads.
        std::function<bool (const State&)> check = nullptr;
    };
    // Slopes from 6 to 48 snap to the nearest of 6, 12, 24 and 48, measured linearly, and a tie
    // goes up: 17 is 5 from 12 and 7 from 24, so it gives 12, while 18 is 6 from both and gives
    // 24. Outside that range, 5 and 49 are refused rather than snapped. Number types matter one
    // way only: blend takes the integer 1, but horn_db and the slopes refuse a decimal even when
    // it is whole.
    const Case cases[] = {
        { "pallon 2", "pallon = 2\nbox = \"2x12-open\"\n", false },
        { "pallon as the decimal 1.0", "pallon = 1.0\nbox = \"2x12-open\"\n", false },
        { "no pallon", "box = \"2x12-open\"\n", false },
        { "no box", "pallon = 1\n", false },
        { "empty box", "pallon = 1\nbox = \"\"\n", false },
        { "box neither catalogue knows", "pallon = 1\nbox = \"9x9-nothing\"\n", false },
        { "syntax error", minimal + "horn = yes\n", false },
        { "horn_db -6.0", minimal + "horn_db = -6.0\n", false },
        { "horn_db -13", minimal + "horn_db = -13\n", false },
        { "horn_db -6", minimal + "horn_db = -6\n", true, [] (const State& s) { return s.horn_db == -6.0; } },
        { "slope 7", minimal + "[eq]\nhigh_pass_slope = 7\n", true, [] (const State& s) { return s.eq.high_pass_slope == 6; } },
        { "slope 17", minimal + "[eq]\nhigh_pass_slope = 17\n", true, [] (const State& s) { return s.eq.high_pass_slope == 12; } },
        { "slope 18", minimal + "[eq]\nlow_pass_slope = 18\n", true, [] (const State& s) { return s.eq.low_pass_slope == 24; } },
        { "slope 36", minimal + "[eq]\nlow_pass_slope = 36\n", true, [] (const State& s) { return s.eq.low_pass_slope == 48; } },
        { "slope 5", minimal + "[eq]\nhigh_pass_slope = 5\n", false },
        { "slope 49", minimal + "[eq]\nlow_pass_slope = 49\n", false },
        { "slope as a decimal", minimal + "[eq]\nlow_pass_slope = 12.0\n", false },
        { "blend as the integer 1", minimal + "blend = 1\n", true, [] (const State& s) { return s.blend == 1.0; } },
        { "blend above 1", minimal + "blend = 1.001\n", false },
        { "distance 0.0005", minimal + "[mic.a]\ndistance = 0.0005\n", false },
        { "distance at its lower bound", minimal + "[mic.a]\ndistance = 0.001\n", true,
          [] (const State& s) { return s.a.distance == 0.001; } },
        { "integer beyond exact doubles", minimal + "[eq]\nhigh_pass = 900719925474100\n", false },
        { "unknown back word", minimal + "back = \"sideways\"\n", true, [] (const State& s) { return s.back == -1; } },
        { "back half", minimal + "back = \"half\"\n", true, [] (const State& s) { return s.back == 3; } },
        { "back as a boolean", minimal + "back = true\n", false },
        { "d112 on a guitar box", minimal + "[mic.a]\nmodel = \"d112\"\n", false },
        { "d112 on a bass box", "pallon = 1\nbox = \"1x15-round\"\n[mic.a]\nmodel = \"d112\"\n", true,
          [] (const State& s) { return s.a.model == "d112"; } },
        { "u87 on mic B of a guitar box", minimal + "[mic.b]\nmodel = \"u87\"\n", true },
        { "extra keys anywhere", "name = \"Mine\"\nstyle = \"x\"\n" + minimal + "colour = \"red\"\n[mic.a]\nhue = 3\n[eq.bell1]\nwidth = 2\n", true },
        { "mic holding a number", minimal + "mic = 3\n", false },
        { "mic.a holding a text", minimal + "mic = { a = \"x\" }\n", false },
        { "eq.bell2 holding a number", minimal + "[eq]\nbell2 = 1\n", false },
        { "a text where a boolean belongs", minimal + "wall = \"true\"\n", false },
        { "shift out of range", minimal + "[mic.b]\nshift = 2.001\n", false },
        { "shift in range", minimal + "[mic.b]\nshift = -2.0\n", true, [] (const State& s) { return s.shift == -2.0; } },
        { "bell q below 0.1", minimal + "[eq.bell3]\nq = 0.09\n", false },
        { "minus zero x", minimal + "[mic.a]\nx = -0.000\n", true, [] (const State& s) { return std::signbit (s.a.x); } },
    };
    for (const auto& c : cases)
    {
        const auto state = Cabinets::readDescription (c.text);
        EXPECT_EQ (state.has_value(), c.reads) << c.what;
        // Both halves are needed: a wrongly refused text leaves no State to dereference, and
        // calling an empty std::function throws.
        if (state && c.check)
        {
            EXPECT_TRUE (c.check (*state)) << c.what;
        }
    }
}

// Sets most fields away from their defaults, and leaves room, align, invert, shift and the bells
// alone, so the expected text shows how untouched fields are written too.
State exampleState()
{
    State s;
    s.box = "4x12-closed";
    s.back = 2;
    s.speaker = "scoop";
    s.wall = true;
    s.cone = "paper";
    s.horn = false;
    s.horn_db = 0.0;
    s.blend = 0.5;
    s.a = { true, "sm57", 0.366, -0.187, 0.032, 0.0 };
    s.b = { false, "u87", 0.4, 0.0, 0.25, 45.0 };
    s.eq.on = true;
    s.eq.high_pass = 77.0;
    s.eq.low_pass = 6795.0;
    s.eq.high_pass_slope = 48;
    s.eq.low_pass_slope = 24;
    return s;
}

// Compares the whole text, so key order, blank lines and the digits of every number are part of
// the contract. Positions get three decimals, angles and gains one, bell q two, and corner
// frequencies none. An eq that differs from the default is written in full, including its three
// untouched bells, whereas the unset room gets no line. The shift is a member of State itself but
// is printed under mic.b.
TEST (CabinetDocument, WritesTheFixedLayout)
{
    EXPECT_EQ (Cabinets::writeDescription (exampleState()),
               "pallon = 1\nbox = \"4x12-closed\"\nback = \"open\"\nspeaker = \"scoop\"\nwall = true\ncone = \"paper\"\n"
               "horn = false\nhorn_db = 0\nblend = 0.500\nalign = true\ninvert = false\n"
               "\n[mic.a]\non = true\nmodel = \"sm57\"\nx = 0.366\ny = -0.187\ndistance = 0.032\nangle = 0.0\n"
               "\n[mic.b]\non = false\nmodel = \"u87\"\nx = 0.400\ny = 0.000\ndistance = 0.250\nangle = 45.0\nshift = 0.000\n"
               "\n[eq]\non = true\nhigh_pass = 77\nlow_pass = 6795\nhigh_pass_slope = 48\nlow_pass_slope = 24\n"
               "\n[eq.bell1]\nhz = 250\ndb = 0.0\nq = 1.00\n"
               "\n[eq.bell2]\nhz = 800\ndb = 0.0\nq = 1.00\n"
               "\n[eq.bell3]\nhz = 3500\ndb = 0.0\nq = 1.00\n");
}

// Covers what the writer leaves out, rounds, clamps or refuses.
TEST (CabinetDocument, WritingEdgeCases)
{
    State s;
    s.box = "2x12-open";
    // With everything but the box at its default, the eq tables and the wall line are absent, yet
    // the text must still read back with wall false.
    const auto plain = Cabinets::writeDescription (s);
    EXPECT_EQ (plain.find ("[eq"), std::string::npos);
    EXPECT_EQ (plain.find ("wall"), std::string::npos);
    EXPECT_EQ (plain.find ("[mic]"), std::string::npos);
    EXPECT_NE (plain.find ("invert = false\n\n[mic.a]\n"), std::string::npos);
    ASSERT_TRUE (Cabinets::readDescription (plain).has_value());
    EXPECT_FALSE (Cabinets::readDescription (plain)->wall);

    auto q = s;
    // 1.004 differs from the default 1, so the eq tables are written, but two decimals turn it
    // into 1.00. The first text is therefore not yet stable; only the one written after reading it
    // back is.
    q.eq.bells[1].q = 1.004;
    EXPECT_NE (Cabinets::writeDescription (q).find ("[eq.bell2]\nhz = 800\ndb = 0.0\nq = 1.00\n"), std::string::npos);
    // Read back, that block is the default one, so the next writing leaves it out and stays so.
    const auto qBack = Cabinets::readDescription (Cabinets::writeDescription (q));
    ASSERT_TRUE (qBack.has_value());
    const auto settled = Cabinets::writeDescription (*qBack);
    EXPECT_EQ (settled.find ("[eq"), std::string::npos);
    ASSERT_TRUE (Cabinets::readDescription (settled).has_value());
    EXPECT_EQ (Cabinets::writeDescription (*Cabinets::readDescription (settled)), settled);

    auto x = s;
    // Three decimals round -0.0004 to -0.000, and reading keeps that sign. Since -0.0 == 0.0
    // holds, the comparison with zero cannot see the sign and std::signbit has to.
    x.a.x = -0.0004;
    const auto xText = Cabinets::writeDescription (x);
    EXPECT_NE (xText.find ("x = -0.000\n"), std::string::npos);
    const auto xBack = Cabinets::readDescription (xText);
    ASSERT_TRUE (xBack.has_value());
    EXPECT_TRUE (std::signbit (xBack->a.x));
    EXPECT_EQ (xBack->a.x, 0.0);

    auto back = s;
    // Values outside -1 to 3 are clamped to the nearer end: 7 is written like 3, as "half", and -4
    // like -1, as "own".
    back.back = 7;
    EXPECT_NE (Cabinets::writeDescription (back).find ("back = \"half\"\n"), std::string::npos);
    back.back = -4;
    EXPECT_NE (Cabinets::writeDescription (back).find ("back = \"own\"\n"), std::string::npos);

    // Mic B's model defaults to "u87" on reading, so an empty one is written and read back.
    auto noModel = s;
    noModel.b.model.clear();
    const auto noModelBack = Cabinets::readDescription (Cabinets::writeDescription (noModel));
    ASSERT_TRUE (noModelBack.has_value());
    EXPECT_EQ (noModelBack->b.model, "");

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each function spoils one field of a fresh copy, so every refusal is due to that field alone.
    // The 1e300 is finite, which shows that the writer also refuses numbers far out of range and
    // not just NaN and infinity.
    for (auto spoil : std::vector<std::function<void (State&)>> {
             [&] (State& t) { t.blend = nan; }, [&] (State& t) { t.a.x = inf; }, [&] (State& t) { t.horn_db = nan; },
             [&] (State& t) { t.eq.low_pass = -inf; }, [&] (State& t) { t.eq.bells[2].q = nan; }, [&] (State& t) { t.shift = 1e300; } })
    {
        auto bad = s;
        spoil (bad);
        EXPECT_EQ (Cabinets::writeDescription (bad), "");
    }
}

// The box name alone decides: 1 for a bass box, 2 for a guitar box, 0 for a name in neither
// catalogue. Matching is case-sensitive, so "4X12-CLOSED" gives 0.
TEST (CabinetDocument, KindOfABox)
{
    State s;
    s.box = "1x15-round";
    EXPECT_EQ (Cabinets::kindOf (s), 1);
    s.box = "4x12-closed";
    EXPECT_EQ (Cabinets::kindOf (s), 2);
    s.box = "";
    EXPECT_EQ (Cabinets::kindOf (s), 0);
    s.box = "4X12-CLOSED";
    EXPECT_EQ (Cabinets::kindOf (s), 0);
}

// A valid state with every number on the writer's digits and whole corners and bell
// frequencies.
State randomState (std::mt19937& random)
{
    // Both ends are included, hence the size() - 1 in the index picks below.
    const auto pick = [&] (int lowest, int highest) { return std::uniform_int_distribution<int> (lowest, highest) (random); };
    const auto coin = [&] { return pick (0, 1) == 1; };
    const auto& catalogue = coin() ? pallon::Panel::bassSetup() : pallon::Panel::guitarSetup();
    // Models must come from the same catalogue as the box, because reading refuses a model that
    // the box's kind does not offer, such as "d112" on a guitar box.
    const auto& models = catalogue.micModels;
    // Chosen to exercise the writer's escaping: quotes, a backslash, a tab and bytes outside
    // ASCII, besides the empty text.
    const std::vector<std::string> texts { "", "paper", "mid", "\xC3\xA9t\xC3\xA9", "a \"quoted\" \\ word", "tab\there" };
    State s;
    s.box = catalogue.cabinets[static_cast<size_t> (pick (0, static_cast<int> (catalogue.cabinets.size()) - 1))].name;
    s.back = pick (-1, 3);
    s.speaker = texts[static_cast<size_t> (pick (0, 5))];
    s.wall = coin();
    s.cone = texts[static_cast<size_t> (pick (0, 5))];
    s.room = texts[static_cast<size_t> (pick (0, 5))];
    s.horn = coin();
    s.horn_db = pick (-12, 0);
    // An integer over 1000.0 gives the double nearest to that three-decimal number, which is also
    // what parsing the printed digits gives. That is why the round trip can be compared with plain
    // equality.
    s.blend = pick (0, 1000) / 1000.0;
    s.align = coin();
    s.invert = coin();
    for (auto* mic : { &s.a, &s.b })
    {
        mic->on = coin();
        mic->model = pick (0, 3) == 0 ? std::string() : models[static_cast<size_t> (pick (0, static_cast<int> (models.size()) - 1))];
        mic->x = pick (-1500, 1500) / 1000.0;
        mic->y = pick (-1500, 1500) / 1000.0;
        // Starts at 1, not 0, since 0.001 is the smallest distance that reads.
        mic->distance = pick (1, 2000) / 1000.0;
        mic->angle = pick (0, 900) / 10.0;
    }
    s.shift = pick (-2000, 2000) / 1000.0;
    // About half the states keep the default eq, so both the written and the omitted form get
    // tested.
    if (coin())
    {
        s.eq.on = coin();
        s.eq.high_pass = pick (0, 2000);
        s.eq.low_pass = pick (0, 24000);
        // Shifting 6 by 0 to 3 gives 6, 12, 24 or 48, the slopes that reading leaves unchanged.
        s.eq.high_pass_slope = 6 << pick (0, 3);
        s.eq.low_pass_slope = 6 << pick (0, 3);
        for (auto& bell : s.eq.bells)
            bell = { static_cast<double> (pick (20, 20000)), pick (-240, 240) / 10.0, pick (10, 2000) / 100.0 };
    }
    return s;
}

TEST (CabinetDocument, WriteThenReadIsAFixedPointAndOtherReadersAgree)
{
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random (20261226);
    std::vector<std::string> texts;
    for (int i = 0; i < 10000; ++i)
    {
        const auto state = randomState (random);
        const auto text = Cabinets::writeDescription (state);
        ASSERT_FALSE (text.empty()) << i;
        const auto back = Cabinets::readDescription (text);
        ASSERT_TRUE (back.has_value()) << text;
        ASSERT_EQ (*back, state) << text;
        EXPECT_EQ (Cabinets::writeDescription (*back), text);
        texts.push_back (text);
    }

    // Passes all the texts in one call; the size check must come before the loop, which pairs
    // results with texts by index.
    const auto python = tmltest::tomllibJson (texts);
    ASSERT_EQ (python.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const auto ours = tmltest::parseText (texts[i]);
        // std::get throws if the project's parser returned something other than a table, which
        // ends the test.
        const auto& tree = std::get<pallon::tml::Table> (ours);
        ASSERT_TRUE (python[i].has_value()) << texts[i];
        EXPECT_EQ (*python[i], tmltest::taggedJson (tree, true)) << texts[i];
        const auto other = tmltest::tomlppJson (texts[i]);
        ASSERT_TRUE (other.has_value()) << texts[i];
        EXPECT_EQ (*other, tmltest::taggedJson (tree, false)) << texts[i];
    }
}
} // namespace
