// The chain's cabinet, load meters, analysis taps, scene levels and the block without channels,
// each against something computed here: a direct convolution, a clock the test drives, the
// newest samples written, the detector's own equations.

#include "chain/ChainCore.h"
#include "ChainRender.h"
#include "support/AllocationGuard.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/Measure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using chain::ChainCore;
using chain::Controls;
using chain::Layout;

juce::MemoryBlock fileBytes (const std::string& relative)
{
    juce::MemoryBlock bytes;
    juce::File (qmtest::fixture (relative).string()).loadFileAsData (bytes);
    return bytes;
}

Layout flagshipLayout()
{
    Layout layout;
    layout.hasComp = layout.hasDrive = layout.hasPhaser = true;
    layout.compParameters = layout.driveParameters = layout.phaserParameters = true;
    return layout;
}

// Mono on two host channels, every block off but the cabinet (and the amp, which plays no
// captures here).
Controls cabinetOnly()
{
    Controls c;
    for (int n = 0; n < blocks::count; ++n)
        c.enabled[(size_t) n] = flagshipLayout().offers (n);
    c.enabled[blocks::drive] = false;
    c.runs[blocks::cabinet] = c.runs[blocks::amp] = true;
    c.inputChannels = c.outputChannels = 2;
    return c;
}

// A 330 Hz tone at 0.3 for a second.
std::vector<float> tone330()
{
    std::vector<float> tone (48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * (double) i / 48000.0);
    return tone;
}

// Channel 1 carries a copy of the mono signal; channel 0 comes back.
std::vector<float> render (ChainCore& chain, const Controls& controls, std::vector<float> signal, int chunk)
{
    return qmtest::renderMono (chain, controls, std::move (signal), chunk);
}

// A clock the test moves: every reading advances it by `stepNs`.
std::int64_t fakeNow = 0;
std::int64_t stepNs = 0;
std::int64_t fakeClock() noexcept
{
    fakeNow += stepNs;
    return fakeNow;
}
} // namespace

// CAB IR: with every block off but the cabinet, the output is the input (through the guitar
// input's high-pass, late by the limiter's latency) convolved with the cabinet's response,
// checked against a direct convolution with the response read from the file, scaled by the
// fitted loudness gain and cut where the convolver cuts its silent edges (below 1e-4).
TEST (ChainCabinet, TheCabinetIsTheDirectConvolutionWithItsResponse)
{
    const double rate = 48000.0;
    const auto di = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 24000, 48000); // from 1 s, where the playing is
    const auto raw = qmtest::readWavFixture ("ir/cab_celestion_48k.wav", 48000);
    ASSERT_EQ (di.size(), 24000u);
    ASSERT_GT (raw.size(), 1000u);

    ChainCore chain (flagshipLayout());
    auto controls = cabinetOnly();
    chain.prepare ({ rate, 256, 2 }, controls);
    const auto bytes = fileBytes ("ir/cab_celestion_48k.wav");
    ASSERT_TRUE (chain.cabinet().loadFromMemory (bytes.getData(), bytes.getSize()));
    // The engine fades a new response in over 50 ms: let it finish on silence.
    render (chain, controls, std::vector<float> (24000, 0.0f), 256);
    const auto out = render (chain, controls, di, 256);

    const int late = chain.limiterLatency();
    std::vector<double> x (di.size(), 0.0);
    for (size_t i = (size_t) late; i < di.size(); ++i)
        x[i] = di[i - (size_t) late];
    x = qmtest::butterworthHighPass (x, 50.0, rate);

    const auto expected = qmtest::cabinetReference (x, raw, out);

    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        worst = std::max (worst, std::abs (out[i] - expected[i]));
        peak = std::max (peak, std::abs (expected[i]));
    }
    ASSERT_GT (peak, 0.01);
    EXPECT_LT (20.0 * std::log10 (worst / peak), -90.0);
    EXPECT_GT (chain.meters().cabinetOutputLevelDb.load(), -90.0f);
}

