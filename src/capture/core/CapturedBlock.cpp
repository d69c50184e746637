/*
 * Plays the selected capture pack through the player, applies a plain gain and a level offset
 * ahead of it, and records input and output for the scope. select() copies a pack, loads its first
 * nam stage and forgets which settings were already sent, so that the next applySelectors() and
 * applyTones() calls send them again. Capture files load on a thread pool: pump() hands out a job,
 * pumpJob() runs it and leaves the result in the shared landings, and takeLanded() passes it to
 * the player. process() reads its gains from relaxed atomics and ramps towards them, so it takes
 * no lock of its own. prepare() has to come first, as it sizes the input copy that sets the chunk
 * length.
 */
#include "capture/core/CapturedBlock.h"

#include "capture/namz/Container.h"
#include "capture/rigplayer/NamStage.h"
#include "dsp/core/DspMath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace core
{
namespace
{
using mirelka::rigplayer::RigPlayer;

// The linear level of an offset in dB; -100 dB or less is silence.
float levelOf (float offsetDb) noexcept
{
    // The cut-off gives an exact zero where the formula would leave a small residue (1e-5 at -100
    // dB). An offset of -20 dB gives 0.1.
    return offsetDb <= -100.0f ? 0.0f : std::pow (10.0f, offsetDb / 20.0f);
}

// Multiplies every channel by a gain moving linearly from `from` to `to` across n samples.
void rampGain (float* const* channels, int numChannels, int n, float from, float to) noexcept
{
    if (from == 1.0f && to == 1.0f)
        return;
    // From 1 to 0 over four samples the step is -0.25 and the factors are 0.75, 0.5, 0.25 and 0.
    // The last sample lands on the target, so the next chunk can start there without a jump. n
    // must be above zero.
    const float step = (to - from) / (float) n;
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channels[c];
        if (from == to)
            juce::FloatVectorOperations::multiply (x, to, n);
        else
            for (int i = 0; i < n; ++i)
                x[i] *= from + (float) (i + 1) * step;
    }
}
} // namespace

CapturedBlock::CapturedBlock() = default;

// Running jobs hold their own reference to the landings, so they can finish after the block is
// gone. The token check and the call that follows it are two steps, so the block has to be
// destroyed on the message thread, where no completion can be between them.
CapturedBlock::~CapturedBlock()
{
    // Completions still queued, and jobs still running, find the token expired.
    alive.reset();
}

bool CapturedBlock::prepare (const dsp::Spec& spec)
{
    // At least one sample, because process() uses the size of the input copy as its chunk length
    // and could not advance with zero.
    const int block = std::max (1, spec.maxBlockSize);
    const int channels = std::clamp (spec.numChannels, 1, 2);
    preparedRate = spec.sampleRateHz;
    inputCopy.assign ((size_t) block, 0.0f);
    const bool ok = player_.prepare ({ spec.sampleRateHz, block, channels });

    scope.scopeTap.prepare (spec.sampleRateHz);
    for (size_t i = 0; i < (size_t) scopeSize; ++i)
    {
        scope.scopeIn[i].store (0.0f, std::memory_order_relaxed);
        scope.scopeOut[i].store (0.0f, std::memory_order_relaxed);
    }
    scope.scopeWrite.store (0, std::memory_order_relaxed);

    // Starts at the gain asked for, so the first chunk does not ramp from an old value.
    plainGainApplied = plainGain.load (std::memory_order_relaxed);
    // A ramp of one second; a new rate starts at the level asked for, without a ramp.
    const double rate = spec.sampleRateHz > 0.0 && std::isfinite (spec.sampleRateHz) ? spec.sampleRateHz : 48000.0;
    // The upper limit keeps the rounded step count well inside the range of int; at 48000 Hz the
    // ramp has 48000 steps.
    level.reset (std::max (1, (int) std::lround (std::min (rate, 3000000.0))));
    levelApplied = levelOf (levelOffsetDb.load (std::memory_order_relaxed));
    level.setCurrentAndTargetValue (levelApplied);
    gainSeen = -1.0f;
    return ok;
}

