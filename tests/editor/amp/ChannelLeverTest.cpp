// The channel lever: its geometry as numbers, its picture by pixels and golden, and the
// confirm-or-spring-back rule with a recording owner and the spring stepped by hand.

#include "editor/amp/ChannelLever.h"
#include "face/Fonts.h"
#include "face/Text.h"

#include "AmpPictures.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using qmtest::leftButton;
using qmtest::rightButton;

const juce::Colour orange { 0xffff8a3d }, txFaint { 0xff6f6b86 }, tx { 0xffece9f6 }, hotGrip { 0xffffa569 };

/** Steps the lever's spring until it settles (at most two seconds of frames). */
void settle (ChannelLever& lever)
{
    for (int i = 0; i < 120 && lever.isTimerRunning(); ++i)
        lever.timerCallback();
}

/** An owner that records what it was told and confirms or not. */
struct Owner
{
    ChannelLever& lever;
    juce::StringArray names;
    bool confirms = true;
    std::vector<int> told;

    Owner (ChannelLever& l, juce::StringArray n) : lever (l), names (std::move (n))
    {
        lever.onChange = [this] (int k) {
            told.push_back (k);
            if (confirms)
                lever.setChannels (names, k);
        };
        lever.setChannels (names, 0);
    }
};

TEST (ChannelLever, GeometryByTheNumbers)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        ChannelLever lever (3);
        lever.setSize (130, 60);
        ASSERT_EQ (lever.rows.size(), 3u);
        // Rows of min(60 / 3, 24) = 20, centred at 10, 30 and 50, from x 38 to the edge.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (lever.rows[(size_t) i], juce::Rectangle<float> (38.0f, 20.0f * (float) i, 92.0f, 20.0f)) << i;
        for (auto [p, y] : { std::pair { 0.0f, 10.0f }, { 1.0f, 30.0f }, { 2.0f, 50.0f }, { 0.5f, 20.0f } })
        {
            EXPECT_FLOAT_EQ (lever.pixelFor (p), y);
            EXPECT_FLOAT_EQ (lever.positionAt (y), p);
        }
        EXPECT_FLOAT_EQ (lever.positionAt (-40.0f), 0.0f);
        EXPECT_FLOAT_EQ (lever.positionAt (400.0f), 2.0f);
        // Rows begin at 38 and take a point on their top edge, not on their bottom one.
        EXPECT_EQ (lever.rowAt ({ 37.9f, 30.0f }), -1);
        EXPECT_EQ (lever.rowAt ({ 38.0f, 20.0f }), 1);
        EXPECT_EQ (lever.rowAt ({ 129.9f, 39.99f }), 1);
        EXPECT_EQ (lever.rowAt ({ 130.0f, 30.0f }), -1);
        EXPECT_EQ (lever.rowAt ({ 60.0f, 60.0f }), -1);

        // Taller shares keep rows 24 high.
        lever.setSize (130, 150);
        EXPECT_EQ (lever.rows[1], juce::Rectangle<float> (38.0f, 75.0f - 12.0f, 92.0f, 24.0f));
        // Narrower than the lamps: rows of no width.
        lever.setSize (20, 60);
        EXPECT_FLOAT_EQ (lever.rows[0].getWidth(), 0.0f);
        // No height: every pixel is position 0, never a division by zero.
        lever.setSize (130, 0);
        for (float y : { -3.0f, 0.0f, 7.0f })
            EXPECT_FLOAT_EQ (lever.positionAt (y), 0.0f) << y;
    }
    // One detent (also what no positions make): the handle mid-height, one row 24 high.
    for (int positions : { 1, 0 })
    {
        ChannelLever lever (positions);
        EXPECT_EQ (lever.count, 1);
        lever.setSize (100, 60);
        EXPECT_FLOAT_EQ (lever.pixelFor (lever.handlePosition()), 30.0f);
        for (float y : { 0.0f, 30.0f, 59.0f })
            EXPECT_FLOAT_EQ (lever.positionAt (y), 0.0f);
        ASSERT_EQ (lever.rows.size(), 1u);
        EXPECT_EQ (lever.rows[0], juce::Rectangle<float> (38.0f, 18.0f, 62.0f, 24.0f));
    }
}

