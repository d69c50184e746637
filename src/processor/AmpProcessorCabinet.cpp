// The processor's cabinet: synthesis requests on the cabinet pool, the drawn-cabinet cache, the
// impulse-response choice of the parameter state, user files, and the pump that keeps the
// convolver in line with both.

#include "processor/AmpProcessor.h"

#include "appkit/Folders.h"
#include "panel/Catalogue.h"
#include "processor/ConstantTables.h"
#include "processor/PluginState.h"
#include "synth/CabText.h"
#include "synth/Cabinets.h"
#include "synth/FactoryIrTable.h"
#include "synth/IrFiles.h"
#include "synth/IrLibrary.h"
#include "synth/PairRenderer.h"
#include "synth/WavWriter.h"

#include <cmath>
#include <map>
#include <string>

namespace
{
using pluginstate::cabIrUserKey, pluginstate::cabIrNameKey, pluginstate::cabIrFromKey;
using pluginstate::parameterIdKey, pluginstate::parameterValueKey;

constexpr int finalLength = 16384;
constexpr int previewLength = 8192;
constexpr double synthesisRateHz = 48000.0;

bool isStateTree (const juce::ValueTree& tree)
{
    return tree.hasType (pluginstate::parameterTreeType);
}

void removeUserIr (juce::ValueTree& tree)
{
    for (const auto& key : { cabIrUserKey, cabIrNameKey, cabIrFromKey })
        tree.removeProperty (key, nullptr);
}

void noteNonParameterChange (juce::AudioProcessor& processor)
{
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

int slopeOf (float choice) noexcept
{
    static constexpr int slopes[] = { 6, 12, 18, 24, 48 };
    return slopes[juce::jlimit (0, 4, (int) std::nearbyint (choice))];
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Synthesis requests

/** One requestCabSynth: renders unless a newer request exists when it starts. */
class AmpProcessor::SynthesisJob final : public juce::ThreadPoolJob
{
public:
    SynthesisJob (AmpProcessor& o, int g, const pallon::State& s, bool l)
        : juce::ThreadPoolJob ("cabinet synthesis"), owner (o), generation (g), cabinet (s), live (l) {}

    JobStatus runJob() override
    {
        // Only the newest pending request renders; the owner outlives every running job.
        if (owner.cabinetGeneration.load() != generation || shouldExit())
            return jobHasFinished;
        auto result = owner.synthesiseCab (cabinet, live);
        owner.postDrawing ([o = &owner, g = generation, s = cabinet, r = std::move (result), l = live] {
            o->finishSynthesis (g, s, r, l);
        });
        return jobHasFinished;
    }

private:
    AmpProcessor& owner;
    int generation;
    pallon::State cabinet;
    bool live;
};

/** One requestDrawnOnce: serves the text from the process-wide cache or renders it once. */
class AmpProcessor::DrawnJob final : public juce::ThreadPoolJob
{
public:
    DrawnJob (AmpProcessor& o, const pallon::State& s, const juce::String& t)
        : juce::ThreadPoolJob ("drawn cabinet"), owner (o), cabinet (s), text (t) {}

    JobStatus runJob() override
    {
        auto result = drawnIrCache (text);
        if (result.empty())
        {
            // The processor's own renderer, called without virtual dispatch: this job is queued
            // at construction and can start while a derived object is still being built. An
            // owner that is going stops it; the next amp asking for the cabinet draws it whole.
            result = owner.AmpProcessor::synthesiseCab (cabinet, false);
            if (! result.empty())
                drawnIrCache (text, result);
        }
        if (shouldExit())
            return jobHasFinished;
        owner.postDrawing ([o = &owner, s = cabinet, t = text, r = std::move (result)] { o->finishDrawn (s, t, r); });
        return jobHasFinished;
    }

private:
    AmpProcessor& owner;
    pallon::State cabinet;
    juce::String text;
};

void AmpProcessor::postDrawing (std::function<void()> adopt)
{
    {
        const std::lock_guard<std::mutex> guard (landedLock);
        landedDrawings.push_back (std::move (adopt));
    }
    drawingLanded.signal();
    juce::MessageManager::callAsync ([token = std::weak_ptr<int> (alive), o = this] {
        if (token.lock() != nullptr)
            o->takeDrawings();
    });
}

void AmpProcessor::takeDrawings()
{
    std::vector<std::function<void()>> landed;
    {
        const std::lock_guard<std::mutex> guard (landedLock);
        landed.swap (landedDrawings);
    }
    for (auto& adopt : landed)
        adopt();
}

bool AmpProcessor::waitForDrawings (double deadlineMs)
{
    for (;;)
    {
        takeDrawings();
        if (cabinetPool_.getNumJobs() == 0)
        {
            // A job still counts for a moment after it posted its drawing.
            takeDrawings();
            return true;
        }
        const double left = deadlineMs - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
            return false;
        // A job superseded before it rendered posts nothing: look again every few milliseconds.
        drawingLanded.wait (juce::jlimit (1, 5, (int) left));
    }
}

void AmpProcessor::requestCabSynth (const pallon::State& cabinet, bool live)
{
    const int generation = ++cabinetGeneration;
    cabinetPool_.addJob (new SynthesisJob (*this, generation, cabinet, live), true);
}

void AmpProcessor::requestDrawnOnce (const pallon::State& cabinet, const juce::String& text)
{
    cabinetPool_.addJob (new DrawnJob (*this, cabinet, text), true);
}

AmpProcessor::CabSynthesis AmpProcessor::synthesiseCab (const pallon::State& cabinet, bool live)
{
    // The bass document serves a box of neither setup.
    const int kind = pallon::Panel::bassSetup().hasBox (cabinet.box) ? 1 : pallon::Panel::guitarSetup().hasBox (cabinet.box) ? 2
                                                                                                                             : 0;
    const auto& document = pallon::builtInDocument (kind);
    if (cabRenderer == nullptr)
        cabRenderer = std::make_unique<pallon::synth::PairRenderer>();
    // A processor going away stops the render it is waiting for; the stopped render fails.
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    const auto rendered = cabRenderer->filtered (document, cabinet.box, pallon::synth::pairOf (cabinet),
                                                 live ? previewLength : finalLength, synthesisRateHz,
                                                 [job] { return job != nullptr && job->shouldExit(); });
    CabSynthesis result;
    if (rendered.failed || rendered.mix.empty())
        return result;
    const auto wav = pallon::writeWav (rendered.mix);
    result.bytes = std::make_shared<const juce::MemoryBlock> (wav.data(), wav.size());
    if (! rendered.shareA.empty())
        result.parts = std::make_shared<const CabParts> (CabParts { rendered.shareA, rendered.shareB });
    return result;
}

void AmpProcessor::finishSynthesis (int generation, const pallon::State& cabinet, const CabSynthesis& result, bool live)
{
    if (result.empty())
        return;
    if (! live)
    {
        // A later request of either kind supersedes a final result.
        if (cabinetGeneration.load() != generation)
            return;
        appliedCabinetGeneration = generation;
        {
            // A console amp draws the cabinet its channel names: the channel change that asked
            // for it is the undo step, however late the drawing lands.
            std::optional<Workspace::Batch> batch;
            if (engine != nullptr)
                batch.emplace (workspace_, Workspace::Redos::Keep);
            adoptSynthesisedIr (state.state, cabinet, result.bytes, result.parts);
        }
        noteNonParameterChange (*this);
        return;
    }
    // Previews may be skipped but never go backwards.
    if (appliedCabinetGeneration >= generation)
        return;
    appliedCabinetGeneration = generation;
    // A preview the convolver cannot decode leaves the cabinet and its record as they were.
    if (chain_.cabinet().loadFromMemory (result.bytes->getData(), result.bytes->getSize()))
        installCabinetIr (result.bytes, "live:" + juce::String (generation), false, result.parts);
}

void AmpProcessor::finishDrawn (const pallon::State& cabinet, const juce::String& text, const CabSynthesis& result)
{
    if (result.empty())
        return;
    auto& tree = state.state;
    // The state chose a user IR or another cabinet meanwhile.
    if (tree.getProperty (cabIrUserKey).toString().isNotEmpty() || tree.getProperty (cabIrFromKey).toString() != text)
        return;
    const bool wasClean = workspace_.changeCount == workspace_.cleanChangeCount;
    {
        // The state named this cabinet already: its drawing leaves an undone step redoable.
        Workspace::Batch batch (workspace_, Workspace::Redos::Keep);
        adoptSynthesisedIr (tree, cabinet, result.bytes, result.parts);
    }
    // Drawing the cabinet the state already names is no edit.
    if (wasClean && ! workspace_.busy())
        workspace_.cleanChangeCount = workspace_.changeCount;
    noteNonParameterChange (*this);
}

void AmpProcessor::adoptSynthesisedIr (juce::ValueTree& tree, const pallon::State& cabinet,
                                       std::shared_ptr<const juce::MemoryBlock> bytes, std::shared_ptr<const CabParts> parts)
{
    cabinetReload.store (true);
    if (bytes == nullptr)
        return;
    const auto id = embeddedIrStore.add (*bytes);
    if (id.isEmpty())
        return;
    lastSynthesisedId = id;
    lastSynthesisedParts = std::move (parts);
    tree.setProperty (cabIrUserKey, id, nullptr);
    tree.setProperty (cabIrNameKey, juce::String::fromUTF8 (cabinet.box.c_str()), nullptr);
    tree.setProperty (cabIrFromKey, juce::String::fromUTF8 (device::Cabinets::writeDescription (cabinet).c_str()),
                      nullptr);
    if (tree == state.state)
    {
        // A host preparing off the message thread before the next pump reloads this response,
        // not the one the pump chose before it landed.
        currentUserIrBytes.store (currentCabinetIr().userIr);
        cabinetReload.store (true);
    }
}

void AmpProcessor::installCabinetIr (std::shared_ptr<const juce::MemoryBlock> bytes, const juce::String& name, bool settled,
                                     std::shared_ptr<const CabParts> parts)
{
    if (settled && installedIr.settled && installedIr.name == name)
        return;
    installedIr.bytes = std::move (bytes);
    installedIr.parts = std::move (parts);
    ++installedIr.serial;
    installedIr.settled = settled;
    installedIr.name = name;
}

AmpProcessor::CabSynthesis AmpProcessor::drawnIrCache (const juce::String& text, const std::optional<CabSynthesis>& result)
{
    // Shared by every amp of the process; entries stay until it ends.
    static std::mutex mutex;
    static std::map<std::string, CabSynthesis> cache;
    const std::scoped_lock guard (mutex);
    const auto key = text.toStdString();
    if (result.has_value())
        return cache[key] = *result;
    const auto found = cache.find (key);
    return found != cache.end() ? found->second : CabSynthesis {};
}

// ---------------------------------------------------------------------------------------------
// The choice

CabinetIrChoice AmpProcessor::currentCabinetIr() const
{
    CabinetIrChoice choice;
    if (auto* parameter = state.getParameter ("cab_ir"))
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (parameter);
        const float index = ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getValue()));
        choice.factoryIndex = juce::jlimit (0, (int) factoryIrTable().size() - 1, (int) std::nearbyint (index));
    }
    const auto id = state.state.getProperty (cabIrUserKey).toString();
    if (id.isNotEmpty())
        if (const auto* bytes = embeddedIrStore.lookup (id))
        {
            choice.userIr = bytes;
            choice.userId = id;
            choice.name = state.state.getProperty (cabIrNameKey).toString();
            choice.from = state.state.getProperty (cabIrFromKey).toString();
        }
    return choice;
}