bool CapturedBlock::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    constexpr int maxChannels = 8;
    const int chunk = (int) inputCopy.size();
    // Such calls go to the player as they are: no gain is applied and nothing reaches the scope.
    if (channelData == nullptr || numChannels <= 0 || numChannels > maxChannels || numSamples <= 0 || chunk <= 0)
        return player_.process (channelData, numChannels, numSamples);

    bool ok = true;
    float* part[maxChannels] {};
    // Blocks longer than the prepared size are split: with a chunk of 512, 1200 samples run as
    // 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        const int n = std::min (chunk, numSamples - offset);
        for (int c = 0; c < numChannels; ++c)
            part[c] = channelData[c] + offset;
        // Taken before the gains and the player overwrite the channel in place, so the scope shows
        // the untouched input of the first channel.
        std::memcpy (inputCopy.data(), part[0], sizeof (float) * (size_t) n);

        const float gain = plainGain.load (std::memory_order_relaxed);
        rampGain (part, numChannels, n, plainGainApplied, gain);
        plainGainApplied = gain;

        // Setting an unchanged target leaves a running ramp alone; a new target starts a fresh
        // one-second ramp from the current value.
        level.setTargetValue (levelOf (levelOffsetDb.load (std::memory_order_relaxed)));
        if (level.isSmoothing())
        {
            // Samples form the outer loop because getNextValue() advances the ramp. One call per
            // sample gives all channels the same factor; one call per channel would run the ramp
            // too fast.
            for (int i = 0; i < n; ++i)
            {
                const float g = level.getNextValue();
                for (int c = 0; c < numChannels; ++c)
                    part[c][i] *= g;
            }
        }
        else if (level.getCurrentValue() != 1.0f)
        {
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (part[c], level.getCurrentValue(), n);
        }
        levelApplied = level.getCurrentValue();

        // The player call stands left of the && so that it still runs for the remaining chunks
        // after one has failed.
        ok = player_.process (part, numChannels, n) && ok;

        // The device scope: both rings at the same positions, odd sequence while writing.
        scope.scopeSeq.fetch_add (1, std::memory_order_acq_rel);
        int w = scope.scopeWrite.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            scope.scopeIn[(size_t) w].store (inputCopy[(size_t) i], std::memory_order_relaxed);
            scope.scopeOut[(size_t) w].store (part[0][i], std::memory_order_relaxed);
            // The mask wraps correctly only while scopeSize is a power of two.
            w = (w + 1) & (scopeSize - 1);
        }
        scope.scopeWrite.store (w, std::memory_order_relaxed);
        // The number is even again, so a reader that finds it odd, or changed across its copy,
        // knows that the copy overlapped a write.
        scope.scopeSeq.fetch_add (1, std::memory_order_acq_rel);
        scope.scopeTap.write (inputCopy.data(), part[0], n);
    }
    return ok;
}

// The closure shares ownership of the pack, so it keeps working after select() has moved on to
// another one. A null pack yields no bytes.
CapturedBlock::Reader CapturedBlock::readerOf (std::shared_ptr<const device::DeviceLibrary::Pack> pack)
{
    return [pack = std::move (pack)] (const std::string& name) {
        std::vector<std::uint8_t> bytes;
        if (pack == nullptr)
            return bytes;
        const auto block = pack->readFile (juce::String::fromUTF8 (name.c_str(), (int) name.size()));
        const auto* data = static_cast<const std::uint8_t*> (block.getData());
        bytes.assign (data, data + block.getSize());
        return bytes;
    };
}