// A value that overflows the convolution mutes the cabinet for the response's length plus a
// block while it is flushed, then it plays again, and nothing that is not finite comes out.
TEST (ChainCabinet, TheCabinetHoldsSilenceAfterANonFiniteOutput)
{
    const double rate = 48000.0;
    const auto bytes = fileBytes ("ir/cab_celestion_48k.wav");
    const auto tone = tone330();

    {
        ChainCore chain (flagshipLayout());
        auto controls = cabinetOnly();
        controls.runs[blocks::limiter] = true;
        chain.prepare ({ rate, 256, 2 }, controls);
        ASSERT_TRUE (chain.cabinet().loadFromMemory (bytes.getData(), bytes.getSize()));
        render (chain, controls, std::vector<float> (24000, 0.0f), 256);
        auto signal = tone;
        signal[10000] = 3e38f;
        signal[10001] = -3e38f;
        const auto out = render (chain, controls, signal, 256);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }));
        // Silent from the chunk that overflowed for at least the response's length ...
        const size_t from = 10240 + 256 + (size_t) chain.limiterLatency();
        double during = 0.0;
        for (size_t i = from; i < from + 24000; ++i)
            during = std::max (during, (double) std::abs (out[i]));
        EXPECT_EQ (during, 0.0);
        // ... and playing again after it.
        double after = 0.0;
        for (size_t i = 10000 + 24000 + 2 * 256 + 1024; i < out.size(); ++i)
            after = std::max (after, (double) std::abs (out[i]));
        EXPECT_GT (after, 0.05);
    }
}

// Switched off and on again within a second, the cabinet starts from silence: while off its
// engine was fed silence, so nothing of the tone played before it went off comes back. (The
// tone stops 0.1 s before the switch, so the input filter's own settling is over.)
TEST (ChainCabinet, ACabinetSwitchedOffAndOnStartsFromSilence)
{
    const double rate = 48000.0;
    const auto bytes = fileBytes ("ir/cab_celestion_48k.wav");
    const auto tone = tone330();
    ChainCore chain (flagshipLayout());
    auto controls = cabinetOnly();
    chain.prepare ({ rate, 256, 2 }, controls);
    ASSERT_TRUE (chain.cabinet().loadFromMemory (bytes.getData(), bytes.getSize()));
    render (chain, controls, std::vector<float> (24000, 0.0f), 256);
    render (chain, controls, tone, 256);
    controls.runs[blocks::cabinet] = false;
    render (chain, controls, std::vector<float> (tone.begin(), tone.begin() + 28800), 256);
    render (chain, controls, std::vector<float> (4800, 0.0f), 256);
    controls.runs[blocks::cabinet] = true;
    const auto out = render (chain, controls, std::vector<float> (4800, 0.0f), 256);
    double ringing = 0.0;
    for (float v : out)
        ringing = std::max (ringing, (double) std::abs (v));
    EXPECT_LT (ringing, 1e-6);
    EXPECT_FALSE (chain.cabinet().isIdle()) << "the flush of five seconds is still going on";
}

// Load meters: each chunk's time against its budget from a clock the test drives. With every
// reading of the clock 1 ms apart a 480-sample chunk at 48 kHz (10 ms) takes longer than it
// lasts and counts as an overrun; 10 us apart, none does.
TEST (ChainLoads, AChunkOverItsBudgetCountsAsAnOverrun)
{
    struct Case
    {
        std::int64_t step;
        bool overruns;
    };
    for (const Case c : { Case { 1000000, true }, Case { 10000, false } })
    {
        ChainCore chain (flagshipLayout());
        chain.setClock (fakeClock);
        stepNs = c.step;
        auto controls = cabinetOnly();
        chain.prepare ({ 48000.0, 480, 2 }, controls);
        juce::AudioBuffer<float> buffer (2, 480);
        for (int i = 0; i < 40; ++i)
        {
            buffer.clear();
            chain.process (buffer, controls);
        }
        auto& loads = chain.loads();
        EXPECT_EQ (loads.overruns.load(), c.overruns ? 40u : 0u) << c.step;
        // The whole chunk took a fixed number of clock readings: its share of the 10 ms.
        const float total = loads.worst[0].load();
        EXPECT_EQ (total > 100.0f, c.overruns) << total;
        EXPECT_NEAR (loads.smoothed[0].load(), total, total * 0.05f);
        EXPECT_NEAR (loads.dspLoad.load(), total, total * 0.05f);
        float slots = 0.0f;
        for (int k = 1; k < 16; ++k)
            slots += loads.worst[(size_t) k].load();
        EXPECT_LE (slots, total * 1.0001f);
        EXPECT_GT (loads.worst[13].load(), 0.0f) << "the cabinet's slot";
        // A point every 1600 samples or more, counted from the chunk that made the last one:
        // one every fourth 480-sample chunk, ten in 40 chunks.
        EXPECT_EQ (loads.historyIndex.load(), 10);
        EXPECT_NEAR (loads.history[10].load(), total, total * 1e-4f);
    }
}

