// Note names, the tuning table and the string targets the poly tuner derives from it.

#include "dsp/tuner/Notes.h"
#include "dsp/tuner/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// The expected pair comes from x = 12 log2 (hz / reference) + 69: the nearest whole number is the
// note and the remainder times 100 the cents. For 100 Hz at 440, x is 43.35, so note 43 and 35
// cents.
TEST (Notes, FrequencyToNoteNamesTheNearestNoteAndItsCents)
{
    struct Case
    {
        float hz, referenceHz;
        int note;
        float cents;
    };
    const Case cases[] = {
        { 440.0f, 440.0f, 69, 0.0f },
        { 100.0f, 440.0f, 43, 35.0f },
        { 82.0f, 440.0f, 40, -8.6f },
        { 432.0f, 432.0f, 69, 0.0f },
        { 440.0f, 432.0f, 69, 31.77f },   // 1200 log2 (440/432)
        { 110.0f, 445.0f, 45, -19.56f },  // 1200 log2 (440/445)
        { 8.1758f, 440.0f, 0, 0.0f },     // the bottom of the MIDI range
        { 12543.85f, 440.0f, 127, 0.0f }, // the top
        { 16.35160f, 440.0f, 12, 0.0f },
        { 452.8f, 440.0f, 69, 49.64f },  // just under the half step up stays A4
        { 453.2f, 440.0f, 70, -48.83f }, // just over names A#4
        { 427.6f, 440.0f, 69, -49.49f },
        { 427.3f, 440.0f, 68, 49.29f },
    };
    for (const auto& c : cases)
    {
        const auto n = frequencyToNote (c.hz, c.referenceHz);
        EXPECT_EQ (n.note, c.note) << c.hz << " at " << c.referenceHz;
        // The table's cents are rounded, some to one decimal (82 Hz lies at -8.57, listed as
        // -8.6), hence the wider tolerance than in the check below.
        EXPECT_NEAR (n.cents, c.cents, 0.06f) << c.hz << " at " << c.referenceHz;
        // Independent: the same in double precision.
        const double x = 12.0 * std::log2 ((double) c.hz / c.referenceHz) + 69.0;
        // This takes the returned note as given, so a wrong note with matching cents would pass
        // here; the exact comparison with the table catches it.
        EXPECT_NEAR (n.cents, (x - n.note) * 100.0, 0.01) << c.hz;
        // The nearest note is at most half a semitone away; the extra 0.01 leaves room for float
        // rounding.
        EXPECT_LE (std::abs (n.cents), 50.01f);
    }
}

TEST (Notes, TheTuningTableHoldsEveryRowOnceWithItsGroups)
{
    const struct
    {
        const char* id;
        int strings;
        // MIDI notes, lowest string first. Places past the string count hold 0 and are compared
        // too.
        std::array<int, 6> notes;
    } expected[] = {
        { "guitar", 6, { 40, 45, 50, 55, 59, 64 } },
        { "guitar-drop-d", 6, { 38, 45, 50, 55, 59, 64 } },
        { "guitar-half-down", 6, { 39, 44, 49, 54, 58, 63 } },
        { "guitar-whole-down", 6, { 38, 43, 48, 53, 57, 62 } },
        { "bass-4", 4, { 28, 33, 38, 43, 0, 0 } },
        { "bass-5", 5, { 23, 28, 33, 38, 43, 0 } },
        { "bass-6", 6, { 23, 28, 33, 38, 43, 48 } },
        { "bass-drop-d", 4, { 26, 33, 38, 43, 0, 0 } },
        { "bass-half-down", 4, { 27, 32, 37, 42, 0, 0 } },
    };
    // Has to stop the test on a mismatch, since the loop indexes the expected rows by the table's
    // own size.
    ASSERT_EQ (tunerTunings.size(), std::size (expected));
    for (size_t i = 0; i < tunerTunings.size(); ++i)
    {
        EXPECT_EQ (std::string (tunerTunings[i].id), expected[i].id);
        EXPECT_EQ (tunerTunings[i].stringCount, expected[i].strings) << expected[i].id;
        EXPECT_EQ (tunerTunings[i].notes, expected[i].notes) << expected[i].id;
        // rfind at position 0 tests for a prefix. Bass rows must form one block at the end of the
        // table, so a new guitar row belongs before them.
        EXPECT_EQ (std::string (tunerTunings[i].id).rfind ("bass", 0) == 0, (int) i >= tunerFirstBassRow);
    }
}

