/*
 * Draws a play button, the riff selector and a label in one strip, and turns clicks into calls on
 * the processor's demo player. A pick in the selector goes to loadDemoRiff; a click on the button
 * goes through mouseDown to toggle, which asks the player for its state, changes it and repaints.
 * As paint asks the player too, no copy of that state has to be kept in step.
 */
#include "editor/DemoStrip.h"

#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"

#include <algorithm>

namespace theme = ui::theme;

namespace
{
const juce::Colour buttonGround { 0xff0d0d14 };
constexpr int buttonWidth = 46;
} // namespace

DemoStrip::DemoStrip (AmpProcessor& p) : processor (p)
{
    selector.hoverColour = theme::accentLight;
    selector.arrows = true;
    selector.items = demo::trackTitles (processor.product().kind == ProductKind::bass).titles;
    selector.selected = 0;
    addAndMakeVisible (selector);
    selector.repaint();
    selector.onChange = [this] (int index) { processor.loadDemoRiff (index); };
    // Matches selected = 0 above, which was set before onChange existed and so loaded nothing by
    // itself.
    processor.loadDemoRiff (0);
}

DemoStrip::~DemoStrip() = default;

juce::Rectangle<int> DemoStrip::buttonArea() const
{
    return { 0, 2, std::clamp (getWidth(), 0, buttonWidth), std::max (getHeight() - 4, 0) };
}

void DemoStrip::toggle()
{
    auto& demo = processor.chain().demo();
    // A stopped riff starts again from its beginning.
    if (demo.isPlaying())
        demo.stopAndRewind();
    else
        demo.setPlaying (true);
    repaint();
}

void DemoStrip::mouseDown (const juce::MouseEvent& e)
{
    // The same area as buttonArea, written out as bounds: a strip 30 high gives y from 2 up to but
    // not including 28, and one of height 4 or less gives none.
    const int bw = std::clamp (getWidth(), 0, buttonWidth);
    const int bottom = getHeight() > 4 ? getHeight() - 2 : 2;
    const auto p = e.getPosition();
    if (p.x >= 0 && p.y >= 2 && p.x < bw && p.y < bottom)
        toggle();
}

void DemoStrip::resized()
{
    // The selector ends at 246 at most, so it stays clear of the label that paint starts at 256.
    selector.setBounds (56, 0, std::min (std::max (getWidth() - 56, 0), 190), getHeight());
}

void DemoStrip::paint (juce::Graphics& g)
{
    const bool playing = processor.chain().demo().isPlaying();
    const auto b = buttonArea().toFloat();
    const float bw = b.getWidth(), bh = b.getHeight();
    g.setColour (buttonGround);
    g.fillRoundedRectangle (b, 5.0f);
    g.setColour (playing ? theme::accentLight : theme::accentLine);
    g.drawRoundedRectangle (0.5f, 2.5f, std::max (bw - 1.0f, 0.0f), std::max (bh - 1.0f, 0.0f), 5.0f, 1.0f);

    const float cx = bw / 2.0f, cy = bh / 2.0f + 2.0f, s = 0.34f * bh;
    g.setColour (playing ? theme::accentLight : theme::textMuted);
    if (playing)
        g.fillRect (juce::Rectangle<float> (1.6f * s, 1.6f * s).withCentre ({ cx, cy }));
    else
    {
        juce::Path play;
        play.addTriangle (cx - 0.7f * s, cy - s, cx + s, cy, cx - 0.7f * s, cy + s);
        g.fillPath (play);
    }

    g.setColour (theme::textDim);
    face::drawTrackedText (g, "Demo",
                           { 256.0f, 0.0f, (float) std::max (std::max (getWidth() - 256, 0) - 4, 0), (float) getHeight() },
                           ui::font (7.5f), 0.12f, juce::Justification::centredLeft);
}
