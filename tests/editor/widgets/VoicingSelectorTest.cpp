// The voicing selector: its width and fitted text as numbers, its menu through the test hook
// and its picture.

#include "face/Theme.h"
#include "editor/widgets/ToneColours.h"
#include "editor/widgets/VoicingSelector.h"
#include "face/Text.h"

#include "support/ui/MenuHook.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using qmtest::leftButton;

std::vector<VoicingSelector::Entry> voicings()
{
    return { { "Smooth", 0, true }, { "Crunch", 2, false }, { "Lead", 3, true }, { "Modern", 4, false } };
}

float trackedWidth (const juce::String& text, float height, float tracking)
{
    return face::trackedTextWidth (text, ui::font (height), tracking);
}

TEST (VoicingSelector, PreferredWidthAndFittedText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VoicingSelector selector;
    selector.setItems (voicings());
    selector.setSelected (1);
    EXPECT_EQ (selector.preferredWidth(), juce::roundToInt (trackedWidth ("CRUNCH", 8.0f, 0.04f)) + 34);
    selector.interactive = false;
    EXPECT_EQ (selector.preferredWidth(), juce::roundToInt (trackedWidth ("CRUNCH", 8.0f, 0.04f)) + 20);
    selector.interactive = true;

    // At its preferred width every text shows whole, its width rounded either way.
    for (const char* text : { "Plate", "Crunch", "Hall", "Smooth", "Modern", "Room" })
        for (bool interactive : { true, false })
        {
            VoicingSelector sized;
            sized.interactive = interactive;
            sized.fontHeight = 11.0f;
            sized.setItems ({ { text, 0, false } });
            sized.setSize (sized.preferredWidth(), 22);
            EXPECT_EQ (sized.fitText().text, juce::String (text).toUpperCase());
            EXPECT_FLOAT_EQ (sized.fitText().height, 11.0f);
        }

    // A long text at 16 px in 60 px: the box holds 60 − 20 − 14 = 26 px. It shrinks to 11, then is cut.
    selector.fontHeight = 16.0f;
    selector.setItems ({ { "Vintage Overdrive", 1, false } });
    selector.setSize (60, 20);
    EXPECT_FLOAT_EQ (selector.textBox().getWidth(), 26.0f);
    const auto fit = selector.fitText();
    EXPECT_FLOAT_EQ (fit.height, 11.0f);
    EXPECT_TRUE (fit.text.endsWith (juce::String::charToString ((juce::juce_wchar) 0x2026))) << fit.text;
    EXPECT_TRUE (fit.text.startsWith ("V")) << fit.text;
    // Cut until it fits, or until fewer than four characters (the "…" counted) are left.
    EXPECT_TRUE (trackedWidth (fit.text, 11.0f, 0.04f) <= 26.5f || fit.text.length() == 3) << fit.text;
    selector.setSize (90, 20);
    const auto wider = selector.fitText();
    EXPECT_FLOAT_EQ (wider.height, 11.0f);
    EXPECT_LE (trackedWidth (wider.text, 11.0f, 0.04f), 56.5f) << wider.text;
    // One character more would not have fitted.
    const juce::String full ("VINTAGE OVERDRIVE");
    const auto longer = full.substring (0, wider.text.length()) + juce::String::charToString ((juce::juce_wchar) 0x2026);
    EXPECT_GT (trackedWidth (longer, 11.0f, 0.04f), 56.5f) << wider.text;

    // Too narrow for anything: the cut stops once fewer than four characters would remain.
    selector.setSize (20, 20);
    const auto tight = selector.fitText();
    EXPECT_EQ (tight.text.length(), 3) << tight.text;

    // A text that fits once shrunk a little keeps its letters and the largest height that fits.
    selector.setItems ({ { "Crunch", 1, false } });
    for (int width : { 85, 95, 110, 200 })
    {
        selector.setSize (width, 20);
        const auto f = selector.fitText();
        EXPECT_EQ (f.text, "CRUNCH") << width;
        const float room = selector.textBox().getWidth();
        EXPECT_LE (trackedWidth ("CRUNCH", f.height, 0.04f), room + 0.5f) << width;
        if (f.height < 16.0f)
        {
            EXPECT_GT (trackedWidth ("CRUNCH", f.height + 1.0f, 0.04f), room + 0.5f) << width;
        }
    }
}