// An index out of range falls back to the first pack: 7 with three packs loads pack 0, while
// selectedIndex_ keeps the 7.
void CapturedBlock::select (int index)
{
    selectedIndex_ = index;
    loadProblem_.clear();
    const int count = packs_.size();
    const device::DeviceLibrary::Pack* pack = index >= 0 && index < count ? &packs_.getReference (index)
                                                                          : (count > 0 ? &packs_.getReference (0) : nullptr);
    if (pack == nullptr)
    {
        selectedName_.clear();
        current.reset();
        ++generation;
        asks.clear();
        player_.clear();
        noteToneModel();
        return;
    }

    selectedName_ = pack->displayName();
    // A copy shared by `current` and the reader, so neither depends on the entry in packs_ staying
    // in place.
    auto shared = std::make_shared<const device::DeviceLibrary::Pack> (*pack);
    const auto reader = readerOf (shared);

    const auto& chain = shared->rig.chain;
    const auto nam = std::find_if (chain.begin(), chain.end(),
                                   [] (const device::RigStage& s) { return s.kind == device::RigStage::Kind::nam; });
    if (nam != chain.end())
        player_.loadStage (*nam, reader);
    else
        player_.clear();

    // Has to follow the load, since setSmooth() resolves the models only when the player is
    // loaded.
    setSmooth (smooth);

    current = std::move (shared);
    ++generation;
    planFits();
    if (nativeControls)
        reapplyControls();
    gainSeen = -1.0f;
    toneSeen.fill (-1.0f);
    // Positions are clamped to 0 or more before they are compared, so -1 matches none and the next
    // applySelectors() sends each selector it handles.
    selectorSeen.fill (-1);
    noteToneModel();
}

void CapturedBlock::setSmooth (bool on)
{
    smooth = on;
    player_.setBlendShape ({ 0.5, smooth ? 1.0 : 0.0 });
    if (player_.isLoaded())
        player_.resolveModels();
    gainSeen = -1.0f;
}

std::int32_t CapturedBlock::indexOf (const juce::String& name) const
{
    for (int i = 0; i < packs_.size(); ++i)
        if (packs_.getReference (i).displayName() == name)
            return i;
    return -1;
}

// Gain controls and controls with fewer than two values are left out, so an index into this list
// is not an index into the capture's controls. applySelectors() counts by this same list.
juce::Array<CapturedBlock::Selector> CapturedBlock::selectors() const
{
    juce::Array<Selector> result;
    if (! player_.isLoaded())
        return result;
    for (const auto& control : player_.loadedStage().captures.controls)
    {
        if (control.role == device::RigControl::Role::gain || control.values.size() < 2)
            continue;
        Selector s;
        s.name = juce::String::fromUTF8 (control.name.c_str());
        for (const auto& v : control.values)
            s.values.add (juce::String::fromUTF8 (v.c_str()));
        const auto wanted = control.defaultValue();
        const auto found = std::find (control.values.begin(), control.values.end(), wanted);
        // A default that is not among the values selects the first one.
        s.chosen = found == control.values.end() ? 0 : (std::int32_t) (found - control.values.begin());
        result.add (std::move (s));
    }
    return result;
}

// Maps a knob from 0 to 1 onto the listed positions and returns that position's text, or an empty
// text for a bad row or a swept control. With four positions, 0.5 gives 1.5 and rounds to index 2;
// with two positions it gives 0.5 and rounds to index 0. Limiting x first keeps the conversion to
// int in range.
juce::String CapturedBlock::valueText (std::int32_t row, float x) const
{
    const auto tones = player_.controls();
    if (row < 0 || (size_t) row >= tones.size() || tones[(size_t) row].sweep >= 1)
        return {};
    const auto& positions = tones[(size_t) row].positions;
    const int n = (int) positions.size();
    if (n == 0)
        return {};
    // Single precision, halves to even, as the knob's texts were laid out.
    const float at = std::isfinite (x) ? std::nearbyint ((float) (n - 1) * std::clamp (x, -1.0f, 2.0f)) : 0.0f;
    const int k = std::clamp ((int) at, 0, n - 1);
    return juce::String::fromUTF8 (positions[(size_t) k].value.c_str());
}

