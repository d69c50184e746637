/*
 * Turns a press on a slot into one of n positions and draws the slot, its marks, the knob and the
 * names. Both methods cut the long side into n equal cells, so a press selects the cell whose mark
 * lies nearest. Neither corrects position, which the owner has to keep within labels.
 */
#include "editor/amp/VSwitch.h"

#include "face/Fonts.h"
#include "face/Text.h"

#include <algorithm>

namespace theme = ui::theme;

VSwitch::VSwitch() = default;
VSwitch::~VSwitch() = default;

void VSwitch::mouseDown (const juce::MouseEvent& e)
{
    const int n = labels.size();
    const float length = (float) (horizontal ? getWidth() : getHeight());
    if (n == 0 || length <= 0.0f)
        return;
    const float along = horizontal ? e.position.x : e.position.y;
    // With 3 positions on a 90 px side a cell is 30 px, so a press at 65 gives 2. The clamp
    // catches a press at the far edge, where the quotient reaches n.
    const int k = std::clamp ((int) (along / (length / (float) n)), 0, n - 1);
    if (k == position)
        return;
    // Set before onChange runs, so a callback that reads position sees the new value.
    position = k;
    repaint();
    if (onChange)
        onChange (k);
}

void VSwitch::paint (juce::Graphics& g)
{
    const int n = labels.size();
    if (n == 0)
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    if (horizontal)
    {
        const float cell = w / (float) n;
        // Without names the 12 px slot is centred: a height of 20 puts its top at 4.
        const float t = showLabels ? 1.0f : h / 2.0f - 6.0f;
        g.setColour (theme::well);
        g.fillRoundedRectangle (2.0f, t, w - 4.0f, 12.0f, 5.0f);
        g.setColour (theme::accentLine);
        g.drawRoundedRectangle (2.5f, t + 0.5f, std::max (w - 5.0f, 0.0f), 11.0f, 5.0f, 1.0f);
        for (int i = 0; i < n; ++i)
            g.fillRect (((float) i + 0.5f) * cell - 0.5f, t + 4.0f, 1.0f, 4.0f);
        g.setColour (colour);
        g.fillRoundedRectangle (((float) position + 0.5f) * cell - 6.0f, t + 1.5f, 12.0f, 9.0f, 3.5f);
        if (showLabels)
            for (int i = 0; i < n; ++i)
            {
                g.setColour (i == position ? colour : theme::textMuted);
                face::drawTrackedText (g, labels[i], { (float) i * cell, t + 13.0f, cell, h - t - 13.0f },
                                       ui::fontOf (face::typeface(), 11.0f), 0.06f, juce::Justification::centred);
            }
        return;
    }

    const float cell = h / (float) n;
    g.setColour (theme::well);
    g.fillRoundedRectangle (1.0f, 2.0f, 12.0f, h - 4.0f, 5.0f);
    g.setColour (theme::accentLine);
    g.drawRoundedRectangle (1.5f, 2.5f, 11.0f, std::max (h - 5.0f, 0.0f), 5.0f, 1.0f);
    for (int i = 0; i < n; ++i)
        g.fillRect (5.0f, ((float) i + 0.5f) * cell - 0.5f, 4.0f, 1.0f);
    g.setColour (colour);
    g.fillRoundedRectangle (2.5f, ((float) position + 0.5f) * cell - 6.0f, 9.0f, 12.0f, 3.5f);
    if (showLabels)
        for (int i = 0; i < n; ++i)
        {
            g.setColour (i == position ? colour : theme::textMuted);
            face::drawTrackedText (g, labels[i], { 20.0f, (float) i * cell, w - 20.0f, cell },
                                   ui::fontOf (face::typeface(), 12.0f), 0.08f, juce::Justification::centredLeft);
        }
}
