#pragma once

#include "editor/LayoutStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AmpProcessor;

/** The flagship editor's side of its layout strip and of its window proportions, as pieces the
    editor nests and calls. Message thread. */
namespace ampeditor
{
/** One entry per block-table row, by block number: the label, green for DRIVE, the hot colour
    for the amp's core rows, the accent otherwise; shown when the row has a switch, is not the
    tuner, and the product offers it and has it in the chain. */
std::vector<LayoutStrip::Entry> stripEntries (const AmpProcessor& processor);

/** Block numbers in signal order: DELAY, then REVERB, moved right after CAB IR when placed
    after the cabinet. */
std::vector<int> stripOrder (bool delayAfterCabinet, bool reverbAfterCabinet);

/** The "IN THE STRIP" menu at the component: one ticked-when-present item per offered block
    with a presence switch; a choice flips it as one gesture and one undo step. */
void showChecklist (AmpProcessor& processor, juce::Component& at);

/** Puts an offered block with a presence switch into the chain or takes it out as one
    gesture and one undo step; nothing for any other block. */
void setPresent (AmpProcessor& processor, int block, bool on);

/** Keeps a strip in step with the processor: each chevron follows its block's switch, the
    shown set and the order follow the presence and place parameters, a chevron click switches
    its block in one gesture, and the checklist is offered when the product has presence
    switches. */
class StripBinding : private juce::AsyncUpdater
{
public:
    StripBinding (AmpProcessor& processor, LayoutStrip& strip);
    ~StripBinding();

    /** Called after a presence parameter changed (the editor's natural width may have). */
    std::function<void()> onPresenceChanged;
    /** Called after a place parameter changed the strip's order. */
    std::function<void()> onOrderChanged;

private:
    // A parameter tells its own listeners before the tree's raw values follow, so what reads
    // the processor's presence and place values waits for the next message.
    void handleAsyncUpdate() override;
    void refreshShown();
    void refreshOrder();

    AmpProcessor& processor;
    LayoutStrip& strip;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments;
    bool presenceMoved = false;
};

/** Which of the editor's block rows are open. */
struct RowFlags
{
    bool first = false;
    bool middle[3] = { false, false, false };
    bool fifth = false;
    bool allExpanded = false;
};

/** The height of the editor's block rows for the open rows. */
int rowsHeight (const RowFlags& rows);

/** Keeps the editor window between two aspect ratios (width over height): a top or bottom
    drag changes only the height, any other resize only the width, and the edge opposite the
    one dragged stays put. */
class AspectRange : public juce::ComponentBoundsConstrainer
{
public:
    double minAspect = 1.0;
    double maxAspect = 2.0;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                      bool top, bool left, bool bottom, bool right) override;
};
} // namespace ampeditor
