// The tone controls and blends of a nam stage: the cross-checks that reject a document, the
// entries dropped on their own, and the links between swept sections and frequency controls.

#include "RigTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using device::ToneSection;
using rigtest::nam;
using rigtest::Outcome;
using rigtest::Row;
using ::testing::ElementsAre;

// The elements go in as raw JSON, so a caller joins several with commas itself and can also pass
// entries that are not objects.
std::string tones (const std::string& elements) { return nam (R"("tone":[)" + elements + "]"); }
std::string blends (const std::string& elements) { return nam (R"("blend":[)" + elements + "]"); }

// The result refers into the given rig, so it is valid only as long as that rig is. For a rig
// without a chain the test fails and the list is empty.
const std::vector<device::ToneControl>& tonesOf (const device::Rig& r) { return rigtest::firstStage (r).tones; }

// A frequency control "Freq" with reference position "mid" at 800 Hz.
const std::string freq = R"({"name":"Freq","reference":"mid","placement":"pre","grid":{"points":3},
  "positions":[{"value":"low","hz":400},{"value":"mid","hz":800},{"value":"high","hz":1600}]})";
// A swept control following "Freq" with its section at the given frequency.
std::string swept (double hz, const std::string& extra = "")
{
    // std::to_string writes 800 as 800.000000, which JSON reads as the same number. `extra` lands
    // inside the section object, right after hz_by, so it has to begin with a comma. The section's
    // q is 1 and its control's reference is 5 on a sweep of 10; the link rows below depend on
    // both.
    return R"({"name":"Mid","sweep":10,"reference":"5","sections":[{"type":"bell","hz":)" + std::to_string (hz)
           + R"(,"q":1,"range_db":[-12,12],"hz_by":"Freq")" + extra + "}]}";
}
// A plain swept control without links.
std::string plainSwept (const std::string& section, const std::string& reference = "5")
{
    // `section` may hold several section objects joined by commas. The reference is pasted in as
    // text, which lets rows try one outside the sweep or one with blanks around it.
    return R"({"name":"Treble","sweep":10,"reference":")" + reference + R"(","sections":[)" + section + "]}";
}
// A level control that passes on its own: two positions, each with as many numbers as its grid has
// points, and a reference naming one of them. Rows put it beside a faulty entry to show that the
// neighbour survives, or to stand for a control that links to nothing.
const std::string level2 = R"({"name":"Lvl","grid":{"points":2},"reference":"a",
  "positions":[{"value":"a","db":[0,0]},{"value":"b","db":[1,2]}]})";

