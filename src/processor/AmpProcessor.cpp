#include "processor/AmpProcessor.h"

#include "processor/AmpChannels.h"
#include "processor/ConstantTables.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterLayout.h"
#include "synth/PairRenderer.h"
#include "processor/ProductPrefs.h"
#include "processor/TunerReading.h"
#include "processor/channels/Engine.h"

#include <cmath>
#include <limits>

namespace
{
// A parameter read as a choice index: rounded to nearest, halves to even.
int roundedChoice (float value) noexcept
{
    return (int) std::nearbyint (value);
}

bool isHoldLast (const juce::String& id)
{
    return id == "comp" || id == "comp_threshold" || id == "comp_ratio" || id == "octave" || id == "filter"
           || id == "chorus";
}

constexpr double guitarTailSeconds = 0.1;
constexpr double bassTailSeconds = 0.17101265341043473;
} // namespace

namespace
{
// The product's early hook runs before anything reads the layout.
juce::AudioProcessorValueTreeState::ParameterLayout layoutFor (const Product& product, bool standalone, int inputChannels)
{
    if (product.earlyInit != nullptr)
        product.earlyInit (product);
    return params::createLayout (product, standalone, inputChannels);
}

// The chain's stages: the product's blocks and the parameter families its layout declares.
chain::Layout chainLayout (const Product& product, juce::AudioProcessorValueTreeState& state)
{
    chain::Layout layout;
    layout.bass = product.kind == ProductKind::bass;
    layout.hasComp = product.hasComp;
    layout.hasDrive = product.hasDrive;
    layout.hasPhaser = product.hasPhaser;
    layout.compParameters = state.getRawParameterValue ("comp") != nullptr;
    layout.driveParameters = state.getRawParameterValue ("drive_gain") != nullptr;
    layout.phaserParameters = state.getRawParameterValue ("phaser_mix") != nullptr;
    layout.cabMixParameter = state.getRawParameterValue ("cab_mix") != nullptr;
    if (layout.bass)
    {
        layout.octaveParameters = state.getRawParameterValue ("octave") != nullptr;
        layout.filterParameters = state.getRawParameterValue ("filter") != nullptr;
        layout.chorusParameters = state.getRawParameterValue ("chorus") != nullptr;
        layout.bassFilterParameters = state.getRawParameterValue ("bass_hpf") != nullptr;
    }
    return layout;
}

// The bass blocks' parameters, in the order of chain::BassControls.
constexpr const char* bassParameterIds[] = { "octave", "octave_tone_hz", "filter", "filter_release_ms", "filter_range",
                                             "filter_direction", "filter_mode", "filter_resonance", "filter_keep_lows",
                                             "filter_keep_hz", "chorus", "chorus_rate_hz", "chorus_crossover_hz",
                                             "bass_hpf", "bass_hpf_on", "bass_hpf_hz_5", "bass_hpf_hz_4", "bass_lpf",
                                             "bass_lpf_on", "bass_lpf_hz_fingers", "bass_lpf_hz_slap" };

// The amp EQ's parameters: the settings record's fields in order, then the EQ mode.
constexpr const char* ampEqParameterIds[] = { "preamp_eq_hpf_on", "preamp_eq_hpf_hz", "preamp_eq_hpf_slope",
                                              "preamp_eq_lo_db", "preamp_eq_lo_hz", "preamp_eq_b1_db",
                                              "preamp_eq_b1_hz", "preamp_eq_b1_q", "preamp_eq_b2_db",
                                              "preamp_eq_b2_hz", "preamp_eq_b2_q", "preamp_eq_b3_on",
                                              "preamp_eq_b3_db", "preamp_eq_b3_hz", "preamp_eq_b3_q",
                                              "preamp_eq_hi_db", "preamp_eq_hi_hz", "preamp_eq_lpf_on",
                                              "preamp_eq_lpf_hz", "preamp_eq_lpf_slope", "preamp_eq_mode" };

// The slopes of the EQ's high- and low-pass choices, in dB per octave.
constexpr int eqSlopes[] = { 6, 12, 18, 24, 48 };

// What the product's update checker asks and where it keeps its answers. Bass releases are
// tagged apart in the same repository.
mirelka::appkit::UpdateChecker::Config updateConfigFor (const Product& product, std::shared_ptr<prefs::UpdateStore> store)
{
    mirelka::appkit::UpdateChecker::Config config;
    config.repository = "quillmoor/varnel-amp";
    config.tagPrefix = product.kind == ProductKind::bass ? "bass-" : "";
    config.product = product.name;
    config.version = QM_VERSION;
    config.store = [store] { return store->userSettings(); };
    config.save = [store = std::move (store)] { return store->save(); };
    config.lastSeenKey = "updateLastSeenLatest";
    config.lastCheckKey = "updateLastCheckEpoch";
    config.autoCheckKey = "updateAutoCheck";
    config.intervalMs = 86400000;
    config.timeoutMs = 5000;
    return config;
}
} // namespace