// On the real clocks the stages are timed in cycle ticks and scaled to the chunk's own time:
// every slot gets a share, together never more than the whole chunk, and the cabinet, which
// has the work, more than nothing.
TEST (ChainLoads, TheStagesShareTheChunksTimeOnTheRealClocks)
{
    const auto bytes = fileBytes ("ir/cab_celestion_48k.wav");
    ChainCore chain (flagshipLayout());
    auto controls = cabinetOnly();
    chain.prepare ({ 48000.0, 480, 2 }, controls);
    ASSERT_TRUE (chain.cabinet().loadFromMemory (bytes.getData(), bytes.getSize()));
    juce::AudioBuffer<float> buffer (2, 480);
    for (int i = 0; i < 20; ++i)
    {
        for (int k = 0; k < 480; ++k)
            buffer.setSample (0, k, std::sin (0.05f * (float) (480 * i + k)));
        chain.process (buffer, controls);
        const auto& loads = chain.loads();
        const float total = loads.worst[0].load();
        float slots = 0.0f;
        for (int k = 1; k < 16; ++k)
        {
            EXPECT_GE (loads.worst[(size_t) k].load(), 0.0f) << k;
            slots += loads.worst[(size_t) k].load();
        }
        EXPECT_GT (total, 0.0f);
        // Worst values come from different chunks, so their sum is bounded by the worst total
        // only chunk by chunk: the meters are reset to compare one chunk at a time.
        EXPECT_LE (slots, total * 1.0001f + 1e-4f) << i;
        EXPECT_GT (loads.worst[13].load(), 0.0f) << "the cabinet's slot";
        for (auto& w : chain.loads().worst)
            w.store (0.0f);
    }
}

// SampleTap: nothing until a window's worth was written; then the newest 2^order samples in
// order (across the ring's wrap); no new window of the same order before the minimum news
// has arrived, and none while the last one waits for its reader. Written a sample at a time
// and in pieces, one of them longer than the ring.
TEST (ChainTaps, ASampleTapPublishesTheNewestWindowOnceItIsTaken)
{
    for (bool pieces : { false, true })
    {
        SCOPED_TRACE (pieces ? "in pieces" : "a sample at a time");
        auto tap = std::make_unique<chain::SampleTap>();
        float next = 0.0f;
        std::vector<float> piece;
        const auto write = [&] (int n) {
            if (! pieces)
            {
                for (int i = 0; i < n; ++i)
                    tap->push (next++);
                return;
            }
            for (int done = 0, k = 0; done < n; ++k)
            {
                const int len = std::min (n - done, n > 16384 ? n : 300 + 97 * (k % 5));
                piece.resize ((size_t) len);
                for (auto& x : piece)
                    x = next++;
                tap->push (piece.data(), len);
                done += len;
            }
        };
        write (1000);
        tap->publish (10, 100);
        EXPECT_FALSE (tap->ready.load()); // 1024 wanted, 1000 written
        write (24);
        tap->publish (10, 100);
        ASSERT_TRUE (tap->ready.load());
        EXPECT_EQ (tap->windowSize, 1024);
        EXPECT_EQ (tap->window[0], 0.0f);
        EXPECT_EQ (tap->window[1023], 1023.0f);
        write (500);
        tap->publish (10, 100);
        EXPECT_EQ (tap->window[0], 0.0f) << "a waiting window is left alone";
        tap->ready.store (false);
        write (20000); // past the ring's end
        tap->publish (14, 100);
        ASSERT_TRUE (tap->ready.load());
        EXPECT_EQ (tap->windowOrder, 14);
        EXPECT_EQ (tap->window[0], next - 16384.0f);
        EXPECT_EQ (tap->window[16383], next - 1.0f);
        EXPECT_EQ (tap->gap, 16384);
        tap->ready.store (false);
        write (50);
        tap->publish (14, 100);
        EXPECT_FALSE (tap->ready.load()) << "50 new samples, 100 wanted";
        write (50);
        tap->publish (14, 100);
        EXPECT_TRUE (tap->ready.load());
        EXPECT_EQ (tap->gap, 100);
        EXPECT_EQ (tap->window[16383], next - 1.0f);
        EXPECT_EQ (tap->window[0], next - 16384.0f);
    }
}