AmpProcessor::CabState AmpProcessor::cabStateFor (const CabinetIrChoice& choice) const
{
    // A file's "from" is a path, which reads as no description.
    if (choice.userIr == nullptr)
        return {};
    return loadCabinetDescription (choice.from);
}

AmpProcessor::CabState AmpProcessor::loadCabinetDescription (const juce::String& text)
{
    auto state = device::Cabinets::readDescription (text.toStdString());
    if (! state.has_value())
        return {};
    return { std::move (*state), true };
}

bool AmpProcessor::isLoadableIrFile (const juce::File& file, juce::MemoryBlock& bytes, juce::String* whyNot)
{
    const auto refuse = [whyNot] (const juce::String& why) {
        if (whyNot != nullptr)
            *whyNot = why;
        return false;
    };
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return refuse ("The impulse response file was not found.");
    // Measured before reading, so an oversized file is never taken into memory.
    if (file.getSize() > (juce::int64) irfiles::maxBytes)
        return refuse ("The impulse response file is larger than 8 MiB.");
    bytes.reset();
    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != file.getSize())
        return refuse ("The impulse response file could not be read.");
    if (const auto why = dsp::whyNotAudio (bytes.getData(), bytes.getSize()); why.isNotEmpty())
        return refuse (why);
    return true;
}