AmpProcessor::AmpProcessor (const Product& product)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      product_ (product),
      state (*this, nullptr, "state",
             layoutFor (product, wrapperType == wrapperType_Standalone, getTotalNumInputChannels())),
      workspace_ ([this] { return soundState(); },
                  [this] (const juce::ValueTree& tree) {
                      // A cabinet drawing asked for by the sound being replaced must not land on this one.
                      ++cabinetGeneration;
                      auto copy = tree.createCopy();
                      keepViewState (copy);
                      state.replaceState (copy);
                      // The stored device and positions come back by name over the next ticks.
                      armDeviceRestore();
                  },
                  Workspace::Config { 4, 64, 12 }),
      updateStore (prefs::UpdateStore::forProduct (product)),
      updateChecker_ (updateConfigFor (product, updateStore)),
      chain_ (chainLayout (product, state))
{
    // Not part of the tree: hosts see it as the plug-in's own bypass, so the wrappers add none.
    auto owned = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false);
    bypass = owned.get();
    addParameter (owned.release());
    for (auto& slot : midiControllers)
        slot.store (-1);
    // The gate starts from its own settings, and the message side keeps the same copy.
    gateTuning = chain_.gate().tuningInForce();

    for (size_t n = 0; n < blockTable.size(); ++n)
    {
        const auto& entry = blockTable[n];
        if (entry.onParameter != nullptr)
            blockOn[n] = state.getRawParameterValue (entry.onParameter);
        if (entry.presentParameter != nullptr)
            presentValue[n] = state.getRawParameterValue (entry.presentParameter);
    }
    // The flagship's tuner has no power switch of its own: it runs whenever it exists.
    if (product_.console == 0)
        blockOn[blocks::tuner] = nullptr;
    stereoMode = state.getRawParameterValue ("stereo_mode");
    autoStereoMode = stereoModeFor();
    compAmount = state.getRawParameterValue ("comp");
    inTrim = state.getRawParameterValue ("in_trim");
    outTrim = state.getRawParameterValue ("out_trim");
    limiterCeiling = state.getRawParameterValue ("limiter_ceiling");
    gateThreshold = state.getRawParameterValue ("gate_threshold");
    gatePosition = state.getRawParameterValue ("gate_pos");
    phaserPlace = state.getRawParameterValue ("phaser_place");
    for (size_t i = 0; i < delayParameters.size(); ++i)
        delayParameters[i] = state.getRawParameterValue (delayParameterIds[i]);
    for (size_t i = 0; i < reverbParameters.size(); ++i)
        reverbParameters[i] = state.getRawParameterValue (reverbParameterIds[i]);
    compParameters = { state.getRawParameterValue ("comp_attack"), state.getRawParameterValue ("comp_release"),
                       state.getRawParameterValue ("comp_character"), state.getRawParameterValue ("comp_threshold"),
                       state.getRawParameterValue ("comp_ratio") };
    tunerMute = state.getRawParameterValue ("tuner_mute");
    levelCompensation = state.getRawParameterValue ("pack_level_comp");
    viewLitSetting = prefs::viewLitByGuitar (product_);
    chain_.setCapturedBlock (&capturedBlock_);
    static_assert (std::size (bassParameterIds) == std::tuple_size_v<decltype (bassParameters)>);
    if (product_.kind == ProductKind::bass)
        for (size_t i = 0; i < bassParameters.size(); ++i)
            bassParameters[i] = state.getRawParameterValue (bassParameterIds[i]);
    static_assert (std::size (ampEqParameterIds) == std::tuple_size_v<decltype (ampEqParameters)>);
    for (size_t i = 0; i < ampEqParameters.size(); ++i)
        ampEqParameters[i] = state.getRawParameterValue (ampEqParameterIds[i]);
    driveParameters = { state.getRawParameterValue ("drive_gain"), state.getRawParameterValue ("drive_tone"),
                        state.getRawParameterValue ("drive_volume") };
    outputParameters = { state.getRawParameterValue ("out_boost"), state.getRawParameterValue ("preamp_boost"),
                         state.getRawParameterValue ("cab_mix"), state.getRawParameterValue ("preamp_sel1"),
                         state.getRawParameterValue ("preamp_sel2") };
    phaserParameters = { state.getRawParameterValue ("phaser_mix"), state.getRawParameterValue ("phaser_rate"),
                         state.getRawParameterValue ("phaser_depth"), state.getRawParameterValue ("phaser_feedback"),
                         state.getRawParameterValue ("phaser_stages") };

    rescanDevices();
    {
        // The device a return to the defaults lands on is the one the layout started on: a
        // console's default channel names its own capture before the shared default name.
        ChannelDefaults defaults;
        if (product_.fillChannelDefaults != nullptr)
            product_.fillChannelDefaults (product_, defaults);
        defaultDeviceIndex = juce::jmax (0, params::pickDefaultPack (capturedBlock_.packs(), params::defaultCaptureName,
                                                                     defaults.captureId, product_.kind == ProductKind::bass)
                                                .index);
    }

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        auto* raw = state.getRawParameterValue (ranged->getParameterID());
        if (raw == nullptr)
            continue;
        const float normalised = juce::jlimit (0.0f, 1.0f, defaultForDevice (*ranged, defaultDeviceIndex));
        const float plainDefault = ranged->getNormalisableRange().snapToLegalValue (ranged->convertFrom0to1 (normalised));
        guards.push_back ({ raw, plainDefault, isHoldLast (ranged->getParameterID()), plainDefault });
        treeParameters.push_back ({ ranged, raw });
    }

    if (product_.makeEngine != nullptr)
        engine = product_.makeEngine (*this);
    tuner_ = std::make_unique<TunerReading> (product_);
    humQuietSetting = prefs::humtune::humWidthQuiet (product_);
    humQuietWidth.store (*humQuietSetting);
    applyDevice (false);
    deviceSynced = true;

    state.state.setProperty (pluginstate::cabOpeningKey, pluginstate::defaultFactoryCabinetRow, nullptr);
    if (! applyDefaultDrawnCabinet (state.state))
        restoreCabinetIrs (state.state);

    // The fresh state counts as saved.
    workspace_.reset();
    if (! workspace_.busy())
        workspace_.cleanChangeCount = workspace_.changeCount;

    state.state.addListener (this);
    workspace_.liveStamp = [this] { return soundStamp(); };

    // A host saving on its own thread right after a register change must see it.
    workspace_.onRegistersChanged = [this] { refreshStateCache (true); };
    refreshStateCache (true);
    startTimer (tickMs);
}

