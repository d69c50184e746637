// The processor's cabinet: synthesis requests and their generations, drawn cabinets and their
// cache, the default drawn cabinet, user impulse-response files, the factory choice and the
// pump that loads the chosen response into the convolver.

#include "BassProduct.h"
#include "CabinetPlay.h"
#include "appkit/Folders.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/PluginState.h"
#include "products/Products.h"
#include "support/AllocationGuard.h"
#include "support/Fixtures.h"
#include "support/Measure.h"
#include "support/ScopedEnv.h"
#include "synth/CabText.h"
#include "synth/Cabinets.h"
#include "synth/FactoryIrTable.h"
#include "synth/PairRenderer.h"
#include "synth/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
const juce::Identifier cabIrUser { "cab_ir_user" }, cabIrName { "cab_ir_name" }, cabIrFrom { "cab_ir_from" };

juce::String text (const std::string& s)
{
    return juce::String::fromUTF8 (s.c_str());
}

juce::MemoryBlock fileBytes (const std::filesystem::path& path)
{
    juce::MemoryBlock block;
    juce::File (path.string()).loadFileAsData (block);
    return block;
}

using qmtest::drainCabinetPool;
using qmtest::plainGuitar;
using qmtest::pumpUntil;

/** A guitar cabinet of the built-in catalogue, made distinct by its blend. */
pallon::State guitarCabinet (double blend)
{
    pallon::State s;
    s.box = "4x12-closed";
    s.b.on = true;
    s.blend = blend;
    return s;
}

/** A quick stand-in for the renderer that counts its calls and can be held; its responses
    differ by the cabinet's blend, so a test can tell which request was applied. */
class CountingProcessor : public AmpProcessor
{
public:
    using AmpProcessor::AmpProcessor;

    std::atomic<int> renders { 0 };
    std::atomic<bool> hold { false };
    std::atomic<bool> rendering { false };
    std::atomic<bool> undecodable { false }; // renders bytes that are no audio file

    static juce::MemoryBlock responseFor (const pallon::State& s, bool live)
    {
        std::vector<float> ir ((size_t) (live ? 512 : 1024), 0.0f);
        for (size_t i = 0; i < ir.size(); ++i)
            ir[i] = (float) (0.45 * std::exp (-0.01 * (double) i) * std::cos (0.3 * (double) i + 10.0 * s.blend));
        const auto wav = pallon::writeWav (ir);
        return juce::MemoryBlock (wav.data(), wav.size());
    }

protected:
    CabSynthesis synthesiseCab (const pallon::State& s, bool live) override
    {
        rendering = true;
        while (hold.load())
            std::this_thread::yield();
        ++renders;
        rendering = false;
        if (undecodable.load())
            return { std::make_shared<const juce::MemoryBlock> ("RIFF, but nothing after it", 26), nullptr };
        return { std::make_shared<const juce::MemoryBlock> (responseFor (s, live)), nullptr };
    }
};

/** Holds the cabinet pool's one thread until released (or the pool asks it to stop). */
struct Blocker : juce::ThreadPoolJob
{
    explicit Blocker (std::atomic<bool>& r) : juce::ThreadPoolJob ("blocker"), release (r) {}
    JobStatus runJob() override
    {
        while (! release.load() && ! shouldExit())
            juce::Thread::sleep (1);
        return jobHasFinished;
    }
    std::atomic<bool>& release;
};

class CabinetTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::ScopedHome home;
};

// ---------------------------------------------------------------------------------------------
// Generations

class CabinetConcurrency : public CabinetTest
{};

TEST_F (CabinetConcurrency, ThreeFinalRequestsWhileThePoolIsBusyApplyOnlyTheThird)
{
    CountingProcessor processor (plainGuitar());
    std::atomic<bool> release { false };
    processor.cabinetPool().addJob (new Blocker (release), true);
    for (double blend : { 0.1, 0.2, 0.3 })
        processor.requestCabSynth (guitarCabinet (blend), false);
    release = true;
    drainCabinetPool (processor);

    EXPECT_EQ (processor.renders.load(), 1);
    const auto third = CountingProcessor::responseFor (guitarCabinet (0.3), false);
    const auto& tree = processor.parameters().state;
    EXPECT_EQ (tree[cabIrUser].toString(), embeddedIrId (third.getData(), third.getSize()));
    EXPECT_EQ (tree[cabIrName].toString(), "4x12-closed");
    EXPECT_EQ (tree[cabIrFrom].toString(), text (device::Cabinets::writeDescription (guitarCabinet (0.3))));
    // The pump plays it.
    processor.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor.installedCabinetIr().name, "user:" + tree[cabIrUser].toString());
    EXPECT_TRUE (processor.installedCabinetIr().settled);
    ASSERT_NE (processor.installedCabinetIr().bytes, nullptr);
    EXPECT_EQ (*processor.installedCabinetIr().bytes, third);
}