TEST (ChannelLever, PreferredWidthAndLongNames)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto font = ui::fontOf (face::typeface(), 13.0f);
    const juce::StringArray names { "Clean", "Crunch", "lead" };
    float widest = 0.0f;
    for (auto name : names)
        widest = std::max (widest, face::trackedTextWidth (name.toUpperCase(), font, 0.1f));
    EXPECT_FLOAT_EQ (ChannelLever::preferredWidth (names), widest + 60.0f);
    EXPECT_FLOAT_EQ (ChannelLever::preferredWidth ({}), 60.0f);

    // At its preferred width every name shows whole.
    ChannelLever lever (3);
    lever.setSize ((int) std::ceil (ChannelLever::preferredWidth (names)), 60);
    for (auto name : names)
        EXPECT_EQ (ChannelLever::fittedLabel (name, (float) lever.getWidth() - 56.0f), name.toUpperCase());

    // Cut to the room with "…", never below the first three letters.
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const juce::String name ("Overdrive Channel");
    for (float room : { 70.0f, 44.0f, 20.0f, 0.0f })
    {
        const auto shown = ChannelLever::fittedLabel (name, room);
        EXPECT_TRUE (shown.endsWith (ellipsis)) << shown;
        EXPECT_TRUE (shown.startsWith ("OVE")) << shown;
        const auto letters = shown.dropLastCharacters (1);
        EXPECT_TRUE (face::trackedTextWidth (shown, font, 0.1f) <= room || letters.length() == 3) << shown << " " << room;
        // One letter more would not have fitted.
        if (letters.length() > 3)
        {
            const auto longer = name.toUpperCase().substring (0, letters.length() + 1) + ellipsis;
            EXPECT_GT (face::trackedTextWidth (longer, font, 0.1f), room) << shown;
        }
    }
    // A blank at the cut is not kept before the "…".
    for (float room = 20.0f; room < 120.0f; room += 1.0f)
        EXPECT_FALSE (ChannelLever::fittedLabel (name, room).contains (" " + ellipsis)) << room;

    // Drawn in a narrow lever, the name's ink stays inside it.
    ChannelLever narrow (2);
    narrow.setSize (100, 48);
    narrow.setChannels ({ name, "B" }, 1);
    const auto picture = amptest::onBackdrop (narrow, "long-name");
    const auto ink = qmtest::inkBounds (picture, ui::theme::backdrop, 40, { 56, 0, 44, 24 });
    EXPECT_FALSE (ink.isEmpty());
    EXPECT_LE (ink.getRight(), 100);
    EXPECT_LE (face::trackedTextWidth (ChannelLever::fittedLabel (name, 44.0f), font, 0.1f), 44.0f);
}

TEST (ChannelLever, LampsLabelsAndTheLitHandle)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Four detents in 54: position 0 puts the handle's top at 13.5 / 2 − 6 = 0.75, so its grip
    // fills pixel row 6 from x 6 to 30.
    ChannelLever lever (4);
    lever.setSize (140, 54);
    lever.setChannels ({ "Clean", "Crunch", "Lead", "Solo" }, 0);
    ASSERT_FLOAT_EQ (lever.handlePosition(), 0.0f);

    auto picture = amptest::onBackdrop (lever, "idle");
    // The lit lamp (43, 3.75, 6, 6) and its label are orange; the others are rings in txFaint.
    EXPECT_TRUE (qmtest::colourNear (picture, 46, 6, orange, 8));
    EXPECT_GT (amptest::pixelsNear (picture, { 56, 0, 84, 13 }, orange, 40), 4);
    for (int i = 1; i < 4; ++i)
    {
        const int yc = juce::roundToInt (13.5f * ((float) i + 0.5f) - 0.25f);
        EXPECT_TRUE (qmtest::colourNear (picture, 46, yc, ui::theme::backdrop, 8)) << i; // the ring's hollow
        EXPECT_GT (amptest::pixelsNear (picture, { 42, yc - 4, 8, 8 }, txFaint, 60), 2) << i;
        EXPECT_EQ (amptest::pixelsNear (picture, { 56, yc - 6, 84, 12 }, orange, 60), 0) << i;
    }
    EXPECT_TRUE (qmtest::colourNear (picture, 18, 6, orange, 6));

    // Over the slot, not a label: the grip brightens and the rim turns orange.
    lever.mouseMove (qmtest::mouseAt (lever, { 18.0f, 40.0f }));
    EXPECT_EQ (lever.hover, -1);
    const auto lit = amptest::onBackdrop (lever, "slot-hover");
    EXPECT_TRUE (qmtest::colourNear (lit, 18, 6, hotGrip, 6));
    // The rim's left side at the handle's middle: violet-grey at rest, orange when lit.
    const auto restRim = picture.getPixelAt (1, 6), litRim = lit.getPixelAt (1, 6);
    EXPECT_GT (litRim.getRed(), litRim.getBlue() + 40) << litRim.toDisplayString (true);
    EXPECT_LT (restRim.getRed(), restRim.getBlue()) << restRim.toDisplayString (true);

    // Over a label: that label lights in tx, the handle stays as at rest.
    lever.mouseMove (qmtest::mouseAt (lever, { 70.0f, 13.5f * 2.5f }));
    EXPECT_EQ (lever.hover, 2);
    const auto hovered = amptest::onBackdrop (lever, "label-hover");
    EXPECT_TRUE (qmtest::colourNear (hovered, 18, 6, orange, 6));
    const juce::Rectangle<int> row2 { 56, 28, 84, 12 };
    EXPECT_GT (amptest::pixelsNear (hovered, row2, tx, 30), 4);
    EXPECT_EQ (amptest::pixelsNear (picture, row2, tx, 30), 0);
    lever.mouseExit (qmtest::mouseAt (lever, { 200.0f, 0.0f }));
    EXPECT_EQ (lever.hover, -1);
    EXPECT_EQ (amptest::onBackdrop (lever, "left").getPixelAt (18, 6), picture.getPixelAt (18, 6));
}