bool AmpProcessor::loadUserIr (const juce::File& file, juce::String* whyNot)
{
    juce::MemoryBlock bytes;
    if (! isLoadableIrFile (file, bytes, whyNot))
        return false;
    const auto id = embeddedIrStore.add (bytes);
    if (id.isEmpty())
    {
        if (whyNot != nullptr)
            *whyNot = "The impulse response file could not be kept.";
        return false;
    }
    // A cabinet drawing still on its way was asked for before this choice and must not undo it.
    ++cabinetGeneration;
    writeUserIrChoice (state.state, file, userIrFolder(), id);
    noteNonParameterChange (*this);
    return true;
}

bool AmpProcessor::offersFactoryIr (const Product& product, int index)
{
    const auto& table = factoryIrTable();
    const auto& list = factoryIrList (product.name);
    return index >= 0 && index < (int) table.size() && index < (int) list.size() && list[(size_t) index].block != nullptr
           && table[(size_t) index].bass == (product.kind == ProductKind::bass);
}

bool AmpProcessor::chooseFactoryIr (int index)
{
    if (! offersFactoryIr (product_, index))
        return false;
    auto* parameter = state.getParameter ("cab_ir");
    if (parameter == nullptr)
        return false;
    // A cabinet drawing still on its way was asked for before this choice and must not undo it.
    ++cabinetGeneration;
    removeUserIr (state.state);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    parameter->endChangeGesture();
    noteNonParameterChange (*this);
    return true;
}

