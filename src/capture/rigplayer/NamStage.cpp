/*
 * Turns a capture's bytes into one or two mono models with buffers and rate converters, and plays
 * them in place on the audio thread. A built instance is prepared, parked as pending in the
 * stage's Slot, then swapped into an atomic pointer that process reads. Replaced instances wait in
 * a list until the epoch counter shows that a later process call has begun, so nothing is freed on
 * the audio thread. Installing, preparing and committing share unsynchronised Slot fields and
 * belong on one thread, and prepare must not overlap process.
 */
#include "capture/rigplayer/NamStage.h"

#include "capture/namz/CaptureLoading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace mirelka::nam
{
namespace
{
constexpr double kModelRate = 48000.0;
constexpr double kLowestModelRate = 8000.0, kHighestModelRate = 384000.0;
// Upper limit for the host block and for the model block. configureRates sizes converters as twice
// the block plus 16, which here gives 2147483646 and still fits a 32-bit int.
constexpr int kLargestBlock = 1073741815;

// run hands a model exactly one input and one output pointer, so a model with more channels would
// index past them.
bool isMono (const ::nam::DSP* model) noexcept
{
    return model != nullptr && model->numInputChannels() == 1 && model->numOutputChannels() == 1;
}
} // namespace

//==============================================================================
NamStage::Built NamStage::Instance::create (const std::uint8_t* bytes, std::size_t length, Bytes sourceHolder,
                                            double hostRate, int maxBlock, double levelDb, int channels, int prewarmMode)
{
    try
    {
        std::unique_ptr<::nam::DSP> loaded[2];
        ::namz::ModelTraits traits;
        const int asked = channels == 1 ? 1 : 2;
        const int n = ::namz::loadCaptureModels (bytes, length, asked, loaded, traits);

        std::unique_ptr<Instance> instance (new Instance());
        if (n == 1)
        {
            // Kept so that a later stereo prepare can build the second model.
            if (sourceHolder == nullptr)
            {
                // The caller's buffer may not outlive this call, so the bytes are copied and the
                // pointer is moved to the copy. With a holder given, sharing ownership is enough.
                sourceHolder = std::make_shared<const std::vector<std::uint8_t>> (bytes, bytes + length);
                bytes = sourceHolder->data();
            }
            instance->source = std::move (sourceHolder);
            instance->sourceData = bytes;
            instance->sourceLength = length;
        }

        if (n < 1 || ! loaded[0] || (asked == 2 && ! loaded[1]) || ! isMono (loaded[0].get()))
            return nullptr;
        // A model trained at another rate runs at that rate behind the converters, which
        // take any ratio; rates no capture is recorded at are refused.
        const double stated = loaded[0]->expectedSampleRate();
        // A rate of zero or below counts as unstated and passes; configureRates then falls back to
        // kModelRate.
        if (stated > 0.0 && (stated < kLowestModelRate || stated > kHighestModelRate))
            return nullptr;

        instance->models[0] = std::move (loaded[0]);
        instance->models[1] = std::move (loaded[1]);
        const auto& m0 = *instance->models[0];
        instance->modelExpectedRateHz = stated;
        instance->receptiveFieldSamples = std::max (traits.receptiveField, m0.prewarmSamples());
        instance->extraTail = traits.extraTail;
        instance->recurrent = traits.recurrent;
        if (m0.hasLoudness())
        {
            const double loudness = m0.loudnessDb();
            instance->loudnessDb = loudness;
            instance->knowsLoudness = true;
            // Brings the capture to -18 dB and then adds the requested level. A loudness of -24
            // with levelDb 0 gives 6 dB, so 10^(6 * 0.05), a gain of about 2.0.
            instance->gainLinear = std::pow (10.0f, ((float) (-18.0 - loudness) + (float) levelDb) * 0.05f);
        }
        else
        {
            instance->gainLinear = std::pow (10.0f, (float) levelDb * 0.05f);
        }
        instance->shapeSignature = traits.signature;

        const int modelCount = instance->modelCount();
        // The setting must be off before prepare, because prepare resets the models. It is turned
        // back on afterwards so that a later prepare runs the full prewarm. Recurrent models take
        // the other branch and keep theirs.
        if (prewarmMode == 1 && ! instance->recurrent)
        {
            // The load job gives the models one block of silence instead of their full prewarm.
            instance->setPrewarmOnReset (false);
            instance->prepare (hostRate, std::max (1, maxBlock), modelCount);
            instance->setPrewarmOnReset (true);
        }
        else
        {
            instance->prepare (hostRate, std::max (1, maxBlock), modelCount);
        }

        if (! instance->ready)
            return nullptr;
        auto box = std::make_unique<Box>();
        box->instance = std::move (instance);
        return box;
    }
    catch (...)
    {
        return nullptr;
    }
}

// The pointer stays null until commitPending sets it, so an instance dropped before its commit
// leaves the count alone.
NamStage::Instance::~Instance()
{
    if (replacedAlive != nullptr)
        --*replacedAlive;
}

// Loads one more model from the kept bytes, then lets the bytes go, since an instance holds at
// most two. On failure the bytes stay, so a later prepare can try again.
bool NamStage::Instance::growSecondModel()
{
    if (sourceData == nullptr)
        return false;
    std::unique_ptr<::nam::DSP> loaded[2];
    ::namz::ModelTraits traits;
    if (::namz::loadCaptureModels (sourceData, sourceLength, 1, loaded, traits) != 1 || ! isMono (loaded[0].get()))
        return false;
    models[1] = std::move (loaded[0]);
    source.reset();
    sourceData = nullptr;
    sourceLength = 0;
    return true;
}

void NamStage::Instance::prepare (double hostRateHzIn, int maxBlockSamples, int channels) noexcept
{
    // Cleared first so that every early return or exception below leaves an instance that process
    // refuses to play.
    ready = false;
    try
    {
        if (channels >= 2 && ! models[1] && ! growSecondModel())
            return;
        hostRateHz = hostRateHzIn;
        maxBlockSize = std::max (1, maxBlockSamples);
        if (! configureRates (modelExpectedRateHz))
            return;

        for (auto& m : models)
            if (m)
                m->Reset (modelRunRateHz, modelBlockSize);

        for (auto& m : models)
        {
            // A model that has just prewarmed in Reset is skipped.
            if (! m || (m->prewarmSamples() > 0 && m->prewarmOnReset()))
                continue;
            // Without its prewarm a model still gets one block of silence to settle.
            auto& ch = channelRecords[0];
            // Channel 0's buffers serve both models here. They are cleared because resize keeps
            // old samples and an earlier process may have left audio in them.
            std::fill (ch.modelIn.begin(), ch.modelIn.end(), 0.0f);
            const float* in = ch.modelIn.data();
            float* out = ch.modelOut.data();
            m->process (&in, &out, modelBlockSize);
        }

        // Must come before flush, which returns at once while the instance is not ready.
        ready = true;
        flush();
    }
    catch (...)
    {
        ready = false;
    }
}

bool NamStage::Instance::configureRates (double rate)
{
    const double m = rate > 0.0 ? rate : kModelRate;
    // Rates within half a hertz count as equal, so 48000.4 against 48000 runs without converters.
    converting = std::abs (hostRateHz - m) > 0.5;
    // Counted in host samples: 96000 against a 48000 model gives 32 + 32 * 2 = 96.
    conversionLatencySamples = converting ? (int) std::lround (32.0 + 32.0 * hostRateHz / m) : 0;
    modelRunRateHz = m;

    double b = maxBlockSize;
    if (converting)
    {
        if (! (hostRateHz > 0.0))
            return false;
        // The model block must hold one host block at the model's rate. 512 samples at 44100
        // become 557.3 at 48000, rounded up to 558, and the 16 spare frames make 574.
        b = std::ceil (maxBlockSize * m / hostRateHz);
    }
    // Tested in double before the cast, so an oversized block is refused instead of overflowing
    // int. The negated form also refuses NaN.
    if (! (b + 16.0 >= 1.0 && b + 16.0 <= kLargestBlock) || maxBlockSize > kLargestBlock)
        return false;
    modelBlockSize = (int) b + 16;

    for (auto& ch : channelRecords)
    {
        ch.inConverter.setup (hostRateHz, m, maxBlockSize * 2 + 16);
        ch.outConverter.setup (m, hostRateHz, modelBlockSize * 2 + 16);
        ch.modelIn.resize ((std::size_t) modelBlockSize, 0.0f);
        ch.modelOut.resize ((std::size_t) modelBlockSize, 0.0f);
    }

    // The tail starts out in model samples. A recurrent model has no fixed memory length, so it
    // gets at least half a second, 24000 samples at 48 kHz.
    double r = receptiveFieldSamples;
    if (recurrent)
        r = std::max (r, m * 0.5);
    double t = extraTail + r;
    // Changes the tail to host samples with room for the converters. A tail of 4000 at 48000 under
    // a 96000 host becomes 2 * 4064 + 64 = 8192.
    if (converting)
        t = std::ceil (hostRateHz / m * (t + 64.0)) + 64.0;
    tailLengthSamples = t >= 1.0 ? (int) std::min (t, 2147483646.0) : 0;

    // Old counts were measured with the previous tail length, so a channel that has had input
    // starts again with a full new tail.
    for (int c = 0; c < 2; ++c)
        remaining[c] = fed[c] ? tailLengthSamples : 0;
    scratch.resize ((std::size_t) maxBlockSize, 0.0f);
    return true;
}

// Runs one channel in place through its model. n must not exceed maxBlockSize, since the buffers
// are sized from it; process and flush slice their work to keep to that.
void NamStage::Instance::run (int c, float* io, int n, float g) noexcept
{
    auto& ch = channelRecords[c];
    auto& model = *models[c];
    const float* in = ch.modelIn.data();
    float* out = ch.modelOut.data();
    if (! converting)
    {
        std::copy (io, io + n, ch.modelIn.data());
        model.process (&in, &out, n);
        for (int i = 0; i < n; ++i)
            io[i] = ch.modelOut[(std::size_t) i] * g;
        return;
    }
    ch.inConverter.push (io, n);
    const int p = ch.inConverter.pull (ch.modelIn.data(), modelBlockSize);
    // The input converter may not yet have enough input for a frame, and then the model is not
    // run.
    if (p > 0)
    {
        model.process (&in, &out, p);
        ch.outConverter.push (out, p);
    }
    const int q = ch.outConverter.pull (io, n);
    // When the output converter yields fewer than n samples, the rest of the block becomes
    // silence, so no unprocessed input is left in io.
    std::fill (io + q, io + n, 0.0f);
    for (int i = 0; i < n; ++i)
        io[i] *= g;
}

// Feeds silence and discards the result, so the gain does not matter. scratch is cleared on each
// call because run overwrites it with model output. n may be at most maxBlockSize.
void NamStage::Instance::drain (int c, int n, std::atomic<std::uint64_t>* counter) noexcept
{
    std::fill (scratch.begin(), scratch.begin() + n, 0.0f);
    run (c, scratch.data(), n, 1.0f);
    if (counter != nullptr)
        counter->fetch_add ((std::uint64_t) n, std::memory_order_relaxed);
}

bool NamStage::Instance::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    if (numChannels < 0 || numSamples < 0 || ! ready || numChannels > 2 || (numChannels == 2 && ! models[1]))
        return false;
    if (numSamples == 0)
        return true;
    // An instance not yet installed has no flag and applies its gain.
    const float g = (levelFlag == nullptr || *levelFlag) ? gainLinear : 1.0f;

    // Larger calls are cut into prepared blocks: 1200 samples with a block of 512 run as 512, 512
    // and 176.
    for (int offset = 0; offset < numSamples;)
    {
        const int k = std::min (maxBlockSize, numSamples - offset);
        if (numChannels >= 1)
        {
            run (0, channelData[0] + offset, k, g);
            // Fresh input restarts the countdown, so the full tail follows the last block that had
            // input.
            remaining[0] = tailLengthSamples;
            fed[0] = true;
            if (numChannels == 2)
            {
                run (1, channelData[1] + offset, k, g);
                remaining[1] = tailLengthSamples;
                fed[1] = true;
                offset += k;
                continue;
            }
        }
        // A channel that gets no input is fed silence until its tail has run out.
        for (int c = numChannels; c < 2; ++c)
        {
            if (remaining[c] <= 0 || ! models[c])
                continue;
            // Stops exactly at the tail's end: with 100 left and a slice of 512, only 100 samples
            // are fed.
            const int n = std::min (remaining[c], k);
            drain (c, n, tailCounter);
            remaining[c] -= n;
            // A recurrent channel stays marked as fed, because flush relies on that mark to give
            // it a whole tail again.
            if (remaining[c] == 0 && ! recurrent)
                fed[c] = false;
        }
        offset += k;
    }
    return true;
}

