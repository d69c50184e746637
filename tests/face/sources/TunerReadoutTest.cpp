// The tuner's in-tune test and the poly read-out built from scripted views.

#include "face/sources/TunerReadout.h"

#include <gtest/gtest.h>

namespace
{
TEST (TunerReadout, InTuneNeedsAPitchAndTwoAndAHalfCents)
{
    struct Case
    {
        float hz, cents;
        bool inTune;
    };
    // The limit itself counts as in tune on both sides, and 2.51 is just past it. At 0 or -1 Hz
    // there is no pitch, so even 0 cents does not count.
    const Case cases[] { { 440.0f, 2.5f, true }, { 440.0f, -2.5f, true }, { 440.0f, 2.51f, false }, { 0.0f, 0.0f, false }, { -1.0f, 1.0f, false }, { 82.4f, 0.0f, true } };
    for (const auto& c : cases)
    {
        TunerView v;
        v.frequencyHz = c.hz;
        v.cents = c.cents;
        EXPECT_EQ (tuner::inTune (v), c.inTune) << c.hz << " Hz " << c.cents << " cents";
    }
}

TEST (TunerReadout, StringsOfTheTuningRowWithTheirStates)
{
    TunerView v;
    v.tuningRow = 1; // drop D
    // Eight is more than the six strings of the row, so the read-out has to cut the count to 6.
    v.strings.stringCount = 8;
    // State and cents for each string. Only state 2 keeps its cents: 61 is held to 50 and flagged
    // sharp, while -2.5 passes through and is in tune. States 1 and 3 show 0 cents, and the
    // unknown state 9 is shown as state 0.
    const std::pair<uint8_t, float> readings[] { { 0, 0.0f }, { 1, 3.0f }, { 2, 61.0f }, { 2, -2.5f }, { 3, -130.0f }, { 9, 5.0f } };
    for (size_t i = 0; i < 6; ++i)
    {
        v.strings.strings[i].state = readings[i].first;
        v.strings.strings[i].cents = readings[i].second;
    }

    const auto live = tuner::readout (v, true);
    ASSERT_EQ (live.count, 6);
    // MIDI notes, low string first: drop D puts the lowest at 38 instead of standard tuning's 40.
    const int notes[] { 38, 45, 50, 55, 59, 64 };
    const tuner::Readout::String expected[] {
        { 38, 0, 0.0f, false, false },
        { 45, 1, 0.0f, false, false },
        { 50, 2, 50.0f, false, true },
        { 55, 2, -2.5f, true, false },
        { 59, 3, 0.0f, false, false },
        { 64, 0, 0.0f, false, false },
    };
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = live.strings[i];
        EXPECT_EQ (s.note, notes[i]);
        EXPECT_EQ (s.state, expected[i].state);
        EXPECT_FLOAT_EQ (s.cents, expected[i].cents);
        EXPECT_EQ (s.inTune, expected[i].inTune);
        EXPECT_EQ (s.sharp, expected[i].sharp);
    }

    // Shut, every string is shown as nothing; a bass row of four strings leaves the rest unset.
    const auto shut = tuner::readout (v, false);
    for (const auto& s : shut.strings)
        EXPECT_EQ (s.state, 0);
    // Shutting clears the states only; the notes of the row stay, so the third string is still 50.
    EXPECT_EQ (shut.strings[2].note, 50);
    // The old readings stay in the view, so only the row and the count differ here. The fourth
    // string is the bass's G, 43, and the slot after it holds -1 for no note.
    v.tuningRow = 4;
    v.strings.stringCount = 4;
    const auto bass = tuner::readout (v, true);
    EXPECT_EQ (bass.count, 4);
    EXPECT_EQ (bass.strings[3].note, 43);
    EXPECT_EQ (bass.strings[4].note, -1);
    // A negative count is taken as no strings.
    v.strings.stringCount = -3;
    EXPECT_EQ (tuner::readout (v, true).count, 0);
}
} // namespace