void AmpProcessor::writeUserIrChoice (juce::ValueTree& tree, const juce::File& file, const juce::File& folder,
                                      const juce::String& id)
{
    // The framework's own file names: the platform's separator is not always a backslash.
    tree.setProperty (cabIrNameKey, file.getFileNameWithoutExtension(), nullptr);
    tree.setProperty (cabIrFromKey, file.getRelativePathFrom (folder).replaceCharacter ('\\', '/'), nullptr);
    tree.setProperty (cabIrUserKey, id, nullptr);
}

std::shared_ptr<const juce::MemoryBlock> AmpProcessor::factoryIrFor (const Product& product, int index)
{
    const auto& list = factoryIrList (product.name);
    const auto& table = factoryIrTable();
    const int row = index < 0 ? 0 : juce::jmin (index, (int) list.size() - 1);
    if (row >= (int) table.size())
        return nullptr;
    if (table[(size_t) row].bass != (product.kind == ProductKind::bass))
        return nullptr;
    if (list[(size_t) row].block != nullptr)
        return list[(size_t) row].block;
    // A guitar product's missing file plays the default row.
    return product.kind == ProductKind::bass ? nullptr : list[(size_t) pluginstate::defaultFactoryCabinetRow].block;
}

const irs::FactoryList& AmpProcessor::factoryIrList (const juce::String& productName)
{
    return irs::listFor (productName);
}

juce::String AmpProcessor::factoryIrFileName (int index)
{
    const auto& table = factoryIrTable();
    return index >= 0 && index < (int) table.size() ? juce::String (table[(size_t) index].file) : juce::String();
}

