// A golden sheet of the faders, plate sliders and legends.

#include "face/Faders.h"
#include "face/Legend.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
/** A fader cap of our own: a ridged grey bar. */
juce::Image capArt()
{
    // Cleared to transparent, so the corners outside the rounded bar stay see-through when the cap
    // is drawn over a fader.
    juce::Image art (juce::Image::ARGB, 48, 20, true);
    juce::Graphics g (art);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb9b5c6), 0, 2, juce::Colour (0xff3a3844), 0, 18, false));
    g.fillRoundedRectangle (2, 2, 44, 16, 3);
    g.setColour (juce::Colour (0xff0b0a10));
    g.fillRect (6, 9, 36, 2);
    return art;
}

// Sets up its children completely in the constructor, so a snapshot taken right after construction
// shows the finished sheet.
class Sheet : public juce::Component
{
public:
    Sheet()
    {
        setSize (460, 260);
        for (auto* f : { &vertical, &hovered })
            addAndMakeVisible (f);
        vertical.setBounds (10, 10, 40, 200);
        hovered.setBounds (60, 10, 40, 200);
        vertical.setValue (0.3f, false);
        hovered.setValue (0.75f, false);
        hovered.hoverColour = juce::Colour (0xff9778ff);
        // Held: drawn as while dragged.
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 20, 60 }, juce::ModifierKeys::leftButtonModifier,
                                      1.0f, 0, 0, 0, 0, &hovered, &hovered, juce::Time(), { 20, 60 }, juce::Time(), 1, false);
        // There is no matching release, so the fader is still held when the snapshot is taken.
        // With margins of 26 px the handle for 0.75 lies at 174 - 148 * 0.75 = 63, so the press at
        // 60 grabs it without moving it.
        hovered.mouseDown (press);
        addAndMakeVisible (horizontal);
        horizontal.setHorizontal (true);
        horizontal.setBounds (120, 10, 200, 40);
        horizontal.setValue (0.6f, false);
        for (auto* s : { &continuous, &stepped })
            addAndMakeVisible (s);
        continuous.setBounds (120, 60, 220, 40);
        stepped.setBounds (120, 110, 220, 40);
        continuous.setValue (0.7f, false);
        // Step 3 of the five steps 0 to 4 puts the handle at 3 / 4 of the travel.
        stepped.setStep (3, false);
        for (auto* l : { &plain, &dotted, &shaded, &shrunk })
            addAndMakeVisible (l);
        plain.setBounds (10, 220, 110, 30);
        dotted.setBounds (130, 220, 110, 30);
        shaded.setBounds (250, 220, 100, 30);
        shrunk.setBounds (360, 220, 90, 30);
        plain.show ("gain", "4.5");
        dotted.show ("tap", "");
        dotted.setDot (true);
        shaded.show ("cab", "on");
        shaded.shadowColour = juce::Colour (0xc0000000);
        shaded.highlightColour = juce::Colour (0x40ffffff);
        shaded.boldness = 0.4f;
        // The longest word goes into the narrowest of the four boxes, 90 px, to give shrinkToFit
        // something to do.
        shrunk.show ("reverb", "cathedral");
        shrunk.shrinkToFit = true;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff111119)); }

    // Must stay declared before the faders and sliders: they are given its address, and members
    // are built in the order declared and destroyed in reverse.
    const juce::Image cap = capArt();
    face::ColumnFader vertical { &cap }, hovered { &cap }, horizontal { &cap };
    // The last argument is the number of steps; 0 makes the slider continuous.
    face::PlateSlider continuous { &cap, juce::Colour (0xff5ec8ff), juce::Colour (0xffb388ff), 0 };
    face::PlateSlider stepped { &cap, juce::Colour (0xff62d2a2), juce::Colour (0xffff8a3d), 5 };
    face::Legend plain { 15.0f }, dotted { 15.0f }, shaded { 15.0f }, shrunk { 15.0f };
};

TEST (FaderSheet, FadersSlidersAndLegends)
{
    // Must come before the sheet, so that JUCE is running while the components are built and until
    // they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    Sheet sheet;
    const auto image = qmtest::snapshot (sheet, "sheet");
    expectMatchesGolden (image, "face", "fader-sheet");
}
} // namespace