// Faults are handled at three depths. A level position with the wrong count of numbers is dropped
// alone. A control left without a name, a valid reference or two positions is dropped while the
// document stays accepted. Members that contradict each other reject the whole document, such as
// two kinds of position in one control, or a norm that does not go with the sweep.
TEST (RigTones, LevelAndSectionControls)
{
    // Where a row expects an accepted document with no tones, the stage itself is still there and
    // only its control is gone. Rejected rows carry no pins because runTable already checks that
    // nothing was kept.
    rigtest::runTable ({
        { "a level grid of 3 keeps the positions with three numbers",
          tones (R"({"name":"Body","grid":{"points":3,"f_lo":30},"reference":"a","default":"b","placement":"pre",
                    "positions":[{"value":"a","db":[0,0,0],"level_db":-1},{"value":"b","db":[1,2,3]},{"value":"c","db":[1,2]},
                                 {"value":"d","db":[1,2,3,4]},{"value":"","db":[1,2,3]}]})"),
          Outcome::accepted, [] (const device::Rig& r) {
              // A failed ASSERT leaves only this lambda, so the remaining rows of the table still
              // run.
              ASSERT_EQ (tonesOf (r).size(), 1u);
              const auto& t = tonesOf (r)[0];
              // Five positions are written and two stay: "c" has two numbers and "d" has four
              // where the grid asks for three, and the last has the right count but an empty
              // value.
              ASSERT_EQ (t.positions.size(), 2u);
              EXPECT_EQ (t.positions[0].level_db, -1.0);
              EXPECT_THAT (t.positions[1].db, ElementsAre (1.0, 2.0, 3.0));
              // The document gives only the lower grid limit. The upper one, checked next, comes
              // from its default.
              EXPECT_EQ (t.grid.f_lo, 30.0);
              EXPECT_EQ (t.grid.f_hi, 20000.0);
              EXPECT_EQ (t.placement, "pre");
              // The default is kept because it names one of the positions that stayed. In a later
              // row "z" names none, and the control survives with an empty default.
              EXPECT_EQ (t.default_value, "b");
          } },
        { "a level control without a grid reads no position and is dropped", tones (R"({"name":"Body","reference":"a","positions":[{"value":"a","db":[]},{"value":"b","db":[]}]})"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "a level control whose default names no position keeps an empty default", tones (R"({"name":"Lvl","grid":{"points":1},"reference":"a","default":"z","positions":[{"value":"a","db":[0]},{"value":"b","db":[1]}]})"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (tonesOf (r).at (0).default_value, ""); } },
        { "a level control whose reference names no position is dropped", tones (R"({"name":"Lvl","grid":{"points":1},"reference":"z","positions":[{"value":"a","db":[0]},{"value":"b","db":[1]}]})"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "one position is not enough", tones (R"({"name":"Lvl","grid":{"points":1},"reference":"a","positions":[{"value":"a","db":[0]}]})"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "an unnamed control is dropped, non-objects skipped", tones (R"(3,"x",{"grid":{"points":2},"reference":"a","positions":[{"value":"a","db":[0,0]},{"value":"b","db":[1,2]}]},)" + level2), Outcome::accepted, [] (const device::Rig& r) {
             // Of four entries only level2 is left: the number and the text are no objects, and
             // the third entry is complete except for its name.
             ASSERT_EQ (tonesOf (r).size(), 1u);
             EXPECT_EQ (tonesOf (r)[0].name, "Lvl");
         } },
        { "a section control with fixed tilt and bell pivots", tones (R"({"name":"Bright","reference":"off","positions":[
                      {"value":"off","sections":[{"type":"tilt","hz":1000,"q":0.7,"gain_db":0,"pivot":2.5}]},
                      {"value":"on","sections":[{"type":"tilt","hz":1000,"q":0.7,"gain_db":3,"pivot":-1},
                                                {"type":"bell","hz":500,"q":2,"gain_db":-2,"pivot":2.5},
                                                {"type":"tilt","hz":700,"q":1},{"type":"tilt","hz":700,"q":1,"pivot":0.25}]}]})"),
          Outcome::accepted, [] (const device::Rig& r) {
              ASSERT_EQ (tonesOf (r).size(), 1u);
              const auto& p = tonesOf (r)[0].positions;
              // Positions made of sections need no grid, unlike level positions, whose numbers are
              // counted against it.
              ASSERT_EQ (p.size(), 2u);
              ASSERT_EQ (p[0].sections.size(), 1u);
              EXPECT_EQ (p[0].sections[0].type, ToneSection::Type::tilt);
              // The pivot of a fixed tilt is held to the range 0 to 1, so 2.5 becomes 1 here and
              // -1 becomes 0 below. A swept tilt is not held this way: the next test expects its
              // 2.5 to come through unchanged.
              EXPECT_EQ (p[0].sections[0].pivot, 1.0) << "fixed tilt pivot 2.5";
              // The last two sections have no gain_db and are still kept, so a gain may be left
              // out. A missing q, in contrast, costs the whole control, as a later row shows.
              ASSERT_EQ (p[1].sections.size(), 4u);
              EXPECT_EQ (p[1].sections[0].pivot, 0.0) << "fixed tilt pivot -1";
              EXPECT_EQ (p[1].sections[0].gain_db, 3.0);
              EXPECT_EQ (p[1].sections[1].type, ToneSection::Type::bell);
              EXPECT_EQ (p[1].sections[1].pivot, 0.5) << "a bell's pivot is 0.5 whatever is written";
              EXPECT_EQ (p[1].sections[2].pivot, 0.5) << "fixed tilt without a pivot";
              // A value already inside the range is stored as written.
              EXPECT_EQ (p[1].sections[3].pivot, 0.25);
          } },
        { "a fixed section of an unknown type drops its control", tones (R"({"name":"Bright","reference":"off","positions":[{"value":"off","sections":[]},
                      {"value":"on","sections":[{"type":"notch","hz":1000,"q":1}]}]})"),
          Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "a fixed section without q drops its control", tones (R"({"name":"Bright","reference":"off","positions":[{"value":"off","sections":[]},
                      {"value":"on","sections":[{"type":"bell","hz":1000}]}]})"),
          Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "a section position whose sections is no array drops its control", tones (R"({"name":"Bright","reference":"off","positions":[{"value":"off","sections":[]},{"value":"on","sections":{}}]})"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "a tone element holding positions and sections", tones (R"({"name":"T","positions":[],"sections":[]})"), Outcome::rejected },
        { "a position holding hz and db", tones (R"({"name":"T","positions":[{"value":"a","hz":100,"db":[1]}]})"), Outcome::rejected },
        { "a position holding sections and db", tones (R"({"name":"T","positions":[{"value":"a","sections":[],"db":[1]}]})"), Outcome::rejected },
        { "positions of two kinds", tones (R"({"name":"T","grid":{"points":1},"positions":[{"value":"a","db":[1]},{"value":"b","sections":[]}]})"), Outcome::rejected },
        { "a section control with sweep 3", tones (R"({"name":"T","sweep":3,"positions":[{"value":"1","norm":0,"sections":[]},{"value":"2","norm":1,"sections":[]}]})"), Outcome::rejected },
        { "a fixed section holding range_db", tones (R"({"name":"T","positions":[{"value":"a","sections":[{"type":"bell","hz":1,"q":1,"range_db":[0,1]}]}]})"), Outcome::rejected },
        { "a fixed section holding hz_by", tones (R"({"name":"T","positions":[{"value":"a","sections":[{"hz_by":"F"}]}]})"), Outcome::rejected },
        { "a norm on a control with sweep 0", tones (R"({"name":"T","grid":{"points":1},"positions":[{"value":"a","db":[1],"norm":0}]})"), Outcome::rejected },
        { "a norm missing on a swept control", tones (R"({"name":"T","sweep":2,"grid":{"points":1},"positions":[{"value":"a","db":[1]}]})"), Outcome::rejected },
    });
}

