#pragma once

#include "appkit/SharedTimer.h"
#include "capture/core/CapturedBlock.h"
#include "appkit/UpdateChecker.h"
#include "appkit/UpdateStore.h"
#include "chain/BlockTable.h"
#include "chain/ChainCore.h"
#include "chain/FilterSettings.h"
#include "processor/CabinetIrChoice.h"
#include "processor/HumLearnExchange.h"
#include "processor/HumListening.h"
#include "processor/PluginState.h"
#include "processor/Product.h"
#include "processor/ProductEngine.h"
#include "processor/Workspace.h"
#include "synth/IrLists.h"
#include "synth/State.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace pallon::synth
{
class PairRenderer;
}
class TunerReading;

/** The one audio processor of every amp; what it is comes from its Product record.
    Construction and destruction run on the message thread; background work (the capture
    and cabinet pools) reaches back only through the alive token and message-thread calls.
    Audio thread: safe (processBlock neither allocates nor locks). */
class alignas (64) AmpProcessor : public juce::AudioProcessor,
                                  private mirelka::appkit::SharedTimer,
                                  private juce::ValueTree::Listener
{
public:
    explicit AmpProcessor (const Product& product);
    ~AmpProcessor() override;

    /** The product this processor plays. */
    const Product& product() const noexcept { return product_; }

    /** The parameter tree ("state") of the product's layout. */
    juce::AudioProcessorValueTreeState& parameters() noexcept { return state; }

    /** The registers and undo history of the sound. */
    Workspace& workspace() noexcept { return workspace_; }

    /** One 33 ms message-thread tick: settles changes into undo history. */
    void timerCallback() override;

    /** A parameter's default for a device, normalised: the device index for preamp_device and
        Mono with a 30 % Plate reverb and no delay whatever the product's own defaults say. */
    static float defaultForDevice (const juce::RangedAudioParameter& parameter, int deviceIndex);
    /** The product's default of a parameter, normalised (defaultForDevice with the default device). */
    float defaultFor (const juce::RangedAudioParameter& parameter) const;
    /** A copy of the parameter tree; with stripNames, without device, position and user cabinet names. */
    juce::ValueTree channelState (bool stripNames);
    /** Returns the whole sound to the product's defaults as one undo step. Message thread. */
    void resetToDefaults();
    /** The plug-in format this processor runs in ("VST3", "Standalone" …). */
    juce::String wrapperTypeName() const;

    /** The product offers block n (a blocks::Number) at all. Any thread. */
    bool hasBlock (int n) const noexcept;
    /** hasBlock, and the block is in the user's chain: its present-parameter, when the
        processor has one, is above 0.5. Any thread. */
    bool blockPresent (int n) const noexcept;
    /** hasBlock, and the block has a present-parameter in this processor's tree, which the
        editors may switch. Any thread. */
    bool hasPresenceSwitch (int n) const noexcept;
    /** The same as blockPresent: the block is in the user's chain. Any thread. */
    bool blockEnabled (int n) const noexcept;
    /** blockEnabled, and the block is switched on. Any thread. */
    bool blockRuns (int n) const noexcept;

    /** The flagship editor's natural content width from the blocks present: for a bass amp the
        wider of its two block rows, else 880 or 1144 with the drive, plus 334 with the
        compressor. Message thread (it measures text once per process). */
    int editorWidth() const;
    /** A bass amp's editorWidth with `upper` of OCTAVE and ENVELOPE present, `lower` of CHORUS,
        DELAY and REVERB, and the cabinet view's sample info line `sampleLineWidth` px wide. */
    static int bassEditorWidth (int upper, int lower, float sampleLineWidth);

    /** Last MIDI program change received (0..127), -1 when empty; exchange -1 in to consume it. */
    std::atomic<int>& midiProgramSlot() noexcept { return midiProgram; }
    /** Last value (0..127) of MIDI controller n, -1 when empty; exchange -1 in to consume it. */
    std::atomic<int>& midiControllerSlot (int n) noexcept { return midiControllers[(size_t) (n & 0x7F)]; }

    /** Returns non-finite parameter values to their default or last finite value. Audio thread. */
    void sanitiseParameters() noexcept;
    /** Chooses the input channel: 0 left, 1 right, 2 both. Any thread. */
    void setInputChoice (int choice);
    /** The current input choice. */
    int inputChoice() const noexcept { return inputChoice_.load(); }
    /** Two input channels exist and the input choice folds them. */
    bool hasStereoInput() const;
    /** The stereo mode the processor picks for itself from the product, wrapper and buses. */
    int stereoModeFor() const;
    /** Set when state outside the parameter values changed since the state cache was written. */
    std::atomic<bool>& stateDirty() noexcept { return stateDirty_; }

    /** Why the last offline render began without something it had asked to load (a capture
        that could not be loaded, a message thread that did not answer); empty when it had
        everything. Any thread. */
    juce::String offlineProblem() const;
    /** Why the last capture or cabinet load failed, in the product's own words: the selected
        device's capture that could not be read, live or offline, else the last offline render's
        problem; empty when nothing failed. Message thread. */
    juce::String loadProblem() const;
    /** The longest an offline render waits for its loads before it plays without them, ms. */
    static constexpr double offlineWaitMs = 60000.0;

    /** The block size of the last preparation; 0 before. */
    int preparedBlockSize() const noexcept { return preparedBlockSize_; }
    /** The sample rate of the last preparation; 0 before. A host may prepare on its own thread
        while an editor reads this, so it is published apart from the framework's own. Any thread. */
    double preparedRate() const noexcept { return preparedRate_.load (std::memory_order_relaxed); }
    /** Channels of the work buffer: 1 or 2 once prepared, 0 before. */
    int workChannelCount() const noexcept { return workChannels; }
    /** The envelope filter's settings from the parameters, as the chain plays them; the
        defaults when the product has no envelope filter. Any thread. */
    FilterSettings filterSettings (const FilterSettings& defaults) const noexcept;
    /** Latency of the drive stage: 63 when the drive is in the chain of a product that has it. */
    int driveLatency() const noexcept;
    /** Grows the amp's dry path to the capture latency, reports a shortfall once and brings
        the reported latency up to date. Message or preparing thread, never the audio thread. */
    void checkBypassWire();

    /** The one-thread pool capture loads run on. */
    juce::ThreadPool& capturePool() noexcept { return capturePool_; }
    /** The amp block: capture packs, the selected pack's rig and its loads. */
    core::CapturedBlock& capturedBlock() noexcept { return capturedBlock_; }

    // The capture pump and the device memory. Message thread.
    /** Moves the amp's parameters into the captured block, pumps its loads, reports the
        latency again and follows the gate's decay choice. */
    virtual void pumpCapture();
    /** The level the amp hears its input at, dB: the loaded stage's input level as its rig
        states it (0 without a capture) plus the extra level the pump last handed the captured
        block. The pump and the loads change both on this thread, so no lock. */
    float inputReference() const noexcept;
    /** The loaded rig's "boost" selector among its first two (0 or 1), -1 for none. Any thread. */
    int boostSelector() const noexcept { return boostSelectorIndex.load (std::memory_order_relaxed); }
    /** Records the chosen device and positions by name; false (nothing written) until the
        captured block has settled on the chosen device. */
    virtual bool applyDevice (bool clearFirst);
    /** The raw "preamp_device" value the device was last applied at (-1 before any). */
    float appliedDeviceValue() const noexcept { return appliedDeviceRaw; }
    /** The "preamp_device" value the timer last saw; it applies the device when that moves. */
    float seenDeviceValue() const noexcept { return lastDeviceValue; }
    /** Marks a device value as seen, so the timer does not apply it a second time. */
    void markDeviceSeen (float value) noexcept { lastDeviceValue = value; }
    /** Writes the label of position n (1..6) as the captured block shows it. */
    void writePositionLabel (int n);
    /** Starts bringing the stored device and positions back by name over the next ticks. */
    void armDeviceRestore();
    /** One attempt of a pending device restore (at most 150 in all). */
    void retryDeviceRestore();
    /** Records changed device and position choices by name. */
    void syncDevice();
    /** A device number beyond the list plays the first device: the host is told so (message
        thread, no restore pending, unless the state names a device missing here). */
    void tellPlayedDevice();
    /** Ticks left for a pending device restore; 0 when none is pending. */
    int deviceRestoreTicks() const noexcept { return restoreCounter; }
    /** Scans the device library again and keeps the chosen device by name. */
    void rescanDevices();
    /** The parameter state without what only the editors' view keeps in it (the amp block's
        view mode): what the workspace compares and records. Message thread. */
    juce::ValueTree soundState();
    /** A number that moves whenever soundState may give something new: the tree's changes
        counted, and its parameters' values compared with the last call's. Message thread. */
    std::uint64_t soundStamp();
    /** Puts the live view settings into a state tree that lacks them, so undo, redo and a
        register change leave the view where it is. */
    void keepViewState (juce::ValueTree& tree) const;
    /** The product, the plug-in format and the host it runs in, for the console editors. */
    juce::String hostName() const;
    /** Loads demo riff n (clamped to the list) into the demo player; a missing or unusable
        file keeps the old riff. */
    void loadDemoRiff (int n);
    /** The demo riff last asked for; -1 before the first. */
    int demoIndex() const noexcept { return demoIndex_; }
    /** Why the demo riff last asked for was not loaded; empty when it was. */
    const juce::String& demoProblem() const noexcept { return demoProblem_; }
    /** The one-thread pool cabinet synthesis runs on; emptied and waited for first on teardown. */
    juce::ThreadPool& cabinetPool() noexcept { return cabinetPool_; }
    /** Background jobs hold this weakly and do nothing once it has expired. */
    std::weak_ptr<int> aliveToken() const noexcept { return alive; }
    /** The signal chain this processor adapts to the host. */
    const chain::ChainCore& chain() const noexcept { return chain_; }
    /** The signal chain, for the message thread's loads (cabinet responses, demo riffs). */
    chain::ChainCore& chain() noexcept { return chain_; }
    /** Raised when the convolver needs its impulse response again; the pump consumes it. */
    std::atomic<bool>& cabinetReloadRequest() noexcept { return cabinetReload; }
    /** Asks the amp output and amp EQ taps for windows of 2^order samples: 11, or 14 while the
        captured-amp panel shows its tone view large. Any thread. */
    void setAmpTapOrder (int order) noexcept { ampTapOrder.store (order, std::memory_order_relaxed); }
    /** The order last asked for. Any thread. */
    int ampTapOrderAsked() const noexcept { return ampTapOrder.load (std::memory_order_relaxed); }
    /** The tempo the host's play head reported for the latest block, 0 when it reported
        none. Any thread. */
    float hostTempo() const noexcept { return (float) hostTempo_.load (std::memory_order_relaxed); }
    /** The input peak and transient ratio since the last call (-1 each when none); the
        console scenes light themselves with them. Any thread. */
    std::pair<float, float> takeSceneLevels() noexcept
    {
        return { chain_.meters().scenePeak.exchange (-1.0f), chain_.meters().sceneRatio.exchange (-1.0f) };
    }
    /** The product engine, or null for a product without one. */
    ProductEngine* productEngine() const noexcept { return engine.get(); }
    /** The tuner reading the editors show; the timer runs it while an editor is open and the
        TUNER block is on. Message thread, except its view, which any thread may read. */
    TunerReading& tunerReading() noexcept { return *tuner_; }
    /** Where a hum learner asks for listening and reads the verdict. Any thread. */
    HumLearnExchange& humLearnExchange() noexcept { return humExchange; }
    /** The hum remover's quiet width in Hz: "hum_width_quiet" as it stood at the last
        preparation or timer tick after its setting changed. Any thread. */
    const std::atomic<float>& humQuietWidthHz() const noexcept { return humQuietWidth; }

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processorLayoutsChanged() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override;
    /** A product of a build without faces has none. */
    bool hasEditor() const override;
    /** The processor's tick on the message thread: channel following, loads handed on, tuner.
        A shared timer, so it falls due in the same wake as an editor's 33 ms frame ticks. */
    static constexpr int tickMs = 33;

    // MIDI reaches the amp through the wrappers' own settings; the processor itself declares none.
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override;
    /** The tail a host is told: the delay's and reverb's tails, the cabinet's response and the
        kind's own ring-out, clamped to 8 .. 30 s. */
    static double tailFor (double echoSeconds, double cabinetSeconds, bool bassProduct) noexcept;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    /** Fills the block with the state as it is now. Off the message thread, or while a
        restore waits, from the cache, with the parameter values and input choice of the
        moment written in when they moved since. Any thread. */
    void getStateInformation (juce::MemoryBlock&) override;
    /** Restores a state block; refused blocks change nothing. On the message thread all of it
        at once; on another thread the parameter values and the input choice before it returns
        and the rest through a call posted to the message thread. Any thread. */
    void setStateInformation (const void*, int) override;

    /** Writes the state cache when forced, or when due (every tenth call at the earliest, and
        only after a change of the registers or of state outside the parameters). Message thread. */
    void refreshStateCache (bool force);
    /** Serialises the current state into the block as a state block. Message thread. */
    void writeState (juce::MemoryBlock& destination);
    /** The message-thread half of a restore, given an accepted state tree. */
    void applyRestoredTree (juce::ValueTree tree);
    /** Marks a state or preset tree with this product's name and chain. */
    void stampState (juce::ValueTree& tree) const;
    /** Whether a tree's chain agrees with this product ("bass" exactly for a bass product). */
    bool stateIsBass (const juce::ValueTree& tree) const;
    /** Removes the product and chain marks where present. */
    void unstampState (juce::ValueTree& tree) const;
    /** Moves every embedded user impulse response into the store and removes the
        "EmbeddedIRs" children. */
    void takeEmbeddedIrs (juce::ValueTree& tree);
    /** The user impulse responses of this processor's states and presets. */
    EmbeddedIrStore& embeddedIrs() noexcept { return embeddedIrStore; }
    /** Whether a host has handed a state block in, whatever it held. */
    bool stateWasRestored() const noexcept { return stateRestored.load(); }
    /** Whether a host's state is being applied: its values are set and the rest of it follows
        on the message thread. A change the processor makes meanwhile is the state's, not the
        user's. Any thread. */
    bool restoringState() const noexcept { return restoresPending.load() > 0; }
    /** The preset the sound was last loaded from or saved as; "Default" when none. It travels
        with the state, so the preset bar names it again when the host or the program reopens.
        Message thread. */
    const juce::String& presetName() const noexcept { return presetName_; }
    /** Names the sound's preset ("Default", or an empty name, for none). Message thread. */
    void setPresetName (const juce::String& name);
    /** The product's update checker; it runs only when a panel asks it to. Message thread. */
    mirelka::appkit::UpdateChecker& updateChecker() noexcept { return updateChecker_; }

    // ---- The cabinet: synthesis requests, the impulse-response choice and user files

    /** Microphone A's and microphone B's shares of a synthesised response, scaled as the mix. */
    struct CabParts
    {
        std::vector<float> partA; ///< microphone A alone
        std::vector<float> partB; ///< microphone B alone
    };

    /** What a cabinet synthesis gives: a complete WAV file of the mixed response and its parts. */
    struct CabSynthesis
    {
        std::shared_ptr<const juce::MemoryBlock> bytes; ///< the WAV file, or null
        std::shared_ptr<const CabParts> parts;          ///< null when the renderer gave no parts
        /** No bytes, or none in them. */
        bool empty() const noexcept { return bytes == nullptr || bytes->getSize() == 0; }
    };

    /** The impulse response now in the convolver, as the cabinet window draws it. */
    struct InstalledCabinetIr
    {
        std::shared_ptr<const juce::MemoryBlock> bytes; ///< the audio file, or null
        int serial = 0;                                 ///< raised by every install
        bool settled = false;                           ///< installed from the chosen cabinet, not a preview
        std::shared_ptr<const CabParts> parts;          ///< may be null
        juce::String name;                              ///< the choice's text, or "live:" and the preview's generation
    };

    /** A cabinet description and whether it described a cabinet of either panel setup. */
    struct CabState
    {
        pallon::State state; ///< the description, or the default state when not valid
        bool valid = false;  ///< it parsed and names a known box and microphones
    };

    /** Queues a synthesis of the cabinet on the cabinet pool and returns at once; the newest
        request wins. Live: a preview straight into the convolver, the state untouched; else
        the result becomes the state's user IR. Message thread. */
    void requestCabSynth (const pallon::State& cabinet, bool live);
    /** The impulse response now in the convolver. Message thread. */
    const InstalledCabinetIr& installedCabinetIr() const noexcept { return installedIr; }
    /** Replaces the record of the response in the convolver; an unchanged settled choice
        keeps its record. Message thread. */
    void installCabinetIr (std::shared_ptr<const juce::MemoryBlock> bytes, const juce::String& name, bool settled,
                           std::shared_ptr<const CabParts> parts);
    /** The process-wide cache of drawn cabinets by description text: with a result, stores
        it and returns it; without one, returns the stored result or an empty one. Any thread. */
    static CabSynthesis drawnIrCache (const juce::String& text, const std::optional<CabSynthesis>& result = std::nullopt);

    /** The cabinet the parameter state chooses now. Message thread. */
    CabinetIrChoice currentCabinetIr() const;
    /** The synthesised cabinet behind a choice: its description when the user IR came from one. */
    CabState cabStateFor (const CabinetIrChoice& choice) const;
    /** Reads a cabinet description text. Any thread. */
    static CabState loadCabinetDescription (const juce::String& text);
    /** Makes a WAV or AIFF file of at most 8 MiB the state's user IR; false, with the reason
        when asked, and nothing changed for anything else. Message thread. */
    bool loadUserIr (const juce::File& file, juce::String* whyNot = nullptr);
    /** Makes factory row index the state's cabinet, dropping a user IR that stood in front of
        it (also when cab_ir already names the row); false, and nothing changed, for a row the
        product's factory data does not hold. Message thread. */
    bool chooseFactoryIr (int index);
    /** Reads an impulse-response file that loadUserIr would take into bytes; false, with the
        reason when asked, otherwise. Any thread. */
    static bool isLoadableIrFile (const juce::File& file, juce::MemoryBlock& bytes, juce::String* whyNot = nullptr);
    /** Writes the three user IR properties of a file below folder with the store id. */
    static void writeUserIrChoice (juce::ValueTree& tree, const juce::File& file, const juce::File& folder,
                                   const juce::String& id);
    /** The product's factory response of a cab_ir index (the default row standing in for a
        missing file of a guitar product), or null. Any thread. */
    static std::shared_ptr<const juce::MemoryBlock> factoryIrFor (const Product& product, int index);
    /** Whether the product's factory data holds row index and the row serves the product's
        kind: the rows a cabinet menu offers. Any thread. */
    static bool offersFactoryIr (const Product& product, int index);
    /** The product's factory responses, one per table row. Any thread. */
    static const irs::FactoryList& factoryIrList (const juce::String& productName);
    /** The file name of factory row index (0..30); empty outside. */
    static juce::String factoryIrFileName (int index);
    /** The file name of factory row index up to its first "." (the whole name without one). */
    static juce::String factoryIrBaseName (int index);
    /** The user IR folder of the product's kind ("IRs" or "Bass IRs"), created when missing. */
    juce::File userIrFolder() const;
    /** Gives a bass product's state trees without a usable user IR the first loadable file of
        its user IR folder. Message thread. */
    void restoreCabinetIrs (juce::ValueTree& tree);
    /** Chooses the product's default drawn cabinet in a parameter tree, at once from the cache
        or through a drawn request; false when the product has none. Message thread. */
    bool applyDefaultDrawnCabinet (juce::ValueTree& tree);
    /** Chooses a drawn cabinet by its description in a parameter tree, at once from the
        process-wide cache or through a drawn request; false when the text describes none. */
    bool applyDrawnCabinet (juce::ValueTree& tree, const juce::String& text);
    /** Keeps the convolver in line with the cabinet parameters and the cabinet choice; off the
        message thread only a raised reload request is served. */
    void pumpCabinet();
    /** Appends the user IRs that the tree's parameter trees choose as one "EmbeddedIRs" child. */
    void embedCabinetIrs (juce::ValueTree& tree) const;
    /** Moves a saved parameter's value by offset, clamped to lo .. hi; nothing without it. */
    static void shiftStoredParameter (juce::ValueTree& tree, const juce::String& id, float offset, float lo, float hi);
    /** Turns an older state's input offset (the product's inputOffsetKey) into trim and gate. */
    void restoreInputSettings (juce::ValueTree& tree);
    /** Brings older states to today's factory IR names, and those which opened on another
        default factory IR to today's default. */
    void restoreCabinet (juce::ValueTree& tree);
    /** Gives every factory IR name and path of a tree and its children that names a factory IR
        as it was formerly called today's name: the same row plays. */
    static void renameFormerFactoryIrs (juce::ValueTree& tree);
    void restoreCabinetOpening (juce::ValueTree& tree);
    /** Draws again the cabinets a restored state describes but whose response it lacks. */
    void resynthesiseDrawnCabinets (juce::ValueTree& tree);

protected:
    /** Runs one chunk of at most the prepared block size through the chain, in place. Audio thread. */
    virtual void processChain (juce::AudioBuffer<float>& chunk) noexcept;
    /** Keeps time-driven parts going for a block that carries samples but no channels. Audio thread. */
    virtual void processWithoutAudio (int numSamples) noexcept;
    /** The latency of the captures playing now, in samples (the larger of the two). Any thread. */
    virtual int captureLatency() const noexcept { return capturedBlock_.latencySamples(); }
    /** Renders a cabinet into WAV bytes and microphone parts: 16384 samples, or 8192 for a
        live preview, at 48 kHz. The cabinet pool's thread only. */
    virtual CabSynthesis synthesiseCab (const pallon::State& cabinet, bool live);

private:
    /** One parameter watched for non-finite values. */
    struct GuardRecord
    {
        std::atomic<float>* value;
        float defaultValue;
        bool holdLast;
        float lastGood;
    };

    /** One parameter of the tree with the value the audio path reads. */
    struct TreeParameter
    {
        juce::RangedAudioParameter* parameter;
        std::atomic<float>* value;
    };

    /** The normalised value a parameter tree gives each entry of treeParameters (its present
        value where the tree does not name it). Any thread. */
    std::vector<float> targetValuesOf (const juce::ValueTree& parameterTree) const;
    /** Sets each entry of treeParameters to its normalised target, notifying the host. Any thread. */
    void applyParameterValues (const std::vector<float>& target);
    /** After a restore's values (generation applied) were written: while a newer restore began
        during the last writes, some of them may have landed after its own, so its values are
        written again, until none began meanwhile. Any thread. */
    void applyNewestRestoreValues (std::uint64_t applied);
    /** The plain value of every parameter of the tree now. Any thread. */
    std::vector<float> currentParameterValues() const;
    /** True when the cached block no longer tells the parameter values or the input choice;
        the caller holds the cache lock. */
    bool cacheIsBehind() const noexcept;
    /** A state tree with the parameter values and the input choice of now written in. Any thread. */
    juce::ValueTree withCurrentValues (juce::ValueTree tree) const;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    /** What the chain reads, taken once per chunk. Audio thread (and preparation). */
    chain::Controls snapshot() const noexcept;
    /** The amp EQ as its parameters, the product's kind and the loaded device's own tone give it. Audio thread. */
    dsp::PreampEq::Settings pullAmpEqSettings() const noexcept;
    /** Offline, before the first block after a preparation or a restore: brings in what was
        asked to load and starts every ramp settled, so the render is the settled amp's sound
        from its first sample. The caller's thread (the host's render thread). */
    void settleOffline();
    /** One message-thread turn of the settling: the timer's work, a load out waited for and
        taken; true when nothing is left out on this side (cabinet drawings on their way only
        with followDrawings). Message thread. */
    bool settleStep (double deadlineMs, bool followDrawings);
    /** settleStep on the message thread, from another thread: false when it did not run by
        the deadline, else its answer in settled. */
    bool settleStepOnMessageThread (double deadlineMs, bool& settled);
    /** Keeps why an offline render began without something, and writes it to the debug output. */
    void reportOfflineProblem (const juce::String& problem);
    /** The body of checkBypassWire; the caller holds wireCheck. Returns the latency to report. */
    int updateBypassWire();
    /** Tells the host the latency when it changed; called with no lock held. */
    void reportLatency (int total);
    /** Hands amp_blend_wet and amp_blend_hz to the rig player's amp blend when they changed;
        the first call on the message thread also starts the clean-match fits. The caller
        holds wireCheck. */
    void applyAmpBlend();
    float stereoModeValue() const noexcept;
    void processWidened (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void processInPlace (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    class SynthesisJob;
    class DrawnJob;
    /** Queues a synthesis of a drawn cabinet, applied only while the state still names it. */
    void requestDrawnOnce (const pallon::State& cabinet, const juce::String& text);
    /** A finished requestCabSynth job, on the message thread. */
    void finishSynthesis (int generation, const pallon::State& cabinet, const CabSynthesis& result, bool live);
    /** Keeps a finished drawing for the message thread and asks its loop to adopt it. Any thread. */
    void postDrawing (std::function<void()> adopt);
    /** Adopts the drawings that have landed, in the order they landed. Message thread. */
    void takeDrawings();
    /** Waits until the cabinet pool is idle or the deadline passed, adopting each drawing as it
        lands; true when idle. Message thread. */
    bool waitForDrawings (double deadlineMs);
    /** A finished drawn job, on the message thread. */
    void finishDrawn (const pallon::State& cabinet, const juce::String& text, const CabSynthesis& result);
    /** Makes synthesised bytes the user IR of a tree and asks the pump to reload. */
    void adoptSynthesisedIr (juce::ValueTree& tree, const pallon::State& cabinet,
                             std::shared_ptr<const juce::MemoryBlock> bytes, std::shared_ptr<const CabParts> parts);
    /** The response settings of the cabinet parameters, as the pump applies them. */
    dsp::Convolver::Shaping cabinetShaping() const noexcept;
    /** Loads the factory response of a cab_ir index; false when the product has none. */
    bool loadFactoryIr (int index);

    // Members in construction order; the destructor's own steps run before they go in reverse.
    int preparedBlockSize_ = 0;
    std::atomic<double> preparedRate_ { 0.0 };
    std::vector<GuardRecord> guards;
    std::vector<TreeParameter> treeParameters;
    const Product& product_;
    juce::AudioProcessorValueTreeState state;
    Workspace workspace_;
    // The store outlives the checker that writes it; both outlive every other member.
    std::shared_ptr<prefs::UpdateStore> updateStore;
    mirelka::appkit::UpdateChecker updateChecker_;

    // One worker each; the framework names pool workers "Pool".
    juce::ThreadPool capturePool_ { 1 };
    // Destroyed before the capture pool: a job still running uses only what it holds.
    core::CapturedBlock capturedBlock_;
    // The capture pump's message-side state; the chain's output boost reads the selector.
    std::atomic<int> boostSelectorIndex { -1 };
    std::atomic<double> hostTempo_ { 0.0 }; // the play head's tempo, written once per block
    // Device and position memory (message thread).
    int restoreCounter = 0;
    bool deviceSynced = false;
    float lastDeviceValue = -1.0f;
    std::array<float, 6> seenPositions {};
    float appliedDevice = -1.0f;
    float appliedDeviceRaw = -1.0f;
    std::array<float, 6> appliedPositions {};
    int demoIndex_ = -1;
    juce::String demoProblem_;
    std::atomic<int> cabinetGeneration { 0 };
    int appliedCabinetGeneration = 0;
    // Background jobs and calls posted to the message thread hold it weakly.
    std::shared_ptr<int> alive = std::make_shared<int> (0);
    // Finished drawings wait here for the message thread: its loop takes them, or a render on
    // that thread, which holds the loop, takes them itself.
    std::mutex landedLock;
    std::vector<std::function<void()>> landedDrawings;
    juce::WaitableEvent drawingLanded;
    juce::ThreadPool cabinetPool_ { 1 };

    std::atomic<int> midiProgram { -1 };
    std::array<std::atomic<int>, 128> midiControllers {};

    chain::ChainCore chain_;
    dsp::Gate::Tuning gateTuning; // the message side's copy
    float lastGateDecay = -1.0f;

    int workChannels = 0;
    juce::AudioBuffer<float> workBuffer;
    std::atomic<int> inputChoice_ { 0 };
    std::atomic<int> ampTapOrder { 11 };
    std::atomic<float>* inTrim = nullptr;
    std::atomic<float>* outTrim = nullptr;
    std::atomic<float>* limiterCeiling = nullptr;
    std::atomic<float>* gateThreshold = nullptr;
    std::atomic<float>* gatePosition = nullptr;
    std::atomic<float>* phaserPlace = nullptr;
    static constexpr std::array<const char*, 10> delayParameterIds {
        "delay_sync", "delay_host_tempo", "delay_div", "delay_bpm", "delay_time_ms",
        "delay_repeats", "delay_dark", "delay_offset", "delay_mix", "delay_place"
    };
    std::array<std::atomic<float>*, 10> delayParameters {}; // in the order of delayParameterIds
    static constexpr std::array<const char*, 6> reverbParameterIds {
        "reverb_type", "reverb_mix", "reverb_decay", "reverb_predelay", "reverb_hpf_hz", "reverb_place"
    };
    std::array<std::atomic<float>*, 6> reverbParameters {}; // in the order of reverbParameterIds
    std::array<std::atomic<float>*, 5> compParameters {};   // attack, release, character, threshold, ratio
    std::atomic<float>* tunerMute = nullptr;
    std::array<std::atomic<float>*, 3> driveParameters {};  // gain, tone, volume
    std::array<std::atomic<float>*, 21> bassParameters {};  // in the order of bassParameterIds
    std::array<std::atomic<float>*, 5> outputParameters {}; // out_boost, preamp_boost, cab_mix, preamp_sel1, preamp_sel2
    std::atomic<float>* levelCompensation = nullptr;
    std::array<std::atomic<float>*, 21> ampEqParameters {}; // in the order of ampEqParameterIds
    const std::atomic<bool>* viewLitSetting = nullptr;      // the product's cached view_lit_by_guitar

    bool reselect = true;
    std::atomic<bool> cabinetReload { true };

    std::array<std::atomic<float>*, blocks::count> blockOn {};
    std::array<std::atomic<float>*, blocks::count> presentValue {};
    std::atomic<float>* stereoMode = nullptr;
    std::atomic<float>* compAmount = nullptr;
    std::array<std::atomic<float>*, 5> phaserParameters {}; // mix, rate, depth, feedback, stages

    /** Owned by the processor's parameter list, outside the parameter tree. */
    juce::AudioParameterBool* bypass = nullptr;

    std::mutex wireCheck; // preparation and the wire check, which may run on different threads
    // Raised by a preparation and a restore; an offline block settles first and lowers it.
    std::atomic<bool> settleAsked { false };
    mutable std::mutex offlineProblemLock;
    juce::String offlineProblem_;
    std::atomic<int> latencyToReport { 0 };
    std::atomic<bool> latencyReporting { false };
    std::atomic<int> latencyTold { 0 };

    int defaultDeviceIndex = 0;
    std::atomic<bool> stateRestored { false };
    int autoStereoMode = 0;

    // The state cache: what a host gets when it asks off the message thread.
    juce::CriticalSection stateCacheLock;
    juce::MemoryBlock cachedState;
    // What the cached block says of every parameter of the tree (plain values, in the order
    // of treeParameters) and of the input choice, so a request can tell whether they moved.
    std::vector<float> cachedParameterValues;
    int cachedInputChoice = -1;
    std::atomic<bool> stateDirty_ { true };
    // Whether the tree moved beyond its parameters' values since the cache was written.
    std::atomic<bool> treeMoved_ { true };
    // Every change the tree told its listener of, from any thread; with the parameters' moves
    // (their values as soundStamp last saw them) it makes soundStamp.
    std::atomic<std::uint64_t> treeChanges_ { 0 };
    std::vector<float> stampValues;
    std::uint64_t parameterMoves = 0;
    void markTreeMoved();
    juce::String presetName_ { pluginstate::noPreset };
    int lastActiveRegister = -1;
    std::atomic<int> restoresPending { 0 };
    // Held by a restore off the message thread while it sets the values, and by each timer tick.
    std::mutex hostRestoreLock;
    // The newest restore and the normalised values it sets (one per entry of treeParameters), so
    // that only the newest restore's message-thread part runs and an older one running while a
    // newer one is being set is brought back to the newer values.
    std::mutex restoreTargetLock;
    std::vector<float> restoreTarget;
    std::atomic<std::uint64_t> restoreGeneration { 0 };
    std::vector<juce::ValueTree> cachedRegisterTrees;
    int stateRefreshCounter = 0;
    EmbeddedIrStore embeddedIrStore;

    std::unique_ptr<ProductEngine> engine;
    std::unique_ptr<TunerReading> tuner_;
    // Hum learning: the learner's exchange, the listening on the timer, and whether the chain
    // feeds the tuner's ring for it.
    HumLearnExchange humExchange;
    HumListening humListening;
    std::atomic<bool> hearHum { false };
    std::atomic<float> humQuietWidth { 3.0f };
    float* humQuietSetting = nullptr;

    // The cabinet: the renderer of the cabinet pool's jobs, the response in the convolver, the
    // newest synthesised IR adopted into the store, and what the pump compared last.
    std::unique_ptr<pallon::synth::PairRenderer> cabRenderer;
    InstalledCabinetIr installedIr;
    juce::String lastSynthesisedId;
    std::shared_ptr<const CabParts> lastSynthesisedParts;
    int lastCabIrIndex = -1;
    juce::ValueTree pumpedTree; // the parameter tree the pump saw last
    juce::String lastCabinetText;
    // The user IR bytes the pump chose last, for a reload off the message thread.
    std::atomic<const juce::MemoryBlock*> currentUserIrBytes { nullptr };

    juce::WeakReference<AmpProcessor>::Master masterReference;
    friend class juce::WeakReference<AmpProcessor>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpProcessor)
};
