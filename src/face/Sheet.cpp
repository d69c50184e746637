/*
 * Shows a panel on a dimmed overlay that reports when it should be dismissed, and places a small
 * text tag near a point. The content's own size drives the sheet: it is centred at that size, the
 * frame is derived from it, and both painting and press testing read that frame. A resize of sheet
 * or content centres again. The tag works out its bounds when its text is set, and its painting
 * relies on the padding added there.
 */
#include "face/Sheet.h"

#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/Theme.h"

namespace face
{
namespace
{
const juce::Colour dimming { 0x38000000 };
const juce::Colour frameFill { 0xff0b0a12 };
// The accent violet at alpha 0.7, round every frame of the kit's overlays.
const juce::Colour outline = ui::theme::accent.withAlpha ((juce::uint8) 0xb2);
const juce::Colour tagFill = ui::theme::well.withAlpha ((juce::uint8) 0xe8);

// A stroke straddles its path, so the path is inset by 0.6, half the 1.2 thickness, to keep the
// whole line inside the area.
void outlineRounded (juce::Graphics& g, juce::Rectangle<float> area, float radius)
{
    g.setColour (outline);
    g.drawRoundedRectangle (area.getX() + 0.6f, area.getY() + 0.6f, juce::jmax (0.0f, area.getWidth() - 1.2f),
                            juce::jmax (0.0f, area.getHeight() - 1.2f), radius, 1.2f);
}
} // namespace

pallon::Look& accentColours() { return pallon::hostLook(); }

Sheet::Sheet (std::unique_ptr<juce::Component> content) : shown (std::move (content))
{
    setWantsKeyboardFocus (true);
    if (shown != nullptr)
    {
        shown->setVisible (true);
        addAndMakeVisible (*shown);
        shown->toFront (false);
    }
}

// The content goes first, then the callback, as the members fall in reverse order.
Sheet::~Sheet()
{
    shown.reset();
    onDismiss = nullptr;
}

juce::Rectangle<int> Sheet::frame() const
{
    if (shown == nullptr)
        return {};
    // In an 800 by 600 sheet, a 200 by 100 content gives a 224 by 124 frame at (288, 238).
    const int w = shown->getWidth() + 2 * margin, h = shown->getHeight() + 2 * margin;
    return { (getWidth() - w) / 2, (getHeight() - h) / 2, w, h };
}

void Sheet::mouseDown (const juce::MouseEvent& e)
{
    const auto f = frame();
    const int x = e.getPosition().x, y = e.getPosition().y;
    // The right and bottom edges count as outside. Without content the frame is empty at the
    // origin, so every press on the sheet dismisses.
    if ((x < f.getX() || y < f.getY() || x >= f.getRight() || y >= f.getBottom()) && onDismiss)
        onDismiss();
}

void Sheet::paint (juce::Graphics& g)
{
    g.fillAll (dimming);
    if (shown == nullptr)
        return;
    const auto f = frame().toFloat();
    g.setColour (frameFill);
    g.fillRoundedRectangle (f, 8.0f);
    outlineRounded (g, f, 8.0f);
}

bool Sheet::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    if (onDismiss)
        onDismiss();
    // A plain Escape is consumed even when no callback is set.
    return true;
}

void Sheet::resized() { centre(); }

void Sheet::childBoundsChanged (juce::Component*)
{
    centre();
    // The sheet itself paints the frame, so it must redraw when the content's bounds change.
    repaint();
}

void Sheet::centre()
{
    // Moving the content reports back here: one move is enough.
    if (shown == nullptr || centring)
        return;
    const juce::ScopedValueSetter<bool> guard (centring, true);
    const int w = shown->getWidth(), h = shown->getHeight();
    shown->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
}

NameTag::NameTag() { setInterceptsMouseClicks (false, false); }

void NameTag::setText (juce::Point<float> anchor, const juce::String& text)
{
    shownText = text;
    setVisible (text.isNotEmpty());
    if (text.isEmpty())
        return;
    // A measured width of 70 gives w = 100; the bounds add 2 pixels a side, which paint() leaves
    // free around the tag.
    const float w = font (textPx).withExtraKerningFactor (kerning).getStringWidthFloat (text.toUpperCase()) + 30.0f;
    auto bounds = juce::Rectangle<float> (anchor.x - w / 2.0f - 2.0f, anchor.y - 18.0f, juce::jmax (0.0f, w + 4.0f), 36.0f)
                      .getSmallestIntegerContainer();
    if (const auto* parent = getParentComponent())
    {
        // Size is cut before position, so the limits use the final size: a 104 wide tag in a 300
        // wide parent starts at 196 at most.
        bounds.setWidth (juce::jmin (bounds.getWidth(), parent->getWidth()));
        bounds.setHeight (juce::jmin (bounds.getHeight(), parent->getHeight()));
        bounds.setX (juce::jlimit (0, juce::jmax (0, parent->getWidth() - bounds.getWidth()), bounds.getX()));
        bounds.setY (juce::jlimit (0, juce::jmax (0, parent->getHeight() - bounds.getHeight()), bounds.getY()));
    }
    setBounds (bounds);
    // New text may leave the bounds unchanged, and setBounds alone would then not redraw.
    repaint();
}

void NameTag::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> inner (2.0f, 2.0f, juce::jmax (0.0f, (float) getWidth() - 4.0f),
                                        juce::jmax (0.0f, (float) getHeight() - 4.0f));
    g.setColour (tagFill);
    g.fillRoundedRectangle (inner, 6.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (inner, 6.0f, 1.2f);
    drawLabel (g, shownText, inner, textPx, ui::theme::text, kerning, 0.0f);
}
} // namespace face