juce::String AmpProcessor::factoryIrBaseName (int index)
{
    const auto name = factoryIrFileName (index);
    return name.containsChar ('.') ? name.upToFirstOccurrenceOf (".", false, false) : name;
}

void AmpProcessor::renameFormerFactoryIrs (juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;
    const auto& table = factoryIrTable();
    const auto& former = formerFactoryIrNames();
    const auto baseOf = [] (const juce::String& file) { return file.upToFirstOccurrenceOf (".", false, false); };
    // A name is a file's base name ("01-comet-tail"); a path ends in the group and the file,
    // either alone (below the factory IR folder) or after a path leading to that folder.
    const auto renamed = [&] (const juce::String& text) -> juce::String {
        for (size_t r = 0; r < table.size(); ++r)
        {
            const juce::String oldFile (former[r].file), newFile (table[r].file);
            const juce::String oldPath = juce::String (former[r].group) + "/" + oldFile;
            const juce::String newPath = juce::String (table[r].group) + "/" + newFile;
            if (oldPath != newPath && (text == oldPath || text.endsWith ("/" + oldPath)))
                return text.dropLastCharacters (oldPath.length()) + newPath;
            if (oldFile != newFile && text == baseOf (oldFile))
                return baseOf (newFile);
        }
        return text;
    };
    for (const auto& key : { cabIrNameKey, cabIrFromKey, keys::cabinet })
        if (tree.hasProperty (key))
            if (const auto text = tree[key].toString(), now = renamed (text); now != text)
                tree.setProperty (key, now, nullptr);
    for (auto child : tree)
        renameFormerFactoryIrs (child);
}

juce::File AmpProcessor::userIrFolder() const
{
    return mirelka::appkit::userFolderFor (product_.kind == ProductKind::bass ? "Bass IRs" : "IRs");
}

void AmpProcessor::restoreCabinetIrs (juce::ValueTree& tree)
{
    if (! tree.isValid() || product_.kind != ProductKind::bass)
        return;
    if (! isStateTree (tree))
    {
        for (auto child : tree)
            restoreCabinetIrs (child);
        return;
    }
    const auto id = tree.getProperty (cabIrUserKey).toString();
    int index = pluginstate::defaultFactoryCabinetRow;
    if (tree == state.state)
    {
        if (auto* raw = state.getRawParameterValue ("cab_ir"))
            index = (int) std::nearbyint (raw->load());
    }
    else if (const auto saved = tree.getChildWithProperty (parameterIdKey, "cab_ir"); saved.isValid())
    {
        index = (int) std::nearbyint ((double) saved.getProperty (parameterValueKey));
    }
    if (id.isNotEmpty() && embeddedIrStore.lookup (id) != nullptr)
        return;
    const auto& table = factoryIrTable();
    if (index >= 0 && index < (int) table.size() && table[(size_t) index].bass == (product_.kind == ProductKind::bass))
        return;
    const auto folder = userIrFolder();
    for (const auto& file : device::IrLibrary::files (folder))
    {
        juce::MemoryBlock bytes;
        if (! isLoadableIrFile (file, bytes))
            continue;
        const auto stored = embeddedIrStore.add (bytes);
        if (stored.isEmpty())
            continue;
        writeUserIrChoice (tree, file, folder, stored);
        return;
    }
}

bool AmpProcessor::applyDefaultDrawnCabinet (juce::ValueTree& tree)
{
    if (product_.defaultDrawnCabinet == nullptr)
        return false;
    return applyDrawnCabinet (tree, product_.defaultDrawnCabinet());
}

