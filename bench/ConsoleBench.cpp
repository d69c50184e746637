// The console editor over a real Tamsel processor with the sample console's art: one idle tick
// of its 250 ms reading timer, and one whole repaint of the window at 1024 x 576 (the cached
// picture blitted through the stage's scale, the parts and the readings over it); and the
// preset check the timer makes while a preset is named, on a whole Ostrel state; and one whole
// web export of the face (the cabin picture and sprites, WebP at method 6, and the document).
// Run on demand: build/release/bench/console_bench

#include "SampleFace.h"
#include "appkit/Folders.h"
#include "face/Art.h"
#include "face/console/Console.h"
#include "processor/AmpProcessor.h"
#include "processor/channels/Engine.h"
#include "processor/channels/Presets.h"
#include "products/Products.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
class SamplePicture : public face::Picture
{
public:
    explicit SamplePicture (juce::Image art) : image (std::move (art)) {}
    void paintArt (juce::Graphics& g, float) override
    {
        g.drawImage (image, juce::Rectangle<float> (0.0f, 0.0f, (float) stageWidth, (float) stageHeight));
    }
    juce::Image image;
};

using Exporting = face::Console;

// A home of its own and the tests' factory folder with the sample art, for the whole run.
struct Setting
{
    Setting()
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR, 1);
    }
    ~Setting() { home.deleteRecursively(); }
    juce::File home = juce::File::createTempFile ("console-bench");
    bool made = home.createDirectory().wasOk();
};

struct Rig
{
    Rig() : processor (products::tamsel())
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        const char* folder = "ConsoleSample";
        face = art::loadImageArgb (folder, "face.webp", nullptr);
        knob = art::loadImageArgb (folder, "knob-drive.webp", nullptr);
        face::Console::Look look;
        look.knobDrive = look.knobTone = &knob;
        console = std::make_unique<Exporting> (processor, std::make_unique<SamplePicture> (face),
                                               factoryart::samplePlaces(), look);
    }
    ~Rig() { console.reset(); }

    Setting setting;
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor;
    juce::Image face, knob;
    std::unique_ptr<Exporting> console;
};

void idleTick (benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
        rig.console->timerCallback();
}

void repaint1024 (benchmark::State& state)
{
    Rig rig;
    juce::Image screen (juce::Image::ARGB, 1024, 576, true);
    for (auto _ : state)
    {
        juce::Graphics g (screen);
        rig.console->paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}
// changed() serialises the whole sound to compare it with the one the preset was named with.
void presetChanged (benchmark::State& state)
{
    Setting setting;
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::ostrel());
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    auto& memory = dynamic_cast<channels::Engine&> (*processor.productEngine()).channels();
    memory.ensureState();
    channels::Presets presets (processor, memory);
    presets.remember ("Bench");
    for (auto _ : state)
        benchmark::DoNotOptimize (presets.changed());
}
void webExport (benchmark::State& state)
{
    Rig rig;
    const auto folder = juce::File::createTempFile ("console-web");
    for (auto _ : state)
        rig.console->exporter().exportTo (folder);
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (idleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (repaint1024)->Unit (benchmark::kMillisecond);
BENCHMARK (presetChanged)->Unit (benchmark::kMicrosecond);
BENCHMARK (webExport)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_MAIN();