TEST_F (CabinetConcurrency, ALiveRequestOvertakesAFinalResultAndPreviewsNeverGoBack)
{
    CountingProcessor processor (plainGuitar());
    processor.prepareToPlay (48000.0, 64);

    // A final result whose completion is still queued when a preview is asked for is dropped.
    processor.requestCabSynth (guitarCabinet (0.4), false);
    while (processor.renders.load() < 1)
        std::this_thread::yield();
    processor.requestCabSynth (guitarCabinet (0.5), true);
    drainCabinetPool (processor);
    EXPECT_EQ (processor.renders.load(), 2);
    EXPECT_FALSE (processor.parameters().state.hasProperty (cabIrUser));
    EXPECT_EQ (processor.installedCabinetIr().name, "live:2");
    EXPECT_FALSE (processor.installedCabinetIr().settled);

    // Preview 3 renders while 4 and 5 arrive: 3 is applied, 4 ends unrendered, 5 is applied.
    processor.hold = true;
    processor.requestCabSynth (guitarCabinet (0.6), true);
    while (! processor.rendering.load())
        std::this_thread::yield();
    processor.requestCabSynth (guitarCabinet (0.7), true);
    processor.requestCabSynth (guitarCabinet (0.8), true);
    const int serial = processor.installedCabinetIr().serial;
    processor.hold = false;
    drainCabinetPool (processor);
    EXPECT_EQ (processor.renders.load(), 4);
    EXPECT_EQ (processor.installedCabinetIr().serial, serial + 2); // 3, then 5
    EXPECT_EQ (processor.installedCabinetIr().name, "live:5");
    // The preview is what the convolver holds; the state knows nothing of it.
    const auto fifth = CountingProcessor::responseFor (guitarCabinet (0.8), true);
    EXPECT_EQ (*processor.installedCabinetIr().bytes, fifth);
    EXPECT_EQ (processor.chain().cabinet().heldResponse().size(), 512u);
    EXPECT_FALSE (processor.parameters().state.hasProperty (cabIrUser));

    // A preview the convolver cannot decode is never installed: the last one keeps sounding.
    processor.undecodable = true;
    const auto held = processor.chain().cabinet().heldResponse();
    processor.requestCabSynth (guitarCabinet (0.9), true);
    drainCabinetPool (processor);
    EXPECT_EQ (processor.renders.load(), 5);
    EXPECT_EQ (processor.installedCabinetIr().name, "live:5");
    EXPECT_EQ (*processor.installedCabinetIr().bytes, fifth);
    EXPECT_EQ (processor.chain().cabinet().heldResponse(), held);
}

