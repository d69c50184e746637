#pragma once

#include "capture/analysis/RollingSpectrumTap.h"
#include "capture/device/DeviceLibrary.h"
#include "capture/rigplayer/LagTable.h"
#include "capture/rigplayer/RigPlayer.h"
#include "dsp/core/Spec.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace core
{
/** The amp block of a processor: the product's capture packs, the selected pack's rig played
    by a rig player, and the hand-over of capture loads (and clean-match fits) between the
    message thread, the processor's one-thread capture pool and the audio thread.

    Message thread: every operation except process and latencySamples. Pool jobs never touch
    the block; their completions come back through the message loop and do nothing once the
    alive token is gone. Audio thread: safe (process, latencySamples). */
class CapturedBlock
{
public:
    /** One multi-position control of the loaded rig, for a selector. */
    struct Selector
    {
        juce::String name;        ///< the control's name
        juce::StringArray values; ///< its value texts in rig order
        std::int32_t chosen = 0;  ///< index of its default value in values, 0 when absent
    };

    /** The model file a capture plays from, to save as a plain model file of its own. */
    struct ModelFile
    {
        juce::String name;       ///< the file's name without its folder and its extension
        juce::MemoryBlock bytes; ///< the model as plain model text; empty when nothing plays
        double dial = 0.0;       ///< dialPosition of the model, 0 when unknown
    };

    /** Samples each device-scope ring holds. */
    static constexpr int scopeSize = 2048;
    /** The pack reader handed to the rig player. */
    using Reader = std::function<std::vector<std::uint8_t> (const std::string&)>;

    /** The device scope the captured-amp panel reads while the audio thread writes it; every
        word a reader looks at is a relaxed atomic. */
    struct DeviceScope
    {
        std::array<std::atomic<float>, scopeSize> scopeIn {};  ///< amp input, channel 0, before plainGain and level
        std::array<std::atomic<float>, scopeSize> scopeOut {}; ///< rig player output, channel 0, same positions
        std::atomic<std::int32_t> scopeWrite { 0 };            ///< next write position in both rings
        std::atomic<std::int32_t> scopeSeq { 0 };              ///< odd while a block is being written into the rings
        mirelka::analysis::RollingSpectrumTapT<14> scopeTap;   ///< column history: input first, output second
    };

    std::function<void()> onLoaded; ///< message thread: after every accepted load (the processor's latency update)

    /** An empty block: no packs, nothing selected, the player empty. */
    CapturedBlock();
    /** Expires the alive token first, so queued completions and running jobs leave the block alone. */
    ~CapturedBlock();

    CapturedBlock (const CapturedBlock&) = delete;
    CapturedBlock& operator= (const CapturedBlock&) = delete;

    /** Prepares the player, the level ramp (one second) and the device scope for a host rate,
        largest chunk and channel count (the player takes 1 or 2); false when the player
        refuses. Audio stopped. */
    bool prepare (const dsp::Spec& spec);

    /** Audio thread: the amp stage. Scopes the input (channel 0), applies plainGain and level,
        runs the rig player in place and scopes its output. False when the player refused the
        buffers (they are then left as the gains made them). */
    bool process (float* const* channelData, int numChannels, int numSamples) noexcept;

    /** The product's packs in library order. */
    const juce::Array<device::DeviceLibrary::Pack>& packs() const noexcept { return packs_; }
    /** Takes a new pack list; the selection stands until the next select. */
    void setPacks (juce::Array<device::DeviceLibrary::Pack> list) { packs_ = std::move (list); }
    /** Selects a pack (the first one when out of range) and loads its rig's nam stage. */
    void select (int index);
    /** Whether the player blends the two captures nearest the gain position. */
    bool isSmooth() const noexcept { return smooth; }
    /** Blends the two captures nearest the gain position (true) or plays the nearest alone,
        and resolves the loaded stage's models for the new shape. */
    void setSmooth (bool on);
    /** The index last passed to select, as given; -1 before the first. */
    std::int32_t selectedIndex() const noexcept { return selectedIndex_; }
    /** Display name of the selected pack; empty when none. */
    const juce::String& selectedName() const noexcept { return selectedName_; }
    /** Slot filter the processor's rescan asks the library for (2 keeps all). */
    std::int32_t slotFilter() const noexcept { return slotFilter_; }
    /** Index of the first pack whose display name equals name exactly, -1 when none. */
    std::int32_t indexOf (const juce::String& name) const;
    /** The loaded rig's controls with two or more values that are not the gain control. */
    juce::Array<Selector> selectors() const;
    /** Position text of tone control row at knob x (0..1); empty for a swept control. */
    juce::String valueText (std::int32_t row, float x) const;
    /** Audio thread: the larger conversion latency of the two stages being played, samples. */
    std::int32_t latencySamples() const noexcept;
    /** The captured gain position nearest x (the earliest of equally near ones); x when none. */
    double nearestStep (double x) const;
    /** The model now playing: of the two captures around the gain position, the second when
        its share is above one half. A container is converted to plain model text first.
        Empty when nothing is loaded, the model is not in the rig or cannot be read. */
    ModelFile currentModelFile() const;
    /** Where the loaded rig's gain dial stood for a model, as a clock position in hours
        (0 < h <= 12; the middle of the sweep is 12, every 30 degrees an hour), from the
        first record of its file whose gain setting is a plain unsigned number; 0 without a
        gain sweep or such a record. */
    double dialPosition (const device::RigFile& model) const;
    /** Sets every tone control of the loaded rig to its reference position. */
    void reapplyControls();
    /** Recomputes hasToneModel from the loaded rig's tone controls. */
    void noteToneModel();
    /** Any thread: whether the loaded rig's tone controls shape the sound (see noteToneModel). */
    bool hasToneModel() const noexcept { return hasToneModel_.load (std::memory_order_relaxed); }

    // What the processor's pump step drives the loaded rig with. Each call applies only what
    // differs from what it applied last; select (and prepare, for the gain) makes it all new.
    /** Holds the tone controls at their reference positions (true) or hands them back to the
        tone knobs, which the next applyTones then applies all again (false). */
    void setNativeControls (bool on);
    /** Moves the first two selectors to these positions (each clamped to its values). */
    void applySelectors (const std::array<std::int32_t, 2>& positions);
    /** Whether the rig's gain control is to be driven for this gain knob and processor boost:
        true, noting both, when either differs from the last noted (always after select,
        prepare and setSmooth). */
    bool takeGain (float gainKnob, bool processorBoost);
    /** Applies the six tone knobs (0..1) to the first six tone controls unless native
        controls are on or nothing is loaded: a positioned control takes the position
        valueText gives, a swept one its sweep times the knob clamped to 0..1. */
    void applyTones (const std::array<float, 6>& knobs);
    /** Input gain for a rig without a gain control, linear; ramped across one chunk. */
    void setPlainGain (float linear) noexcept { plainGain.exchange (linear); }
    /** Extra input level ahead of the player, dB (-100 or less is silence); ramped across one second. */
    void setLevelOffsetDb (float offsetDb) noexcept { levelOffsetDb.store (offsetDb, std::memory_order_relaxed); }
    /** The extra input level last set, dB. Any thread. */
    float levelOffset() const noexcept { return levelOffsetDb.load (std::memory_order_relaxed); }
    /** Hands the processor's clean blend to the player's amp blend path: the dry share
        (0..1) and the crossover, Hz, each only when it changed. */
    void setAmpBlend (float dryShare, float crossoverHz);
    /** The crossover last handed to the amp blend path, Hz (150 before the first). */
    float ampBlendCrossoverHz() const noexcept { return blendCutSeen; }
    /** The block's share of the processor's pump step: commits waiting stages and filters,
        frees retired alignment tables, hands at most one load to the pool and serves one fit. */
    void pump (juce::ThreadPool* pool);
    /** Hands finished loads to the player (what the message loop does when a load job posts
        its news); calls onLoaded, so never under a lock onLoaded takes. Message thread. */
    void takeLanded();
    /** Waits until a load job out on the pool has finished, or the deadline (a
        juce::Time::getMillisecondCounterHiRes value) passes; true when none is out. Then
        takeLanded hands it over. Message thread. */
    bool waitForLanding (double deadlineMs);
    /** Why the selected device's last capture load failed (its file missing or unreadable);
        empty after a load that succeeded or a new selection. Message thread. */
    const juce::String& loadProblem() const noexcept { return loadProblem_; }
    /** Nothing out on the control side: no load job, no request, no filter response waiting. Message thread. */
    bool controlSideIdle() const noexcept { return player_.controlSideIdle(); }
    /** For an offline render, before any audio since preparation: the player settles (see
        mirelka::rigplayer::RigPlayer::settle) and the input gains stand at their targets.
        True when no capture is left to ask for or to take. Audio thread. */
    bool settle() noexcept;

    // The clean-match fit queue; fits stay off until enableFits.
    /** Turns the fit queue on and plans the loaded stage's fits; nothing more once on. */
    void enableFits();
    /** Whether enableFits has turned the fit queue on. */
    bool fitsEnabled() const noexcept { return fitsOn; }

    /** The rig player that plays the selected pack's nam stage; the pump drives its controls
        and the chain its level matching. */
    mirelka::rigplayer::RigPlayer& player() noexcept { return player_; }
    /** The rig player, for reading. */
    const mirelka::rigplayer::RigPlayer& player() const noexcept { return player_; }
    /** Any thread: the device scope, for a view to read. */
    const DeviceScope& deviceScope() const noexcept { return scope; }
    /** Message thread: asks the scope's column history for this many columns from the next block on. */
    void requestScopeColumns (int count) noexcept { scope.scopeTap.requestColumns (count); }

    /** A reader of a shared pack's files (empty bytes when missing or unreadable). Any thread. */
    static Reader readerOf (std::shared_ptr<const device::DeviceLibrary::Pack> pack);

private:
    // Tests read the fit queue and merge fits without a pool job racing them.
    friend struct CapturedBlockTestPeer;

    /** One model file to fit against the clean reference; shared with its pool job. */
    struct FitAsk
    {
        std::shared_ptr<const device::DeviceLibrary::Pack> pack; ///< the pack whose reader reads the model
        device::CaptureSet captures;                             ///< the stage's captures with only the file to fit
        double inputDb = 0.0;                                    ///< the stage's input level
        mirelka::rigplayer::LagTable lags;                       ///< the player's lag table when asked
    };

    /** Plans the fits of the loaded stage's model files afresh. */
    void planFits();
    /** Takes fit results of a generation; results of another generation are dropped. */
    void storeFit (std::int32_t fitGeneration, std::map<std::string, mirelka::rigplayer::CleanMatch> results);
    /** Merges fitted matches under the rig's own into the player's lag table. */
    void applyFits (const std::map<std::string, mirelka::rigplayer::CleanMatch>& found);
    /** Hands the oldest ask to the pool unless a fit is in flight. */
    void serveFit (juce::ThreadPool* pool);
    /** Capture pool: fits one ask's model against the clean reference. */
    static std::map<std::string, mirelka::rigplayer::CleanMatch> fitOne (const FitAsk& ask);

    /** Finished loads waiting for the message thread, shared with the jobs that fill it. */
    struct Landings
    {
        std::mutex lock;
        std::condition_variable landed;
        std::vector<std::shared_ptr<mirelka::rigplayer::RigPlayer::Loaded>> results;
        int out = 0; // jobs on the pool whose result has not arrived yet
    };

    /** Capture pool: performs a load, leaves the result in the landings and tells the message loop. */
    static void pumpJob (CapturedBlock* block, std::weak_ptr<int> token, std::shared_ptr<Landings> landings,
                         std::shared_ptr<mirelka::rigplayer::RigPlayer::LoadJob> job);
    /** Message thread: hands a finished load to the player. */
    void pumpDone (std::shared_ptr<mirelka::rigplayer::RigPlayer::Loaded> result);

    // The pump's bookkeeping: what was last applied to the rig, and the gains ahead of it.
    std::array<float, 6> toneSeen { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f }; // tone knobs last applied; -1 none
    std::array<std::int32_t, 2> selectorSeen { -1, -1 };                        // positions last applied to the first two selectors
    float gainSeen = -1.0f;                                                     // gain knob last applied; -1 after select and prepare
    bool boostSeen = false;                                                     // processor boost last applied
    bool nativeControls = false;                                                // tone controls stay at their reference positions
    float blendMixSeen = 0.0f;                                                  // dry share last written into the amp blend path
    float blendCutSeen = 150.0f;                                                // crossover last written into the amp blend path, Hz
    std::atomic<bool> hasToneModel_ { false };                                  // noteToneModel's result; the audio thread reads it
    std::atomic<float> plainGain { 1.0f };                                      // input gain for a rig without a gain control, linear
    std::atomic<float> levelOffsetDb { 0.0f };                                  // extra input level ahead of the player, dB (relaxed)

    // The player, the device scope, the selection's copy and its generation, the fit queue and the level ramp.
    mirelka::rigplayer::RigPlayer player_;
    DeviceScope scope;
    std::shared_ptr<const device::DeviceLibrary::Pack> current;                             // copy of the selected pack
    std::int32_t generation = 0;                                                            // advanced by every select; fits of another are dropped
    std::vector<FitAsk> asks;                                                               // fits still to serve, oldest first
    bool fitBusy = false;                                                                   // a fit job is on the capture pool
    std::map<std::string, mirelka::rigplayer::CleanMatch> fits;                             // fit results of this generation by file
    juce::String fitKey;                                                                    // fit-cache key of the selected pack
    std::map<juce::String, std::map<std::string, mirelka::rigplayer::CleanMatch>> fitCache; // fits per pack key
    juce::SmoothedValue<float> level { 1.0f };                                              // audio thread: linear levelOffsetDb, ramped

    std::vector<float> inputCopy;                                     // audio thread: channel 0 before the gains, one chunk
    bool fitsOn = false;                                              // planFits plans nothing while false
    bool smooth = true;                                               // blend between the two captures nearest the gain position
    std::map<std::string, mirelka::rigplayer::CleanMatch> rigMatches; // clean matches the rig itself states
    juce::Array<device::DeviceLibrary::Pack> packs_;
    std::int32_t slotFilter_ = 2;
    std::int32_t selectedIndex_ = -1;
    juce::String selectedName_;
    float plainGainApplied = 1.0f;                          // audio thread: plainGain in force at the end of the last block
    float levelApplied = 1.0f;                              // audio thread: level factor at the end of the last block
    std::shared_ptr<int> alive = std::make_shared<int> (0); // jobs and completions hold it weakly
    std::shared_ptr<Landings> landings = std::make_shared<Landings>();
    juce::String loadProblem_;
    double preparedRate = 48000.0;
};
} // namespace core