AmpProcessor::~AmpProcessor()
{
    // The tick reads what follows; a host ending the processor on its own thread waits for
    // a tick that is running.
    stopTimer();
    state.state.removeListener (this);
    // No cabinet job may outlive this line: a running one is interrupted and waited for.
    cabinetPool_.removeAllJobs (true, -1);
    // Calls still queued for this processor find it gone.
    masterReference.clear();
    engine.reset();
}

void AmpProcessor::timerCallback()
{
    // A host restoring a state on its own thread holds the lock while it sets the values: the
    // tick comes next time, so a channel switch never writes between the restored values.
    const std::unique_lock<std::mutex> restoring (hostRestoreLock, std::try_to_lock);
    if (! restoring.owns_lock())
        return;
    // Until the restore's own tree lands, the channel parameter is the restored one, not a
    // host's move: following it would lay this instance's memory of that channel over it.
    if (engine != nullptr && restoresPending.load() == 0)
        engine->followChannel();
    workspace_.historyStep();
    retryDeviceRestore();
    pumpCapture();
    pumpCabinet();
    tuner_->tick (chain_.tunerRing(), chain_.sampleRateHz(), getActiveEditor() != nullptr && blockRuns (blocks::tuner));
    if (humQuietWidth.load (std::memory_order_relaxed) != *humQuietSetting)
        humQuietWidth.store (*humQuietSetting);
    {
        const double rateHz = preparedBlockSize_ > 0 ? chain_.sampleRateHz() : 0.0;
        const double blockMs = rateHz > 0.0 ? 1000.0 * preparedBlockSize_ / rateHz : 0.0;
        humListening.tick (humExchange, chain_.tunerRing(), rateHz, *prefs::humtune::humMains (product_), blockMs);
        hearHum.store (humListening.active(), std::memory_order_relaxed);
    }
    syncDevice();
    refreshStateCache (false);
}

// ---------------------------------------------------------------------------------------------
// Block table queries

bool AmpProcessor::hasBlock (int n) const noexcept
{
    return chain_.layout().offers (n);
}

int AmpProcessor::bassEditorWidth (int upper, int lower, float sampleLineWidth)
{
    const auto info = juce::jmax (226, (int) std::ceil (sampleLineWidth) + 94);
    const auto rows = juce::jmax (414 + 258 * upper, info + 94 + 270 * lower);
    return juce::jmax (880, rows + 96);
}

int AmpProcessor::editorWidth() const
{
    if (product_.kind == ProductKind::bass)
    {
        // A bass block without a presence parameter is always in the chain.
        const auto present = [this] (int n) {
            const auto* value = presentValue[(size_t) n];
            return value == nullptr || value->load (std::memory_order_relaxed) > 0.5f ? 1 : 0;
        };
        // The cabinet view's longest info line, measured once.
        static const float sampleLine = juce::Font (13.0f).getStringWidthFloat ("5000ms  |  192.0kHz  |  32-bit  |  stereo");
        return bassEditorWidth (present (blocks::octave) + present (blocks::envelope),
                                present (blocks::chorus) + present (blocks::delay) + present (blocks::reverb), sampleLine);
    }
    return (blockPresent (blocks::comp) ? 334 : 0) + (blockPresent (blocks::drive) ? 1144 : 880);
}

bool AmpProcessor::blockPresent (int n) const noexcept
{
    if (! hasBlock (n))
        return false;
    // A present-parameter the product's layout lacks leaves no pointer: always present.
    const auto* present = presentValue[(size_t) n];
    return present == nullptr || present->load (std::memory_order_relaxed) > 0.5f;
}

bool AmpProcessor::hasPresenceSwitch (int n) const noexcept
{
    return hasBlock (n) && presentValue[(size_t) n] != nullptr;
}

bool AmpProcessor::blockEnabled (int n) const noexcept
{
    return blockPresent (n);
}

bool AmpProcessor::blockRuns (int n) const noexcept
{
    if (! blockEnabled (n))
        return false;
    const auto* on = blockOn[(size_t) n];
    return on == nullptr || on->load (std::memory_order_relaxed) > 0.5f;
}

// ---------------------------------------------------------------------------------------------
// Buses and the automatic stereo mode

bool AmpProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

int AmpProcessor::stereoModeFor() const
{
    return params::autoStereoMode (product_.kind == ProductKind::bass, wrapperType == wrapperType_Standalone,
                                   getTotalNumInputChannels());
}

void AmpProcessor::processorLayoutsChanged()
{
    auto* parameter = state.getParameter ("stereo_mode");
    if (stateRestored || parameter == nullptr)
        return;
    auto* ranged = static_cast<juce::RangedAudioParameter*> (parameter);
    const int wanted = stereoModeFor();
    const int current = roundedChoice (ranged->convertFrom0to1 (ranged->getValue()));
    if (current == autoStereoMode && wanted != autoStereoMode)
    {
        ranged->setValueNotifyingHost (ranged->convertTo0to1 ((float) wanted));
        autoStereoMode = wanted;
    }
}