TEST_F (CabinetConcurrency, AProcessorDestroyedWithJobsQueuedOrCompletionsPostedAppliesNothing)
{
    // Queued behind a busy pool: the jobs never run.
    {
        auto processor = std::make_unique<CountingProcessor> (plainGuitar());
        std::atomic<bool> release { false };
        processor->cabinetPool().addJob (new Blocker (release), true);
        processor->requestCabSynth (guitarCabinet (0.1), false);
        processor->requestCabSynth (guitarCabinet (0.2), true);
        processor.reset();
    }
    // Finished, with their completions waiting in the message queue: they find the owner gone.
    // The final render is waited for before the preview is asked for, so both are rendered and
    // both completions are posted; the preview's is of the newest generation and would apply.
    {
        auto processor = std::make_unique<CountingProcessor> (plainGuitar());
        processor->requestCabSynth (guitarCabinet (0.3), false);
        while (processor->renders.load() < 1)
            std::this_thread::yield();
        processor->requestCabSynth (guitarCabinet (0.4), true);
        auto finished = std::make_shared<std::atomic<bool>> (false);
        processor->cabinetPool().addJob ([finished] { *finished = true; });
        while (! finished->load())
            std::this_thread::yield();
        EXPECT_EQ (processor->renders.load(), 2);
        processor.reset();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// ---------------------------------------------------------------------------------------------
// Drawn cabinets

// Each hook describes a cabinet of its own, so no test finds another's in the process-wide cache.
juce::String drawnForDefaults() { return text (device::Cabinets::writeDescription (guitarCabinet (0.25))); }
juce::String drawnForDrop() { return text (device::Cabinets::writeDescription (guitarCabinet (0.65))); }

template <juce::String (*hook)()>
const Product& drawnProduct (const char* name)
{
    static const Product p = [name] {
        Product b = products::varnel();
        b.name = name;
        b.defaultDrawnCabinet = hook;
        return b;
    }();
    return p;
}

/** The WAV's samples, read by libsndfile-independent means: JUCE's reader. */
std::vector<float> samplesOf (const juce::MemoryBlock& wav)
{
    auto reader = dsp::readAudioFromMemory (wav.getData(), wav.getSize());
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b (1, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, false);
    return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
}

/** The largest error, in dB of the peak, of a played response against the file's samples
    scaled to it: the convolver sets the loudness and plays the span between the first and the
    last sample of at least 1e-4 after that gain. */
double shapeErrorDb (const std::vector<float>& played, const std::vector<float>& file)
{
    const auto peakOf = [] (const std::vector<float>& v) {
        size_t p = 0;
        for (size_t i = 0; i < v.size(); ++i)
            if (std::fabs (v[i]) > std::fabs (v[p]))
                p = i;
        return p;
    };
    const size_t peak = peakOf (played), filePeak = peakOf (file);
    const double scale = played[peak] / file[filePeak];
    size_t first = 0, last = file.size();
    while (first < last && std::fabs (scale * file[first]) < 1e-4)
        ++first;
    while (last > first && std::fabs (scale * file[last - 1]) < 1e-4)
        --last;
    double worst = 0.0;
    for (size_t i = first; i < last && i - first < played.size(); ++i)
        worst = std::max (worst, std::fabs (played[i - first] - scale * file[i]));
    return 20.0 * std::log10 (worst / std::fabs (played[peak]) + 1e-30);
}

/** A product's default drawn cabinet is named at construction, drawn on the cabinet pool,
    played, chosen again by a reset and served to a second amp from the cache. */
void expectTheDrawnCabinetSounds (const Product& product)
{
    const auto description = product.defaultDrawnCabinet();
    const auto cabinet = AmpProcessor::loadCabinetDescription (description);
    ASSERT_TRUE (cabinet.valid) << description;

    AmpProcessor processor (product);
    auto& tree = processor.parameters().state;
    // Named at once; the response follows from the cabinet pool.
    EXPECT_EQ (tree[cabIrName].toString(), text (cabinet.state.box));
    EXPECT_EQ (tree[cabIrFrom].toString(), description);
    ASSERT_TRUE (pumpUntil ([&] { return tree[cabIrUser].toString().isNotEmpty(); }));
    // The drawn cabinet is no edit of the user's.
    EXPECT_EQ (processor.workspace().changeCount, processor.workspace().cleanChangeCount);

    const auto cached = AmpProcessor::drawnIrCache (description);
    ASSERT_FALSE (cached.empty());
    EXPECT_EQ (tree[cabIrUser].toString(), embeddedIrId (cached.bytes->getData(), cached.bytes->getSize()));
    // A mono 24-bit file at 48 kHz of the mixed response, whose parts have its length.
    ASSERT_NE (cached.parts, nullptr);
    const size_t n = cached.parts->partA.size();
    EXPECT_EQ (cached.parts->partB.size(), n);
    EXPECT_EQ (cached.bytes->getSize(), 44u + 3u * n + n % 2);

    processor.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor.installedCabinetIr().name, "user:" + tree[cabIrUser].toString());
    const auto file = samplesOf (*cached.bytes);
    auto played = qmtest::playedResponse (processor, 20000);
    // The cabinet colours the signal: the impulse comes out as the rendered response.
    EXPECT_LT (shapeErrorDb (played, file), -90.0);
    EXPECT_GT (qmtest::magnitudeDbAt (played, 100.0, 48000.0) - qmtest::magnitudeDbAt (played, 15000.0, 48000.0), 10.0);

    // A reset chooses it again, from the cache at once, as part of the reset's one step.
    processor.loadUserIr (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()));
    processor.timerCallback();
    ASSERT_EQ (tree[cabIrName].toString(), "cab_celestion_48k");
    processor.resetToDefaults();
    const auto& reset = processor.parameters().state;
    EXPECT_EQ (reset[cabIrFrom].toString(), description);
    EXPECT_EQ (reset[cabIrUser].toString(), embeddedIrId (cached.bytes->getData(), cached.bytes->getSize()));
    processor.timerCallback();
    played = qmtest::playedResponse (processor, 20000);
    EXPECT_LT (shapeErrorDb (played, file), -90.0);

    // A second amp of the process draws it from the cache without waiting.
    AmpProcessor second (product);
    EXPECT_EQ (second.parameters().state[cabIrUser].toString(), reset[cabIrUser].toString());
}

TEST_F (CabinetTest, TheDefaultDrawnCabinetSoundsAfterConstructionAndAfterAReset)
{
    const auto& product = drawnProduct<drawnForDefaults> ("DrawnDefaults");
    ASSERT_TRUE (AmpProcessor::drawnIrCache (drawnForDefaults()).empty());
    expectTheDrawnCabinetSounds (product);
}

TEST_F (CabinetTest, TheFlagshipDrawsTheFirstCabinetOfTheGuitarCatalogue)
{
    expectTheDrawnCabinetSounds (products::varnel());
    // No other product has a default drawn cabinet.
    for (const Product* p : { &products::vintry(), &products::corvane(), &products::ostrel(), &products::kelbry(),
                              &products::tamsel() })
        EXPECT_EQ (p->defaultDrawnCabinet, nullptr) << p->name;
}

TEST_F (CabinetTest, ADrawnResultIsDroppedWhenTheUserChoseAnotherCabinetMeanwhile)
{
    AmpProcessor processor (drawnProduct<drawnForDrop> ("DrawnDrop"));
    const auto file = juce::File (qmtest::fixture ("ir/cab_eminence_44k1.wav").string());
    ASSERT_TRUE (processor.loadUserIr (file));
    const auto chosen = processor.parameters().state.createCopy();
    drainCabinetPool (processor);
    ASSERT_FALSE (AmpProcessor::drawnIrCache (drawnForDrop()).empty()) << "the drawn job rendered and came back";
    EXPECT_TRUE (processor.parameters().state.isEquivalentTo (chosen));
    EXPECT_EQ (processor.parameters().state[cabIrName].toString(), "cab_eminence_44k1");
}

