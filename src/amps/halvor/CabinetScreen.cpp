/*
 * Turns a continuous fader into a stepped cabinet selector and keeps it in line with outside
 * state. The fader's callbacks run grabbed, moved and letGo, which snap it to steps and report
 * picks and the final commit. A timer calls refresh, which pulls text and index from the sources;
 * dragIndex, negative outside a drag, stops it from pulling the fader away from the user's hand.
 */
#include "amps/halvor/CabinetScreen.h"

#include "amps/halvor/Readout.h"

#include <algorithm>
#include <cmath>

namespace solvey
{
namespace
{
// Must match the width cogWidth() reserves, so that the pressable strip is the one the fader
// leaves free.
constexpr float cogSide = 38.0f;
constexpr float smallestMove = 1.0e-6f;
} // namespace

CabinetScreen::CabinetScreen (const face::Ink& inkToUse, const juce::Image& capPicture, float capWidth, float capScale)
    : ink (inkToUse), cap (capPicture), slider (&cap)
{
    slider.setHorizontal (true);
    slider.handleWidth = capWidth;
    slider.handleScale = capScale;
    slider.tickCount = count - 1;
    slider.majorTick = -1;
    slider.onBegin = [this] { grabbed(); };
    slider.onChange = [this] (float v) { moved (v); };
    slider.onEnd = [this] { letGo(); };
    slider.onRightClick = [this] {
        if (onRightClick)
            onRightClick();
    };
    addAndMakeVisible (slider);
    startTimer (250);
}

CabinetScreen::~CabinetScreen()
{
    stopTimer();
}

// With 6 cabinets, 0.47 × 5 = 2.35 gives step 2. Needs a count of at least 1, which both callers
// check, or the clamp's bounds would cross.
int CabinetScreen::stepOf (float value) const
{
    const int m = std::max (count - 1, 1);
    return std::clamp ((int) std::lround (value * (float) m), 0, count - 1);
}

void CabinetScreen::snapTo (int step)
{
    const int m = std::max (count - 1, 1);
    const float snapped = std::clamp ((float) step / (float) m, 0.0f, 1.0f);
    if (std::abs (snapped - slider.getValue()) >= smallestMove)
        slider.setValue (snapped, false);
}

void CabinetScreen::grabbed()
{
    holding = true;
    // Starting from the current cabinet means that a move within its own step picks nothing.
    dragIndex = indexSource ? indexSource() : -1;
}

void CabinetScreen::moved (float value)
{
    // Only the user's own moves pick; with no cabinets there is nothing to pick.
    if (! holding || count < 1)
        return;
    const int c = stepOf (value);
    snapTo (c);
    if (c == dragIndex)
        return;
    // Set before onPick, so a callback that asks draggedIndex() sees the new step.
    dragIndex = c;
    if (onPick)
        onPick (c);
    refresh();
}

void CabinetScreen::letGo()
{
    holding = false;
    dragIndex = -1;
    if (count >= 1)
    {
        // Commits even when the drag ended where it began. The refresh below comes after the
        // commit and with dragIndex cleared, so the fader then follows whatever index the source
        // reports.
        const int c = stepOf (slider.getValue());
        snapTo (c);
        if (onCommit)
            onCommit (c);
    }
    refresh();
}

void CabinetScreen::refresh()
{
    const auto t = textSource ? textSource() : juce::String();
    if (t != shown)
    {
        shown = t;
        juce::String number, name = t;
        if (numberReadout != nullptr && t.containsChar (':'))
        {
            // "3: 2x12 OPEN" splits into "3" and "2x12 OPEN". Without ": " the whole text comes
            // back as the prefix, fails the digit test and stays the name, as "12:30" does.
            const auto prefix = t.upToFirstOccurrenceOf (": ", false, false);
            if (prefix.isNotEmpty() && prefix.containsOnly ("0123456789"))
            {
                number = prefix;
                name = t.fromFirstOccurrenceOf (": ", false, false);
            }
        }
        if (numberReadout != nullptr)
            numberReadout->setText (number);
        const bool off = t == "OFF";
        if (nameReadout != nullptr)
        {
            nameReadout->textColour = off ? ink.text.withAlpha (std::max (ink.dim, 0.45f)) : ink.text;
            nameReadout->repaint();
            nameReadout->setText (name);
        }
        slider.setAlpha (off ? 0.5f : 1.0f);
    }
    if (dragIndex < 0 && indexSource)
        if (const int r = indexSource(); r >= 0)
        {
            // Index 3 of 6 cabinets puts the fader at 3 / 5 = 0.6.
            const float at = (float) r / (float) std::max (count - 1, 1);
            if (std::abs (at - slider.getValue()) > 0.001f)
                slider.setValue (at, false);
        }
}

void CabinetScreen::resized()
{
    // Ticks, glow colour and fader width are taken from the public fields here, so changing those
    // after layout needs another resized().
    slider.tickCount = showTicks ? count - 1 : -1;
    slider.hoverColour = cogHover;
    slider.setBounds (0, 0, std::max (0, getWidth() - (int) std::lround (cogWidth())), getHeight());
}

bool CabinetScreen::overCog (juce::Point<float> p) const
{
    return onCog && p.x >= (float) getWidth() - cogSide;
}

void CabinetScreen::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick();
        return;
    }
    if (overCog (e.position))
        onCog();
}

void CabinetScreen::mouseMove (const juce::MouseEvent& e)
{
    // The cog's highlight is worked out in paint from the pointer's position, hence the repaint on
    // each move.
    setMouseCursor (overCog (e.position) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void CabinetScreen::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void CabinetScreen::paint (juce::Graphics& g)
{
    if (! onCog)
        return;
    const float cx = (float) getWidth() - 19.0f, cy = (float) getHeight() / 2.0f;
    const auto at = [&] (float angle, float r) { return juce::Point<float> (cx + r * std::sin (angle), cy - r * std::cos (angle)); };
    // Five points a tooth: up the flank to the tip at radius 8, down to 6, along the root.
    static constexpr float toothAngles[] = { -0.2945243f, -0.1649336f, 0.1649336f, 0.2945243f, 0.49087387f };
    // Pairs with toothAngles by index. The fifth point falls on the next tooth's first: 0.4909 =
    // 2π / 8 - 0.2945.
    static constexpr float toothRadii[] = { 6.0f, 8.0f, 8.0f, 6.0f, 6.0f };
    juce::Path cog;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 5; ++j)
        {
            const auto p = at ((float) k * juce::MathConstants<float>::twoPi / 8.0f + toothAngles[j], toothRadii[j]);
            if (k == 0 && j == 0)
                cog.startNewSubPath (p);
            else
                cog.lineTo (p);
        }
    cog.closeSubPath();
    cog.addEllipse (cx - 2.5f, cy - 2.5f, 5.0f, 5.0f);
    // A fully transparent cogHover, the default, turns the highlight off.
    const bool hover = isMouseOver (false) && overCog (getMouseXYRelative().toFloat()) && cogHover.getAlpha() != 0;
    g.setColour (hover ? cogHover : ink.main);
    g.strokePath (cog, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}
} // namespace solvey
