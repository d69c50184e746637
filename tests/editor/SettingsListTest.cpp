// The setup pages' option rows: the controls' geometry from their texts, presses on choices
// and switches, the seen values, the polling timer stepped by hand, and the picture.

#include "editor/SettingsList.h"
#include "face/Fonts.h"
#include "face/Theme.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/RepaintLog.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** A left press at a whole-pixel point, through the UI kit's hand-made event. */
juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> p)
{
    return qmtest::mouseAt (c, p.toFloat(), juce::ModifierKeys::leftButtonModifier, p.toFloat());
}

/** The widest run of "m"s no wider than wanted in the list's font. */
juce::String textOfWidth (float wanted)
{
    const juce::Font font (13.0f);
    juce::String text;
    for (int i = 0; i < 200 && font.getStringWidthFloat (text + "m") <= wanted; ++i)
        text << "m";
    return text;
}

SettingsList::Row choiceRow (juce::StringArray choices, int* current)
{
    SettingsList::Row row;
    row.title = "Display";
    row.choices = std::move (choices);
    if (current != nullptr)
    {
        row.selected = [current] { return *current; };
        row.select = [current] (int k) { *current = k; };
    }
    return row;
}

SettingsList::Row switchRow (bool* on, bool withIsOn = true)
{
    SettingsList::Row row;
    row.title = "Spectra";
    row.detail = "Live views behind the curves";
    if (withIsOn)
        row.isOn = [on] { return *on; };
    row.setOn = [on] (bool v) { *on = v; };
    return row;
}

TEST (SettingsList, ChoiceControlWidthsFromTheirTexts)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::useLookAndFeel();
    SettingsList list;
    list.setSize (500, 10);
    int current = 1;
    bool on = false;
    const auto wide = textOfWidth (50.0f);
    const auto measured = (int) std::ceil (juce::Font (13.0f).getStringWidthFloat (wide));
    list.setRows ({ choiceRow ({ "A", "B", "C", "D" }, &current), choiceRow ({ wide, wide, wide, wide }, &current), switchRow (&on) });
    EXPECT_EQ (list.getHeight(), 120);
    EXPECT_EQ (list.choiceControl (0), juce::Rectangle<int> (500 - 168 - 7, 9, 168, 22));
    EXPECT_EQ (list.choiceControl (1).getWidth(), 4 * (measured + 12));
    EXPECT_EQ (list.choiceControl (1).getY(), 40 + 9);
    EXPECT_TRUE (list.choiceControl (2).isEmpty());
    EXPECT_EQ (list.switchTrack (2), juce::Rectangle<int> (459, 80 + 11, 34, 18));
}

TEST (SettingsList, PressesChooseByPositionAndToggleAnywhere)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::useLookAndFeel();
    SettingsList list;
    list.setSize (500, 10);
    int current = 0;
    bool on = false, other = false;
    list.setRows ({ choiceRow ({ "A", "B", "C", "D" }, &current), switchRow (&on), switchRow (&other, false) });
    const auto control = list.choiceControl (0);
    // k = (x - left) * n / C: each quarter picks its choice, on the whole 40 px row.
    for (int k = 0; k < 4; ++k)
    {
        list.mouseDown (pressAt (list, { control.getX() + k * 42 + 1, 1 }));
        EXPECT_EQ (current, k);
    }
    list.mouseDown (pressAt (list, { control.getX() + 10, 38 }));
    EXPECT_EQ (current, 0);
    // The 7 px right margin does nothing, nor does the text column.
    list.mouseDown (pressAt (list, { 496, 20 }));
    list.mouseDown (pressAt (list, { 40, 20 }));
    EXPECT_EQ (current, 0);
    // A switch row toggles wherever it is pressed; an empty isOn counts as off.
    list.mouseDown (pressAt (list, { 20, 50 }));
    EXPECT_TRUE (on);
    list.mouseDown (pressAt (list, { 470, 60 }));
    EXPECT_FALSE (on);
    list.mouseDown (pressAt (list, { 200, 100 }));
    EXPECT_TRUE (other);
    list.mouseDown (pressAt (list, { 200, 100 }));
    EXPECT_TRUE (other) << "without isOn the row always reads off, so it is switched on again";
}