juce::String drawnForRedo() { return text (device::Cabinets::writeDescription (guitarCabinet (0.45))); }

TEST_F (CabinetTest, AStepUndoneBeforeTheDrawnCabinetLandsCanStillBeRedone)
{
    // Just opened, its drawing still on the pool: the user moves a knob and takes it back.
    AmpProcessor processor (drawnProduct<drawnForRedo> ("DrawnRedo"));
    auto& workspace = processor.workspace();
    const auto& tree = processor.parameters().state;
    ASSERT_TRUE (tree[cabIrUser].toString().isEmpty());
    auto* trim = processor.parameters().getParameter ("in_trim");
    const float before = trim->getValue();
    trim->setValueNotifyingHost (trim->convertTo0to1 (5.0f));
    ASSERT_TRUE (workspace.commit());
    ASSERT_TRUE (workspace.undo());
    ASSERT_EQ (workspace.activeSlot().redo.size(), 1u);

    drainCabinetPool (processor);
    ASSERT_TRUE (tree[cabIrUser].toString().isNotEmpty()) << "the drawing landed";
    EXPECT_TRUE (workspace.activeSlot().history.empty()) << "the drawing is no step";
    ASSERT_EQ (workspace.activeSlot().redo.size(), 1u);
    ASSERT_TRUE (workspace.redo());
    EXPECT_FLOAT_EQ (trim->convertFrom0to1 (trim->getValue()), 5.0f);
    EXPECT_EQ (tree[cabIrFrom].toString(), drawnForRedo());
    ASSERT_TRUE (workspace.undo());
    EXPECT_FLOAT_EQ (trim->getValue(), before);
}

juce::String drawnForClosing() { return text (device::Cabinets::writeDescription (guitarCabinet (0.35))); }

TEST_F (CabinetConcurrency, ClosingAnAmpWhileItDrawsItsCabinetStopsTheRenderAndCachesNothing)
{
    const auto description = drawnForClosing();
    const auto cabinet = AmpProcessor::loadCabinetDescription (description);
    ASSERT_TRUE (cabinet.valid);
    ASSERT_TRUE (AmpProcessor::drawnIrCache (description).empty());

    // The same render the amp asks for, done here whole: the response a later amp must be given.
    pallon::synth::PairRenderer renderer;
    const auto fresh = renderer.filtered (pallon::builtInDocument (2), cabinet.state.box, pallon::synth::pairOf (cabinet.state),
                                          16384, 48000.0);
    ASSERT_FALSE (fresh.failed);
    const auto freshWav = pallon::writeWav (fresh.mix);

    const auto& product = drawnProduct<drawnForClosing> ("DrawnClosing");
    auto processor = std::make_unique<AmpProcessor> (product);
    ASSERT_TRUE (pumpUntil ([&] { return processor->cabinetPool().getNamesOfAllJobs (true).contains ("drawn cabinet"); }, 100000))
        << "the drawing job starts";
    processor.reset();
    // Closing waits for the job, so a render that ran on to its end would be cached by now: an
    // empty cache shows the render stopped, and nothing half drawn is kept for other amps.
    EXPECT_TRUE (AmpProcessor::drawnIrCache (description).empty());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // The next amp asking for that cabinet draws it whole.
    AmpProcessor next (product);
    const auto& tree = next.parameters().state;
    ASSERT_TRUE (pumpUntil ([&] { return tree[cabIrUser].toString().isNotEmpty(); }, 100000));
    const auto cached = AmpProcessor::drawnIrCache (description);
    ASSERT_FALSE (cached.empty());
    ASSERT_EQ (cached.bytes->getSize(), freshWav.size());
    EXPECT_EQ (std::memcmp (cached.bytes->getData(), freshWav.data(), freshWav.size()), 0);
    EXPECT_EQ (tree[cabIrUser].toString(), embeddedIrId (freshWav.data(), freshWav.size()));
}

TEST_F (CabinetTest, DescriptionsAndCabinetStates)
{
    const auto good = text (device::Cabinets::writeDescription (guitarCabinet (0.5)));
    const auto read = AmpProcessor::loadCabinetDescription (good);
    ASSERT_TRUE (read.valid);
    EXPECT_EQ (read.state, guitarCabinet (0.5));
    pallon::State unknown = guitarCabinet (0.5);
    unknown.box = "no-such-box";
    for (const auto& bad : { juce::String(), juce::String ("My Cabs/mycab.wav"),
                             text (device::Cabinets::writeDescription (unknown)) })
    {
        const auto refused = AmpProcessor::loadCabinetDescription (bad);
        EXPECT_FALSE (refused.valid) << bad;
        EXPECT_EQ (refused.state, pallon::State()) << bad;
    }
}

// ---------------------------------------------------------------------------------------------
// User files

/** The response the convolver must play for a file at a running rate: its first channel,
    converted when the rates differ, with the loudness gain, silent edges cut. */
