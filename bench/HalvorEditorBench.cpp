// The Corvane editor over a real, prepared CorvaneAmp on the tests' factory folder: one
// whole-editor frame at the design size 1672 x 941 as the GL context's component painting draws
// it (the cabin, every part and reading), and one frame of the sky scene at 1672 x 941 on Mesa's
// render thread at the default render scale. Run on two cores, as the target asks:
//   taskset -c 0,1 build/release/bench/halvor_editor_bench

#include "amps/halvor/HalvorEditor.h"
#include "appkit/Folders.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/gl/GlKit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// A home of its own and the tests' factory folder with the Corvane art, for the whole run.
struct Setting
{
    Setting()
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR, 1);
    }
    ~Setting() { home.deleteRecursively(); }
    juce::File home = juce::File::createTempFile ("halvor-editor-bench");
    bool made = home.createDirectory().wasOk();
};

struct Rig
{
    Rig() : processor (products::corvane())
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        editor = std::make_unique<halvor::HalvorEditor> (processor);
        editor->setSize (1672, 941);
    }
    ~Rig() { editor.reset(); }

    AmpProcessor processor;
    std::unique_ptr<halvor::HalvorEditor> editor;
};

void editorFrame (benchmark::State& state)
{
    Setting setting;
    juce::ScopedJuceInitialiser_GUI gui;
    Rig rig;
    // The cabin lit as it settles on its channel, before the frames are timed.
    for (int i = 0; i < 4; ++i)
        rig.editor->advanceFrame (0.02f);
    juce::Image frame (juce::Image::ARGB, 1672, 941, true);
    for (auto _ : state)
    {
        rig.editor->advanceFrame (1.0f / 60.0f);
        juce::Graphics g (frame);
        rig.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (0, 0));
    }
}

void sceneFrame (benchmark::State& state)
{
    qmtest::GlScreen screen;
    if (! screen.unavailable.empty())
    {
        state.SkipWithError (screen.unavailable.c_str());
        return;
    }
    Setting setting;
    Rig rig;
    auto& ws = *rig.editor->windscreen;
    constexpr int width = 1672, height = 941;
    std::unique_ptr<qmtest::Offscreen> target;
    bool built = false;
    std::string why;
    screen.run ([&] {
        ws.contextCreated();
        built = ws.buildScene();
        if (! built && ws.scene != nullptr)
            why = ws.scene->error();
        target = std::make_unique<qmtest::Offscreen> (width, height);
    });
    state.SetLabel (built ? "sky" : "no GPU scene: " + why);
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

BENCHMARK (editorFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (sceneFrame)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