bool AmpProcessor::applyDrawnCabinet (juce::ValueTree& tree, const juce::String& text)
{
    if (! tree.isValid() || ! isStateTree (tree))
        return false;
    const auto cabinet = loadCabinetDescription (text);
    if (! cabinet.valid)
        return false;
    removeUserIr (tree);
    tree.setProperty (cabIrNameKey, juce::String::fromUTF8 (cabinet.state.box.c_str()), nullptr);
    tree.setProperty (cabIrFromKey, text, nullptr);
    if (const auto cached = drawnIrCache (text); ! cached.empty())
        adoptSynthesisedIr (tree, cabinet.state, cached.bytes, cached.parts);
    else
        requestDrawnOnce (cabinet.state, text);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The pump's cabinet steps

dsp::Convolver::Shaping AmpProcessor::cabinetShaping() const noexcept
{
    const auto value = [this] (const char* id, float fallback) {
        const auto* raw = state.getRawParameterValue (id);
        return raw != nullptr ? raw->load() : fallback;
    };
    const bool guitarProduct = product_.kind != ProductKind::bass;
    dsp::Convolver::Shaping s;
    s.trimOn = guitarProduct && value ("cab_trim_on", 0.0f) > 0.5f;
    s.trim = value ("cab_trim", 1.0f);
    s.hpfOn = guitarProduct && value ("cab_hpf_on", 0.0f) > 0.5f;
    s.hpfHz = value ("cab_hpf_hz", 80.0f);
    s.hpfSlope = slopeOf (value ("cab_hpf_slope", 1.0f));
    s.lpfOn = guitarProduct && value ("cab_lpf_on", 0.0f) > 0.5f;
    s.lpfHz = value ("cab_lpf_hz", 7000.0f);
    s.lpfSlope = slopeOf (value ("cab_lpf_slope", 1.0f));
    s.invert = value ("cab_phase", 0.0f) > 0.5f;
    return s;
}

bool AmpProcessor::loadFactoryIr (int index)
{
    const auto bytes = factoryIrFor (product_, index);
    if (bytes == nullptr)
        return false;
    chain_.cabinet().loadFromMemory (bytes->getData(), bytes->getSize());
    return true;
}

void AmpProcessor::pumpCabinet()
{
    auto& convolver = chain_.cabinet();
    convolver.setShaping (cabinetShaping());

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Off the message thread the state tree is not ours to read: only a reload is served.
        if (cabinetReload.exchange (false))
        {
            if (const auto* user = currentUserIrBytes.load())
                convolver.loadFromMemory (user->getData(), user->getSize());
            else if (auto* raw = state.getRawParameterValue ("cab_ir"))
                loadFactoryIr ((int) std::nearbyint (raw->load()));
        }
        return;
    }

    const auto* raw = state.getRawParameterValue ("cab_ir");
    const int index = raw != nullptr ? (int) std::nearbyint (raw->load()) : pluginstate::defaultFactoryCabinetRow;
    // Moving the factory choice drops a user IR, except while a restore adopts the index. A
    // whole new tree (a restore, a preset, undo, another register) brings its own choice too:
    // its index and user IR arrive together, so neither undoes the other.
    const bool sameTree = state.state == pumpedTree;
    if (! reselect && sameTree && index != lastCabIrIndex)
    {
        if (state.state.hasProperty (cabIrUserKey))
            removeUserIr (state.state);
        restoreCabinetIrs (state.state);
    }
    reselect = false;
    lastCabIrIndex = index;
    pumpedTree = state.state;

    const auto choice = currentCabinetIr();
    currentUserIrBytes.store (choice.userIr);
    const bool reload = cabinetReload.exchange (false);
    const auto text = choice.toText();
    if (reload || text != lastCabinetText)
    {
        lastCabinetText = text;
        if (choice.userIr != nullptr)
        {
            convolver.loadFromMemory (choice.userIr->getData(), choice.userIr->getSize());
            auto parts = choice.userId == lastSynthesisedId ? lastSynthesisedParts : nullptr;
            installCabinetIr (std::make_shared<const juce::MemoryBlock> (*choice.userIr), text, true, std::move (parts));
        }
        else if (const auto factory = factoryIrFor (product_, choice.factoryIndex))
        {
            convolver.loadFromMemory (factory->getData(), factory->getSize());
            installCabinetIr (factory, text, true, nullptr);
        }
        else if (product_.kind == ProductKind::bass)
        {
            convolver.loadSilence();
            installCabinetIr (nullptr, text, true, nullptr);
        }
    }
    convolver.commitPending();
}