// Two slots can be playing at once; the result is the larger latency, not the sum, and 0 when
// neither plays.
std::int32_t CapturedBlock::latencySamples() const noexcept
{
    std::int32_t most = 0;
    for (int slot = 0; slot < 2; ++slot)
        if (const auto* stage = player_.playingStage (slot))
            most = std::max<std::int32_t> (most, namz::latencyOf (*stage));
    return most;
}

double CapturedBlock::nearestStep (double x) const
{
    const auto& entries = player_.captureSelection().entries;
    if (entries.empty())
        return x;
    double best = entries.front().position;
    // The strict comparison keeps the earlier entry on a tie: with entries 0 and 0.5 in that
    // order, 0.25 gives 0.
    for (const auto& e : entries)
        if (std::abs (e.position - x) < std::abs (best - x))
            best = e.position;
    return best;
}

CapturedBlock::ModelFile CapturedBlock::currentModelFile() const
{
    if (current == nullptr || ! player_.isLoaded())
        return {};
    const auto& selection = player_.captureSelection();
    // Of the two blended files the one with the larger share is taken; an even blend of 0.5 takes
    // the lower file.
    const auto index = selection.blend > 0.5 ? selection.fileHi : selection.fileLo;
    const auto& files = player_.loadedStage().captures.files;
    if (index < 0 || (size_t) index >= files.size())
        return {};
    const auto& model = files[(size_t) index];
    const auto fileName = juce::String::fromUTF8 (model.file.c_str(), (int) model.file.size());

    auto bytes = current->readFile (fileName);
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    // A packed file is replaced by its decoded text; if that is empty, the check below returns an
    // empty result.
    if (namz::isNamz (data, bytes.getSize()))
    {
        const auto text = namz::decodeNamz (data, bytes.getSize(), namz::kLoadTextLimit);
        bytes = juce::MemoryBlock (text.data(), text.size());
    }
    if (bytes.isEmpty())
        return {};

    ModelFile result;
    // "a/b.v2.nam" gives "b.v2": the folders and only the last extension are dropped.
    const auto base = fileName.fromLastOccurrenceOf ("/", false, false);
    result.name = base.containsChar ('.') ? base.upToLastOccurrenceOf (".", false, false) : base;
    result.bytes = std::move (bytes);
    result.dial = dialPosition (model);
    return result;
}

// Turns the gain setting recorded for a file into a clock position, with 0 meaning unknown.
// Records without a usable setting are skipped, so a later record of the same file can still
// answer.
double CapturedBlock::dialPosition (const device::RigFile& model) const
{
    const double sweep = player_.gainSweepSteps();
    const auto& dial = player_.gainControlName();
    if (sweep <= 0.0 || ! player_.isLoaded() || dial.empty())
        return 0.0;
    for (const auto& record : player_.loadedStage().captures.files)
    {
        if (record.file != model.file)
            continue;
        const auto setting = record.settings.find (dial);
        if (setting == record.settings.end())
            continue;
        const auto text = juce::String::fromUTF8 (setting->second.c_str(), (int) setting->second.size());
        // A signed or worded setting says nothing of where the dial stood.
        if (text.isEmpty() || ! text.containsOnly ("0123456789."))
            continue;
        const double degrees = text.getDoubleValue();
        // The middle of the sweep points to 12 and an hour is 30 degrees. With a sweep of 300, a
        // setting of 0 gives 7, 300 gives 5, and 150 gives 0, which is returned as 12 so that it
        // is not taken for unknown.
        const double h = std::fmod ((degrees - sweep / 2.0) / 30.0 + 12.0, 12.0);
        return h > 0.0 ? h : h + 12.0;
    }
    return 0.0;
}

void CapturedBlock::reapplyControls()
{
    for (const auto& tone : player_.controls())
        player_.setControlText (tone.name, tone.reference);
}