// ---------------------------------------------------------------------------------------------
// The block callback

void AmpProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        if (metadata.numBytes == 2 && (data[0] & 0xF0) == 0xC0)
            midiProgram.store (data[1] & 0x7F);
        else if (metadata.numBytes == 3 && (data[0] & 0xF0) == 0xB0)
            midiControllers[(size_t) (data[1] & 0x7F)].store (data[2] & 0x7F);
    }

    // Every buffer of the chain is sized by preparation: until then the audio passes untouched.
    if (workChannels <= 0 || preparedBlockSize_ <= 0)
        return;

    // Once per block, for every chunk of it and for the delay panel.
    double tempo = 0.0;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
                tempo = *bpm;
    hostTempo_.store (tempo, std::memory_order_relaxed);

    // A bounce starts where a settled amp stands; in real time nothing waits.
    if (isNonRealtime() && settleAsked.load (std::memory_order_relaxed))
        settleOffline();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0)
    {
        if (numSamples > 0)
            processWithoutAudio (numSamples);
        return;
    }
    if (numChannels < workChannels)
        processWidened (buffer, numChannels, numSamples);
    else if (numSamples <= preparedBlockSize_)
        processChain (buffer);
    else
        processInPlace (buffer, numChannels, numSamples);
}

// ---------------------------------------------------------------------------------------------
// Offline settling

void AmpProcessor::settleOffline()
{
    settleAsked.store (false);
    {
        const std::lock_guard<std::mutex> guard (offlineProblemLock);
        offlineProblem_.clear();
    }
    const double deadline = juce::Time::getMillisecondCounterHiRes() + offlineWaitMs;
    // A host rendering on the message thread gets the work done here; any other thread asks
    // the message thread for it, since the pumps and the loads' hand-over live there.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    bool messageSide = false;
    for (;;)
    {
        sanitiseParameters();
        const bool audioSide = chain_.settle (snapshot());
        if (audioSide && messageSide)
            return;
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;
        if (onMessageThread)
            messageSide = settleStep (deadline, false);
        else if (! settleStepOnMessageThread (deadline, messageSide))
            break;
        else if (! messageSide)
            juce::Thread::sleep (1); // a drawing or a restore still on its way: let the message thread run
    }
    reportOfflineProblem (juce::String (product_.name) + ": the offline render began before everything it asked for had loaded: "
                          + (onMessageThread ? juce::String ("a load did not finish")
                                             : juce::String ("the message thread did not answer"))
                          + " within " + juce::String (offlineWaitMs / 1000.0) + " s.");
}

bool AmpProcessor::settleStep (double deadlineMs, bool followDrawings)
{
    // A cabinet drawing out at the start may land during this turn: one more turn follows it.
    const bool drawingOut = followDrawings && cabinetPool_.getNumJobs() > 0;
    // A host rendering on this thread holds the message loop the drawings land through: the
    // drawing a restore asked for is waited for and adopted here, before the first block.
    const bool drawingsIn = followDrawings || waitForDrawings (deadlineMs);
    if (engine != nullptr)
        engine->followChannel();
    retryDeviceRestore();
    pumpCapture();
    pumpCabinet();
    // The load just handed to the pool is waited for here, on the thread that takes it.
    capturedBlock_.waitForLanding (deadlineMs);
    capturedBlock_.takeLanded();
    if (const auto problem = capturedBlock_.loadProblem(); problem.isNotEmpty())
        reportOfflineProblem (juce::String (product_.name) + ": the offline render began without a capture. " + problem);
    // A drawing this turn asked for is followed by the next.
    return drawingsIn && ! drawingOut && cabinetPool_.getNumJobs() == 0 && restoresPending.load() == 0 && deviceRestoreTicks() == 0
           && capturedBlock_.controlSideIdle() && ! cabinetReload.load() && chain_.cabinet().handedOver();
}

bool AmpProcessor::settleStepOnMessageThread (double deadlineMs, bool& settled)
{
    struct Answer
    {
        juce::WaitableEvent done;
        std::atomic<bool> settled { false };
    };
    auto answer = std::make_shared<Answer>();
    juce::WeakReference<AmpProcessor> self (this);
    if (! juce::MessageManager::callAsync ([self, answer, deadlineMs] {
            if (auto* processor = self.get())
                answer->settled.store (processor->settleStep (deadlineMs, true));
            answer->done.signal();
        }))
        return false;
    const double left = deadlineMs - juce::Time::getMillisecondCounterHiRes();
    if (left <= 0.0 || ! answer->done.wait (left))
        return false;
    settled = answer->settled.load();
    return true;
}

void AmpProcessor::reportOfflineProblem (const juce::String& problem)
{
    {
        const std::lock_guard<std::mutex> guard (offlineProblemLock);
        if (offlineProblem_ == problem)
            return;
        offlineProblem_ = problem;
    }
    juce::Logger::outputDebugString (problem);
}

juce::String AmpProcessor::offlineProblem() const
{
    const std::lock_guard<std::mutex> guard (offlineProblemLock);
    return offlineProblem_;
}

