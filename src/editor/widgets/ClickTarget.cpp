/*
 * Updates the hover flag before asking the parent to repaint, so the parent reads the new state,
 * and skips whichever of parent or callback is unset.
 */
#include "editor/widgets/ClickTarget.h"

ClickTarget::ClickTarget() = default;
ClickTarget::~ClickTarget() = default;

void ClickTarget::repaintParent()
{
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void ClickTarget::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaintParent();
}

void ClickTarget::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaintParent();
}

void ClickTarget::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
