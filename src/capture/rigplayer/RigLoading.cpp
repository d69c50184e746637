// The rig player's control side: loading a nam stage, resolving control values into the
// captures to play, and the one-at-a-time load protocol with the capture pool.

#include "capture/rigplayer/RigPlayer.h"

#include "capture/namz/ModelTraits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirelka::rigplayer
{
namespace
{
// dB to linear; exactly 1 near 0 dB so a resting gain costs nothing on the audio thread.
float linearOf (double db)
{
    // smoothGain tests for exactly 1 before it skips its loop, so the rounding has to happen here.
    // 0.0004 dB counts as no gain, and -20 dB gives 0.1.
    return std::abs (db) < 0.0005 ? 1.0f : (float) std::pow (10.0, db / 20.0);
}

const std::string* settingOf (const device::Settings& settings, const std::string& name)
{
    const auto it = settings.find (name);
    return it == settings.end() ? nullptr : &it->second;
}

// The slot a posted request names (request = model x 2 + slot).
int slotOfRequest (std::uint64_t request) { return (int) (request % 2); }
} // namespace

// Collects the files that agree with the settings on all controls but the gain, orders them by
// gain position and finds the two around the value. Without a gain name or a matching file it
// falls back to the one exact file, and fileLo is -1 if there is none either.
CaptureSelection selectCaptures (const device::CaptureSet& captures, const device::Settings& settings,
                                 const std::string& gainName, double value, BlendShape shape, double beyondScale)
{
    CaptureSelection s;
    s.value = value;
    if (! gainName.empty())
    {
        static const std::string none;
        for (size_t i = 0; i < captures.files.size(); ++i)
        {
            const auto& file = captures.files[i];
            const auto* step = settingOf (file.settings, gainName);
            if (step == nullptr)
                continue;
            const int n = device::trimmedNumber (*step);
            if (n < 0)
                continue;
            // A control missing from a map is compared as empty text, so one missing on both sides
            // still matches.
            const bool others = std::all_of (captures.controls.begin(), captures.controls.end(), [&] (const device::RigControl& c) {
                if (c.name == gainName)
                    return true;
                const auto* f = settingOf (file.settings, c.name);
                const auto* m = settingOf (settings, c.name);
                return (f != nullptr ? *f : none) == (m != nullptr ? *m : none);
            });
            if (! others)
                continue;
            // The first file at a position wins. Positions are therefore distinct, and after the
            // sort they rise strictly, which keeps the gap between neighbours above zero.
            const bool taken = std::any_of (s.entries.begin(), s.entries.end(),
                                            [n] (const CaptureSelection::Entry& e) { return e.position == (double) n; });
            if (! taken)
                s.entries.push_back ({ (std::int32_t) i, (double) n });
        }
        std::stable_sort (s.entries.begin(), s.entries.end(),
                          [] (const CaptureSelection::Entry& a, const CaptureSelection::Entry& b) { return a.position < b.position; });
    }

    if (s.entries.empty())
    {
        const auto* exact = captures.exactFile (settings);
        // The pointer difference is the file index, which requires exactFile to point into
        // captures.files.
        s.fileLo = s.fileHi = exact == nullptr ? -1 : (std::int32_t) (exact - captures.files.data());
        return s;
    }

    const auto& e = s.entries;
    const int count = (int) e.size();
    const double a = value;
    // Outside the captured range one capture plays alone and the distance becomes a level change.
    // With the lowest position at 2, a value of 1 and a scale of 3, beyond is -3, which
    // resolveModels reads as dB.
    if (a <= e.front().position)
    {
        s.lo = s.hi = 0;
        s.beyond = (a - e.front().position) * beyondScale;
    }
    else if (a >= e.back().position)
    {
        s.lo = s.hi = count - 1;
        s.beyond = (a - e.back().position) * beyondScale;
    }
    else
    {
        int k = -1;
        for (int i = 0; i + 1 < count; ++i)
            if (e[(size_t) i].position <= a && a < e[(size_t) i + 1].position)
            {
                k = i;
                break;
            }
        // An ordinary number between the ends is always found by the loop, so only a NaN value
        // arrives here; it gets the highest capture.
        if (k < 0)
            s.lo = s.hi = count - 1;
        else
        {
            s.lo = k;
            s.hi = k + 1;
            const double gap = e[(size_t) k + 1].position - e[(size_t) k].position;
            const double u = gap > 0.0 ? (a - e[(size_t) k].position) / gap : 0.0;
            // The point is where the blend reaches one half, and the width says how much of the
            // room on each side the crossfade uses. Between positions 4 and 6 a value of 4.8 gives
            // u = 0.4; with point and width at 0.5 the fade runs from 0.25 to 0.75, so the blend
            // is (0.4 - 0.25) * 0.5 / 0.25 = 0.3.
            const double y = std::clamp (shape.point, 0.01, 0.99);
            const double z = std::clamp (shape.width, 0.0, 1.0);
            const double lower = z * y, upper = (1.0 - y) * z;
            // Width 0 leaves nothing to fade over, so the blend switches at the point. The
            // separate tests further down keep either side from dividing by zero.
            if (lower <= 0.0 && upper <= 0.0)
                s.blend = u < y ? 0.0 : 1.0;
            else if (u < y)
                s.blend = lower <= 0.0 ? 0.0 : std::clamp ((u - (y - lower)) * 0.5 / lower, 0.0, 0.5);
            else
                s.blend = upper <= 0.0 ? 1.0 : std::clamp ((u - y) * 0.5 / upper + 0.5, 0.5, 1.0);
        }
    }
    // lo and hi index the sorted entries, while fileLo and fileHi index captures.files.
    s.fileLo = e[(size_t) s.lo].file;
    s.fileHi = e[(size_t) s.hi].file;
    s.blendCopy = s.blend;
    s.beyondCopy = s.beyond;
    return s;
}

// Returns the text as listed, not a reformatted number, so it can still equal a file's setting.
// Values without a usable number are skipped and a tie keeps the earlier one: 3 between "2" and
// "4" gives "2". The result is empty when nothing qualifies.
std::string nearestValueText (const device::RigControl& control, double value)
{
    const std::string* best = nullptr;
    double bestDistance = 0.0;
    for (const auto& v : control.values)
    {
        const int n = device::trimmedNumber (v);
        if (n < 0)
            continue;
        const double distance = std::abs ((double) n - value);
        if (best == nullptr || distance < bestDistance)
        {
            best = &v;
            bestDistance = distance;
        }
    }
    return best == nullptr ? std::string {} : *best;
}

void RigPlayer::clear()
{
    loaded = false;
    // A load job that is still out carries the earlier generation, and accept drops its result
    // when the two differ.
    generation += 1;
    for (auto& m : wantedModel)
        m.store (0, std::memory_order_relaxed);
    wantedWeight.store (0.0f, std::memory_order_relaxed);
    swapPending.store (false, std::memory_order_release);
    failedSlot.store (0, std::memory_order_release);
    request.store (0, std::memory_order_release);
    for (int k = 0; k < 2; ++k)
    {
        // Each slot points back at its first stage, so a playing pointer is not left null. Zeroing
        // heldModel below stops useCached from matching a capture that has been cleared.
        playing[k].exchange (&stageSlot[k][0], std::memory_order_acq_rel);
        for (int j = 0; j < 2; ++j)
        {
            namz::clearStage (stageSlot[k][j]);
            heldModel[k][j] = 0;
        }
    }
    // The blend belongs to the audio side, so it is only flagged here; the next chunk or settle
    // resets it. Until then rerate leaves the slots alone.
    alignmentReset.store (true, std::memory_order_release);
    for (auto& d : slotDelay)
        d.store (0, std::memory_order_relaxed);

    models.clear();
    modelOfFile.clear();
    settings.clear();
    gainName.clear();
    toneValues.clear();
    blendValues.clear();
    gainSweep = 0;
    gainValue = 0.0;
    selection = {};
    pair = {};
    stage = {};
    readFile = {};
    lagTable = {};

    // Tone and blend back to neutral.
    for (int p = 0; p < 2; ++p)
    {
        toneCurve[(size_t) p].clear();
        toneFilterOff[p].store (true, std::memory_order_relaxed);
        publishBands (p, BandBlock {});
    }
    hasBlend.store (false, std::memory_order_relaxed);
    dryFilterOff.store (true, std::memory_order_relaxed);
    dryGain.store (0.0f, std::memory_order_relaxed);
    wetGain.store (1.0f, std::memory_order_relaxed);

    // Both calls read the stage member, so they have to come after it is emptied above.
    updateLevels();
    applyStageFilters();
    beyondGain.store (1.0f, std::memory_order_relaxed);
    for (auto& level : slotLevel)
        level.store (1.0f, std::memory_order_relaxed);
    modelRates.clear();
}

// A stage of another kind or without files returns false and leaves the player cleared, not on its
// previous rig. Nothing is loaded yet when it returns true: resolveModels only states which models
// are wanted, and the captures arrive through the request protocol.
bool RigPlayer::loadStage (const device::RigStage& namStage, std::function<std::vector<std::uint8_t> (const std::string&)> reader)
{
    clear();
    if (namStage.kind != device::RigStage::Kind::nam || namStage.captures.files.empty())
        return false;
    stage = namStage;
    updateLevels();
    applyStageFilters();
    readFile = std::move (reader);

    const auto& captures = stage.captures;
    modelOfFile.assign (captures.files.size(), -1);
    for (size_t i = 0; i < captures.files.size(); ++i)
    {
        const auto& name = captures.files[i].file;
        // Files naming the same capture share one model, so its bytes are kept once. Files x, y, x
        // give two models and the map 0, 1, 0.
        auto it = std::find_if (models.begin(), models.end(), [&name] (const ModelEntry& m) { return m.name == name; });
        if (it == models.end())
        {
            models.push_back ({ name, nullptr });
            // push_back may move the vector's storage, so the iterator is taken again.
            it = models.end() - 1;
        }
        modelOfFile[i] = (std::int32_t) (it - models.begin());
    }

    settings = captures.defaultSettings();
    for (const auto& control : captures.controls)
    {
        const bool numbered = std::any_of (control.values.begin(), control.values.end(),
                                           [] (const std::string& v) { return device::trimmedNumber (v) >= 0; });
        // The first gain control with a sweep and at least one numeric value becomes the
        // continuous gain. Other controls stay tied to their listed values.
        if (control.role == device::RigControl::Role::gain && control.sweep > 0 && numbered)
        {
            gainName = control.name;
            gainSweep = control.sweep;
            // A default text without a usable number starts the gain at 0.
            gainValue = std::max (0, device::trimmedNumber (settings[gainName]));
            break;
        }
    }

    const auto start = selectCaptures (captures, settings, gainName, gainValue, { blendPoint, blendWidth }, beyondScale);
    // When the defaults lead to no file, chooseFile is tried with one control after another until
    // it finds one.
    if (start.fileLo < 0)
        for (const auto& control : captures.controls)
            if (captures.chooseFile (settings, control.name, settings[control.name]) != nullptr)
                break;

    for (const auto& tone : stage.tones)
        toneValues[tone.name] = tone.default_value.empty() ? tone.reference : tone.default_value;
    for (const auto& b : stage.blends)
        blendValues[b.name] = b.default_value.empty() ? b.reference : b.default_value;

    lagTable = LagTable::build (captures);
    // NaN marks a rate as unknown until activate has the capture in a stage.
    modelRates.assign (models.size(), std::numeric_limits<double>::quiet_NaN());
    // Without a rig id the key contains the load's generation, such as "load:7", so two such loads
    // are not taken for the same rig and lagOffset starts again at 0.
    rigKey = captures.rig_id.empty() ? "load:" + std::to_string (generation) : "rig:" + captures.rig_id;
    // Must run before rebuildAlignment, which applies the offset chosen here.
    adoptLagTable (lagTable, true);
    rebuildAlignment();
    loaded = true;
    // Before prepare there is no session rate to design for; prepare makes the same rebuilds for a
    // loaded rig.
    if (prepared)
    {
        for (int p = 0; p < 2; ++p)
        {
            rebuildToneCurve (p);
            rebuildBands (p);
        }
        rebuildBlend();
    }
    resolveModels();
    return true;
}

std::vector<device::ToneControl> RigPlayer::controls() const { return loaded ? stage.tones : std::vector<device::ToneControl> {}; }

void RigPlayer::updateLevels()
{
    const bool nam = stage.kind == device::RigStage::Kind::nam;
    inputGain.store (nam ? linearOf (stage.input_db) : 1.0f, std::memory_order_relaxed);
    outputGain.store (nam ? linearOf (stage.output_db) : 1.0f, std::memory_order_relaxed);
}

void RigPlayer::applyStageFilters()
{
    const device::StageFilter* filters[2] { &stage.high_pass, &stage.low_pass };
    for (int k = 0; k < 2; ++k)
    {
        const auto& f = *filters[k];
        const int slope = f.db_per_oct;
        int placement = f.placement == "pre" ? 1 : (f.placement == "post" ? 2 : 0);
        // Only whole multiples of 6 dB per octave up to 48 are accepted: 24 becomes order 4, while
        // 20 switches the filter off. Placement 1 runs ahead of the captures and 2 after them, the
        // numbers processChunk passes.
        const bool on = stage.kind == device::RigStage::Kind::nam && f.hz > 0.0 && slope >= 6 && slope <= 48 && slope % 6 == 0 && placement != 0;
        if (! on)
            placement = 0;
        stageFilters[k].hz.store (on ? f.hz : 0.0, std::memory_order_relaxed);
        stageFilters[k].order.store (on ? slope / 6 : 0, std::memory_order_relaxed);
        stageFilters[k].placement.store (placement, std::memory_order_relaxed);
    }
    // Raised after the stores, so a chunk that sees the new version also sees the values that
    // belong to it.
    stageFiltersVersion.fetch_add (1, std::memory_order_acq_rel);
}

// Turns settings and gain into the two wanted models, their weight and their levels. It requests
// nothing itself; the audio side compares these wishes with what its slots hold and posts the
// requests.
void RigPlayer::resolveModels()
{
    updateLevels();
    const auto& captures = stage.captures;
    selection = selectCaptures (captures, settings, gainName, gainValue, { blendPoint, blendWidth }, beyondScale);
    pair = blendPair (selection, captures);
    // With no capture to play, both slots want model 0 and the levels and delays keep their last
    // values.
    if (pair.fileA < 0)
    {
        wantedModel[0].store (0, std::memory_order_relaxed);
        wantedModel[1].store (0, std::memory_order_relaxed);
        wantedWeight.store (0.0f, std::memory_order_relaxed);
        return;
    }
    const auto modelOf = [this] (std::int32_t file) -> std::uint64_t {
        return file >= 0 && (size_t) file < modelOfFile.size() ? (std::uint64_t) modelOfFile[(size_t) file] + 1 : 0;
    };
    wantedModel[0].store (modelOf (pair.fileA), std::memory_order_relaxed);
    wantedModel[1].store (modelOf (pair.fileB), std::memory_order_relaxed);
    wantedWeight.store (std::clamp ((float) pair.weightB, 0.0f, 1.0f), std::memory_order_relaxed);
    slotLevel[0].store (linearOf (pair.levelA), std::memory_order_relaxed);
    slotLevel[1].store (linearOf (pair.levelB), std::memory_order_relaxed);
    beyondGain.store (linearOf (selection.beyondCopy), std::memory_order_relaxed);
    // Reads the pair member, so it has to follow the assignment above.
    refreshSlotDelays();
    // The gain's text follows the lower capture, while gainValue keeps the exact position: between
    // captures at 4 and 6, a value of 5 is recorded as "4". Later file choices thus start from a
    // gain that exists.
    if (! gainName.empty() && selection.fileLo >= 0)
        if (const auto* step = settingOf (captures.files[(size_t) selection.fileLo].settings, gainName))
            settings[gainName] = *step;
}

bool RigPlayer::setControl (const std::string& name, double value)
{
    if (! loaded)
        return false;
    if (! gainName.empty() && name == gainName)
    {
        // The gain stays fractional, since selectCaptures blends between positions.
        gainValue = std::clamp (value, 0.0, (double) gainSweep);
        resolveModels();
        return true;
    }
    const auto& controlsOfCaptures = stage.captures.controls;
    const auto control = std::find_if (controlsOfCaptures.begin(), controlsOfCaptures.end(),
                                       [&name] (const device::RigControl& c) { return c.name == name; });
    if (control != controlsOfCaptures.end())
    {
        // The gain was handled above, so setControlText does not send this name back here.
        const auto text = nearestValueText (*control, value);
        return ! text.empty() && setControlText (name, text);
    }
    // Tone and blend sweeps work in whole steps: with a sweep of 10, a value of 3.6 becomes "4"
    // and 12 becomes "10".
    const auto stepText = [value] (int sweep) { return std::to_string (std::lround (std::clamp (value, 0.0, (double) sweep))); };
    for (const auto& tone : stage.tones)
        if (tone.name == name && tone.sweep > 0)
        {
            toneValues[name] = stepText (tone.sweep);
            redesignTone (tone);
            return true;
        }
    for (const auto& b : stage.blends)
        if (b.name == name && b.sweep > 0)
        {
            blendValues[name] = stepText (b.sweep);
            updateBlendGains();
            return true;
        }
    return false;
}

bool RigPlayer::setControlText (const std::string& name, const std::string& text)
{
    if (! loaded)
        return false;
    const auto& captures = stage.captures;
    const bool isCaptureControl = std::any_of (captures.controls.begin(), captures.controls.end(),
                                               [&name] (const device::RigControl& c) { return c.name == name; });
    if (isCaptureControl)
    {
        if (name == gainName)
        {
            // Gain text takes the numeric path so that it is clamped to the sweep; text without a
            // usable number is refused.
            const int n = device::trimmedNumber (text);
            return n >= 0 && setControl (name, n);
        }
        if (captures.chooseFile (settings, name, text) == nullptr)
            return false;
        resolveModels();
        return true;
    }
    for (const auto& tone : stage.tones)
        if (tone.name == name)
        {
            const bool listed = std::any_of (tone.positions.begin(), tone.positions.end(),
                                             [&text] (const device::TonePosition& p) { return p.value == text; });
            // A tone without a sweep takes only its listed positions, unless it lists none.
            if (tone.sweep < 1 && ! tone.positions.empty() && ! listed)
                return false;
            toneValues[name] = text;
            redesignTone (tone);
            return true;
        }
    for (const auto& b : stage.blends)
        if (b.name == name)
        {
            blendValues[name] = text;
            updateBlendGains();
            return true;
        }
    return false;
}

// Each slot has two stages, one playing and one spare. The returned stage is the one that may be
// overwritten, and model is pointed at the record of what it holds, which the caller must update
// after an install.
nam::NamStage& RigPlayer::spareStage (int slot, std::uint64_t*& model) noexcept
{
    slot &= 1;
    const int j = playing[slot].load (std::memory_order_acquire) == &stageSlot[slot][0] ? 1 : 0;
    model = &heldModel[slot][j];
    return stageSlot[slot][j];
}

// Answers a request without a load when the slot's spare stage still holds the wanted model, as it
// does when a control is moved back. The live check is needed because heldModel alone does not
// show that an instance is there.
void RigPlayer::useCached()
{
    // A job already out serves the request itself.
    if (loadPending || ! loaded)
        return;
    const std::uint64_t asked = request.load (std::memory_order_acquire);
    const std::uint64_t model = asked / 2;
    if (asked < 2 || model > models.size())
        return;
    const int slot = slotOfRequest (asked);
    std::uint64_t* held = nullptr;
    auto& spare = spareStage (slot, held);
    if (*held != model || spare.state().live.load (std::memory_order_acquire) == nullptr)
        return;
    activate (slot, spare, model);
}

// Hands out one job at a time: loadPending stays set until accept. The job copies all that load
// needs, so load can run elsewhere while the control side goes on.
std::optional<RigPlayer::LoadJob> RigPlayer::nextLoadJob()
{
    if (loadPending || ! loaded)
        return std::nullopt;
    const std::uint64_t asked = request.load (std::memory_order_acquire);
    if (asked == 0)
        return std::nullopt;
    const std::uint64_t model = asked / 2;
    // A request is model * 2 + slot, so model 3 for slot 1 is 7. One without a valid model is
    // withdrawn and reported as failed; the report is slot + 1 because 0 means no failure.
    if (asked < 2 || model > models.size())
    {
        request.store (0, std::memory_order_release);
        failedSlot.store (slotOfRequest (asked) + 1, std::memory_order_release);
        return std::nullopt;
    }
    LoadJob job;
    job.slot = slotOfRequest (asked);
    job.model = model;
    job.name = models[(size_t) model - 1].name;
    job.bytes = models[(size_t) model - 1].bytes;
    job.readFile = readFile;
    job.sampleRate = sampleRate;
    job.blockSize = blockSize > 0 ? blockSize : 512;
    job.channels = channels;
    job.generation = generation;
    loadPending = true;
    return job;
}

RigPlayer::Loaded RigPlayer::load (LoadJob&& job)
{
    Loaded result;
    result.bytes = job.bytes;
    // The reader is called only when the model has no bytes yet. Empty bytes skip the build, and
    // accept then treats the job as failed.
    if ((result.bytes == nullptr || result.bytes->empty()) && job.readFile)
    {
        result.bytes = std::make_shared<const std::vector<std::uint8_t>> (job.readFile (job.name));
        result.fetched = true;
    }
    if (result.bytes != nullptr && ! result.bytes->empty())
        result.built = nam::NamStage::build (result.bytes, job.sampleRate, job.blockSize, 0.0, job.channels, 1);
    // Moved last, because the build above still reads the job.
    result.job = std::move (job);
    return result;
}

void RigPlayer::accept (Loaded&& arrived)
{
    loadPending = false;
    Loaded done = std::move (arrived);
    // A result from before a clear or another load is dropped. loadPending is released first, so
    // the next job can go out all the same.
    if (done.job.generation != generation || ! loaded)
        return;
    const auto model = done.job.model;
    if (done.fetched && done.bytes != nullptr && ! done.bytes->empty() && model >= 1 && model <= models.size()
        && models[(size_t) model - 1].bytes == nullptr)
        models[(size_t) model - 1].bytes = done.bytes;
    const int slot = done.job.slot & 1;
    // The capture goes into the stage the slot does not play; the one it played keeps its
    // capture, for useCached.
    std::uint64_t* held = nullptr;
    auto& target = spareStage (slot, held);
    if (done.built != nullptr && done.built->instance != nullptr && target.install (std::move (done.built)))
    {
        *held = model;
        activate (slot, target, model);
        return;
    }
    // The request is withdrawn only if it still concerns this slot, so one for the other slot
    // survives. The failure is then reported, and the blend can stop waiting for the model.
    const auto asked = request.load (std::memory_order_acquire);
    if (asked != 0 && slotOfRequest (asked) == slot)
        request.store (0, std::memory_order_release);
    failedSlot.store (slot + 1, std::memory_order_release);
}

// Makes a filled stage the playing one and hands the audio side its model, latency and delay. Both
// a fresh load and a cached stage come through here.
void RigPlayer::activate (int slot, nam::NamStage& stageOfSlot, std::uint64_t model)
{
    slot &= 1;
    playing[slot].exchange (&stageOfSlot, std::memory_order_acq_rel);
    const bool known = model >= 1 && model <= modelRates.size();
    // The capture's real rate replaces NaN, which can change its lag in samples; that is why the
    // alignment is rebuilt below.
    if (known)
        modelRates[(size_t) model - 1] = namz::modelRateOf (stageOfSlot);
    const auto d = delayOfModel ((size_t) model, stageOfSlot);
    const auto asked = request.load (std::memory_order_acquire);
    if (asked != 0 && slotOfRequest (asked) == slot)
        request.store (0, std::memory_order_release);
    swapSlot.store (slot, std::memory_order_relaxed);
    swapModel.store (model, std::memory_order_relaxed);
    swapLatency.store ((std::int64_t) stageLatency (stageOfSlot), std::memory_order_relaxed);
    swapDelay.store (std::clamp (d, 0, LagLine::maxDelay), std::memory_order_relaxed);
    if (known)
    {
        rebuildAlignment();
        // Relative padding depends on the rates of other models too, so the other slot's delay may
        // have changed as well.
        if (lagTable.relative)
            refreshSlotDelays();
    }
    // Stored last with release order: the swap fields above are relaxed, and applySwap reads them
    // only after it has taken this flag.
    swapPending.store (true, std::memory_order_release);
}
} // namespace mirelka::rigplayer
