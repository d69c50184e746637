// The MIDI panel's device column as the OstrelAmp program shows it: the console made as a host
// makes it on a playing amp, the program side a stand-in whose MIDI inputs are a list the test
// plugs and unplugs. The column's places and colours are checked against the layout's numbers,
// its presses against the rows' edges, and each switch against the program's saves.

#include "HostedDashboard.h"
#include "face/MidiPanel.h"
#include "face/console/ConsoleMidi.h"
#include "standalone/inputs/Program.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace dashhost;

/** The most opaque pixel of an area of a picture drawn on a transparent ground: the core of
    its text's strokes. */
juce::Colour inkOf (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = juce::Colours::transparentBlack;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                best = c;
    return best;
}

/** A command text whose list needs 42 pixels: a heading of 22 and one command row of 20. */
const char* const shortText = "Control\nPC\tChannel\n";

TEST (ConsoleMidiColumn, TheOstrelProgramsColumnDrawsTogglesAndFollowsItsDevices)
{
    HostedConsole host (products::ostrel(), true);
    ASSERT_NE (host.console, nullptr);
    auto& program = *host.program;
    auto& midi = program.midi;

    face::MidiPanel panel ("OstrelAmp", shortText, face::programMidiInputs());
    ASSERT_LE (panel.textHeight(), 76);
    EXPECT_EQ (panel.getTimerInterval(), 500);
    EXPECT_EQ (consoleStandalone::midiListHeight (0), 74);
    EXPECT_EQ (panel.getWidth(), 720);
    EXPECT_EQ (panel.getHeight(), std::max (74, panel.textHeight() + 58));
    auto image = qmtest::snapshot (panel, "none");
    const auto none = qmtest::inkBounds (image, juce::Colours::transparentBlack, 40, { 0, 30, 320, 40 });
    ASSERT_FALSE (none.isEmpty()) << "None found";
    EXPECT_GE (none.getX(), 16);
    EXPECT_LE (none.getX(), 18) << "left-aligned at 16: " << none.toString();
    EXPECT_NEAR (none.getCentreY(), 34 + 15, 2) << "centred in (16, 34, 296, 30): " << none.toString();
    EXPECT_TRUE (qmtest::near (inkOf (image, { 16, 34, 296, 30 }), juce::Colour (0xd9c9b8f5), 10));
    EXPECT_TRUE (qmtest::near (inkOf (image, { 16, 4, 288, 26 }), juce::Colour (0x73c9b8f5), 10)) << "the heading";

    // Three devices, the first on: the column's 134 decide the panel's height.
    midi.plug ("Pedal board", "pedal");
    midi.plug ("Keys", "keys");
    midi.plug ("Pads", "pads");
    midi.devices[0].enabled = true;
    const int before = panel.layoutCount();
    panel.timerCallback();
    EXPECT_EQ (panel.layoutCount(), before + 1);
    ASSERT_EQ (panel.shownDevices().size(), 3u);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 720, 134));
    EXPECT_EQ (panel.save().getBounds(), juce::Rectangle<int> (618, 96, 86, 28));
    EXPECT_EQ (panel.copy().getBounds(), juce::Rectangle<int> (522, 96, 86, 28));
    // Ticks over an unchanged list lay nothing out.
    for (int tick = 0; tick < 5; ++tick)
        panel.timerCallback();
    EXPECT_EQ (panel.layoutCount(), before + 1);

    panel.mouseMove (qmtest::mouseAt (panel, { 150.0f, 100.0f }));
    ASSERT_EQ (panel.hoveredRow(), 2);
    image = qmtest::snapshot (panel, "three");
    // Row i's bar is (18, 34 + 30 i + 12, 12, 6), its name in (40, 34 + 30 i, 264, 30).
    EXPECT_TRUE (qmtest::colourNear (image, 24, 49, juce::Colour (0xffff8a3d), 3)) << "on";
    EXPECT_TRUE (qmtest::near (inkOf (image, { 40, 34, 264, 30 }), juce::Colour (0xffece9f6), 10));
    EXPECT_TRUE (qmtest::colourNear (image, 24, 79, juce::Colour (0xff3a2a22), 3)) << "off";
    EXPECT_TRUE (qmtest::near (inkOf (image, { 40, 64, 264, 30 }), juce::Colour (0xd9c9b8f5), 10));
    // The bars' edges: nothing left of 18 or under y 12 + 6 of the row.
    EXPECT_EQ (image.getPixelAt (16, 49).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (24, 53).getAlpha(), 0);
    // The hovered row is filled away from its bar and name, and only it.
    EXPECT_TRUE (qmtest::colourNear (image, 300, 97, juce::Colour (0x249778ff), 6)) << "hovered";
    EXPECT_EQ (image.getPixelAt (300, 67).getAlpha(), 0) << "not hovered";
    // The rule at x 320 from 10 to the height less 10.
    EXPECT_TRUE (qmtest::colourNear (image, 320, 60, juce::Colour (0x479778ff), 6));
    EXPECT_EQ (image.getPixelAt (319, 60).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (320, 8).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (320, 125).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (320, 123).getAlpha(), 0);

    // Presses at the first row's corners switch it off and on again, each saved at once; a
    // press right of the rows or below the third does nothing.
    const struct
    {
        juce::Point<float> at;
        bool pedalOn;
        int saves;
    } presses[] = {
        { { 8.0f, 34.0f }, false, 1 },
        { { 311.0f, 63.0f }, true, 2 },
        { { 312.0f, 40.0f }, true, 2 },
        { { 100.0f, 124.0f }, true, 2 },
    };
    for (const auto& p : presses)
    {
        panel.mouseDown (qmtest::mouseAt (panel, p.at));
        EXPECT_EQ (midi.isEnabled ("pedal"), p.pedalOn) << p.at.toString();
        EXPECT_EQ (panel.shownDevices()[0].enabled, p.pedalOn) << p.at.toString();
        EXPECT_EQ (program.deviceStateSaves, p.saves) << p.at.toString();
    }
    EXPECT_EQ (midi.switched, juce::StringArray ({ "pedal", "pedal" }));
    EXPECT_FALSE (midi.isEnabled ("keys"));
    EXPECT_FALSE (midi.isEnabled ("pads"));
    panel.mouseDown (qmtest::mouseAt (panel, { 100.0f, 70.0f }));
    EXPECT_EQ (panel.hoveredRow(), 1) << "after a click the pressed row is the hovered one";
    EXPECT_TRUE (midi.isEnabled ("keys"));

    // A device unplugged is gone at the next tick, and the hover with it.
    midi.unplug ("pads");
    panel.timerCallback();
    ASSERT_EQ (panel.shownDevices().size(), 2u);
    EXPECT_EQ (panel.hoveredRow(), -1);
    EXPECT_EQ (panel.getHeight(), std::max (2 * 30 + 44, panel.textHeight() + 58));
}