juce::String AmpProcessor::loadProblem() const
{
    if (const auto& capture = capturedBlock_.loadProblem(); capture.isNotEmpty())
        return juce::String (product_.name) + ": no capture is playing. " + capture;
    return offlineProblem();
}

void AmpProcessor::processInPlace (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    for (int p = 0; p < numSamples; p += preparedBlockSize_)
    {
        const int length = juce::jmin (numSamples - p, preparedBlockSize_);
        // Fewer than 32 channels: the view keeps its pointer array inside itself.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, p, length);
        processChain (view);
    }
}

void AmpProcessor::processWidened (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    for (int p = 0; p < numSamples; p += preparedBlockSize_)
    {
        const int length = juce::jmin (numSamples - p, preparedBlockSize_);
        const bool hostSilent = buffer.hasBeenCleared();
        for (int i = 0; i < workChannels; ++i)
        {
            if (! hostSilent)
                workBuffer.copyFrom (i, 0, buffer, juce::jmin (i, numChannels - 1), p, length);
            else if (! workBuffer.hasBeenCleared())
                juce::FloatVectorOperations::clear (workBuffer.getWritePointer (i), length);
        }
        juce::AudioBuffer<float> view (workBuffer.getArrayOfWritePointers(), workChannels, 0, length);
        processChain (view);
        for (int i = 0; i < numChannels; ++i)
            buffer.copyFrom (i, p, workBuffer, i, 0, length);
    }
}

void AmpProcessor::processWithoutAudio (int numSamples) noexcept
{
    sanitiseParameters();
    chain_.processWithoutAudio (numSamples, snapshot());
}

void AmpProcessor::sanitiseParameters() noexcept
{
    for (auto& guard : guards)
    {
        const float value = guard.value->load (std::memory_order_relaxed);
        if (std::isfinite (value))
        {
            if (guard.holdLast)
                guard.lastGood = value;
        }
        else
        {
            guard.value->store (guard.holdLast ? guard.lastGood : guard.defaultValue, std::memory_order_relaxed);
        }
    }
}

float AmpProcessor::stereoModeValue() const noexcept
{
    return stereoMode != nullptr ? stereoMode->load (std::memory_order_relaxed) : 0.0f;
}

chain::Controls AmpProcessor::snapshot() const noexcept
{
    const auto load = [] (const std::atomic<float>* p) { return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f; };
    chain::Controls c;
    for (int n = 0; n < blocks::count; ++n)
    {
        c.enabled[(size_t) n] = blockEnabled (n);
        c.runs[(size_t) n] = blockRuns (n);
    }
    c.gateSwitch = load (blockOn[blocks::gate]) > 0.5f;
    c.gateThresholdDb = gateThreshold != nullptr ? gateThreshold->load (std::memory_order_relaxed) : -60.0f;
    c.gateAfterAmp = gatePosition != nullptr && std::nearbyint (gatePosition->load (std::memory_order_relaxed)) != 0.0f;
    c.inTrimDb = load (inTrim);
    c.outTrimDb = load (outTrim);
    c.stereoMode = stereoModeValue();
    c.stereoInput = hasStereoInput();
    c.inputChoice = inputChoice_.load (std::memory_order_relaxed);
    c.inputChannels = getTotalNumInputChannels();
    c.outputChannels = getTotalNumOutputChannels();
    c.bypassed = bypass->get();
    c.compAmount = load (compAmount);
    c.limiterCeilingDb = limiterCeiling != nullptr ? limiterCeiling->load (std::memory_order_relaxed) : -0.3f;
    const auto* tunerOn = blockOn[blocks::tuner];
    c.tunerSwitch = tunerOn == nullptr || tunerOn->load (std::memory_order_relaxed) > 0.5f;
    c.tunerMute = load (tunerMute) > 0.5f;
    c.hearHum = hearHum.load (std::memory_order_relaxed);
    c.latencySamples = latencyTold.load (std::memory_order_relaxed);
    c.phaser = { (double) load (phaserParameters[0]), (double) load (phaserParameters[1]),
                 (double) load (phaserParameters[2]), (double) load (phaserParameters[3]),
                 load (phaserParameters[4]) > 0.5f };
    c.phaserAfterCabinet = load (phaserPlace) > 0.5f;
    if (delayParameters[0] != nullptr)
    {
        const auto& d = delayParameters;
        c.delay = { load (d[0]) > 0.5f, load (d[1]) > 0.5f, load (d[2]), (double) load (d[3]), (double) load (d[4]),
                    load (d[5]), load (d[6]), load (d[7]), load (d[8]), load (d[9]) > 0.5f };
    }
    if (reverbParameters[0] != nullptr)
    {
        const auto& r = reverbParameters;
        c.reverb = { load (r[0]), load (r[1]), load (r[2]), load (r[3]), load (r[4]), load (r[5]) > 0.5f };
    }
    c.hostTempoBpm = hostTempo_.load (std::memory_order_relaxed);
    {
        // A missing parameter keeps the controls' default.
        float* bassFields[] = { &c.bass.octave, &c.bass.octaveToneHz, &c.bass.filter, &c.bass.filterReleaseMs,
                                &c.bass.filterRange, &c.bass.filterDirection, &c.bass.filterMode,
                                &c.bass.filterResonance, &c.bass.filterKeepLows, &c.bass.filterKeepHz,
                                &c.bass.chorus, &c.bass.chorusRateHz, &c.bass.chorusCrossoverHz,
                                &c.bass.hpfStrings, &c.bass.hpfOn, &c.bass.hpfHz5, &c.bass.hpfHz4, &c.bass.lpfStyle,
                                &c.bass.lpfOn, &c.bass.lpfHzFingers, &c.bass.lpfHzSlap };
        static_assert (std::size (bassFields) == std::tuple_size_v<decltype (bassParameters)>);
        for (size_t i = 0; i < bassParameters.size(); ++i)
            if (bassParameters[i] != nullptr)
                *bassFields[i] = load (bassParameters[i]);
    }
    if (driveParameters[0] != nullptr)
        c.drive = { load (driveParameters[0]), load (driveParameters[1]), load (driveParameters[2]) };
    c.outBoostDb = load (outputParameters[0]);
    // A rig with a selector named "boost" engages the boost from that selector's position;
    // any other rig from the amp's own boost switch.
    const int boostAt = boostSelectorIndex.load (std::memory_order_relaxed);
    c.boostEngaged = boostAt == 0 || boostAt == 1 ? std::nearbyint (load (outputParameters[3 + (size_t) boostAt])) > 0.0f
                                                  : load (outputParameters[1]) > 0.5f;
    if (outputParameters[2] != nullptr)
        c.cabMixPercent = load (outputParameters[2]);
    c.levelCompensation = levelCompensation == nullptr || load (levelCompensation) > 0.5f;
    c.viewLitByGuitar = viewLitSetting != nullptr && viewLitSetting->load (std::memory_order_relaxed);
    c.ampEq = pullAmpEqSettings();
    c.ampScopeOrder = ampTapOrder.load (std::memory_order_relaxed);
    if (compParameters[3] != nullptr && compParameters[4] != nullptr)
        c.comp = { load (compParameters[0]), load (compParameters[1]), load (compParameters[2]),
                   (double) load (compParameters[3]), (double) load (compParameters[4]) };
    return c;
}

