/*
 * Paints a one-word key and turns pointer events into clicks. Each change of state, whether lit,
 * enabled, flashing or hovered, ends in a repaint, and paint works out the colours from the state
 * at that moment. A flash is a text plus a running timer: flash sets both, timerCallback ends
 * both.
 */
#include "face/WordKey.h"

#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/Theme.h"
#include "face/Gestures.h"

namespace face
{
namespace
{
// From the palette's words: these are made before any other file's colours may be.
const juce::Colour orange { ui::theme::argb::hot };
const juce::Colour violet { ui::theme::argb::accent };
const juce::Colour keyInk = juce::Colour (ui::theme::argb::plateText).withAlpha ((juce::uint8) 0xd9);
const juce::Colour faintInk = juce::Colour (ui::theme::argb::plateText).withAlpha ((juce::uint8) 0x73);
constexpr int flashMs = 1400;
constexpr float cornerRadius = 5.0f;
} // namespace

void drawKeyWord (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float heightPx,
                  juce::Colour colour, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (font (heightPx).withExtraKerningFactor (0.08f));
    g.drawText (text, area, justification, true);
}

namespace panel
{
WordKey::WordKey (juce::String shownWord) : word (std::move (shownWord))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

WordKey::~WordKey()
{
    stopTimer();
}

void WordKey::setLit (bool shouldBeLit)
{
    if (shouldBeLit == lit)
        return;
    lit = shouldBeLit;
    repaint();
}

void WordKey::flash (const juce::String& text)
{
    flashText = text;
    // Starting a running timer begins its interval again: a second flash 1000 ms after the first
    // keeps the key in flash until 2400 ms.
    startTimer (flashMs);
    repaint();
}

void WordKey::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void WordKey::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void WordKey::mouseUp (const juce::MouseEvent& e)
{
    if (isEnabled() && liesOn (*this, e.position) && onClick)
        onClick();
}

void WordKey::enablementChanged()
{
    setMouseCursor (isEnabled() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void WordKey::timerCallback()
{
    // The timer repeats by itself; left running it would repaint the key every 1400 ms.
    stopTimer();
    flashText = {};
    repaint();
}

void WordKey::paint (juce::Graphics& g)
{
    const bool enabled = isEnabled();
    const bool hover = enabled && isMouseOver();
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The inset of 0.6 is half the 1.2 outline, so the stroke stays within the component; a key
    // narrower than 1.2 gets an empty body, not a negative one.
    const juce::Rectangle<float> body (0.6f, 0.6f, std::max (0.0f, w - 1.2f), std::max (0.0f, h - 1.2f));

    if (hover)
    {
        g.setColour (withAlphaOf (violet, 0.18f));
        g.fillRoundedRectangle (body, cornerRadius);
    }
    const auto outline = lit ? withAlphaOf (orange, hover ? 1.0f : 0.85f)
                             : withAlphaOf (violet, hover ? 0.9f : (enabled ? 0.55f : 0.22f));
    g.setColour (outline);
    g.drawRoundedRectangle (body, cornerRadius, 1.2f);

    // The first match wins: a flash or a lit key is orange even when hovered or disabled, and
    // hover comes before plain enabled.
    const auto text = flashText.isNotEmpty() || lit ? orange
                      : hover                       ? ui::theme::text
                      : enabled                     ? keyInk
                                                    : faintInk.withMultipliedAlpha (0.7f);
    drawKeyWord (g, shownText(), getLocalBounds(), 13.0f, text, juce::Justification::centred);
}
} // namespace panel
} // namespace face