void NamStage::Instance::flush() noexcept
{
    if (! ready)
        return;
    for (int c = 0; c < 2; ++c)
    {
        if (! models[c])
            continue;
        // Other models need only what process has not yet drained. A recurrent one that has ever
        // had input gets the full tail, even if its countdown had reached zero.
        int n = recurrent ? (fed[c] ? tailLengthSamples : 0) : remaining[c];
        while (n > 0)
        {
            const int k = std::min (n, maxBlockSize);
            drain (c, k, flushCounter);
            n -= k;
        }
        // Reset comes after draining, since the silence itself passes through the converters and
        // leaves samples in them.
        channelRecords[c].inConverter.reset();
        channelRecords[c].outConverter.reset();
        remaining[c] = 0;
        if (! recurrent)
            fed[c] = false;
    }
}

void NamStage::Instance::setPrewarmOnReset (bool on) noexcept
{
    for (auto& m : models)
        if (m)
            m->setPrewarmOnReset (on);
}

//==============================================================================
NamStage::NamStage() : slot (std::make_unique<::namz::Slot>()) {}

// Defined here because Slot is only forward-declared where the class is defined, and destroying it
// needs the complete type.
NamStage::~NamStage() = default;

NamStage::Built NamStage::build (Bytes sourceBytes, double hostRate, int maxBlock, double levelDb, int channels,
                                 int prewarmMode)
{
    if (sourceBytes == nullptr)
        return nullptr;
    // Read before the call below, because argument evaluation order is unspecified and the move
    // could empty sourceBytes first.
    const auto* data = sourceBytes->data();
    const auto size = sourceBytes->size();
    return Instance::create (data, size, std::move (sourceBytes), hostRate, maxBlock, levelDb, channels, prewarmMode);
}