// One matching control is enough. A stepped control needs a position with sections. A swept one
// matches with sections of its own, with fewer than two trusted levels, with no range set, or with
// a range in the right order.
void CapturedBlock::noteToneModel()
{
    const auto matches = [] (const device::ToneControl& t) {
        if (t.sweep <= 0)
            return std::any_of (t.positions.begin(), t.positions.end(),
                                [] (const device::TonePosition& p) { return ! p.sections.empty(); });
        if (! t.sections.empty())
            return true;
        const auto& r = t.trusted;
        const bool ranged = r.lo_hz > 0.0 || r.hi_hz > 0.0 || r.lo_index != 0 || r.hi_index != 0;
        if (r.levels < 2 || ! ranged)
            return true;
        // An upper frequency of 0 or less counts as open, so only the index order matters then.
        return r.lo_index <= r.hi_index && (r.hi_hz <= 0.0 || r.lo_hz < r.hi_hz);
    };
    const auto tones = player_.controls();
    hasToneModel_ = std::any_of (tones.begin(), tones.end(), matches);
}

void CapturedBlock::setNativeControls (bool on)
{
    if (on == nativeControls)
        return;
    nativeControls = on;
    // Switching on sends the reference texts at once. Switching off forgets the knob values seen,
    // so the next applyTones() sends the knobs again.
    if (on)
        reapplyControls();
    else
        toneSeen.fill (-1.0f);
}

void CapturedBlock::applySelectors (const std::array<std::int32_t, 2>& positions)
{
    const auto list = selectors();
    for (int i = 0; i < std::min (2, list.size()); ++i)
    {
        const auto& selector = list.getReference (i);
        const int position = std::clamp ((int) positions[(size_t) i], 0, std::max (0, selector.values.size() - 1));
        if (position == selectorSeen[(size_t) i])
            continue;
        selectorSeen[(size_t) i] = position;
        player_.setControlText (selector.name.toStdString(), selector.values[position].toStdString());
    }
}

// Reports a change once: the values are stored here, so a caller that ignores a true result is not
// told again.
bool CapturedBlock::takeGain (float gainKnob, bool processorBoost)
{
    if (dsp::sameValue (gainKnob, gainSeen) && processorBoost == boostSeen)
        return false;
    gainSeen = gainKnob;
    boostSeen = processorBoost;
    return true;
}

void CapturedBlock::applyTones (const std::array<float, 6>& knobs)
{
    if (nativeControls || ! player_.isLoaded())
        return;
    const auto controls = player_.controls();
    // Knobs and controls are paired by index, up to six; further controls keep their setting. A
    // sweep of 300 with the knob at 0.5 sets 150.
    for (int i = 0; i < std::min (6, (int) controls.size()); ++i)
    {
        const float v = knobs[(size_t) i];
        if (dsp::sameValue (v, toneSeen[(size_t) i]))
            continue;
        toneSeen[(size_t) i] = v;
        const auto& control = controls[(size_t) i];
        if (control.sweep > 0)
            player_.setControl (control.name, control.sweep * std::clamp ((double) v, 0.0, 1.0));
        else if (const auto text = valueText (i, v); text.isNotEmpty())
            player_.setControlText (control.name, text.toStdString());
    }
}

void CapturedBlock::setAmpBlend (float dryShare, float crossoverHz)
{
    if (dryShare != blendMixSeen)
    {
        blendMixSeen = dryShare;
        player_.setAmpBlendDryShare (dryShare);
    }
    if (crossoverHz != blendCutSeen)
    {
        blendCutSeen = crossoverHz;
        player_.setAmpBlendCrossoverHz (crossoverHz);
    }
}