TEST (SettingsList, SeenValuesAndARowWithoutSelected)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::useLookAndFeel();
    SettingsList list;
    list.setSize (400, 10);
    int current = 2;
    bool on = true;
    list.setRows ({ choiceRow ({ "A", "B", "C" }, &current), choiceRow ({ "A", "B" }, nullptr), switchRow (&on) });
    EXPECT_EQ (list.seenValues(), (std::vector<juce::uint8> { 2, 255, 1 }));
    const auto image = qmtest::snapshot (list, "seen");
    // No segment of the second row is lit: its control shows only its fill.
    const auto control = list.choiceControl (1);
    const auto accentLit = ui::theme::accent.withAlpha ((juce::uint8) 0xd9);
    EXPECT_LT (qmtest::shareNear (image, control.reduced (4), juce::Colour (0xff000000).overlaidWith (accentLit), 30), 0.01);
    const auto lit = list.choiceControl (0);
    EXPECT_GT (qmtest::shareNear (image, lit.withTrimmedLeft (lit.getWidth() * 2 / 3).reduced (4), juce::Colour (0xff000000).overlaidWith (accentLit), 30),
               0.2);
}

TEST (SettingsList, TheTimerRepaintsOnlyWhatChangedAndAllWhenShownAgain)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    face::useLookAndFeel();
    auto* mm = juce::MessageManager::getInstance();
    int current = 0;
    bool on = false;
    int reads = 0;
    auto counted = switchRow (&on);
    counted.isOn = [&] {
        ++reads;
        return on;
    };
    SettingsList list;
    list.setRows ({ choiceRow ({ "A", "B" }, &current), counted, switchRow (&on) });
    list.setBounds (0, 0, 400, list.getHeight());
    list.stopTimer();

    juce::Component window;
    window.setSize (400, 120);
    window.addAndMakeVisible (list);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    mm->runDispatchLoopUntil (50);
    ASSERT_TRUE (list.isShowing());

    // The list's own requests, read as the tick makes them: the display's exposures of the
    // new window (late on a loaded machine) are not the timer's doing.
    auto& log = qmtest::RepaintLog::on (list);
    const auto tick = [&] {
        log.clear();
        list.timerCallback();
        return log.areas;
    };
    const juce::Rectangle<int> all (0, 0, 400, 120);
    using Areas = std::vector<juce::Rectangle<int>>;
    EXPECT_EQ (tick(), Areas { all }) << "just shown: the whole list";
    EXPECT_EQ (tick(), Areas {}) << "nothing changed, nothing painted";
    current = 1; // changed elsewhere: only the first row's band
    EXPECT_EQ (tick(), Areas { juce::Rectangle<int> (0, 0, 400, 40) });
    EXPECT_EQ (list.seenValues()[0], 1);

    // Hidden, no row function runs.
    window.setVisible (false);
    ASSERT_FALSE (list.isShowing());
    const auto before = reads;
    tick();
    tick();
    EXPECT_EQ (reads, before);
    // Shown again, everything is read and repainted.
    on = true;
    window.setVisible (true);
    ASSERT_TRUE (list.isShowing());
    EXPECT_EQ (tick(), Areas { all });
    EXPECT_EQ (list.seenValues()[1], 1);
    window.removeFromDesktop();
}

TEST (SettingsList, GoldenOfSwitchesAndChoices)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::useLookAndFeel();
    int current = 1;
    bool on = true, off = false;
    auto dotted = switchRow (&off);
    dotted.title = "Guitar lights the view";
    dotted.detail = {};
    dotted.hasDot = true;
    dotted.dotColour = 0xffff8a3d;
    SettingsList list;
    list.setSize (420, 10);
    list.setRows ({ choiceRow ({ "Needle", "Strobe", "Poly", "Auto" }, &current), switchRow (&on), dotted });
    face::useLookAndFeel();
    const auto image = qmtest::snapshot (list, "golden");
    expectMatchesGolden (image, "editor", "settings-list");
}
} // namespace