// A link by hz_by pairs one swept section with one frequency control. The name must belong to
// exactly one declared control, that control must hold frequencies, and no second section may name
// it. The section's own hz must equal the control's hz at its reference position: 800 agrees with
// "mid", 900 rejects the document. Where the control's positions carry a q, the section's q of 1
// has to agree in the same way.
TEST (RigTones, SweptSectionsAndFrequencyLinks)
{
    // Broken links reject the document, while bad values only drop the control that holds them. A
    // swept section needs a range_db, and its hz_at needs two values above zero. Its control needs
    // a sweep and a reference within it, so 11 on a sweep of 10 is dropped and " 5 " is read as 5.
    // One bad section takes its control along, even after a good one.
    rigtest::runTable ({
        { "a swept section linked to its frequency control", tones (freq + "," + swept (800)), Outcome::accepted,
          [] (const device::Rig& r) {
              // Both controls are kept, in the order of the document, which the indexes below rely
              // on.
              ASSERT_EQ (tonesOf (r).size(), 2u);
              const auto& f = tonesOf (r)[0];
              EXPECT_EQ (f.name, "Freq");
              EXPECT_EQ (f.placement, "post") << "a frequency control's placement and grid are reset";
              // The document asked for a grid of 3 points and for "pre"; neither is kept once the
              // positions turn out to hold frequencies.
              EXPECT_EQ (f.grid.points, 0);
              // Index 1 is "mid", the reference position, whose 800 Hz is the number the linked
              // section had to repeat.
              EXPECT_EQ (f.positions.at (1).hz, 800.0);
              const auto& s = tonesOf (r)[1].sections.at (0);
              // The link is stored as the control's name, not as an index, so it stays right when
              // other controls are dropped.
              EXPECT_EQ (s.hz_by, "Freq");
              EXPECT_THAT (s.range_db, ElementsAre (-12.0, 12.0));
          } },
        { "the linked frequency disagrees", tones (freq + "," + swept (900)), Outcome::rejected },
        { "a frequency control no section names", tones (freq + "," + level2), Outcome::rejected },
        { "a frequency control named twice", tones (freq + "," + swept (800) + "," + swept (800)), Outcome::rejected },
        { "a reference naming no control", tones (swept (800)), Outcome::rejected },
        { "a reference naming a level control",
          tones (R"({"name":"Freq","grid":{"points":1},"reference":"a","positions":[{"value":"a","db":[0]},{"value":"b","db":[1]}]},)" + swept (800)),
          Outcome::rejected },
        { "a reference naming two declared controls", tones (freq + "," + freq + "," + swept (800)), Outcome::rejected },
        { "an empty hz_by", tones (R"({"name":"M","sweep":10,"reference":"5","sections":[{"type":"bell","hz":1,"q":1,"range_db":[0,1],"hz_by":""}]})"),
          Outcome::rejected },
        { "an hz_by that is no text", tones (R"({"name":"M","sweep":10,"reference":"5","sections":[{"type":"bell","hz":1,"q":1,"range_db":[0,1],"hz_by":3}]})"),
          Outcome::rejected },
        { "hz_by together with hz_at", tones (freq + "," + swept (800, R"(,"hz_at":[400,1600])")), Outcome::rejected },
        { "q_at linked to a control in q mode",
          tones (R"({"name":"Freq","reference":"mid","positions":[{"value":"low","hz":400,"q":1},{"value":"mid","hz":800,"q":1}]},)"
                 + swept (800, R"(,"q_at":[0.5,2])")),
          Outcome::rejected },
        { "q_at linked to a control without q", tones (freq + "," + swept (800, R"(,"q_at":[0.5,2])")), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_THAT (tonesOf (r).at (1).sections.at (0).q_at, ElementsAre (0.5, 2.0)); } },
        { "a linked q disagrees",
          tones (R"({"name":"Freq","reference":"mid","positions":[{"value":"low","hz":400,"q":2},{"value":"mid","hz":800,"q":2}]},)" + swept (800)),
          Outcome::rejected },
        { "a linked q agrees",
          tones (R"({"name":"Freq","reference":"mid","positions":[{"value":"low","hz":400,"q":2},{"value":"mid","hz":800,"q":1}]},)" + swept (800)),
          Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (tonesOf (r).at (0).positions.at (1).q, 1.0); } },
        { "a frequency control whose reference names no position is dropped and the link cleared",
          tones (R"({"name":"Freq","reference":"none","positions":[{"value":"low","hz":400},{"value":"mid","hz":800}]},)" + swept (800)),
          Outcome::accepted, [] (const device::Rig& r) {
              // The link was sound as written, so the document is accepted. Only afterwards does
              // the frequency control fall, because its reference "none" is not among its
              // positions.
              ASSERT_EQ (tonesOf (r).size(), 1u);
              EXPECT_EQ (tonesOf (r)[0].name, "Mid");
              // The link has to go with its target, or the section would name a control that the
              // rig no longer holds. The section keeps its own fixed frequency and its control
              // stays usable.
              EXPECT_EQ (tonesOf (r)[0].sections.at (0).hz_by, "");
          } },
        { "equal norms make a swept frequency control invalid", tones (R"({"name":"Freq","sweep":4,"reference":"1","positions":[{"value":"1","hz":400,"norm":0.5},{"value":"2","hz":800,"norm":0.5}]},)" + swept (400)), Outcome::accepted, [] (const device::Rig& r) {
             // The norms of a swept frequency control must rise strictly from position to
             // position, so 0.5 followed by 0.5 drops it. The section is written at 400 Hz to
             // agree with reference "1"; otherwise the document would be rejected before this rule
             // showed.
             ASSERT_EQ (tonesOf (r).size(), 1u);
             EXPECT_EQ (tonesOf (r)[0].sections.at (0).hz_by, "");
         } },
        { "rising norms keep a swept frequency control", tones (R"({"name":"Freq","sweep":4,"reference":"1","positions":[{"value":"1","hz":400,"norm":0.25},{"value":"2","hz":800,"norm":0.5}]},)" + swept (400)), Outcome::accepted, [] (const device::Rig& r) {
             // The same document with 0.25 before 0.5 keeps both controls. A norm above 1, tried
             // in the next row, drops the frequency control again.
             ASSERT_EQ (tonesOf (r).size(), 2u);
             EXPECT_EQ (tonesOf (r)[0].positions.at (1).norm, 0.5);
         } },
        { "a norm above 1", tones (R"({"name":"Freq","sweep":4,"reference":"1","positions":[{"value":"1","hz":400,"norm":0},{"value":"2","hz":800,"norm":1.5}]},)" + swept (400)), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (tonesOf (r).size(), 1u); } },
        { "a named frequency control repeating a value", tones (R"({"name":"Freq","reference":"mid","positions":[{"value":"mid","hz":400},{"value":"mid","hz":800}]},)" + swept (800)), Outcome::rejected },
        { "a frequency position with hz 0 drops its control", tones (R"({"name":"Freq","reference":"mid","positions":[{"value":"low","hz":0},{"value":"mid","hz":800}]},)" + swept (800)), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (tonesOf (r).size(), 1u); } },
        { "a swept tilt keeps its pivot", tones (plainSwept (R"({"type":"tilt","hz":1000,"q":0.7,"range_db":[-6,6],"pivot":2.5})")), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (tonesOf (r).at (0).sections.at (0).pivot, 2.5); } },
        { "a swept tilt with a text pivot drops its control", tones (plainSwept (R"({"type":"tilt","hz":1000,"q":0.7,"range_db":[-6,6],"pivot":"1"})")), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "ends equal to the reference store 0", tones (plainSwept (R"({"type":"bell","hz":1000,"q":0.7,"range_db":[-6,6],"hz_at":[1000,2000],"q_at":[0.5,0.7]})")), Outcome::accepted, [] (const device::Rig& r) {
             // hz_at and q_at give the values at the two ends of the sweep, while hz and q hold at
             // the reference. An end equal to the reference value is stored as 0, meaning no
             // change towards that end.
             const auto& s = tonesOf (r).at (0).sections.at (0);
             // The first end, 1000, equals the section's hz and becomes 0; 2000 differs and stays.
             // A 0 written in the document is refused, so a stored 0 has only this one meaning.
             EXPECT_THAT (s.hz_at, ElementsAre (0.0, 2000.0));
             // Here it is the second end that equals the reference q of 0.7, which shows that each
             // end is compared on its own.
             EXPECT_THAT (s.q_at, ElementsAre (0.5, 0.0));
             // No pivot was written, and a bell gets 0.5 in any case.
             EXPECT_EQ (s.pivot, 0.5);
         } },
        { "hz_at of one value", tones (plainSwept (R"({"type":"bell","hz":1000,"q":0.7,"range_db":[-6,6],"hz_at":[1000]})")), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "hz_at with a zero", tones (plainSwept (R"({"type":"bell","hz":1000,"q":0.7,"range_db":[-6,6],"hz_at":[0,2000]})")), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "range_db missing", tones (plainSwept (R"({"type":"bell","hz":1000,"q":0.7})")), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "a reference of 11 on a sweep of 10", tones (plainSwept (R"({"type":"bell","hz":1000,"q":0.7,"range_db":[-6,6]})", "11")), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "a reference with blanks is trimmed", tones (plainSwept (R"({"type":"bell","hz":1000,"q":0.7,"range_db":[-6,6]})", " 5 ")), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (tonesOf (r).size(), 1u); } },
        { "swept sections without a sweep", tones (R"({"name":"T","reference":"0","sections":[{"type":"bell","hz":1000,"q":0.7,"range_db":[-6,6]}]})"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
        { "a bad section after a good one drops the control", tones (plainSwept (R"({"type":"bell","hz":1000,"q":0.7,"range_db":[-6,6]},{"type":"bell","hz":-1,"q":1,"range_db":[0,0]})")), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (tonesOf (r).empty()); } },
    });
}

