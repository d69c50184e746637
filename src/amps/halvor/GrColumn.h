#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace solvey
{
/** The compressor's gain reduction as a narrow column: a bar that grows down from the top by
    its share of 24 dB, or, framed, a capsule whose bar grows to the right. It polls its level
    source every 33 ms and repaints only for a change of more than 0.05 dB. It ignores the
    mouse. Message thread only. */
class GrColumn : public juce::Component, public juce::Timer
{
public:
    /** A column reading the source (dB, 0 or below); it starts polling at once. */
    explicit GrColumn (std::function<float()> levelSource);
    ~GrColumn() override;

    bool framed = false;                ///< the capsule style instead of the plain bar
    std::function<float()> levelSource; ///< the reduction in dB; unset reads 0

    /** The reduction shown, dB within -24 … 0. */
    float reduction() const noexcept { return shown; }

    void timerCallback() override;
    void paint (juce::Graphics&) override;

private:
    float shown = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrColumn)
};
} // namespace solvey
