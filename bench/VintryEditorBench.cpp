// The Vintry cockpit over a real, prepared VintryAmp on the tests' factory folder, at the
// default editor size 1024 x 576 and the stage's 1672 x 941: the editor's paint of a frame with
// each sky kind (OpenGL, where the glass is the GL sky's and the paint leaves it open; the CPU
// star field stepped each frame; the still), and the GL sky's own frame as the editor's context
// draws it on Mesa (glFinish included) at its render scales 1, 0.75 and 0.5. A whole frame with
// the OpenGL sky is the first plus the second. Where the frames go and what the process spends
// as a host runs the editor: bench/editor_cpu VintryAmp.
// Run on demand, on two cores: LP_NUM_THREADS=2 taskset -c 0,1 build/release/bench/vintry_editor_bench

#include "BenchSkip.h"
#include "amps/vintry/VintryEditor.h"
#include "appkit/Folders.h"
#include "appkit/SettingsStore.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/gl/GlKit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int sizes[2][2] = { { 1024, 576 }, { 1672, 941 } };

// A home of its own and the tests' factory folder with the cockpit's art, for the whole run.
struct Setting
{
    Setting()
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR, 1);
    }
    ~Setting() { home.deleteRecursively(); }
    juce::File home = juce::File::createTempFile ("vintry-editor-bench");
    bool made = home.createDirectory().wasOk();
};

struct Rig
{
    Rig (int kind, int width, int height) : processor (products::vintry())
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        mirelka::appkit::SettingsStore::storeFor (juce::String (products::vintry().name))
            .set ("stars", vintry::VintryEditor::skyTexts()[kind]);
        editor = std::make_unique<vintry::VintryEditor> (processor);
        editor->setSize (width, height);
    }
    ~Rig() { editor.reset(); }

    AmpProcessor processor;
    std::unique_ptr<vintry::VintryEditor> editor;
};

const char* kindName (int kind)
{
    return kind == 0 ? "OpenGL (glass left to the GL sky)" : kind == 1 ? "CPU star field"
                                                                       : "still";
}

// Arguments: the size (0 default, 1 stage) and the sky kind (0 OpenGL, 1 CPU, 2 off).
void cockpitPaint (benchmark::State& state)
{
    Setting setting;
    juce::ScopedJuceInitialiser_GUI gui;
    const int w = sizes[state.range (0)][0], h = sizes[state.range (0)][1];
    Rig rig ((int) state.range (1), w, h);
    auto& e = *rig.editor;
    // Without a display the OpenGL kind has fallen to the star field: measure what was asked.
    if (state.range (1) == 0 && e.glSky == nullptr)
        e.starField.setVisible (false);
    juce::Image frame (juce::Image::ARGB, w, h, true);
    double t = 10.0;
    e.starField.clock = [&t] { return t; };
    for (auto _ : state)
    {
        t += 1.0 / 60.0;
        if (e.starField.isVisible())
            e.starField.step();
        juce::Graphics g (frame);
        e.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (0, 0));
    }
    state.SetLabel ((juce::String (w) + " x " + juce::String (h) + ", " + kindName ((int) state.range (1))).toStdString());
}

// Arguments: the size (0 default, 1 stage), the render scale in hundredths, the detent.
void glSkyFrame (benchmark::State& state)
{
    qmtest::GlScreen screen;
    QM_BENCH_SKIP_IF (state, ! screen.unavailable.empty(), screen.unavailable.c_str());
    Setting setting;
    const int w = sizes[state.range (0)][0], h = sizes[state.range (0)][1];
    vintry::GlSky sky (screen.context(), "bench");
    const auto places = vintry::VintryEditor::skyPlacesFor (w, h);
    sky.setPlaces (places.sky, places.windshield, { (float) w, (float) h });
    sky.renderScale = (float) state.range (1) / 100.0f;
    sky.drive = (float) state.range (2) / 3.0f;
    double t = 50.0;
    sky.clock = [&t] { return t; };
    bool built = false;
    screen.run ([&] {
        sky.newOpenGLContextCreated();
        built = ! sky.hasFailed();
    });
    QM_BENCH_SKIP_IF (state, ! built, "the sky did not build");
    screen.run ([&] {
        qmtest::Offscreen target (w, h);
        sky.renderOpenGL(); // the driver compiles on first use
        for (auto _ : state)
        {
            t += 1.0 / 60.0;
            sky.renderOpenGL(); // ends with glFinish: the frame is drawn when it returns
        }
        sky.openGLContextClosing();
    });
    state.SetLabel ((juce::String (w) + " x " + juce::String (h) + " at scale " + juce::String (sky.renderScale.load(), 2)
                     + (state.range (2) == 3 ? ", HI-GAIN" : ", CLEAN"))
                        .toStdString());
}
} // namespace

BENCHMARK (cockpitPaint)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })->Unit (benchmark::kMillisecond);
BENCHMARK (glSkyFrame)->ArgsProduct ({ { 0, 1 }, { 100, 75, 50 }, { 0, 3 } })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