std::vector<double> expectedResponse (const dsp::Convolver& convolver, double runningRate)
{
    const auto raw = convolver.heldResponse();
    const double rawRate = convolver.heldRate();
    const double gain = dsp::Convolver::loudnessGain (raw, rawRate, false);
    const auto base = std::fabs (rawRate - runningRate) > 1e-6 ? convolver.convertedResponse() : raw;
    std::vector<double> h;
    for (float v : base)
        h.push_back ((double) (float) (v * gain));
    size_t first = 0, last = h.size();
    while (first < last && std::fabs (h[first]) < 1e-4)
        ++first;
    while (last > first && std::fabs (h[last - 1]) < 1e-4)
        --last;
    return { h.begin() + (long) first, h.begin() + (long) last };
}

TEST_F (CabinetTest, UserFilesAreConvertedToTheRunningRateAndPlayAsDirectConvolution)
{
    struct Case
    {
        const char* file;
        double rate;
    };
    for (const Case c : { Case { "ir/cab_celestion_48k.wav", 48000.0 }, Case { "ir/cab_celestion_48k.wav", 44100.0 },
                          Case { "ir/cab_eminence_44k1.wav", 48000.0 }, Case { "ir/cab_eminence_44k1.wav", 44100.0 },
                          Case { "ir/plate_stereo_48k.wav", 44100.0 } })
    {
        const auto where = juce::String (c.file) + " at " + juce::String (c.rate);
        AmpProcessor processor (plainGuitar());
        processor.prepareToPlay (c.rate, 64);
        juce::String why;
        ASSERT_TRUE (processor.loadUserIr (juce::File (qmtest::fixture (c.file).string()), &why)) << where << ": " << why;
        processor.timerCallback();
        auto& convolver = processor.chain().cabinet();
        EXPECT_EQ (processor.installedCabinetIr().name, processor.currentCabinetIr().toText()) << where;

        // The conversion keeps the file's response, as SciPy's polyphase resampler (another
        // filter) makes it, in third-octave bands up to 16 kHz; samples scale with the rates so
        // that the response's gain stays.
        if (std::fabs (convolver.heldRate() - c.rate) > 1.0)
        {
            const bool up = c.rate > convolver.heldRate();
            const auto list = [] (const std::vector<float>& v) {
                std::string t = "np.array([";
                for (float x : v)
                {
                    char number[32];
                    std::snprintf (number, sizeof (number), "%.9g,", (double) x);
                    t += number;
                }
                return t + "])";
            };
            const std::string script = "import numpy as np\nfrom scipy.signal import resample_poly\n"
                                       "x = "
                                       + list (convolver.heldResponse()) + "\nz = " + list (convolver.convertedResponse()) + "\n"
                                                                                                                             "y = resample_poly(x, "
                                       + (up ? "160, 147" : "147, 160") + ") * " + (up ? "147 / 160" : "160 / 147") + "\n"
                                                                                                                      "n = 1 << 18\nf = np.fft.rfftfreq(n, 1 / "
                                       + std::to_string (c.rate) + ")\n"
                                                                   "Y = np.abs(np.fft.rfft(y, n)) ** 2\nZ = np.abs(np.fft.rfft(z, n)) ** 2\nworst = 0\nc = 40.0\n"
                                                                   "while c < 16000:\n"
                                                                   "    b = (f >= c / 2 ** (1 / 6)) & (f < c * 2 ** (1 / 6))\n"
                                                                   "    worst = max(worst, abs(10 * np.log10(Z[b].sum() / Y[b].sum())))\n"
                                                                   "    c *= 2 ** (1 / 3)\n"
                                                                   "print(len(y), len(z), worst)\n";
            const auto figures = qmtest::parseNumbers (qmtest::runPython (script));
            ASSERT_EQ (figures.size(), 3u) << where;
            EXPECT_NEAR (figures[1], figures[0], 1.0) << where;
            EXPECT_LT (figures[2], 0.1) << where << ": largest band difference in dB";
        }

        // After the swap, noise through the cabinet equals its direct convolution with the
        // response the file becomes at this rate.
        const auto h = expectedResponse (convolver, c.rate);
        std::vector<float> left (64), right (64);
        float* io[] = { left.data(), right.data() };
        for (int i = 0; i < 400 || convolver.swapState() != 0; ++i)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            convolver.process (io, 2, 64, true);
        }
        convolver.reset();
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        std::vector<float> x (6400), y;
        for (auto& v : x)
            v = d (rng);
        for (size_t p = 0; p < x.size(); p += 64)
        {
            std::copy_n (x.begin() + (long) p, 64, left.begin());
            std::copy_n (x.begin() + (long) p, 64, right.begin());
            convolver.process (io, 2, 64, true);
            y.insert (y.end(), left.begin(), left.end());
        }
        std::vector<double> direct (x.size(), 0.0);
        for (size_t n = 0; n < x.size(); ++n)
            for (size_t k = 0; k < h.size() && k <= n; ++k)
                direct[n] += h[k] * (double) x[n - k];
        EXPECT_LT (qmtest::relativeErrorDb (y, direct), -90.0) << where;
    }
}

