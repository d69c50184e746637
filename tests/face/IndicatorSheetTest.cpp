// A golden sheet of the indicators: meters as bars and dots, lamps drawn and pictured, and the
// emblem lit and as its sheen.

#include "face/Emblem.h"
#include "face/Meters.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
/** A lamp picture of our own: a lit amber dome. */
juce::Image lampArt()
{
    juce::Image art (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (art);
    // A radial gradient centred up and left of the middle, at 12, 10, so the dome looks lit from
    // that side.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffe0a0), 12, 10, juce::Colour (0xffc05010), 28, 30, true));
    g.fillEllipse (2, 2, 28, 28);
    return art;
}

class Sheet : public juce::Component
{
public:
    Sheet()
    {
        setSize (360, 200);
        for (auto* m : { &bars, &dots })
            addAndMakeVisible (m);
        bars.setBounds (10, 10, 40, 180);
        dots.setBounds (60, 10, 20, 180);
        dots.setDots (14, 7.0f);
        // Steps the meters by hand, so what they show depends on the number of ticks and not on
        // how fast the machine runs. Their levels are constant, so nothing but the ticks moves
        // them.
        for (int i = 0; i < 80; ++i)
        {
            bars.timerCallback();
            dots.timerCallback();
        }
        for (auto* l : { &jewel, &pictured })
        {
            addAndMakeVisible (l);
            // The clock stands still at 1000 ms, which keeps anything the lamps take from the time
            // equal in each run. It is set before the tick that reads the lamp's level.
            l->clock = [] { return 1000.0; };
            l->timerCallback();
        }
        jewel.setBounds (100, 20, 40, 40);
        jewel.size = 26.0f;
        jewel.colour = juce::Colour (0xffff4646);
        pictured.setBounds (100, 80, 40, 40);
        for (auto* e : { &lit, &sheen })
        {
            addAndMakeVisible (e);
            e->setGlow (1.0f);
            // The glow is set first and then given 120 ticks to take effect before the picture is
            // taken.
            for (int i = 0; i < 120; ++i)
                e->timerCallback();
        }
        lit.setBounds (154, 14, 92, 92);
        lit.setColour (juce::Colour (0xff9778ff));
        sheen.setBounds (254, 14, 92, 92);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff111119)); }

    // Declared before the lamps, because pictured is given its address.
    const juce::Image art = lampArt();
    face::SegmentMeter bars { [] { return -9.0f; } }, dots { [] { return -2.0f; } };
    face::Lamp jewel { nullptr, [] { return 1.0f; }, 100.0, 100.0 }, pictured { &art, [] { return 0.7f; }, 100.0, 100.0 };
    // The corner points are in the sheet's coordinates, not the emblem's: they span 160 to 240,
    // and the bounds set above start at 154 and are 92 wide, 6 px more on each side. Move both
    // together.
    face::Emblem lit { { { 160, 20 }, { 240, 20 }, { 240, 100 }, { 160, 100 } }, { 170, 30, 60, 60 } };
    face::Emblem sheen { { { 260, 20 }, { 340, 20 }, { 340, 100 }, { 260, 100 } }, { 270, 30, 60, 60 } };
};

TEST (IndicatorSheet, MetersLampsAndEmblems)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Sheet sheet;
    const auto image = qmtest::snapshot (sheet, "sheet");
    expectMatchesGolden (image, "face", "indicator-sheet");
}
} // namespace
