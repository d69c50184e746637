// The dashboard amps' editor over a real, prepared processor of each product on the tests'
// factory folder: one whole-editor frame at the design size 1672 x 941 as the GL context's
// component painting draws it (the dashboard, every part and reading), and one frame of the
// product's scene into the glass's 1672 x 418 on Mesa's render thread.
// Run on demand: build/release/bench/ostrel_editor_bench

#include "BenchSkip.h"
#include "amps/ostrel/OstrelEditor.h"
#include "appkit/Folders.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/gl/GlKit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
const Product& productOf (int index)
{
    const Product* all[] = { &products::tamsel(), &products::ostrel(), &products::kelbry() };
    return *all[index];
}

// A home of its own and the tests' factory folder with the family's art, for the whole run.
struct Setting
{
    Setting()
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR, 1);
    }
    ~Setting() { home.deleteRecursively(); }
    juce::File home = juce::File::createTempFile ("ostrel-editor-bench");
    bool made = home.createDirectory().wasOk();
};

struct Rig
{
    explicit Rig (const Product& product) : processor (product)
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        editor = std::make_unique<ostrel::OstrelEditor> (processor);
        editor->setSize (1672, 941);
    }
    ~Rig() { editor.reset(); }

    AmpProcessor processor;
    std::unique_ptr<ostrel::OstrelEditor> editor;
};

void editorFrame (benchmark::State& state)
{
    Setting setting;
    juce::ScopedJuceInitialiser_GUI gui;
    Rig rig (productOf ((int) state.range (0)));
    juce::Image frame (juce::Image::ARGB, 1672, 941, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        rig.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (0, 0));
    }
    state.SetLabel (productOf ((int) state.range (0)).name);
}

void sceneFrame (benchmark::State& state)
{
    qmtest::GlScreen screen;
    QM_BENCH_SKIP_IF (state, ! screen.unavailable.empty(), screen.unavailable.c_str());
    Setting setting;
    Rig rig (productOf ((int) state.range (0)));
    auto& ws = *rig.editor->windscreen;
    constexpr int width = 1672, height = 418;
    std::unique_ptr<qmtest::Offscreen> target;
    bool built = false;
    std::string why;
    screen.run ([&] {
        ws.contextCreated();
        // In the editor's context the world is prepared aside; the frames timed here are its own.
        built = ws.buildScene();
        if (! built && ws.scene != nullptr)
            why = ws.scene->error();
        target = std::make_unique<qmtest::Offscreen> (width, height);
    });
    state.SetLabel ((juce::String (productOf ((int) state.range (0)).name) + (built ? "" : " (no GPU scene: " + juce::String (why) + ")")).toStdString());
    for (auto _ : state)
    {
        screen.run ([&] {
            target->bind();
            ws.renderFrame (0, 0, width, height, 0);
            juce::gl::glFinish();
        });
    }
    screen.run ([&] {
        ws.contextClosing();
        target.reset();
    });
}
} // namespace

BENCHMARK (editorFrame)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (sceneFrame)->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
