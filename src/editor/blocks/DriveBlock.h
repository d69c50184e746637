#pragma once

#include "editor/widgets/BlockFrame.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/LevelColumns.h"
#include "editor/widgets/VoicingSelector.h"
#include "processor/EditorView.h"

#include <memory>

/** The DRIVE panel, the pedal before the amp, in green: its voicing as a pill in the header,
    GAIN and TONE knobs, and at the right the levels entering and leaving the pedal against the
    amp's trained window, with the pedal's volume as a hand on OUT and as a number under it.
    Message thread. */
class DriveBlock : public BlockFrame
{
public:
    /** The panel over the processor's drive parameters and drive meters; the processor
        outlives it. */
    explicit DriveBlock (EditorView processor);
    ~DriveBlock() override;

    VoicingSelector& voicingSelector() noexcept { return voicing; }
    Knob& gainKnob() noexcept { return gain; }
    Knob& toneKnob() noexcept { return tone; }
    LevelColumns& levelColumns() noexcept { return columns; }
    LevelReadout& volumeReadout() noexcept { return readout; }

    void layoutBody (juce::Rectangle<int> body) override;

private:
    EditorView view;
    VoicingSelector voicing;
    Knob gain, tone;
    std::unique_ptr<juce::SliderParameterAttachment> gainAttachment, toneAttachment;
    LevelColumns columns;
    LevelReadout readout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveBlock)
};
