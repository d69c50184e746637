/*
 * Lays out a mix rail, a filter picture and a release rail side by side, and sends presses on any
 * of them or on the bare panel to one menu. The rails and the picture are bound to the processor's
 * parameters, so the panel keeps no sound settings of its own.
 */
#include "editor/blocks/FilterBlock.h"

#include "editor/menus/BassMenus.h"
#include "face/Fonts.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "editor/blocks/BlockParameters.h"
#include "processor/AmpProcessor.h"

#include <cmath>

using blockparams::parameterOf;

FilterBlock::FilterBlock (AmpProcessor& p)
    : BlockFrame ("ENVELOPE", 1), processor (p), mix (parameterOf (p, "filter"), &parameterOf (p, "filter_on"), 0.0f, 1.0f, false),
      release (parameterOf (p, "filter_release_ms"), nullptr, 30.0f, 1000.0f, false), filterCurve (p)
{
    bass::asBassAmount (mix, "MIX");
    mix.setTooltip ("MIX: WET/DRY");
    // A rail drag is one undo step.
    mix.onGesture = blockparams::undoStepPerDrag (processor);
    release.configure (
        "RELEASE", [] (float ms) { return juce::String ((long long) std::nearbyint ((double) ms)) + " ms"; }, 1.0f, 0);
    release.logScale = true;
    const auto font = ui::fontOf (face::typeface(), 13.0f);
    // The rail is fitted to the wider of its caption and the longest readout, the 1000 ms at the
    // top of its range, and is at least 46 px.
    const float widest = std::max (face::trackedTextWidth ("RELEASE", font, 0.0f), face::trackedTextWidth ("1000 ms", font, 0.0f));
    release.preferredWidth = std::max ((int) std::ceil (widest) + 2, 46);
    release.setTooltip ("RELEASE");
    release.onGesture = mix.onGesture;

    addAndMakeVisible (mix);
    addAndMakeVisible (filterCurve);
    addAndMakeVisible (release);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // A press on a child does not reach the panel's mouseDown, so each child is given the same way
    // to the menu.
    const auto menuAt = [this] (juce::Point<int>) { openMenu(); };
    filterCurve.onRightClick = menuAt;
    release.onClickAt = menuAt;
    mix.onClickAt = menuAt;

    attachPower (parameterOf (p, "filter_on"));
    dimWhenIdle (filterCurve, parameterOf (p, "filter"));
}

FilterBlock::~FilterBlock() = default;

void FilterBlock::openMenu() { bass::openBlockMenu (processor.parameters(), this, "ENVELOPE"); }

void FilterBlock::mouseDown (const juce::MouseEvent&)
{
    // The switch is the menu's "ON": the frame's own click handling never runs here.
    openMenu();
}

void FilterBlock::layoutBetween (juce::Rectangle<int> body, GuardRail& left, juce::Component& middle, GuardRail& right)
{
    // Widths are given out left rail, gap, right rail, then picture, each capped by what remains,
    // so none turns negative. With w 300 and rails of 46 and 50, the picture starts at x + 56 and
    // is 184 wide.
    const int x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    const int a = std::min (w, left.preferredWidth);
    left.setBounds (x, y, a, h);
    const int g1 = std::min (w - a, 10);
    const int r = w - a - g1;
    const int f = std::min (right.preferredWidth, r);
    right.setBounds (x + w - f, y, f, h);
    middle.setBounds (x + a + g1, y, r - f - std::min (r - f, 10), h);
}

void FilterBlock::layoutBody (juce::Rectangle<int> body) { layoutBetween (body, mix, filterCurve, release); }
