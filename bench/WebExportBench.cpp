// The web faceplate export of VarnelAmp's editor over a prepared processor with the factory
// data the build writes: one whole export (the freeze, the document, both cabin pictures as
// PNG, the thaw and the writes; time per export, and the peak of the process's resident
// memory above what it held before the first one), and its costliest describers alone. Needs a display (xvfb-run on a headless machine).
// Run on demand: xvfb-run build/release/bench/web_export_bench

#include "appkit/Folders.h"
#include "editor/AmpEditor.h"
#include "editor/WebFaceplate.h"
#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/ReverbBlock.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <functional>

namespace
{
double residentPeakMb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// A home of its own and the build's factory folder, for the whole run.
struct Setting
{
    Setting()
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv (mirelka::appkit::factoryFolderVariable, QM_FACTORY_BUILD_DIR, 1);
    }
    ~Setting() { home.deleteRecursively(); }
    juce::File home = juce::File::createTempFile ("web-export-bench");
    bool made = home.createDirectory().wasOk();
};

/** A prepared VarnelAmp and its editor at the stage size, in a home of their own. */
struct Opened
{
    Opened()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        editor = std::make_unique<AmpEditor> (processor);
        editor->setSize (884, 540);
    }
    ~Opened() { editor.reset(); }
    Setting setting;
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor { products::varnel() };
    std::unique_ptr<AmpEditor> editor;
    juce::File folder = setting.home.getChildFile ("export");
};

void wholeExport (benchmark::State& state)
{
    Opened opened;
    auto& editor = opened.editor;
    const auto& folder = opened.folder;
    const double before = residentPeakMb();
    for (auto _ : state)
        WebFaceplate (*editor, folder).write();
    state.counters["peak_MB_above_start"] = residentPeakMb() - before;
    state.counters["places_kB"] = (double) folder.getChildFile ("places.json").getSize() / 1024.0;
    state.counters["cabin_kB"] = (double) folder.getChildFile ("cabin.png").getSize() / 1024.0;
}

// The cabinet's impulse-response selector in its last ten states: ten full renders of the
// editor at twice the stage and forty parameter writes, over the frozen editor.
void cabinetChoice (benchmark::State& state)
{
    Opened opened;
    auto& editor = opened.editor;
    opened.folder.getChildFile ("sprites").createDirectory();
    {
        WebFaceplate faceplate (*editor, opened.folder);
        faceplate.freeze();
        auto& cabinet = editor->faceplate.cabinetBlock();
        const std::vector<int> last { 21, 22, 23, 24, 25, 26, 27, 28, 29, 30 };
        for (auto _ : state)
        {
            juce::StringArray texts;
            benchmark::DoNotOptimize (faceplate.describeChoice (cabinet, cabinet.titleButton(), "cab_ir", "ir", last, texts));
        }
        faceplate.thaw();
    }
    state.counters["renders"] = 10;
}

// The posters of the selected device's channels: per pack, the editor at both scales, the
// device selector's crop of a third render and the channel keys' sprites.
void posters (benchmark::State& state)
{
    Opened opened;
    opened.folder.getChildFile ("sprites").createDirectory();
    WebFaceplate faceplate (*opened.editor, opened.folder);
    faceplate.freeze();
    int packs = 0;
    for (auto _ : state)
        packs = faceplate.shootPosters().size();
    faceplate.thaw();
    state.counters["packs"] = packs;
}

/** One describer over the frozen editor, again and again, with the full renders each call
    takes and the sprites it wrote. */
void describing (benchmark::State& state, const std::function<void (WebFaceplate&)>& describe, int fullRenders)
{
    Opened opened;
    opened.folder.getChildFile ("sprites").createDirectory();
    WebFaceplate faceplate (*opened.editor, opened.folder);
    faceplate.freeze();
    for (auto _ : state)
        describe (faceplate);
    state.counters["full_renders"] = fullRenders;
    state.counters["sprites"] = (double) faceplate.sprites.getDynamicObject()->getProperties().size();
    faceplate.thaw();
}

// The places take a full render for each choice's state (six room types, ten responses) and
// sprites of the parts in each of their states; the references only sprites of single controls.
void places (benchmark::State& state)
{
    describing (
        state,
        [] (WebFaceplate& f) {
            f.hiddenForCabin.clear();
            f.posterPatches.clear();
            benchmark::DoNotOptimize (f.describePlaces());
        },
        ReverbBlock::typeNames().size() + 10);
}

void references (benchmark::State& state)
{
    describing (
        state, [] (WebFaceplate& f) { benchmark::DoNotOptimize (f.describeReferences()); }, 0);
}
} // namespace

BENCHMARK (wholeExport)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (cabinetChoice)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (posters)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (places)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (references)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_MAIN();