TEST (ChannelLever, Golden)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ChannelLever lever (3);
    lever.setSize ((int) std::ceil (ChannelLever::preferredWidth ({ "Clean", "Crunch", "Lead" })) + 10, 72);
    lever.setChannels ({ "Clean", "Crunch", "Lead" }, 1);
    expectMatchesGolden (amptest::onBackdrop (lever, "channel-lever"), "editor/amp", "channel-lever");
}

TEST (ChannelLever, ConfirmedOrSpringingBack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ChannelLever lever (3);
    lever.setSize (130, 60);
    Owner owner (lever, { "A", "B", "C" });
    EXPECT_TRUE (owner.told.empty());

    // A confirmed press on label 1: told once, and the handle settles there.
    lever.mouseDown (qmtest::mouseAt (lever, { 60.0f, 30.0f }, leftButton));
    lever.mouseUp (qmtest::mouseAt (lever, { 60.0f, 30.0f }, leftButton));
    settle (lever);
    EXPECT_EQ (owner.told, std::vector<int> { 1 });
    EXPECT_EQ (lever.selected, 1);
    EXPECT_EQ (lever.getDetent(), 1);
    EXPECT_FLOAT_EQ (lever.handlePosition(), 1.0f);
    // Pressing it again tells nothing.
    lever.mouseDown (qmtest::mouseAt (lever, { 60.0f, 30.0f }, leftButton));
    EXPECT_EQ (owner.told.size(), 1u);

    // Unconfirmed, a press on label 0: told once, then the handle glides back to 1.
    owner.confirms = false;
    owner.told.clear();
    lever.mouseDown (qmtest::mouseAt (lever, { 60.0f, 5.0f }, leftButton));
    EXPECT_EQ (owner.told, std::vector<int> { 0 });
    EXPECT_EQ (lever.getDetent(), 1);
    settle (lever);
    EXPECT_FLOAT_EQ (lever.handlePosition(), 1.0f);
    EXPECT_EQ (owner.told.size(), 1u);

    // A right press does nothing; a wheel step is one gesture through the same rule.
    lever.mouseDown (qmtest::mouseAt (lever, { 60.0f, 5.0f }, rightButton));
    EXPECT_EQ (owner.told.size(), 1u);
    owner.confirms = true;
    owner.told.clear();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.25f;
    lever.mouseWheelMove (qmtest::mouseAt (lever, { 10.0f, 30.0f }), wheel);
    EXPECT_EQ (owner.told, std::vector<int> { 2 });
    settle (lever);
    EXPECT_FLOAT_EQ (lever.handlePosition(), 2.0f);

    // setChannels with no position on the lever changes the names only.
    lever.setChannels ({ "X", "Y", "Z" }, -1);
    EXPECT_EQ (lever.labels, (juce::StringArray { "X", "Y", "Z" }));
    EXPECT_EQ (lever.selected, -1);
    EXPECT_EQ (lever.getDetent(), 2);
    EXPECT_FALSE (lever.isTimerRunning());
    EXPECT_FLOAT_EQ (lever.handlePosition(), 2.0f);
    // With nothing confirmed, a choice the owner ignores stays (no position to spring to).
    lever.onChange = [] (int) {};
    lever.mouseDown (qmtest::mouseAt (lever, { 60.0f, 5.0f }, leftButton));
    settle (lever);
    EXPECT_FLOAT_EQ (lever.handlePosition(), 0.0f);
}

TEST (ChannelLever, DragReportsOnlyAtTheRelease)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (bool confirms : { true, false })
    {
        ChannelLever lever (3);
        lever.setSize (130, 60);
        Owner owner (lever, { "A", "B", "C" });
        owner.confirms = confirms;
        // Grab the handle on the slot at 10 and carry it across detent 1 to 2.
        lever.mouseDown (qmtest::mouseAt (lever, { 18.0f, 10.0f }, leftButton));
        EXPECT_TRUE (lever.isDragging());
        for (float y : { 20.0f, 30.0f, 40.0f, 50.0f, 55.0f })
            lever.mouseDrag (qmtest::mouseAt (lever, { 18.0f, y }, leftButton, { 18.0f, 10.0f }));
        EXPECT_TRUE (owner.told.empty()) << confirms;
        EXPECT_EQ (lever.getDetent(), 2);
        lever.mouseUp (qmtest::mouseAt (lever, { 18.0f, 55.0f }, leftButton, { 18.0f, 10.0f }));
        EXPECT_EQ (owner.told, std::vector<int> { 2 }) << confirms;
        settle (lever);
        EXPECT_FLOAT_EQ (lever.handlePosition(), confirms ? 2.0f : 0.0f);
        EXPECT_EQ (lever.selected, confirms ? 2 : 0);
    }
}
} // namespace