TEST_F (CabinetTest, UnusableFilesAreRefusedWithAReasonAndTheCabinetKeepsSounding)
{
    AmpProcessor processor (plainGuitar());
    processor.prepareToPlay (48000.0, 64);
    ASSERT_TRUE (processor.loadUserIr (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string())));
    processor.timerCallback();
    const auto before = processor.parameters().state.createCopy();
    const auto held = processor.chain().cabinet().heldResponse();
    const int serial = processor.installedCabinetIr().serial;
    ASSERT_FALSE (held.empty());

    const qmtest::TempDir dir;
    const auto make = [&] (const char* name, const juce::MemoryBlock& bytes) {
        const juce::File f ((dir.path() / name).string());
        if (bytes.getSize() == 0)
            f.create();
        else
            f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    };
    // Over the limit by one byte, though the rest is a valid file.
    auto oversized = fileBytes (qmtest::fixture ("ir/cab_celestion_48k.wav"));
    oversized.setSize (8 * 1024 * 1024 + 1, true);
    const juce::MemoryBlock textBytes ("not an impulse response\n", 24);
    struct Case
    {
        juce::File file;
        const char* why;
    };
    const Case cases[] = {
        { make ("big.wav", oversized), "The impulse response file is larger than 8 MiB." },
        { make ("empty.wav", {}), "The file is empty." },
        { make ("notes.wav", textBytes), "The file is not a WAV or AIFF file that can be read." },
        { juce::File ((dir.path() / "missing.wav").string()), "The impulse response file was not found." },
        { juce::File (dir.path().string()), "The impulse response file was not found." },
        { juce::File(), "The impulse response file was not found." },
    };
    for (const auto& c : cases)
    {
        juce::String why;
        EXPECT_FALSE (processor.loadUserIr (c.file, &why)) << c.file.getFullPathName();
        EXPECT_EQ (why, c.why) << c.file.getFullPathName();
        juce::MemoryBlock bytes;
        EXPECT_FALSE (AmpProcessor::isLoadableIrFile (c.file, bytes)) << c.file.getFullPathName();
        processor.timerCallback();
        EXPECT_TRUE (processor.parameters().state.isEquivalentTo (before)) << c.file.getFullPathName();
        EXPECT_EQ (processor.chain().cabinet().heldResponse(), held) << c.file.getFullPathName();
        EXPECT_EQ (processor.installedCabinetIr().serial, serial) << c.file.getFullPathName();
    }
}

TEST_F (CabinetTest, UserFileNamesComeFromTheFilesOwnNameAndPathBelowTheFolder)
{
    const juce::File folder ("/home/player/.config/Quillmoor/IRs");
    struct Case
    {
        juce::File file;
        const char* name;
        const char* from;
    };
    const Case cases[] = {
        { folder.getChildFile ("My Cabs/mycab.wav"), "mycab", "My Cabs/mycab.wav" },
        { folder.getChildFile ("v1.2 cabs/cab"), "cab", "v1.2 cabs/cab" },
        { folder.getChildFile ("two.dots.aiff"), "two.dots", "two.dots.aiff" },
        { juce::File ("/home/player/Downloads/far.wav"), "far", "../../../Downloads/far.wav" },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree tree ("state");
        AmpProcessor::writeUserIrChoice (tree, c.file, folder, "0123456789abcdef-7");
        EXPECT_EQ (tree[cabIrName].toString(), c.name) << c.file.getFullPathName();
        EXPECT_EQ (tree[cabIrFrom].toString(), c.from) << c.file.getFullPathName();
        EXPECT_EQ (tree[cabIrUser].toString(), "0123456789abcdef-7");
    }
}

// ---------------------------------------------------------------------------------------------
// The factory choice and the pump

/** A factory folder whose set lists name two of the table's rows, for the given products. */
struct FactoryFolder
{
    qmtest::TempDir dir;
    qmtest::ScopedEnv variable { "QUILLMOOR_FACTORY_DIR", dir.path().string() };

    explicit FactoryFolder (std::initializer_list<const char*> productNames)
    {
        const juce::File root (dir.path().string());
        juce::String sets;
        for (int row : { 5, 29 })
        {
            const auto& entry = factoryIrTable()[(size_t) row];
            const auto path = juce::String ("IRs/") + entry.group + "/" + entry.file;
            sets << path << "\n";
            const auto target = root.getChildFile (path);
            target.getParentDirectory().createDirectory();
            juce::File (qmtest::fixture (row == 29 ? "ir/cab_celestion_48k.wav" : "ir/cab_eminence_44k1.wav").string()).copyFileTo (target);
        }
        root.getChildFile ("sets").createDirectory();
        for (const char* name : productNames)
            root.getChildFile ("sets").getChildFile (juce::String (name) + ".txt").replaceWithText (sets);
    }
};

const Product& factoryGuitar()
{
    static const Product p = [] {
        Product b = plainGuitar();
        b.name = "FactoryGuitar";
        return b;
    }();
    return p;
}

const Product& factoryBass()
{
    static const Product p = [] {
        Product b = qmtest::bassProduct();
        b.name = "FactoryBass";
        return b;
    }();
    return p;
}