bool NamStage::installInstance (std::unique_ptr<Instance> instance)
{
    if (instance == nullptr)
        return false;
    auto& s = *slot;
    // These pointers stay valid when the stage is moved, as the Slot keeps its heap address. They
    // are set before prepare so that its flush is counted.
    instance->levelFlag = &s.applyLevel;
    instance->tailCounter = &s.tailFrames;
    instance->flushCounter = &s.flushFrames;
    // An instance with more models than the stage has channels is accepted as it is; only too few
    // forces another prepare.
    if (! (instance->hostRateHz == s.rate) || instance->maxBlockSize != s.block || instance->modelCount() < s.channels)
        instance->prepare (s.rate, s.block, s.channels);
    if (! instance->ready)
        return false;
    s.pending = std::move (instance);
    s.commitWanted = true;
    // The result is ignored on purpose of the retry: if too many replaced instances are still
    // alive, this one stays pending with commitWanted set, and a later commitPending tries again.
    // True therefore means accepted, not necessarily live.
    s.commitPending();
    return true;
}

bool NamStage::install (Built built)
{
    if (built == nullptr)
        return false;
    return installInstance (std::move (built->instance));
}

bool NamStage::loadBytes (const std::uint8_t* bytes, std::size_t length, double levelDb)
{
    // No holder is passed, so create copies the bytes if it needs to keep them.
    auto built = Instance::create (bytes, length, nullptr, slot->rate, slot->block, levelDb, slot->channels, 0);
    return install (std::move (built));
}