TEST (ConsoleMidiColumn, TheOstrelProgramsSheetShowsTheColumnBesideTheAmpsCommands)
{
    HostedConsole host (products::ostrel(), true);
    ASSERT_NE (host.console, nullptr);
    auto& c = *host.console;
    c.showMidiPanel();
    ASSERT_NE (c.sheet(), nullptr);
    auto* panel = dynamic_cast<face::MidiPanel*> (c.sheet()->content());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getWidth(), 720);
    EXPECT_EQ (panel->save().getX(), 618);
    EXPECT_EQ (panel->getHeight(), std::max (74, panel->textHeight() + 58));
    EXPECT_TRUE (panel->shownDevices().empty());
    const auto none = host.shotOf (*panel, "midi-column-none");

    auto& midi = host.program->midi;
    midi.plug ("Pedal board", "pedal");
    midi.plug ("USB keys", "keys");
    midi.plug ("Drum pads", "pads");
    midi.devices[1].enabled = true;
    panel->timerCallback();
    ASSERT_EQ (panel->shownDevices().size(), 3u);
    host.hoverAt (*panel, { 150, 40 });
    EXPECT_EQ (panel->hoveredRow(), 0) << "the pointer through the window";
    const auto three = host.shotOf (*panel, "midi-column-three");
    // The rows differ from the empty column where the devices are drawn.
    EXPECT_TRUE (qmtest::colourNear (three, 24, 79, juce::Colour (0xffff8a3d), 3)) << "the enabled device's bar, as the window shows it";
    EXPECT_FALSE (qmtest::near (three.getPixelAt (24, 79), none.getPixelAt (24, 79), 40));

    // A press on the second row through the window switches that device off.
    host.pressAt (*panel, { 100, 79 }, false);
    EXPECT_FALSE (midi.isEnabled ("keys"));
    EXPECT_EQ (host.program->deviceStateSaves, 1);
}
TEST (ConsoleMidiColumn, InAPlugInTheConsolesPanelHasNoColumnAndNothingOfTheProgramsHappens)
{
    for (const auto* product : dashboards)
    {
        SCOPED_TRACE (product->name);
        HostedConsole host (*product);
        ASSERT_NE (host.console, nullptr);
        auto& c = *host.console;
        auto* mode = host.processor().parameters().getParameter ("stereo_mode");
        ASSERT_NE (mode, nullptr);
        // The amp's own mode (its channel's), not the programs' first-run stereo space.
        const float before = mode->getValue();
        EXPECT_NE (before, 1.0f) << "no first-run stereo space in a plug-in";

        c.showMidiPanel();
        ASSERT_NE (c.sheet(), nullptr);
        auto* panel = dynamic_cast<face::MidiPanel*> (c.sheet()->content());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getWidth(), 400);
        EXPECT_EQ (panel->getHeight(), panel->textHeight() + 58);
        EXPECT_EQ (panel->save().getX(), 298);
        const int layouts = panel->layoutCount();
        host.hoverAt (*panel, { 100, 40 });
        host.pressAt (*panel, { 100, 40 }, false);
        panel->timerCallback();
        EXPECT_EQ (panel->hoveredRow(), -1);
        EXPECT_TRUE (panel->shownDevices().empty());
        EXPECT_EQ (panel->layoutCount(), layouts) << "a plug-in's panel is laid out once";
        EXPECT_EQ (mode->getValue(), before);
        c.closeSheet();
        host.editor.reset();
        const auto config = juce::File (host.home.path().string()).getChildFile (".config");
        EXPECT_FALSE (config.getChildFile (juce::String (product->name) + ".settings").exists()) << "no program settings";
    }
}
} // namespace
