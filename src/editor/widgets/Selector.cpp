/*
 * Keeps one index into a list of texts and lets the user change it by arrow or by menu. A press is
 * sorted by its x into left arrow, right arrow or box; a changed index is stored, repainted and
 * then told to onChange. The menu answers later and goes through select, as the right arrow does.
 * Since items and selected are public and can be set without a check, the code clamps the index
 * where it uses it.
 */
#include "editor/widgets/Selector.h"

#include "editor/widgets/OnFirst.h"
#include "face/Text.h"

#include <algorithm>

namespace theme = ui::theme;

namespace
{
const juce::Colour ground { 0xff0d0d14 };
const juce::String emDash = juce::String::charToString ((juce::juce_wchar) 0x2014);
// Each arrow reserves 24 px but its button fills 19, which leaves a 5 px gap beside the box.
constexpr int arrowArea = 24, arrowButton = 19;

void paintArrow (juce::Graphics& g, juce::Rectangle<int> button, bool pointsLeft)
{
    const auto r = button.toFloat();
    g.setColour (ground);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (theme::accentLine);
    g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);
    const float cx = r.getCentreX(), cy = r.getCentreY(), dx = pointsLeft ? 2.5f : -2.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx + dx, cy - 4.0f);
    chevron.lineTo (cx - dx, cy);
    chevron.lineTo (cx + dx, cy + 4.0f);
    g.setColour (theme::textMuted);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

Selector::Selector() = default;
Selector::~Selector() = default;

void Selector::select (int index, bool)
{
    if (items.isEmpty())
        return;
    // The empty list has to be ruled out first, because std::clamp is undefined when its upper
    // bound, here -1, lies below the lower one.
    index = std::clamp (index, 0, items.size() - 1);
    if (index == selected)
        return;
    selected = index;
    repaint();
    if (onChange)
        onChange (index);
}

juce::Rectangle<int> Selector::boxArea() const
{
    const int w = getWidth(), h = getHeight();
    if (! arrows)
        return { 0, 0, w, h };
    // The left area takes its width first and the right one gets what remains, so the box shrinks
    // to 0 but not below: a width of 40 gives 24, 16 and an empty box.
    const int a1 = std::min (w, arrowArea);
    const int a2 = std::min (w - a1, arrowArea);
    return { a1, 0, w - a1 - a2, h };
}

juce::Rectangle<int> Selector::leftArrow() const
{
    if (! arrows)
        return {};
    return { 0, 0, std::min (getWidth(), arrowButton), getHeight() };
}

juce::Rectangle<int> Selector::rightArrow() const
{
    if (! arrows)
        return {};
    const int bw = std::min (getWidth(), arrowButton);
    return { getWidth() - bw, 0, bw, getHeight() };
}

void Selector::mouseMove (const juce::MouseEvent& e)
{
    const auto box = boxArea();
    const bool over = e.position.x >= (float) box.getX() && e.position.x < (float) box.getRight()
                      && e.position.y >= 0.0f && e.position.y < (float) getHeight();
    if (over != hover)
    {
        hover = over;
        repaint();
    }
}

void Selector::mouseExit (const juce::MouseEvent&)
{
    if (hover)
    {
        hover = false;
        repaint();
    }
}

// At a width of 100 the left button covers x 0 to 19, the box 24 to 76 and the right button 81 to
// 100; a press in a gap, such as x 21, does nothing.
void Selector::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const bool inside = p.y >= 0.0f && p.y < (float) getHeight();
    if (arrows && inside && p.x < (float) leftArrow().getRight())
    {
        // The step back; a step forward goes through select. Both stop at the ends.
        if (items.isEmpty())
            return;
        // An index set beyond the list comes back into it here: with 4 items and selected at 9,
        // the step back lands on 3.
        const int previous = std::clamp (selected - 1, 0, items.size() - 1);
        if (previous == selected)
            return;
        selected = previous;
        repaint();
        if (onChange)
            onChange (previous);
        return;
    }
    if (arrows && inside && p.x >= (float) rightArrow().getX())
    {
        select (selected + 1);
        return;
    }
    const auto box = boxArea();
    if (inside && p.x >= (float) box.getX() && p.x < (float) box.getRight() && ! items.isEmpty())
        openMenu();
}

void Selector::openMenu()
{
    juce::PopupMenu menu;
    // Ids are the index plus 1, because a dismissed menu answers 0; the callback takes the 1 off
    // again.
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == selected);
    // No answer comes once the selector is gone, so this is safe to hold.
    onfirst::show (menu, this, juce::PopupMenu::Options().withTargetComponent (this), [this] (int id) {
        if (id > 0)
            select (id - 1);
    });
}

void Selector::paint (juce::Graphics& g)
{
    const auto box = boxArea();
    const float bx = (float) box.getX(), bw = (float) box.getWidth(), h = (float) getHeight();
    g.setColour (ground);
    g.fillRoundedRectangle (bx, 0.0f, bw, h, 5.0f);
    g.setColour (hover ? hoverColour : theme::accentLine);
    g.drawRoundedRectangle (bx + 0.5f, 0.5f, std::max (bw - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 5.0f, 1.0f);

    const bool empty = items.isEmpty();
    // Clamping here shows the nearest item when the owner has shortened the list, without changing
    // selected itself.
    const auto text = empty ? emDash : items[std::clamp (selected, 0, items.size() - 1)].toUpperCase();
    g.setColour (empty ? theme::textDim : theme::text);
    face::drawTrackedText (g, text, { bx + 5.0f, 0.0f, std::max (bw - 10.0f, 0.0f), h }, ui::font (8.0f), 0.03f,
                           juce::Justification::centred);

    if (arrows)
    {
        paintArrow (g, leftArrow(), true);
        paintArrow (g, rightArrow(), false);
    }
}