TEST (VoicingSelector, EmptyListShowsADashAndOpensNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VoicingSelector selector;
    selector.setSize (80, 20);
    selector.setSelected (3);
    selector.setItems ({});
    EXPECT_EQ (selector.getSelected(), 0);
    EXPECT_EQ (selector.fitText().text, juce::String::charToString ((juce::juce_wchar) 0x2014));
    EXPECT_EQ (selector.shownColour(), juce::Colour (0xffa6a2bd));
    qmtest::MenuHook hook (1);
    int changes = 0;
    selector.onChange = [&] (int) { ++changes; };
    selector.mouseDown (qmtest::mouseAt (selector, { 40.0f, 10.0f }, leftButton));
    qmtest::settleMenus();
    EXPECT_TRUE (hook.menus.empty());
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (selector.getSelected(), 0);
}

TEST (VoicingSelector, MenuListsEveryEntryAndReportsTheChoice)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VoicingSelector selector;
    selector.setSize (90, 20);
    selector.setItems (voicings());
    selector.setSelected (2);
    std::vector<int> changes;
    selector.onChange = [&] (int i) { changes.push_back (i); };

    for (int answer : { 3, 2, 0 })
    {
        qmtest::MenuHook hook (answer);
        const int before = selector.getSelected();
        selector.mouseDown (qmtest::mouseAt (selector, { 40.0f, 10.0f }, leftButton));
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto& items = hook.menus[0];
        // Separators before the entries marked so, never before the first.
        ASSERT_EQ (items.size(), 5u);
        EXPECT_FALSE (items[0].separator);
        EXPECT_TRUE (items[2].separator);
        const int ids[] { 1, 2, 0, 3, 4 };
        const char* texts[] { "Smooth", "Crunch", "", "Lead", "Modern" };
        const int levels[] { 0, 2, 0, 3, 4 };
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (items[i].separator)
                continue;
            EXPECT_EQ (items[i].id, ids[i]);
            EXPECT_EQ (items[i].text, texts[i]);
            EXPECT_EQ (items[i].colour, ui::levelColour (levels[i]));
            EXPECT_EQ (items[i].ticked, items[i].id == before + 1);
        }
    }
    // Choosing the shown entry (id 3) still tells the owner; dismissing does not.
    EXPECT_EQ (changes, (std::vector<int> { 2, 1 }));
    EXPECT_EQ (selector.getSelected(), 1);

    // One colour for all; a click handler in place of the menu.
    selector.colourOverride = juce::Colour (0xff5fc97a);
    {
        qmtest::MenuHook hook (0);
        selector.mouseDown (qmtest::mouseAt (selector, { 40.0f, 10.0f }, leftButton));
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        EXPECT_EQ (hook.menus[0][3].colour, juce::Colour (0xff5fc97a));
    }
    int clicks = 0;
    selector.onSelectorClick = [&] { ++clicks; };
    qmtest::MenuHook hook (1);
    selector.mouseDown (qmtest::mouseAt (selector, { 40.0f, 10.0f }, leftButton));
    qmtest::settleMenus();
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (hook.menus.empty());
}

TEST (VoicingSelector, NotInteractiveHasNoChevronAndIgnoresClicks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Colour fill (0xff0d0d14);
    for (bool interactive : { true, false })
    {
        SCOPED_TRACE (interactive ? "interactive" : "display only");
        VoicingSelector selector;
        selector.interactive = interactive;
        selector.setItems (voicings());
        selector.setSize (100, 22);
        // Hover only when interactive.
        selector.mouseMove (qmtest::mouseAt (selector, { 50.0f, 11.0f }));
        const auto picture = qmtest::snapshot (selector, interactive ? "interactive" : "display");
        // The chevron runs from (85, 10) through (88, 13) to (91, 10).
        const auto chevron = qmtest::inkBounds (picture, fill, 40, { 84, 8, 9, 7 });
        EXPECT_EQ (chevron.isEmpty(), ! interactive);
        // The outline: full colour while hovered, faint otherwise.
        const auto c = ui::levelColour (0);
        EXPECT_TRUE (qmtest::colourNear (picture, 50, 0, juce::Colours::transparentBlack.overlaidWith (fill).overlaidWith (interactive ? c : c.withAlpha ((juce::uint8) 0x73)), 24));

        qmtest::MenuHook hook (1);
        selector.mouseDown (qmtest::mouseAt (selector, { 50.0f, 11.0f }, leftButton));
        qmtest::settleMenus();
        EXPECT_EQ (hook.menus.size(), interactive ? 1u : 0u);
    }
}
} // namespace