dsp::PreampEq::Settings AmpProcessor::pullAmpEqSettings() const noexcept
{
    dsp::PreampEq::Settings s;
    const auto& p = ampEqParameters;
    // A parameter the layout lacks keeps the flat record's field.
    const auto value = [&p] (size_t i, double fallback) { return p[i] != nullptr ? (double) p[i]->load (std::memory_order_relaxed) : fallback; };
    // A slope choice rounded and clamped to the table.
    const auto slope = [&p] (size_t i, int fallback) {
        const float at = p[i] != nullptr ? p[i]->load (std::memory_order_relaxed) : std::numeric_limits<float>::quiet_NaN();
        if (! std::isfinite (at))
            return fallback;
        return eqSlopes[(size_t) std::nearbyint (juce::jlimit (0.0f, (float) std::size (eqSlopes) - 1.0f, at))];
    };
    const bool bassProduct = product_.kind == ProductKind::bass;
    s.hpfOn = ! bassProduct && value (0, 0.0) > 0.5;
    s.hpfSlope = slope (2, s.hpfSlope);
    s.lpfSlope = slope (19, s.lpfSlope);
    s.band3On = value (11, 0.0) > 0.5;
    s.lpfOn = value (17, 0.0) > 0.5;
    using S = dsp::PreampEq::Settings;
    // The record's numbers and where ampEqParameterIds holds them.
    static constexpr std::pair<size_t, double S::*> numbers[] = {
        { 1, &S::hpfHz },
        { 3, &S::lowDb },
        { 4, &S::lowHz },
        { 5, &S::band1Db },
        { 6, &S::band1Hz },
        { 7, &S::band1Q },
        { 8, &S::band2Db },
        { 9, &S::band2Hz },
        { 10, &S::band2Q },
        { 12, &S::band3Db },
        { 13, &S::band3Hz },
        { 14, &S::band3Q },
        { 15, &S::highDb },
        { 16, &S::highHz },
        { 18, &S::lpfHz },
    };
    for (const auto& [i, field] : numbers)
        s.*field = value (i, s.*field);

    const bool deviceTone = capturedBlock_.hasToneModel();
    if (bassProduct)
    {
        s.band3On = false;
        s.band2Db = 0.0;
        s.band3Db = 0.0;
        s.band1Hz = juce::jlimit (200.0, 3000.0, s.band1Hz);
        if (deviceTone)
            s.gainsOn = false;
    }
    else if (deviceTone && std::nearbyint (value (20, 1.0)) == 0.0)
        s.gainsOn = false; // the device's own tone controls take the place of the shelves and bands
    return s;
}

void AmpProcessor::setInputChoice (int choice)
{
    if (inputChoice_.exchange (choice) != choice)
    {
        stateDirty_.store (true);
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    }
}

bool AmpProcessor::hasStereoInput() const
{
    return getTotalNumInputChannels() >= 2
           && (product_.kind == ProductKind::bass || roundedChoice (stereoModeValue()) != 1);
}

void AmpProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    treeChanges_.fetch_add (1);
    stateDirty_.exchange (true);
    // A parameter's own value is written into a cached state when it is asked for; nothing else is.
    const bool parameterValue = property == pluginstate::parameterValueKey && tree.hasProperty (pluginstate::parameterIdKey)
                                && tree.getParent() == state.state;
    if (! parameterValue)
        treeMoved_.store (true);
}
void AmpProcessor::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) { markTreeMoved(); }
void AmpProcessor::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) { markTreeMoved(); }
void AmpProcessor::valueTreeChildOrderChanged (juce::ValueTree&, int, int) { markTreeMoved(); }
void AmpProcessor::valueTreeRedirected (juce::ValueTree&) { markTreeMoved(); }