TEST (Notes, StringTargetsFollowTheTuningAndTheReference)
{
    struct Case
    {
        int row;
        double referenceHz, decimatedRate;
        std::array<double, 6> targets; // the strings in use
        // The upper range is twice the highest target in use, raised by 11/60 octave (220 cents):
        // 2 * 98.00 * 1.1355 = 222.56 for the four-string bass. The analysis limits fit 1.15 times
        // that plus 20 Hz, capped at 0.36 of the decimated rate: 275.94 there, but 864 for the
        // guitar at 2400 Hz, where the sum would be 880.88.
        double upperRangeHz, maxAnalysisHz;
    };
    const Case cases[] = {
        { 0, 440.0, 2400.0, { 82.41, 110.00, 146.83, 196.00, 246.94, 329.63 }, 748.59, 864.0 },
        { 4, 440.0, 2400.0, { 41.20, 55.00, 73.42, 98.00, 0, 0 }, 222.56, 275.94 },
        // At 432 Hz every target is 432/440 of the 440 Hz one.
        { 0, 432.0, 2400.0, { 80.91, 108.00, 144.16, 192.43, 242.45, 323.63 }, 734.98, 864.0 },
        // At 44.1 kHz the decimated rate is 2450 Hz: 0.36 of it (882 Hz) is no longer the limit.
        { 0, 440.0, 2450.0, { 82.41, 110.00, 146.83, 196.00, 246.94, 329.63 }, 748.59, 880.88 },
        { 5, 445.0, 2400.0, { 31.218, 41.672, 55.625, 74.250, 99.112, 0 }, 225.09, 278.85 },
    };
    for (const auto& c : cases)
    {
        const auto t = stringTargets (tunerTunings[(size_t) c.row], c.referenceHz, c.decimatedRate);
        EXPECT_EQ (t.stringCount, tunerTunings[(size_t) c.row].stringCount);
        for (int i = 0; i < t.stringCount; ++i)
        {
            EXPECT_NEAR (t.targetHz[i], c.targets[(size_t) i], 0.006) << c.row << " string " << i;
            EXPECT_EQ (t.order[i], i) << "the table lists strings lowest first";
        }
        EXPECT_NEAR (t.upperRangeHz, c.upperRangeHz, 0.01) << c.row;
        EXPECT_NEAR (t.maxAnalysisHz, c.maxAnalysisHz, 0.01) << c.row;
    }
}

TEST (Notes, StringTargetsClampTheStringCountAndSortByPitch)
{
    // Nine strings are claimed but only six notes exist, and they are out of pitch order.
    Tuning odd { "odd", "Odd", 9, { 64, 40, 55, 45, 59, 50 } };
    auto t = stringTargets (odd, 440.0, 2400.0);
    EXPECT_EQ (t.stringCount, 6);
    // String indices from lowest to highest pitch: index 1 holds note 40, index 3 note 45, and
    // index 0, the highest, note 64.
    const int expectedOrder[] = { 1, 3, 5, 2, 4, 0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (t.order[i], expectedOrder[i]);

    // A count of zero is raised to one, which leaves the first entry, note 64 at 329.63 Hz.
    odd.stringCount = 0;
    t = stringTargets (odd, 440.0, 2400.0);
    EXPECT_EQ (t.stringCount, 1);
    EXPECT_NEAR (t.upperRangeHz, 2.0 * 329.6276 * std::exp2 (11.0 / 60.0), 0.01) << "only the one string counts";
}
} // namespace