TEST_F (CabinetTest, FactoryResponsesByRowWithTheDefaultStandingInForGuitarProducts)
{
    const FactoryFolder folder { "FactoryGuitar", "FactoryBass" };
    const auto red = fileBytes (qmtest::fixture ("ir/cab_celestion_48k.wav"));
    const auto sixth = fileBytes (qmtest::fixture ("ir/cab_eminence_44k1.wav"));
    struct Case
    {
        int index;
        const juce::MemoryBlock* guitar;
    };
    for (const Case c : { Case { 29, &red }, Case { 5, &sixth }, Case { 21, &red }, Case { -4, &red }, Case { 99, &red } })
    {
        const auto bytes = AmpProcessor::factoryIrFor (factoryGuitar(), c.index);
        ASSERT_NE (bytes, nullptr) << c.index;
        EXPECT_EQ (*bytes, *c.guitar) << c.index;
        // No factory row serves a bass product.
        EXPECT_EQ (AmpProcessor::factoryIrFor (factoryBass(), c.index), nullptr) << c.index;
    }
    EXPECT_EQ (AmpProcessor::factoryIrFileName (21), "02-dark-matter.wav");
    EXPECT_EQ (AmpProcessor::factoryIrBaseName (29), "11-red-giant");
    EXPECT_EQ (AmpProcessor::factoryIrBaseName (31), "");

    // The pump plays the chosen row and follows cab_ir; an unchanged choice loads nothing.
    AmpProcessor processor (factoryGuitar());
    processor.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor.currentCabinetIr().toText(), "factory:29");
    EXPECT_EQ (processor.installedCabinetIr().name, "factory:29");
    EXPECT_EQ (processor.chain().cabinet().heldResponse(), samplesOf (red));
    const int serial = processor.installedCabinetIr().serial;
    processor.timerCallback();
    processor.timerCallback();
    EXPECT_EQ (processor.installedCabinetIr().serial, serial);
    auto* cabIr = processor.parameters().getParameter ("cab_ir");
    cabIr->setValueNotifyingHost (cabIr->convertTo0to1 (5.0f));
    processor.timerCallback();
    EXPECT_EQ (processor.installedCabinetIr().name, "factory:5");
    EXPECT_EQ (processor.chain().cabinet().heldRate(), 44100.0);
}

TEST_F (CabinetTest, MovingTheFactoryChoiceDropsAUserFileExceptWhileARestoreAdoptsIt)
{
    AmpProcessor processor (plainGuitar());
    auto& tree = processor.parameters().state;
    auto* cabIr = processor.parameters().getParameter ("cab_ir");
    // Right after construction the pump adopts the index as it stands.
    ASSERT_TRUE (processor.loadUserIr (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string())));
    cabIr->setValueNotifyingHost (cabIr->convertTo0to1 (3.0f));
    processor.timerCallback();
    EXPECT_TRUE (tree.hasProperty (cabIrUser));
    EXPECT_EQ (processor.currentCabinetIr().toText().upToFirstOccurrenceOf (":", false, false), "user");

    cabIr->setValueNotifyingHost (cabIr->convertTo0to1 (4.0f));
    processor.timerCallback();
    for (const auto& key : { cabIrUser, cabIrName, cabIrFrom })
        EXPECT_FALSE (tree.hasProperty (key)) << key.toString();
    EXPECT_EQ (processor.currentCabinetIr().toText(), "factory:4");

    // A user id the store does not hold chooses the factory row.
    tree.setProperty (cabIrUser, "ffffffffffffffff-12", nullptr);
    const auto choice = processor.currentCabinetIr();
    EXPECT_EQ (choice.toText(), "factory:4");
    EXPECT_EQ (choice.userIr, nullptr);
    EXPECT_TRUE (choice.userId.isEmpty());
    EXPECT_FALSE (processor.cabStateFor (choice).valid);
}

TEST_F (CabinetTest, ABassProductTakesTheFirstLoadableFileOfItsFolder)
{
    const auto folder = mirelka::appkit::userFolderFor ("Bass IRs");
    ASSERT_TRUE (folder.isDirectory());
    auto big = fileBytes (qmtest::fixture ("ir/cab_celestion_48k.wav"));
    big.setSize (8 * 1024 * 1024 + 10, true);
    folder.getChildFile ("a big.wav").replaceWithData (big.getData(), big.getSize());
    folder.getChildFile ("b text.wav").replaceWithText ("no audio");
    juce::File (qmtest::fixture ("ir/cab_eminence_44k1.wav").string()).copyFileTo (folder.getChildFile ("c good.wav"));
    juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()).copyFileTo (folder.getChildFile ("d later.wav"));

    AmpProcessor processor (qmtest::bassProduct());
    const auto& tree = processor.parameters().state;
    EXPECT_EQ (tree[cabIrName].toString(), "c good");
    EXPECT_EQ (tree[cabIrFrom].toString(), "c good.wav");
    processor.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor.chain().cabinet().heldRate(), 44100.0);

    // Without any usable file the bass product plays one silent sample.
    for (const char* name : { "c good.wav", "d later.wav" })
        folder.getChildFile (name).deleteFile();
    AmpProcessor empty (qmtest::bassProduct());
    EXPECT_FALSE (empty.parameters().state.hasProperty (cabIrUser));
    empty.prepareToPlay (48000.0, 64);
    EXPECT_EQ (empty.chain().cabinet().heldResponse(), std::vector<float> (1, 0.0f));
    EXPECT_EQ (empty.installedCabinetIr().bytes, nullptr);
    EXPECT_TRUE (empty.installedCabinetIr().settled);
}