// Called repeatedly, it starts at most one load per call. Without a pool it still commits pending
// work and uses cached models.
void CapturedBlock::pump (juce::ThreadPool* pool)
{
    player_.commitPending();
    player_.useCached();

    if (pool == nullptr)
        return;
    if (auto wanted = player_.nextLoadJob())
    {
        // Held by a shared pointer because the pool stores the job as a std::function, which needs
        // a copyable closure.
        auto job = std::make_shared<RigPlayer::LoadJob> (std::move (*wanted));
        std::weak_ptr<int> token = alive;
        {
            // Counted before the job is queued, so waitForLanding() cannot miss it and a quick job
            // cannot lower the count first.
            const std::lock_guard<std::mutex> guard (landings->lock);
            ++landings->out;
        }
        pool->addJob ([this, token, shared = landings, job] { pumpJob (this, token, shared, job); });
    }
    serveFit (pool);
}

void CapturedBlock::pumpJob (CapturedBlock* block, std::weak_ptr<int> token, std::shared_ptr<Landings> landings,
                             std::shared_ptr<RigPlayer::LoadJob> job)
{
    // Touches neither the block nor its player: only what the job holds.
    auto result = std::make_shared<RigPlayer::Loaded> (RigPlayer::load (std::move (*job)));
    {
        // The result is stored and the count lowered under one lock, so whoever sees a count of
        // zero also finds the results in the list.
        const std::lock_guard<std::mutex> guard (landings->lock);
        landings->results.push_back (std::move (result));
        --landings->out;
    }
    landings->landed.notify_all();
    juce::MessageManager::callAsync ([block, token = std::move (token)] {
        if (token.lock() != nullptr)
            block->takeLanded();
    });
}

void CapturedBlock::takeLanded()
{
    std::vector<std::shared_ptr<RigPlayer::Loaded>> done;
    {
        const std::lock_guard<std::mutex> guard (landings->lock);
        // Swapped out so that pumpDone() and its callback run without the lock. A completion that
        // arrives after its result was already taken finds an empty list and does nothing.
        done.swap (landings->results);
    }
    for (auto& result : done)
        pumpDone (std::move (result));
}

// The deadline is a point in time on the clock of getMillisecondCounterHiRes(), not a duration.
// True means that the jobs have landed; takeLanded() still has to hand their results to the
// player.
bool CapturedBlock::waitForLanding (double deadlineMs)
{
    std::unique_lock<std::mutex> guard (landings->lock);
    // The count is tested again after each wake-up, as one landing or a spurious wake-up does not
    // mean that all jobs are done.
    while (landings->out > 0)
    {
        const double left = deadlineMs - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
            return false;
        landings->landed.wait_for (guard, std::chrono::duration<double, std::milli> (left));
    }
    return true;
}

void CapturedBlock::pumpDone (std::shared_ptr<RigPlayer::Loaded> result)
{
    if (result == nullptr)
        return;
    // A load asked before the last unload is refused by the player and changes nothing.
    const bool stillCurrent = player_.isLoaded() && result->job.generation == player_.loadGeneration();
    if (stillCurrent)
    {
        // Read before accept(), which takes the result by move. A successful build clears the
        // problem text; otherwise bytes without an instance mean an unreadable capture, and no
        // bytes a missing file.
        const bool built = result->built != nullptr && result->built->instance != nullptr;
        const bool read = result->bytes != nullptr && ! result->bytes->empty();
        loadProblem_ = built ? juce::String()
                             : "The capture \"" + juce::String::fromUTF8 (result->job.name.c_str()) + "\" of \"" + selectedName_
                                   + (read ? "\" could not be read as a capture." : "\" is missing or could not be read.");
    }
    player_.accept (std::move (*result));
    // Runs after accept(), so the callback meets a player that has already been given the result.
    if (stillCurrent && onLoaded)
        onLoaded();
}

// Jumps both gains to their targets, so the next process() call does not ramp from values left
// over from earlier.
bool CapturedBlock::settle() noexcept
{
    const bool settled = player_.settle();
    plainGainApplied = plainGain.load (std::memory_order_relaxed);
    levelApplied = levelOf (levelOffsetDb.load (std::memory_order_relaxed));
    level.setCurrentAndTargetValue (levelApplied);
    return settled;
}
} // namespace core