void AmpProcessor::markTreeMoved()
{
    treeChanges_.fetch_add (1);
    stateDirty_.exchange (true);
    treeMoved_.store (true);
}

// ---------------------------------------------------------------------------------------------
// Preparation and latency

void AmpProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // The wire check may run on the message thread while a host prepares on its own thread:
    // it waits until everything it reads has been prepared.
    std::unique_lock<std::mutex> guard (wireCheck);

    preparedBlockSize_ = juce::jmax (maximumBlockSize, 1);
    preparedRate_.store (sampleRate, std::memory_order_relaxed);
    // The setting's cell belongs to the message thread; a host preparing elsewhere leaves it to the timer.
    if (juce::MessageManager::existsAndIsCurrentThread())
        humQuietWidth.store (*humQuietSetting);
    humExchange.onPrepared();
    const int channels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());

    workChannels = juce::jlimit (1, 2, channels);
    workBuffer.setSize (workChannels, preparedBlockSize_, false, true, false);
    workBuffer.clear();

    chain_.prepare ({ sampleRate, preparedBlockSize_, channels }, snapshot());
    capturedBlock_.prepare ({ sampleRate, preparedBlockSize_, workChannels });
    applyAmpBlend();
    // Every accepted capture load brings the dry path and the reported latency up to date.
    capturedBlock_.onLoaded = [this] { checkBypassWire(); };
    // The held response was dropped; the reload request brings it back through the pump.
    cabinetReload.exchange (true);

    const int latency = updateBypassWire();
    // The host hears of the latency with no lock held: it may prepare again from inside.
    guard.unlock();
    reportLatency (latency);
    // Pending capture loads go out at once; a host preparing on its own thread leaves them to
    // the next tick, as the block and the state tree belong to the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        pumpCapture();
    pumpCabinet();
    settleAsked.store (true);
}

void AmpProcessor::applyAmpBlend()
{
    auto* wet = state.getRawParameterValue ("amp_blend_wet");
    if (wet == nullptr)
        return;
    auto& block = capturedBlock_;
    // The fit queue belongs to the message thread; a host preparing elsewhere leaves it to the pump.
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
        block.enableFits();
    // A channel that sets its own blend plays it whatever the parameter says.
    const auto tag = engine != nullptr ? engine->channelTag() : std::nullopt;
    const float dry = juce::jlimit (0.0f, 1.0f, 1.0f - tag.value_or (wet->load()));
    float cutHz = block.ampBlendCrossoverHz();
    if (auto* hz = state.getRawParameterValue ("amp_blend_hz"); hz != nullptr)
        cutHz = hz->load();
    cutHz = product_.fixedBlendCutoff || cutHz >= 20000.0f ? 20000.0f : juce::jlimit (20.0f, 2000.0f, cutHz);
    block.setAmpBlend (dry, cutHz);
}

void AmpProcessor::releaseResources() {}

int AmpProcessor::driveLatency() const noexcept
{
    if (state.getRawParameterValue ("drive_on") == nullptr)
        return 0;
    return blockEnabled (blocks::drive) ? chain::ChainCore::driveDelaySamples : 0;
}

void AmpProcessor::checkBypassWire()
{
    std::unique_lock<std::mutex> guard (wireCheck);
    const int latency = updateBypassWire();
    guard.unlock();
    reportLatency (latency);
}

void AmpProcessor::reportLatency (int total)
{
    // One thread reports at a time without a lock held across the host's call: a thread that
    // finds another reporting leaves the newest figure to it, and a host that prepares again
    // from inside the report finds the report running and returns.
    latencyToReport.store (total);
    while (! latencyReporting.exchange (true))
    {
        const int wanted = latencyToReport.load();
        if (wanted != getLatencySamples())
        {
            // The snapshot reads its own copy: the framework's field is plain and may be read
            // on the audio or a host's thread while this one writes it.
            latencyTold.store (wanted, std::memory_order_relaxed);
            setLatencySamples (wanted);
        }
        latencyReporting.store (false);
        if (latencyToReport.load() == wanted)
            break;
    }
}

int AmpProcessor::updateBypassWire()
{
    const int capture = juce::jmax (captureLatency(), 0);
    const int total = capture + chain_.limiterLatency() + driveLatency();

    const auto report = chain_.growAmpDryPath (capture);
    if (report.isNotEmpty())
        juce::Logger::outputDebugString (report);

    return total;
}

// ---------------------------------------------------------------------------------------------
// Defaults, reset and queries

float AmpProcessor::defaultForDevice (const juce::RangedAudioParameter& parameter, int deviceIndex)
{
    const auto& id = parameter.getParameterID();
    const auto normalised = [&] (float plain) {
        return parameter.convertTo0to1 (parameter.getNormalisableRange().snapToLegalValue (plain));
    };

    if (id == "preamp_device")
        return normalised ((float) deviceIndex);
    if (id == "stereo_mode")
        return normalised (0.0f);
    if (id == "reverb_type")
        return normalised ((float) juce::jmax (0, choices::reverbType.indexOf ("Plate")));
    if (id == "reverb_mix")
        return normalised (30.0f);
    if (id == "delay_mix")
        return normalised (0.0f);
    return parameter.getDefaultValue();
}