// ---------------------------------------------------------------------------------------------
// The audio thread

class CabinetRealTime : public CabinetTest
{};

TEST_F (CabinetRealTime, APreviewEveryTickWhileBlocksPlayNeitherLocksNorAllocatesOnTheAudioThread)
{
    CountingProcessor processor (plainGuitar());
    processor.prepareToPlay (48000.0, 64);
    processor.timerCallback();
    auto& convolver = processor.chain().cabinet();

    std::atomic<bool> stop { false };
    std::atomic<std::size_t> locks { 0 }, allocations { 0 }, frees { 0 };
    std::atomic<long> blocksPlayed { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        std::vector<float> left (64), right (64);
        float* io[] = { left.data(), right.data() };
        float phase = 0.0f;
        qmtest::AllocationGuard guard;
        while (! stop.load())
        {
            for (int i = 0; i < 64; ++i, phase += 0.05f)
                left[(size_t) i] = right[(size_t) i] = 0.3f * std::sin (phase);
            buffer.copyFrom (0, 0, left.data(), 64);
            buffer.copyFrom (1, 0, right.data(), 64);
            processor.processBlock (buffer, midi);
            convolver.process (io, 2, 64, true);
            ++blocksPlayed;
        }
        locks = guard.locks();
        allocations = guard.allocations();
        frees = guard.frees();
    });

    // At least 120 ticks and 1500 blocks (32 s of requests, 2 s of audio), however slowly a
    // sanitizer lets either side run.
    int previews = 0;
    for (int tick = 0; tick < 120 || (blocksPlayed.load() < 1500 && tick < 20000); ++tick)
    {
        processor.requestCabSynth (guitarCabinet (0.001 * tick), true);
        processor.timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        previews = processor.installedCabinetIr().serial;
    }
    drainCabinetPool (processor);
    stop = true;
    audio.join();

    EXPECT_GE (blocksPlayed.load(), 1500);
    EXPECT_GT (processor.installedCabinetIr().serial, 10) << previews;
    EXPECT_EQ (locks.load(), 0u);
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (frees.load(), 0u);
}
// ---------------------------------------------------------------------------------------------
// Offline bounces

/** The state with every tree's drawn response left out: a restore must draw it again. */
void dropDrawnResponses (juce::ValueTree tree)
{
    tree.removeProperty (cabIrUser, nullptr);
    for (auto child : tree)
        dropDrawnResponses (child);
}

/** 16 blocks of 256 of a seeded noise through the processor, from its first sample. */
std::vector<float> bounce (AmpProcessor& processor)
{
    std::minstd_rand random (7);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int block = 0; block < 16; ++block)
    {
        for (int i = 0; i < 256; ++i)
        {
            const float x = noise (random);
            audio.setSample (0, i, x);
            audio.setSample (1, i, x);
        }
        processor.processBlock (audio, midi);
        out.insert (out.end(), audio.getReadPointer (0), audio.getReadPointer (0) + 256);
    }
    return out;
}

TEST_F (CabinetTest, ABounceOnTheMessageThreadStartsWithTheDrawnCabinetItsStateNames)
{
    // A state naming a drawn cabinet whose response did not travel with it.
    const auto cabinet = guitarCabinet (0.71);
    const auto description = text (device::Cabinets::writeDescription (cabinet));
    juce::MemoryBlock saved;
    {
        AmpProcessor source (products::varnel());
        source.requestCabSynth (cabinet, false);
        drainCabinetPool (source);
        ASSERT_EQ (source.parameters().state[cabIrFrom].toString(), description);
        source.getStateInformation (saved);
    }
    auto tree = pluginstate::treeFromBlock (saved.getData(), (int) saved.getSize());
    dropDrawnResponses (tree);
    pluginstate::blockFromTree (tree, saved);

    const auto restore = [&] (AmpProcessor& processor) {
        processor.setNonRealtime (true);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        processor.prepareToPlay (48000.0, 256);
    };
    // Settled first, with the message loop turning until the drawing is in the convolver.
    AmpProcessor settled (products::varnel());
    restore (settled);
    const auto& settledTree = settled.parameters().state;
    ASSERT_TRUE (pumpUntil ([&] {
        return settledTree[cabIrUser].toString().isNotEmpty()
               && settled.installedCabinetIr().name == "user:" + settledTree[cabIrUser].toString();
    }));
    const auto reference = bounce (settled);

    // A host rendering on the message thread at once, with no turn of its loop in between.
    AmpProcessor bounced (products::varnel());
    restore (bounced);
    const auto rendered = bounce (bounced);
    EXPECT_EQ (bounced.parameters().state[cabIrFrom].toString(), description);
    EXPECT_EQ (bounced.installedCabinetIr().name, settled.installedCabinetIr().name);
    EXPECT_TRUE (bounced.offlineProblem().isEmpty()) << bounced.offlineProblem();
    ASSERT_EQ (rendered.size(), reference.size());
    double worst = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < rendered.size(); ++i)
        if (const double e = std::fabs ((double) rendered[i] - reference[i]); e > worst)
            worst = e, at = i;
    EXPECT_LT (worst, 1e-5) << "at sample " << at;
}

} // namespace
