// The drawing look's defaults, and how it takes over the host look: colours copied at once,
// text metrics asked of the host each time they are used.

#include "Looks.h"
#include "face/Text.h"
#include "panel/ui/CabPicker.h"

#include <gtest/gtest.h>

namespace
{
using pallon::CabPicker;

// Without a host, each byte is 0.6 of the size wide: "abc" at 10 gives 3 × 6 = 18. Tracking is a
// fraction of the size added after every byte, the last included: "ab" with 0.4 gives 2 × (6 + 4)
// = 20, not 16.
TEST (CabLook, DefaultsMeasureByBytesAndSize)
{
    const pallon::ui::Look look;
    EXPECT_FLOAT_EQ (look.textWidth ("abc", 10.0f, 0.0f), 18.0f);
    EXPECT_FLOAT_EQ (look.textWidth ("", 10.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (look.textWidth ("ab", 10.0f, 0.4f), 20.0f);
    EXPECT_FLOAT_EQ (look.ascent (10.0f), 8.0f);
    const std::uint32_t expected[] { 0xffff8a3d, 0xff9778ff, 0xffb9a6ff, 0xff111119, 0xff15151f, 0xff050509,
                                     0x1f9778ff, 0x3d9778ff, 0xffece9f6, 0xffa6a2bd, 0xff6f6b86 };
    // The array is read by slot, so it must list colourCount values in slot order; extend it along
    // with the look.
    for (int slot = 0; slot < pallon::ui::Look::colourCount; ++slot)
        EXPECT_EQ (look.colour (slot), expected[slot]) << slot;
}

class CabHostLook : public cabtest::KeptLooks
{
};

TEST_F (CabHostLook, ColoursAreCopiedEvenWhenBothChangedBefore)
{
    auto& shared = pallon::hostLook();
    auto& shown = pallon::ui::look();
    for (int slot = 0; slot < pallon::ui::Look::colourCount; ++slot)
    {
        // Every slot gets a value of its own, slot 1 for instance 0xff01020a, so swapped slots
        // would show.
        shared.colours[(size_t) slot] = 0xff000000u | (juce::uint32) (slot * 0x010203 + 7);
        shown.colour (slot) = 0x12345678u + (juce::uint32) slot;
    }
    CabPicker::useHostLook();
    for (int slot = 0; slot < pallon::ui::Look::colourCount; ++slot)
        EXPECT_EQ (shown.colour (slot), shared.colours[(size_t) slot]) << slot;
    // Ties the named members to their slots, which the loop through colour() cannot do.
    EXPECT_EQ (shown.violet, shared.colours[1]);
    EXPECT_EQ (shown.textFaint, shared.colours[10]);
}

TEST_F (CabHostLook, MetricsAskTheHostLookWhenCalled)
{
    CabPicker::useHostLook();
    const auto& shown = pallon::ui::look();
    auto& shared = pallon::hostLook();
    // Taken before the host's font function is replaced, so it stays the old font for the later
    // comparison.
    const auto font12 = shared.font (12.0f);
    EXPECT_FLOAT_EQ (shown.textWidth ("CAB", 12.0f, 0.1f), face::trackedTextWidth ("CAB", font12, 0.1f));
    EXPECT_FLOAT_EQ (shown.textWidth ("", 12.0f, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ (shown.ascent (12.0f), font12.getAscent());

    // A host font set after the take-over is the one measured.
    shared.font = [] (float h) { return juce::Font (h * 2.0f); };
    const auto wide = shown.textWidth ("CAB", 12.0f, 0.1f);
    EXPECT_FLOAT_EQ (wide, face::trackedTextWidth ("CAB", juce::Font (24.0f), 0.1f));
    // Twice the height gives about twice the width; 1.5 leaves room for rounding yet rules out the
    // old font.
    EXPECT_GT (wide, face::trackedTextWidth ("CAB", font12, 0.1f) * 1.5f);
    EXPECT_FLOAT_EQ (shown.ascent (12.0f), juce::Font (24.0f).getAscent());
    shared.measure = [] (const juce::String& text, const juce::Font&, float) { return (float) text.length() * 100.0f; };
    // At 100 per character, counting bytes would give 600.
    EXPECT_FLOAT_EQ (shown.textWidth ("Brünn", 12.0f, 0.0f), 500.0f); // five characters, six bytes
}

TEST_F (CabHostLook, DefaultFontKeepsItsHeightInRange)
{
    const auto& font = pallon::hostLook().font;
    // Heights are held to 0.1 … 10000, so zero and negative sizes still give a usable font.
    EXPECT_FLOAT_EQ (font (0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (font (-5.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (font (20000.0f).getHeight(), 10000.0f);
    EXPECT_FLOAT_EQ (font (14.0f).getHeight(), 14.0f);
    EXPECT_FALSE (font (14.0f).isBold());
    EXPECT_EQ (font (14.0f).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}
} // namespace