// What a blend position must hold depends on the sweep. With sweep 0 it needs both dry_db and
// wet_db and must not have a norm; with a sweep it needs a norm and may leave levels out. A wrong
// norm rejects the document, a missing level drops only that blend.
TEST (RigTones, Blends)
{
    // Unlike a tone control, a blend is kept with a single position and without a reference. The
    // last row pairs a contradictory tone entry with a sound blend: the rejection covers the whole
    // document, so the blend is not kept either.
    rigtest::runTable ({
        { "blends of both sweeps",
          blends (R"({"name":"Mix","sweep":0,"reference":"dry","law":"power","gains_measured":true,"polarity":-3,"dry":[1,"x",2],
                      "dry_level_db":-6,"grid":{"points":2},"operating_point":{"Gain":5},
                      "positions":[{"value":"dry","label":"Dry","dry_db":0,"wet_db":-120},{"value":"","dry_db":0,"wet_db":0},{"value":"wet","dry_db":-120,"wet_db":0}]},
                     {"name":"Amt","sweep":10,"positions":[{"value":"0","norm":0},{"value":"10","norm":1,"dry_db":-3}]})"),
          Outcome::accepted, [] (const device::Rig& r) {
              const auto& b = rigtest::firstStage (r).blends;
              ASSERT_EQ (b.size(), 2u);
              EXPECT_EQ (b[0].law, "power");
              EXPECT_TRUE (b[0].gains_measured);
              // Only the sign of the written polarity counts, so -3 is stored as -1.
              EXPECT_EQ (b[0].polarity, -1);
              // The text between the two numbers is skipped and the rest closes up, giving two
              // entries instead of three.
              EXPECT_THAT (b[0].dry, ElementsAre (1.0, 2.0));
              EXPECT_EQ (b[0].dry_level_db, -6.0);
              EXPECT_EQ (b[0].grid.points, 2);
              // The operating point is written as the number 5 and stored as the text "5", since
              // settings hold texts.
              EXPECT_EQ (b[0].operating_point, (device::Settings { { "Gain", "5" } }));
              // The middle position has both levels but an empty value, so it is dropped and "wet"
              // moves up to index 1.
              ASSERT_EQ (b[0].positions.size(), 2u);
              EXPECT_EQ (b[0].positions[0].label, "Dry");
              EXPECT_EQ (b[0].positions[0].wet_db, -120.0);
              // The second blend states neither law nor polarity, so this line and the next pin
              // their defaults.
              EXPECT_EQ (b[1].law, "linear");
              EXPECT_EQ (b[1].polarity, 1);
              ASSERT_EQ (b[1].positions.size(), 2u);
              // The first position of the swept blend gives only its norm; a level left out counts
              // as -120 dB there instead of dropping the blend.
              EXPECT_EQ (b[1].positions[0].dry_db, -120.0);
              EXPECT_EQ (b[1].positions[1].dry_db, -3.0);
              // A norm of exactly 1 is allowed, as the upper end of the range.
              EXPECT_EQ (b[1].positions[1].norm, 1.0);
          } },
        { "a blend lacking wet_db is dropped, the others kept", blends (R"({"name":"A","positions":[{"value":"x","dry_db":0}]},{"name":"B","positions":[{"value":"y","dry_db":0,"wet_db":0}]})"), Outcome::accepted, [] (const device::Rig& r) {
             const auto& b = rigtest::firstStage (r).blends;
             // "A" has a dry level but no wet one at sweep 0 and is left out, so "B" is found at
             // index 0 although it was written second.
             ASSERT_EQ (b.size(), 1u);
             EXPECT_EQ (b[0].name, "B");
         } },
        { "unnamed blends and blends without positions are dropped", blends (R"({"positions":[{"value":"y","dry_db":0,"wet_db":0}]},{"name":"C","positions":[]},{"name":"D"},5)"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (rigtest::firstStage (r).blends.empty()); } },
        { "a norm on a blend of sweep 0", blends (R"({"name":"A","positions":[{"value":"x","dry_db":0,"wet_db":0,"norm":0}]})"), Outcome::rejected },
        { "a norm missing on a swept blend", blends (R"({"name":"A","sweep":4,"positions":[{"value":"x"}]})"), Outcome::rejected },
        { "a tone rejection rejects the blends too", nam (R"("tone":[{"name":"T","positions":[],"sections":[]}],"blend":[{"name":"B","positions":[{"value":"y","dry_db":0,"wet_db":0}]}])"), Outcome::rejected },
    });
}
} // namespace