void NamStage::prepare (double hostRate, int maxBlock, int channels)
{
    auto& s = *slot;
    s.rate = hostRate;
    s.block = std::max (1, maxBlock);
    s.channels = channels == 1 ? 1 : 2;
    if (s.pending != nullptr)
        s.pending->prepare (s.rate, s.block, s.channels);
    s.audioRate = s.rate;
    s.audioBlock = s.block;
    s.audioChannels = s.channels;
    auto* live = s.live.load();
    if (live != nullptr)
        live->prepare (s.audioRate, s.audioBlock, s.audioChannels);
    // A live instance that failed to prepare reports no latency, and process returns false for it.
    s.conversionLatency.store ((live != nullptr && live->ready) ? live->conversionLatencySamples : 0, std::memory_order_relaxed);
    s.commitPending();
}

void NamStage::prepare (const dsp::Spec& spec)
{
    prepare (spec.sampleRateHz, spec.maxBlockSize, spec.numChannels);
}

void NamStage::prepareStereo (double hostRate, int maxBlock)
{
    prepare (hostRate, maxBlock, 2);
}

bool NamStage::process (float* const* channelData, int numChannels, int numSamples, bool applyLevel) noexcept
{
    if (channelData == nullptr && numChannels >= 1 && numSamples >= 1)
        return false;
    auto& s = *slot;
    // The live instance reads this through its levelFlag pointer during the call below.
    s.applyLevel = applyLevel;
    if (numChannels < 0 || numSamples < 0 || numChannels > s.audioChannels)
        return false;
    // The epoch moves before live is read, so the message thread can tell when a replaced
    // instance is no longer in use.
    s.epoch.fetch_add (1);
    auto* live = s.live.load();
    if (live == nullptr)
        return true;
    return live->process (channelData, numChannels, numSamples);
}
} // namespace mirelka::nam

