#pragma once

#include "chain/Meters.h"
#include "processor/Product.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

class AmpProcessor;
class Workspace;

/** What a face reads and writes of its processor: the parameters, the published meters and
    the few views and requests the panels need. A panel that takes an EditorView compiles
    without the engine's headers; the view only forwards to the processor it was made from,
    which must outlive it. Message thread, unless a member says otherwise. */
class EditorView
{
public:
    /** A view of the processor; not owned. Implicit, so a panel taking a view takes the
        processor itself. */
    EditorView (AmpProcessor& processor) noexcept : processor_ (&processor) {}

    /** The product the processor plays. */
    const Product& product() const noexcept;
    /** The parameter tree; a face writes the sound only through it. */
    juce::AudioProcessorValueTreeState& parameters() const noexcept;
    /** The product offers block n (a blocks::Number) at all. Any thread. */
    bool hasBlock (int n) const noexcept;
    /** The block is in the user's chain and switched on. Any thread. */
    bool blockRuns (int n) const noexcept;
    /** Channels the chain works on: 1 or 2 once prepared, 0 before. */
    int workChannelCount() const noexcept;
    /** The sample rate and the block size of the last preparation; 0 before. */
    double sampleRate() const noexcept;
    int preparedBlockSize() const noexcept;
    /** The levels and states the chain publishes. Any thread. */
    chain::Meters& meters() const noexcept;
    /** Where the chain's time goes. Any thread. */
    chain::LoadMeters& loadMeters() const noexcept;
    /** The input peak and transient ratio since the last call (-1 each when none). Any thread. */
    std::pair<float, float> takeSceneLevels() const noexcept;

    /** The host's tempo of the latest block, 0 without one. Any thread. */
    float hostTempo() const noexcept;
    /** The processor runs as the standalone program rather than as a plug-in. */
    bool isStandalone() const noexcept;
    /** The snapshots and undo history; labelled gestures make one step of many changes. */
    Workspace& workspace() const noexcept;
    /** The level the amp hears its input at, dB (AmpProcessor::inputReference). */
    float inputReference() const noexcept;

    /** Why the last capture or cabinet load failed, prefixed with the product's name; empty
        when nothing failed (AmpProcessor::loadProblem). */
    juce::String loadProblem() const;

    /** The processor behind the view, for the few callers that hand it on (an editor's base). */
    AmpProcessor& processor() const noexcept { return *processor_; }

private:
    AmpProcessor* processor_;
};
