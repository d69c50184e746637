// A golden sheet of the knob pieces: knobs with and without art, rings at rest and lit, and
// the word key's states.

#include "face/ArtKnob.h"
#include "face/KnobRing.h"
#include "face/WordKey.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
/** A knob body of our own: a ridged grey disc. */
juce::Image knobArt()
{
    juce::Image art (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (art);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8f8c9c), 20, 14, juce::Colour (0xff24222c), 48, 56, true));
    g.fillEllipse (4, 4, 56, 56);
    g.setColour (juce::Colour (0xff0b0a10));
    for (int i = 0; i < 24; ++i)
    {
        // Clockwise from twelve o'clock, as x goes by the sine and y by minus the cosine: i = 6 is
        // a quarter turn, a line from (58, 32) to (60, 32), which ends on the rim of the disc.
        const float a = juce::MathConstants<float>::twoPi * (float) i / 24.0f;
        g.drawLine (32 + 26 * std::sin (a), 32 - 26 * std::cos (a), 32 + 28 * std::sin (a), 32 - 28 * std::cos (a), 1.0f);
    }
    return art;
}

class Sheet : public juce::Component
{
public:
    Sheet()
    {
        setSize (420, 150);
        for (auto* k : { &plain, &pictured, &ringed, &lit })
            addAndMakeVisible (k);
        plain.setBounds (10, 10, 60, 60);
        pictured.setBounds (90, 10, 60, 60);
        ringed.setBounds (190, 20, 44, 44);
        lit.setBounds (290, 20, 44, 44);
        plain.setValueQuietly (0.2f);
        pictured.setValueQuietly (0.65f);
        ringed.setValueQuietly (0.4f);
        lit.setValueQuietly (0.9f);
        for (auto* r : { &restRing, &litRing })
        {
            addAndMakeVisible (r);
            // The timer is stopped and the clock held at 0, so the picture does not depend on how
            // long the run takes.
            r->stopTimer();
            r->clock = [] { return 0.0; };
        }
        // Touched a moment ago: the halo has come up.
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 5, 5 }, juce::ModifierKeys::leftButtonModifier,
                                      1.0f, 0, 0, 0, 0, &lit, &lit, juce::Time(), { 5, 5 }, juce::Time(), 1, false);
        lit.mouseDown (press);
        // Steps the halo by hand in place of the stopped timer; the test below checks that sixty
        // steps bring it past 0.9.
        for (int i = 0; i < 60; ++i)
            litRing.timerCallback();
        for (auto* k : { &word, &litWord, &flashed, &disabled })
            addAndMakeVisible (k);
        word.setBounds (10, 100, 90, 28);
        litWord.setBounds (110, 100, 90, 28);
        flashed.setBounds (210, 100, 90, 28);
        disabled.setBounds (310, 100, 90, 28);
        litWord.setLit (true);
        flashed.flash ("Saved");
        // No timer tick may change the key between the flash and the picture.
        flashed.stopTimer();
        disabled.setEnabled (false);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff111119)); }

    // Must stay above the knobs: three of them take its address, and members are built in this
    // order and destroyed in reverse.
    const juce::Image art = knobArt();
    const face::ArtKnob::Pointer bar { 0.3f, 0.64f, 0.07f };
    face::ArtKnob plain { nullptr, bar }, pictured { &art, bar }, ringed { &art, bar }, lit { &art, bar };
    // The points are the knobs' centres written out, as the knobs get their bounds only later, in
    // the constructor body: 190 + 44 / 2 = 212 and 20 + 44 / 2 = 42. Move a knob there and its
    // ring must move here.
    face::KnobRing restRing { ringed, juce::Colour (0xff5ec8ff), { 212, 42 }, 30.0f, 3.0f };
    face::KnobRing litRing { lit, juce::Colour (0xffb388ff), { 312, 42 }, 30.0f, 3.0f };
    face::panel::WordKey word { "Add" }, litWord { "Bypass" }, flashed { "Save" }, disabled { "Remove" };
};

TEST (KnobSheet, KnobsRingsAndWordKeys)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Sheet sheet;
    EXPECT_GT (sheet.litRing.halo().position, 0.9f);
    const auto image = qmtest::snapshot (sheet, "sheet");
    expectMatchesGolden (image, "face", "knob-sheet");
}
} // namespace
