#pragma once

#include "editor/blocks/FilterCurve.h"
#include "editor/widgets/BlockFrame.h"
#include "editor/widgets/Guard.h"

class AmpProcessor;

/** The ENVELOPE panel: a MIX fader, the filter's curve and a RELEASE fader. Its mode,
    direction, resonance and clean lows are in the block's menu, its range in the curve's
    readout. Message thread. */
class FilterBlock : public BlockFrame
{
public:
    explicit FilterBlock (AmpProcessor& processor);
    ~FilterBlock() override;

    /** The body of a panel with a rail on each side of its picture: each rail as wide as it
        prefers, up to 10 px between a rail and the picture. The chorus panel shares it. */
    static void layoutBetween (juce::Rectangle<int> body, GuardRail& left, juce::Component& middle, GuardRail& right);

    GuardRail& mixRail() { return mix; }
    GuardRail& releaseRail() { return release; }
    FilterCurve& curve() { return filterCurve; }

    void layoutBody (juce::Rectangle<int> body) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void openMenu();

    AmpProcessor& processor;
    GuardRail mix, release;
    FilterCurve filterCurve;
};