//==============================================================================
namespace namz
{
// live is a raw owning pointer and must be deleted by hand. Instance destructors write to
// replacedAlive, which still exists while this body runs.
Slot::~Slot()
{
    pending.reset();
    delete live.exchange (nullptr);
    for (auto& r : retired)
        r.instance.reset();
}

void Slot::reclaim() noexcept
{
    const auto now = epoch.load();
    int kept = 0;
    for (int i = 0; i < retiredCount; ++i)
    {
        auto& r = retired[(std::size_t) i];
        // Process calls must not overlap. If call 5 read the old instance, its stamp is at least
        // 5, and an epoch of 6 means call 5 has returned.
        if (r.stamp < now)
        {
            r.instance.reset();
            continue;
        }
        // Closes the gaps so used entries stay at the front: stamps 3, 5, 6 at epoch 6 leave only
        // 6, moved to index 0.
        if (kept != i)
        {
            retired[(std::size_t) kept].instance = std::move (r.instance);
            retired[(std::size_t) kept].stamp = r.stamp;
        }
        ++kept;
    }
    retiredCount = kept;
}

// Needs a free entry, which callers check beforehand. The stamp must be read after live was
// exchanged; an earlier reading could miss a call that still picked up the old instance.
void Slot::retire (Instance* old) noexcept
{
    if (old == nullptr)
        return;
    auto& r = retired[(std::size_t) retiredCount];
    r.instance.reset (old);
    r.stamp = epoch.load();
    ++retiredCount;
}

bool Slot::publish (std::unique_ptr<Instance> offered)
{
    reclaim();
    // With nothing live there is nothing to retire, so a full list does not matter.
    if (live.load() != nullptr && retiredCount >= kMaxRetired)
        return false; // offered is freed here
    conversionLatency.store ((offered != nullptr && offered->ready) ? offered->conversionLatencySamples : 0, std::memory_order_relaxed);
    retire (live.exchange (offered.release()));
    return true;
}

bool Slot::commitPending()
{
    reclaim();
    if (! commitWanted)
        return false;
    const bool hadLive = live.load() != nullptr;

    if (pending != nullptr)
    {
        // Returns with pending and commitWanted untouched, so the commit can be repeated once
        // instances have been freed.
        if (hadLive && replacedAlive >= kMaxRetired)
            return false;
        // Copied now because publish takes ownership, but stored only after it succeeds, so the
        // figures keep describing the instance that is really live.
        const auto figures = std::make_tuple ((std::int32_t) pending->receptiveFieldSamples,
                                              (std::int32_t) pending->shapeSignature, pending->modelExpectedRateHz,
                                              pending->loudnessDb, pending->knowsLoudness);
        pending->replacedAlive = &replacedAlive;
        const Instance* made = pending.get();
        const bool published = publish (std::move (pending));
        commitWanted = false;
        if (! published)
            return false;
        if (hadLive)
            ++replacedAlive;
        std::tie (receptiveField, signature, modelRate, loudness, hasLoudness) = figures;
        committed = made;
        return true;
    }

    // Clearing also needs an entry for the old instance; commitWanted stays set for another try.
    if (hadLive && retiredCount >= kMaxRetired)
        return false;
    conversionLatency.store (0, std::memory_order_relaxed);
    retire (live.exchange (nullptr));
    if (hadLive)
        ++replacedAlive;
    commitWanted = false;
    receptiveField = 0;
    signature = 0;
    modelRate = 0.0;
    loudness = 0.0;
    hasLoudness = false;
    committed = nullptr;
    return true;
}

bool commitPending (mirelka::nam::NamStage& stage)
{
    return stage.state().commitPending();
}

bool clearStage (mirelka::nam::NamStage& stage)
{
    auto& s = stage.state();
    // Dropping pending first steers commitPending into its clearing branch. If that fails, the
    // request stays open and the next commitPending finishes it.
    s.pending.reset();
    s.commitWanted = true;
    return s.commitPending();
}

std::uint64_t tailFrames (const mirelka::nam::NamStage& stage) noexcept
{
    return stage.state().tailFrames.load (std::memory_order_relaxed);
}

int latencyOf (const mirelka::nam::NamStage& stage) noexcept
{
    return stage.state().conversionLatency.load (std::memory_order_relaxed);
}

int receptiveFieldOf (const mirelka::nam::NamStage& stage) noexcept
{
    return stage.state().receptiveField;
}

// Can be zero or negative when the model states no rate, although it then runs at 48000.
double modelRateOf (const mirelka::nam::NamStage& stage) noexcept
{
    return stage.state().modelRate;
}

bool hasLoudness (const mirelka::nam::NamStage& stage) noexcept
{
    return stage.state().hasLoudness;
}

// Also 0 when unknown, so check hasLoudness to tell that from a real 0 dB.
double loudnessOf (const mirelka::nam::NamStage& stage) noexcept
{
    return stage.state().loudness;
}
} // namespace namz