FilterSettings AmpProcessor::filterSettings (const FilterSettings& defaults) const noexcept
{
    if (state.getRawParameterValue ("filter") == nullptr)
        return defaults;
    chain::BassControls b;
    float* fields[] = { &b.filter, &b.filterReleaseMs, &b.filterRange, &b.filterDirection, &b.filterMode, &b.filterResonance,
                        &b.filterKeepLows, &b.filterKeepHz };
    const char* ids[] = { "filter", "filter_release_ms", "filter_range", "filter_direction", "filter_mode", "filter_resonance",
                          "filter_keep_lows", "filter_keep_hz" };
    for (size_t i = 0; i < std::size (ids); ++i)
        if (auto* raw = state.getRawParameterValue (ids[i]))
            *fields[i] = raw->load();
    // The amount plays on a bass amp whose block is on and in the chain, each where it can be.
    bool runs = product_.kind == ProductKind::bass;
    for (const char* id : { "filter_on", "filter_present" })
        if (auto* raw = state.getRawParameterValue (id))
            runs = runs && raw->load() > 0.5f;
    return chain::envelopeSettings (b, runs, defaults);
}

float AmpProcessor::defaultFor (const juce::RangedAudioParameter& parameter) const
{
    return defaultForDevice (parameter, defaultDeviceIndex);
}

std::uint64_t AmpProcessor::soundStamp()
{
    // The tree counts its own changes; a parameter's value reaches it only when a copy is
    // taken, so the values are compared with those the last stamp saw.
    bool moved = stampValues.size() != treeParameters.size();
    stampValues.resize (treeParameters.size());
    for (size_t i = 0; i < treeParameters.size(); ++i)
        if (const float v = treeParameters[i].value->load(); v != stampValues[i])
        {
            stampValues[i] = v;
            moved = true;
        }
    if (moved)
        ++parameterMoves;
    return parameterMoves + treeChanges_.load();
}

juce::ValueTree AmpProcessor::soundState()
{
    auto tree = state.copyState();
    tree.removeProperty (device::vizKey (params::preampPrefix), nullptr);
    return tree;
}

void AmpProcessor::keepViewState (juce::ValueTree& tree) const
{
    const auto key = device::vizKey (params::preampPrefix);
    if (! tree.hasProperty (key) && state.state.hasProperty (key))
        tree.setProperty (key, state.state.getProperty (key), nullptr);
}

juce::ValueTree AmpProcessor::channelState (bool stripNames)
{
    // The device and position names in the copy are current.
    pumpCapture();
    syncDevice();
    auto tree = state.copyState();
    if (stripNames)
    {
        static const juce::Identifier names[] = { "preamp_device_dev", "preamp_meas1_pos", "preamp_meas2_pos",
                                                  "preamp_meas3_pos", "preamp_meas4_pos", "preamp_meas5_pos",
                                                  "preamp_meas6_pos", pluginstate::cabIrUserKey,
                                                  pluginstate::cabIrNameKey, pluginstate::cabIrFromKey };
        for (const auto& name : names)
            tree.removeProperty (name, nullptr);
    }
    return tree;
}

void AmpProcessor::resetToDefaults()
{
    auto tree = channelState (true);
    // Without its channels memory a console starts over on its default channel, preset from
    // the lineup as a fresh processor does, so the device, channel and parameter agree.
    if (auto* console = dynamic_cast<channels::Engine*> (engine.get()))
        tree.removeChild (tree.getChildWithName (console->channels().channelLineup().name), nullptr);
    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        auto child = tree.getChildWithProperty (pluginstate::parameterIdKey, ranged->getParameterID());
        if (! child.isValid())
            continue;
        const float normalised = juce::jlimit (0.0f, 1.0f, defaultFor (*ranged));
        const float plain = ranged->getNormalisableRange().snapToLegalValue (ranged->convertFrom0to1 (normalised));
        child.setProperty (pluginstate::parameterValueKey, plain, nullptr);
    }
    if (! applyDefaultDrawnCabinet (tree))
        restoreCabinetIrs (tree);

    if (workspace_.busy())
        return;
    workspace_.closeGesture();
    workspace_.storeSnap (workspace_.active(), tree, "Reset to default");
}

juce::String AmpProcessor::wrapperTypeName() const
{
    static const char* const names[] = { "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" };
    const int type = (int) wrapperType;
    return type >= 0 && type < (int) std::size (names) ? juce::String (names[type]) : juce::String();
}

const juce::String AmpProcessor::getName() const
{
    return product_.name;
}

double AmpProcessor::getTailLengthSeconds() const
{
    return tailFor (chain_.echoTailSeconds(), (double) chain_.cabinet().irSeconds(), product_.kind == ProductKind::bass);
}

double AmpProcessor::tailFor (double echoSeconds, double cabinetSeconds, bool bassProduct) noexcept
{
    const double tail = echoSeconds + cabinetSeconds + (bassProduct ? bassTailSeconds : guitarTailSeconds);
    return juce::jlimit (8.0, 30.0, tail);
}

bool AmpProcessor::hasEditor() const
{
    return product_.makeEditor != nullptr;
}

juce::AudioProcessorEditor* AmpProcessor::createEditor()
{
    return product_.makeEditor != nullptr ? product_.makeEditor (*this) : nullptr;
}


void AmpProcessor::processChain (juce::AudioBuffer<float>& chunk) noexcept
{
    sanitiseParameters();
    chain_.process (chunk, snapshot());
}
