#pragma once

#include "capture/rig/Rig.h"
#include "capture/rigplayer/AmpBlendPath.h"
#include "capture/rigplayer/BlendSelection.h"
#include "capture/rigplayer/BypassWire.h"
#include "capture/rigplayer/ButterworthCascade.h"
#include "capture/rigplayer/LagTable.h"
#include "capture/rigplayer/NamStage.h"
#include "capture/rigplayer/SlotBlend.h"
#include "capture/rigplayer/ToneBands.h"
#include "dsp/convolution/BandFilter.h"
#include "dsp/core/Biquad.h"
#include "dsp/core/Spec.h"

#include <array>
#include <map>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirelka::rigplayer
{
/** Per-model alignment of the captures with the dry signal, published to the audio thread.
    Entries are single aligned words, so a table rewritten in place is read entry by entry
    either old or new. Allocated on the message thread only. */
struct ModelAlignment
{
    /** A table for max(16, models) models: delays 0, no inversion, all-passes 1 (none). */
    explicit ModelAlignment (std::size_t models);

    std::uint64_t capacity = 0;                          ///< models the arrays hold
    std::unique_ptr<std::atomic<std::int32_t>[]> delays; ///< samples at the running rate
    std::unique_ptr<std::atomic<bool>[]> invert;         ///< the model's output is inverted
    std::unique_ptr<std::atomic<float>[]> allpass;       ///< two first-order all-pass coefficients per model
};

/** Crossfade shape inside a gap between two captured steps. */
struct BlendShape
{
    double point = 0.5; ///< where in the gap the blend passes 0.5
    double width = 1.0; ///< share of the gap the crossfade spans, 0 .. 1
};

/** Where the gain position lies among the captured steps that match the other settings. */
CaptureSelection selectCaptures (const device::CaptureSet& captures, const device::Settings& settings,
                                 const std::string& gainName, double value, BlendShape shape, double beyondScale);

/** The control's numeric value nearest to a number (the first on a tie); empty when none. */
std::string nearestValueText (const device::RigControl& control, double value);

/** Plays the nam stage of a rig: two play slots, each a capture stage, crossfaded by the
    share the control side wants, level matched and delay aligned, wrapped in the stage's
    gains and filters and the rig's dry blend.

    The control side (message thread) changes what is played only through the hand-over
    members (atomics below); the playing side (prepare while audio is stopped, process on the
    audio thread) picks each change up at the start of the next chunk.
    Audio thread: safe (process). */
class RigPlayer
{
public:
    /** One load for the capture pool; moved, never copied. */
    struct LoadJob
    {
        std::int32_t slot = 0;                                                  ///< play slot 0 or 1
        std::uint64_t model = 0;                                                ///< 1-based model
        std::string name;                                                       ///< the capture file
        nam::NamStage::Bytes bytes;                                             ///< its bytes when read before
        std::function<std::vector<std::uint8_t> (const std::string&)> readFile; ///< the pack reader
        double sampleRate = 48000.0;                                            ///< rate to build for
        std::int32_t blockSize = 512;                                           ///< block to build for
        std::int32_t channels = 2;                                              ///< channels to build for
        std::uint64_t generation = 0;                                           ///< the player's generation when made

        LoadJob() = default;
        LoadJob (LoadJob&&) = default;
        LoadJob& operator= (LoadJob&&) = default;
    };

    /** A finished load. */
    struct Loaded
    {
        LoadJob job;                ///< the job it served
        nam::NamStage::Bytes bytes; ///< the capture's bytes
        bool fetched = false;       ///< this load read them
        nam::NamStage::Built built; ///< the instance, empty when the build failed
    };


    /** Not prepared; process refuses until prepare succeeds. */
    RigPlayer();

    /** Prepares for a rate (48000 when not in (0, 3 MHz]), a largest chunk and 1 or 2
        channels; false (not prepared) for other channel counts, a block of 0 or less or a
        refused filter. Audio stopped. */
    bool prepare (const dsp::Spec& spec);

    /** Plays a block in place, in chunks of at most blockSize; false when refused (buffers
        untouched) or when a stage or filter failed. */
    bool process (float* const* channelData, int numChannels, int numSamples) noexcept;

    /** Loads a nam stage with a reader of its pack; false (nothing loaded) for another kind
        or a stage without capture files. Message thread. */
    bool loadStage (const device::RigStage& namStage, std::function<std::vector<std::uint8_t> (const std::string&)> reader);
    /** Unloads: nothing is wanted or played, a new load generation starts. Message thread. */
    void clear();
    /** The loaded stage's tone controls. */
    std::vector<device::ToneControl> controls() const;

    /** The rig's own tone as the editor draws it: the frequency grid, each placement's summed
        level curve in dB on it, each placement's band sections as last designed, and the rate
        they were designed at. A read-only view of the player's message-thread state. */
    struct ToneCurveView
    {
        const std::vector<double>& gridHz;
        const std::array<std::vector<double>, 2>& curveDb;
        const std::array<BandBlock, 2>& bands;
        double sampleRate;
    };
    /** The view above; valid while the player lives and nothing reloads. Message thread. */
    ToneCurveView toneCurveView() const noexcept { return { grid, toneCurve, designedBands, sampleRate }; }
    /** Moves a control to a number; false for an unknown name or an unusable number. */
    bool setControl (const std::string& name, double value);
    /** Moves a control to a value text; false when no capture or position holds it. */
    bool setControlText (const std::string& name, const std::string& text);
    /** The selection, pair, wanted models, weight and levels from the current values. */
    void resolveModels();
    /** True while a nam stage is loaded. */
    bool isLoaded() const noexcept { return loaded; }
    /** The loaded nam stage; empty when none is. */
    const device::RigStage& loadedStage() const noexcept { return stage; }
    /** The load generation; a finished load of an older one is refused. */
    std::uint64_t loadGeneration() const noexcept { return generation; }
    /** True while a capture load job is out. */
    bool isLoadPending() const noexcept { return loadPending; }
    /** The continuously blended gain control's name; empty when the stage has none. */
    const std::string& gainControlName() const noexcept { return gainName; }
    /** Steps of the gain control's sweep. */
    std::int32_t gainSweepSteps() const noexcept { return gainSweep; }
    /** The captured steps the last resolution chose among. */
    const CaptureSelection& captureSelection() const noexcept { return selection; }
    /** The stage's lag table in force. */
    const LagTable& lags() const noexcept { return lagTable; }
    /** Takes a lag table with new clean matches: adopts it, re-delays both play slots and
        republishes the alignment. Message thread. */
    void takeLagTable (const LagTable& table);
    /** The crossfade shape between two captured steps, used from the next resolveModels. */
    void setBlendShape (BlendShape shape) noexcept
    {
        blendPoint = shape.point;
        blendWidth = shape.width;
    }
    /** The stage play slot 0 or 1 plays now. Audio thread: safe. */
    const nam::NamStage* playingStage (int slot) const noexcept { return playing[slot & 1].load (std::memory_order_acquire); }
    /** The share play slot 1 is wanted at, 0 .. 1 (slot 0 has the rest). Any thread. */
    float slotOneShare() const noexcept { return wantedWeight.load (std::memory_order_relaxed); }
    /** Whether each slot's capture is level matched; taken at the next chunk. Audio thread: safe. */
    void setLevelCompensation (bool on) noexcept { levelCompensation.store (on, std::memory_order_relaxed); }
    /** The amp blend's dry share, 0 .. 1, taken at the next chunk. Any thread. */
    void setAmpBlendDryShare (float share) noexcept { ampBlend.dryShare.store (share, std::memory_order_relaxed); }
    /** The amp blend's crossover in Hz, taken at the next chunk. Any thread. */
    void setAmpBlendCrossoverHz (float hz) noexcept { ampBlend.crossoverHz.store (hz, std::memory_order_relaxed); }
    /** Frees what the audio thread let go: the slots' replaced captures, retired alignment
        tables and the FIR filters' old kernels. Message thread. */
    void commitPending();
    /** Serves the request the audio thread posted from the capture its slot played before,
        when the slot's other stage still holds it: the slot switches to it without a load.
        Message thread, before nextLoadJob. */
    void useCached();
    /** The job for the request the audio thread posted, or nothing. Message thread. */
    std::optional<LoadJob> nextLoadJob();
    /** Reads (when needed) and builds one job's capture. Capture pool; touches no player. */
    static Loaded load (LoadJob&& job);
    /** Takes a finished load: installs and activates it, or reports the slot's failure. */
    void accept (Loaded&& loaded);

    /** For an offline render, before any audio since preparation: takes what the control side
        handed over (a capture just activated, tone filter responses) at once, asks for the next
        capture the blend wants, and once none is missing starts the blend, the slot delays and
        every level where a player that has played a while stands. True when no capture is
        left to ask for or to take. Audio thread. */
    bool settle() noexcept;
    /** The control side has nothing out: no load job, no request to serve, no filter response
        waiting to be handed over. Message thread. */
    bool controlSideIdle() const noexcept;


private:
    // Tests post what only the audio thread writes (a load request) without a running audio thread.
    friend struct RigPlayerTestPeer;

    // Types of the player's own state.
    /** One stage filter's settings: corner, order and placement (0 off, 1 pre, 2 post). */
    struct StageFilterSpec
    {
        std::atomic<double> hz { 0.0 };            ///< corner frequency in Hz
        std::atomic<std::int32_t> order { 0 };     ///< Butterworth order, 1 .. 8
        std::atomic<std::int32_t> placement { 0 }; ///< 0 off, 1 before the captures, 2 after
    };

    /** A distinct capture file of the loaded stage. */
    struct ModelEntry
    {
        std::string name;           ///< the file's name in the pack
        nam::NamStage::Bytes bytes; ///< its bytes once read
    };

private:
    // Tone and blend: the tone curves' FIR taps, the band mailbox's ends, the dry blend's values, filter and gains, and the amp blend.
    device::Settings blendValues;               ///< blend values
    std::array<std::vector<float>, 2> toneTaps; ///< tone FIR taps per placement
    std::vector<float> dryTaps;                 ///< dry blend FIR taps
    std::atomic<bool> toneFilterOff[2];         ///< no tone FIR filter before (0) / after (1)
    std::atomic<bool> hasBlend { false };       ///< the stage has a dry blend
    std::atomic<bool> dryFilterOff { true };    ///< no dry FIR filter
    std::atomic<float> dryGain { 0.0f };        ///< dry blend gain
    std::atomic<float> wetGain { 1.0f };        ///< wet blend gain
    AmpBlendPath ampBlend;                      ///< blends the aligned clean input into the low end

    /** The placement's summed level curves, their FIR taps and the tone filter that plays
        them (off when flat). Message thread. */
    void rebuildToneCurve (int placement);
    /** Starts both tone filters on a unit impulse, so that a first curve fades in from the
        dry signal (prepare, audio stopped). */
    void primeToneFilters();
    /** Designs the placement's tone band sections and publishes them to the audio thread. */
    void rebuildBands (int placement);
    /** The blend's dry-path filter, then its gains. Message thread. */
    void rebuildBlend();
    /** Dry and wet gains of the blend at its current value. Message thread. */
    void updateBlendGains();
    /** Rebuilds what one tone control feeds after its value changed. Message thread. */
    void redesignTone (const device::ToneControl& control);
    /** Hands a band block to the placement's mailbox; dropped when no slot is free. */
    void publishBands (int placement, const BandBlock& block);
    /** Adopts the placement's newest published band block, if any. Audio thread. */
    void takeBands (int placement) noexcept;
    /** Runs the placement's tone band cascade on all prepared channels. Audio thread. */
    void applyBands (int placement, float* const* channelData, int n) noexcept;

private:
    // Control side: loading and control resolution fill these; playing side: prepare and process.
    BandCascade bandCascades[2];                                            ///< tone band cascade before (0) and after (1) the captures
    std::uint64_t generation = 0;                                           ///< load generation
    bool loadPending = false;                                               ///< a load job is out
    bool loaded = false;                                                    ///< a nam stage is loaded
    std::string gainName;                                                   ///< the continuously blended gain control
    std::atomic<bool> levelCompensation { true };                           ///< apply slotLevel
    BandFilter toneFilters[2];                                              ///< tone FIR filter before (0) and after (1) the captures
    std::function<std::vector<std::uint8_t> (const std::string&)> readFile; ///< pack file reader
    std::int32_t gainSweep = 0;                                             ///< its step count
    CaptureSelection selection;                                             ///< last capture selection
    CapturePair pair;                                                       ///< the two captures to play
    double blendPoint = 0.5;                                                ///< crossfade centre between two captures
    double blendWidth = 1.0;                                                ///< crossfade width
    double beyondScale = 0.05;                                              ///< dB per step beyond the captured range
    double parkSeconds = 2.0;                                               ///< a silent slot runs this long before it is parked
    std::vector<double> grid;                                               ///< master frequency grid, 121 points 20 .. 20000 Hz
    std::array<std::vector<double>, 2> toneCurve;                           ///< tone curve per placement, dB on grid
    std::array<BandBlock, 2> designedBands {};                              ///< band sections last designed per placement, for drawing
    double preparedRate = 0.0;                                              ///< the rate of the previous prepare
    bool prepared = false;                                                  ///< process may run
    std::int32_t appliedDelay[2] {};                                        ///< the delay last applied to each lag line
    std::int32_t stageFiltersSeen = 0;                                      ///< the version designed last
    bool redesignStageFilters = true;                                       ///< design on the next chunk
    ButterworthCascade stageFilterCascades[2];                              ///< [0] high-pass, [1] low-pass
    BandSlot bandSlots[2][4];                                               ///< band block mailbox per placement
    std::atomic<std::int32_t> currentBandSlot[2];                           ///< newest unread band block per placement, -1 none
    bool parkedSeen[2] {};                                                  ///< park flags of the previous chunk
    std::vector<float> lagScratch;                                          ///< lag line scratch, blockSize floats
    std::int32_t lastChannels = 0;                                          ///< channels of the previous process call
    float beyondGainNow = 1.0f;                                             ///< smoothed beyond gain
    float slotLevelNow[2] { 1.0f, 1.0f };                                   ///< smoothed slot levels
    float dryGainNow = 0.0f;                                                ///< smoothed dry gain
    float wetGainNow = 1.0f;                                                ///< smoothed wet gain
    BandFilter dryFilter;                                                   ///< dry blend FIR filter
    BypassWire dryDelay;                                                    ///< delays the dry reference by the stages' latency
    std::array<std::vector<float>, 2> slotBBuffers;                         ///< play slot 1's signal per channel
    std::array<std::vector<float>, 2> dryBuffers;                           ///< the dry reference per channel
    std::string previousRigKey;                                             ///< rigKey when a table was last adopted
    std::string rememberedReference;                                        ///< reference of the last adopted table
    double rememberedRate = 0.0;                                            ///< rate of the last adopted table
    std::map<std::string, int> rememberedLags;                              ///< lags of the last adopted table
    std::vector<double> modelRates;                                         ///< per model its rate when last activated; NaN before
    std::unique_ptr<ModelAlignment> alignment;                              ///< the table the control side fills

    double effectiveRate (std::size_t modelIndex) const;
    std::int32_t maxAlignmentDelay() const;
    void processChunk (float* const* channelData, int numChannels, int offset, int n, bool& ok) noexcept;
    void applySwap() noexcept;
    void applySlotDelay (int slot, const BlendStep& step) noexcept;
    /** A slot's lag line takes its delay word at once, emptied. Audio thread. */
    void setSlotDelayAtOnce (int slot, std::int32_t delay) noexcept;
    /** Every smoothed level at its target, the amp blend at its settings. Audio stopped. */
    void snapLevels() noexcept;

private:
    // Playing side: the running rate, the stage each slot plays, the hand-over of shares, loads, levels and filters, their state in force, and their helpers.
    double sampleRate = 48000.0;                         ///< running rate
    std::int32_t blockSize = 0;                          ///< largest chunk process handles at once
    std::int32_t channels = 1;                           ///< prepared channels, 1 or 2
    nam::NamStage stageSlot[2][2];                       ///< per play slot: the stage it plays and the one holding the capture played before
    std::uint64_t heldModel[2][2] {};                    ///< the model (1-based, 0 none) each of those stages holds; message thread
    std::atomic<nam::NamStage*> playing[2];              ///< the stage the audio thread plays per slot
    std::atomic<std::uint64_t> wantedModel[2];           ///< model (1-based, 0 none) each slot should play
    std::atomic<bool> swapPending { false };             ///< news of a stage just activated
    std::atomic<std::int32_t> swapSlot { 0 };            ///< its play slot
    std::atomic<std::uint64_t> swapModel { 0 };          ///< its model
    std::atomic<std::int64_t> swapLatency { 0 };         ///< samples it runs before taking share
    std::atomic<std::int32_t> swapDelay { 0 };           ///< its lag line delay
    std::atomic<bool> alignmentReset { false };          ///< resets the blend state
    std::atomic<std::uint64_t> slotDelay[2];             ///< per slot (model << 32) | delay
    BlendState blend;                                    ///< two-slot blend state
    std::int64_t parkSamples = 0;                        ///< parkSeconds at the running rate
    std::atomic<float> inputGain { 1.0f };               ///< linear stage input level
    std::atomic<float> outputGain { 1.0f };              ///< linear stage output level
    StageFilterSpec stageFilters[2];                     ///< [0] high-pass, [1] low-pass
    std::atomic<std::int32_t> stageFiltersVersion { 0 }; ///< advanced after each change of stageFilters
    std::int32_t stageFilterPlacement[2] {};             ///< placement in force: 0 off, 1 pre, 2 post
    LagLine lagLines[2];                                 ///< per slot delay line
    std::int32_t lagFadeSamples = 1;                     ///< crossfade of a lag change, 10 ms
    float inputGainNow = 1.0f;                           ///< smoothed input gain
    float outputGainNow = 1.0f;                          ///< smoothed output gain
    std::array<std::vector<float>, 2> silence;           ///< zeroed stand-in for a channel not given
    std::atomic<std::uint64_t> blockCount { 0 };         ///< counted on entry to every process call
    std::atomic<float> wantedWeight { 0.0f };            ///< share of play slot 1, 0 .. 1
    std::atomic<std::uint64_t> request { 0 };            ///< load request from the audio thread: model x 2 + slot
    std::atomic<std::int32_t> failedSlot { 0 };          ///< play slot + 1 of a failed request
    std::atomic<float> beyondGain { 1.0f };              ///< gain beyond the captured range
    std::atomic<float> slotLevel[2];                     ///< linear level of each slot's capture

    /** Recomputes both play slots' delays. */
    void refreshSlotDelays();
    /** The slot's stage that it does not play now. Message thread. */
    nam::NamStage& spareStage (int slot, std::uint64_t*& model) noexcept;
    /** Makes a stage slot's new capture the one a play slot plays, with its news. */
    void activate (int slot, nam::NamStage& stageOfSlot, std::uint64_t model);
    /** Input and output gains from the stage's levels. */
    void updateLevels();
    /** Stage filter settings from the stage's high- and low-pass. */
    void applyStageFilters();
    /** Total latency of a stage in samples: receptive field, conversion and one block. */
    std::uint64_t stageLatency (const nam::NamStage& stageOfModel) const;
    /** Latency figures after a change of rate (prepare, audio stopped). */
    void rerate();
    /** The model entry of a 1-based model, or an empty one. */
    const ModelEntry& modelAt (std::size_t model) const;
    /** Designs both stage filters from stageFilters. Audio thread. */
    void redesignStageFilterCascades() noexcept;
    /** Runs the stage filters whose placement in force is 1 (pre) or 2 (post) on up to two
        channels. Audio thread. */
    void applyStageFilters (int placement, float* const* channelData, int numChannels, int n) noexcept;

private:
    // Loading side: the stage's models and control values, its lag table and the alignment published from it.
    device::RigStage stage; ///< copy of the loaded nam stage
    /** A replaced alignment table and the block count when it was replaced. */
    struct RetiredAlignment
    {
        std::unique_ptr<ModelAlignment> table; ///< the table
        std::uint64_t stamp = 0;               ///< blockCount at its replacement
    };

    std::vector<ModelEntry> models;                              ///< distinct capture files of the stage
    std::vector<std::int32_t> modelOfFile;                       ///< file index to model index
    device::Settings settings;                                   ///< capture control values
    double gainValue = 0.0;                                      ///< the gain control's value
    device::Settings toneValues;                                 ///< tone control values
    LagTable lagTable;                                           ///< the stage's lag table
    std::int32_t lagOffset = 0;                                  ///< continuity offset, -2048 .. 2048 samples
    std::string rigKey;                                          ///< identity of the loaded rig
    std::atomic<ModelAlignment*> publishedAlignment { nullptr }; ///< the table the audio thread reads
    std::vector<RetiredAlignment> retiredAlignments;             ///< replaced tables not yet freed

    /** Delay (0 .. 128) that aligns a model (1-based) when it plays in a stage. */
    std::int32_t delayOfModel (std::size_t model, const nam::NamStage& stageOfModel) const;
    /** Recomputes and publishes the alignment table (in place when it has room). */
    void rebuildAlignment();
    /** Decides the lag offset for a new lag table and remembers the table. */
    void adoptLagTable (const LagTable& table, bool onLoad);
    /** Frees the retired alignment tables no audio call can still hold. Message thread. */
    void freeRetiredAlignments();
};
} // namespace mirelka::rigplayer