// The scenery level detector: the pair it reads, in a table of the cases that matter.
TEST (ChainScene, TheSceneDetectorTellsAStrikeFromASteadyTone)
{
    constexpr double fs = 48000.0;
    const auto sine = [] (double hz, double amplitude, int n) {
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / fs));
        return v;
    };
    chain::SceneLevelDetector detector;
    detector.prepare (fs);
    // A chunk of no samples reads ratio 1.
    detector.process (nullptr, 0);
    EXPECT_EQ (detector.take().ratio, 1.0f);
    // Silence: both energies 0, the ratio stays at the 1 it was reset to.
    std::vector<float> silence (4800, 0.0f);
    detector.process (silence.data(), 4800);
    const auto quiet = detector.take();
    EXPECT_EQ (quiet.ratio, 1.0f);
    EXPECT_EQ (quiet.peak, 0.0f);
    // A steady 200 Hz tone, once settled: fast and slow energies agree.
    const auto low = sine (200.0, 0.5, 48000);
    detector.process (low.data(), 48000);
    detector.take();
    detector.process (low.data(), 4800);
    const auto steady = detector.take();
    EXPECT_NEAR (steady.ratio, 1.0f, 0.15f);
    EXPECT_NEAR (steady.peak, 0.5f, 1e-3f);
    // A bright strike on top: short-term energy above 3 kHz far above the longer-term.
    auto strike = sine (200.0, 0.5, 4800);
    const auto bright = sine (6000.0, 0.5, 480);
    for (size_t i = 0; i < bright.size(); ++i)
        strike[i] += bright[i] * (float) std::exp (-(double) i / 100.0);
    detector.process (strike.data(), 4800);
    EXPECT_GT (detector.take().ratio, 5.0f);

    // In the chain the levels rise only with the setting on; the scenes read -1 otherwise.
    for (bool lit : { false, true })
    {
        ChainCore chain (flagshipLayout());
        auto controls = cabinetOnly();
        controls.viewLitByGuitar = lit;
        chain.prepare ({ fs, 480, 2 }, controls);
        auto signal = sine (200.0, 0.25, 4800);
        render (chain, controls, signal, 480);
        EXPECT_NEAR (chain.meters().scenePeak.exchange (-1.0f), lit ? 0.25f : -1.0f, 1e-3f) << lit;
        EXPECT_EQ (chain.meters().sceneRatio.exchange (-1.0f) >= 1.0f, lit) << lit;
    }
}

// A block with samples but no channels moves the delay's repeats on through silence: after
// it, the chain plays what it would have played had that silence come with channels.
TEST (ChainCore, ABlockWithoutChannelsAdvancesTheTails)
{
    std::vector<float> click (4800, 0.0f);
    click[10] = 0.5f;
    std::vector<float> results[2];
    for (int way = 0; way < 2; ++way)
    {
        ChainCore chain (flagshipLayout());
        auto controls = cabinetOnly();
        controls.runs[blocks::delay] = true;
        controls.delay.sync = false;
        controls.delay.timeMs = 150.0;
        controls.delay.repeatsPercent = 70.0f;
        controls.delay.mixPercent = 50.0f;
        chain.prepare ({ 48000.0, 480, 2 }, controls);
        render (chain, controls, click, 480);
        if (way == 0)
            render (chain, controls, std::vector<float> (9600, 0.0f), 480);
        else
            chain.processWithoutAudio (9600, controls);
        results[way] = render (chain, controls, std::vector<float> (9600, 0.0f), 480);
    }
    double repeats = 0.0, worst = 0.0;
    for (size_t i = 0; i < results[0].size(); ++i)
    {
        repeats = std::max (repeats, (double) std::abs (results[0][i]));
        worst = std::max (worst, (double) std::abs (results[1][i] - results[0][i]));
    }
    ASSERT_GT (repeats, 0.01) << "the repeats still sound";
    EXPECT_LT (worst, 1e-6);
}

// The compressor's graph: while it asks, the first compressor writes its levels into the trace;
// otherwise the trace stays as it was.
TEST (ChainCore, TheCompressorTraceFillsOnlyWhileTheGraphAsks)
{
    for (bool asked : { false, true })
    {
        ChainCore chain (flagshipLayout());
        auto controls = cabinetOnly();
        controls.runs[blocks::comp] = true;
        controls.compAmount = 1.0f;
        chain.prepare ({ 48000.0, 480, 2 }, controls);
        chain.compGraphRequest.store (asked);
        render (chain, controls, tone330(), 480);
        EXPECT_EQ (chain.compTrace().writeCount.load() > 0, asked) << asked;
    }
}
