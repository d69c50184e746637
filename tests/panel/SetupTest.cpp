// The panel setup record: its defaults and its copies.

#include "panel/Setup.h"

#include <gtest/gtest.h>

namespace
{
using CabSetup = pallon::Panel::Setup;

// Pins the values a fresh setup starts with and shows that copies of it, or of one microphone,
// stand on their own. Other code leans on these defaults: the drawing tests switch on b and expect
// its "u87" without setting it. A changed default therefore has to be changed here and checked
// there too.
TEST (PanelSetup, DefaultsDescribeMicAAtTheCapAndMicBOff)
{
    const CabSetup s;
    struct MicRow
    {
        const CabSetup::Mic& mic;
        float x, y, distance;
        const char* model;
    };
    // The empty model of a is meaningful: labels and pictures then fall back to the cabinet's own
    // microphone, whereas b names one.
    for (const auto& row : { MicRow { s.a, -0.3f, 0.0f, 0.05f, "" }, MicRow { s.b, 0.4f, 0.0f, 0.25f, "u87" } })
    {
        EXPECT_FLOAT_EQ (row.mic.x, row.x);
        EXPECT_FLOAT_EQ (row.mic.y, row.y);
        EXPECT_FLOAT_EQ (row.mic.distance, row.distance);
        EXPECT_TRUE (row.mic.horn);
        EXPECT_EQ (row.mic.model, row.model);
        EXPECT_FLOAT_EQ (row.mic.angle, 0.0f);
        EXPECT_FLOAT_EQ (row.mic.hornDb, 0.0f);
    }
    EXPECT_FLOAT_EQ (s.blend, 0.5f);
    EXPECT_TRUE (s.align);
    EXPECT_FALSE (s.invert);
    EXPECT_TRUE (s.aOn);
    EXPECT_FALSE (s.bOn);
    EXPECT_EQ (s.back, -1);
    EXPECT_FLOAT_EQ (s.shift, 0.0f);
    EXPECT_EQ (s.speaker, -1);
    EXPECT_FALSE (s.wall);
    EXPECT_FALSE (s.altCone);
    EXPECT_EQ (s.room, -1);
    EXPECT_FALSE (s.eq.on);
    EXPECT_EQ (s.eq.high_pass, 0.0);
    EXPECT_EQ (s.eq.low_pass, 0.0);
    EXPECT_EQ (s.eq.high_pass_slope, 12);
    EXPECT_EQ (s.eq.low_pass_slope, 12);
    // The columns are hz, db and q. At 0 dB a bell leaves the level unchanged, so the defaults
    // stay flat even with the equaliser on.
    const double bells[3][3] { { 250, 0, 1 }, { 800, 0, 1 }, { 3500, 0, 1 } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (s.eq.bells[(size_t) i].hz, bells[i][0]);
        EXPECT_EQ (s.eq.bells[(size_t) i].db, bells[i][1]);
        EXPECT_EQ (s.eq.bells[(size_t) i].q, bells[i][2]);
    }
}

TEST (PanelSetup, ACopyOwnsItsModelTexts)
{
    CabSetup original;
    original.a.model = "re20";
    original.back = 2;
    original.eq.bells[1].db = 3.5;
    CabSetup copy;
    // Assigning to an existing object tests the assignment operator; initialising from original
    // would call the copy constructor instead.
    copy = original;
    // Writing a character in place would show through in the copy if the two shared one text
    // buffer.
    original.a.model[0] = 'X';
    original.b.model = "ribbon";
    original.back = 0;
    original.eq.bells[1].db = 0.0;
    EXPECT_EQ (copy.a.model, "re20");
    EXPECT_EQ (copy.b.model, "u87");
    EXPECT_EQ (copy.back, 2);
    EXPECT_EQ (copy.eq.bells[1].db, 3.5);
    CabSetup::Mic mic;
    mic = copy.a;
    copy.a.model.clear();
    EXPECT_EQ (mic.model, "re20");
}
} // namespace
