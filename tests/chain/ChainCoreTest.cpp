#include "chain/ChainCore.h"
#include "support/AllocationGuard.h"
#include "support/Fixtures.h"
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

// The first second of the DI recording, read by JUCE's own WAV reader.
std::vector<float> diRecording()
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream> (juce::File (qmtest::fixture ("audio/di_guitar_lead.wav").string()));
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return {};
    const int n = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) reader->sampleRate);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, n);
    reader->read (&buffer, 0, n, 0, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
}

Layout flagshipLayout()
{
    Layout layout;
    layout.hasComp = layout.hasDrive = layout.hasPhaser = true;
    layout.compParameters = layout.driveParameters = layout.phaserParameters = true;
    return layout;
}

// Two host channels: the DI on the left, the DI reversed in sign and halved on the right.
Controls stereoHost (float stereoMode, int inputChoice)
{
    Controls c;
    for (int n = 0; n < blocks::count; ++n)
        c.runs[(size_t) n] = c.enabled[(size_t) n] = flagshipLayout().offers (n);
    for (int b : { (int) blocks::gate, (int) blocks::comp, (int) blocks::phaser, (int) blocks::delay, (int) blocks::reverb })
        c.runs[(size_t) b] = false;                           // off, as every product starts
    c.runs[blocks::drive] = c.enabled[blocks::drive] = false; // out of the chain, as the flagship starts
    c.stereoMode = stereoMode;
    c.stereoInput = stereoMode != 1.0f;
    c.inputChoice = inputChoice;
    c.inputChannels = 2;
    c.outputChannels = 2;
    return c;
}

// Renders the two host channels through the chain in chunks of the given size.
std::array<std::vector<float>, 2> render (ChainCore& chain, const Controls& controls, const std::vector<float>& di, int chunk)
{
    std::array<std::vector<float>, 2> out { di, di };
    for (auto& v : out[1])
        v *= -0.5f;
    for (size_t pos = 0; pos < di.size(); pos += (size_t) chunk)
    {
        const int n = (int) std::min<size_t> ((size_t) chunk, di.size() - pos);
        float* channels[2] = { out[0].data() + pos, out[1].data() + pos };
        juce::AudioBuffer<float> view (channels, 2, n);
        chain.process (view, controls);
    }
    return out;
}

// One block's switch and the settings that make it audible.
struct BlockCase
{
    const char* name;
    int block;
    void (*configure) (Controls&);
    double floorDb = -20.0;    ///< the least change it makes to the recording, against its level
    bool loadsCabinet = false; ///< the chain's cabinet holds a real response
};

const BlockCase audibleBlocks[] {
    { "COMP", blocks::comp, [] (Controls& c) {
         c.compAmount = 1.0f;
         c.comp = { 0.0f, 0.0f, 0.0f, -36.0, 8.0 };
     } },
    { "DRIVE", blocks::drive, [] (Controls& c) {
         c.enabled[blocks::drive] = true;
         c.drive = { 7.0f, 6.0f, -3.0f };
     } },
    { "PHASER", blocks::phaser, [] (Controls& c) { c.phaser = { 60.0, 0.8, 0.9, 0.4, true }; } },
    { "DELAY", blocks::delay, [] (Controls& c) {
         c.delay.sync = false;
         c.delay.timeMs = 1.0;
         c.delay.mixPercent = 60.0f;
     } },
    { "DELAY after the cabinet's place", blocks::delay, [] (Controls& c) {
         c.delay.timeMs = 20.0; // the recording's first second holds its first note only from 0.8 s
         c.delay.sync = false;
         c.delay.mixPercent = 60.0f;
         c.delay.afterCabinet = true;
     } },
    // The reverb builds up slowly on the recording's one note in its first second.
    { "REVERB", blocks::reverb, [] (Controls& c) { c.reverb.mixPercent = 80.0f; }, -40.0 },
    { "REVERB after the cabinet's place", blocks::reverb, [] (Controls& c) {
         c.reverb = { 3.0f, 80.0f, 1.5f, 0.0f, 120.0f, true };
     },
      -40.0 },
    { "PHASER after the cabinet's place", blocks::phaser, [] (Controls& c) {
         c.phaser = { 60.0, 0.8, 0.9, 0.4, false };
         c.phaserAfterCabinet = true;
     } },
    { "CAB IR", blocks::cabinet, [] (Controls&) {}, -20.0, true },
    { "LIMIT", blocks::limiter, [] (Controls& c) { c.limiterCeilingDb = -20.0f; } },
};

// The Celestion response in the chain's cabinet.
void loadCabinet (ChainCore& chain)
{
    juce::MemoryBlock ir;
    juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()).loadFileAsData (ir);
    ASSERT_TRUE (chain.cabinet().loadFromMemory (ir.getData(), ir.getSize()));
}

double rmsOf (const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) juce::jmax<size_t> (to - from, 1));
}

// The largest change from one sample to the next in [from, to).
double largestStep (const std::vector<float>& v, size_t from, size_t to)
{
    double step = 0.0;
    for (size_t i = juce::jmax<size_t> (from, 1); i < to; ++i)
        step = std::max (step, (double) std::abs (v[i] - v[i - 1]));
    return step;
}
} // namespace

// The chain renders without the plug-in client: the input fold, the guitar input's 50 Hz
// high-pass on the front channels, the rear channels and the unfed outputs, on a real
// recording, against values computed here from the input. With the limiter off its latency
// stays on the path as an exact delay.
TEST (ChainCore, RendersTheInputFrameOfARecordingLateByTheLimiterLatency)
{
    const auto di = diRecording();
    ASSERT_GT (di.size(), 40000u);
    const double rate = 48000.0;

    struct Case
    {
        const char* what;
        float stereoMode;
        int choice;
        float left, right;
        bool copied;
    };
    const Case cases[] = {
        { "mono, left input", 0.0f, 0, 1.0f, 0.0f, true },
        { "mono, right input", 0.0f, 1, 0.0f, 1.0f, true },
        { "mono, both inputs", 0.0f, 2, 0.5f, 0.5f, true },
        { "stereo keeps the channels apart", 1.0f, 2, 1.0f, 0.0f, false },
        { "stereo space, both inputs", 2.0f, 2, 0.5f, 0.5f, true },
    };
    for (const auto& c : cases)
    {
        ChainCore chain (flagshipLayout());
        auto controls = stereoHost (c.stereoMode, c.choice);
        controls.runs[blocks::limiter] = false;
        chain.prepare ({ rate, 256, 2 }, controls);
        const int late = chain.limiterLatency();
        ASSERT_EQ (late, 15 + 48);
        const auto out = render (chain, controls, di, 100);
        std::vector<double> folded (di.size()), right (di.size());
        for (size_t i = 0; i < di.size(); ++i)
        {
            const double x = i >= (size_t) late ? di[i - (size_t) late] : 0.0;
            folded[i] = c.left * x + c.right * (-0.5 * x);
            right[i] = -0.5 * x;
        }
        folded = qmtest::butterworthHighPass (folded, 50.0, rate);
        right = qmtest::butterworthHighPass (right, 50.0, rate);
        double worst = 0.0;
        for (size_t i = 0; i < di.size(); ++i)
        {
            const double second = c.copied ? folded[i] : right[i];
            worst = std::max ({ worst, std::abs (out[0][i] - folded[i]), std::abs (out[1][i] - second) });
        }
        EXPECT_LT (worst, 1e-5) << c.what;
    }

    // An output that no input feeds starts silent.
    ChainCore chain (flagshipLayout());
    auto controls = stereoHost (1.0f, 0);
    controls.inputChannels = 1;
    chain.prepare ({ rate, 256, 2 }, controls);
    const auto out = render (chain, controls, di, 256);
    EXPECT_EQ (*std::max_element (out[1].begin(), out[1].end()), 0.0f);
    EXPECT_EQ (*std::min_element (out[1].begin(), out[1].end()), 0.0f);
}

// Bypassed, after the 15 ms fade the output is the input delayed by exactly the latency
// the host is told, sample for sample, at every rate.
TEST (ChainCore, BypassIsTheInputLateByTheReportedLatency)
{
    const auto di = diRecording();
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ChainCore chain (flagshipLayout());
        auto controls = stereoHost (1.0f, 0);
        chain.prepare ({ rate, 512, 2 }, controls);
        controls.latencySamples = chain.limiterLatency();
        controls.bypassed = true;
        const auto out = render (chain, controls, di, 300);
        const size_t settled = (size_t) std::ceil (0.015 * rate);
        const size_t late = (size_t) controls.latencySamples;
        int mismatches = 0;
        for (size_t i = settled; i < di.size(); ++i)
        {
            const float x = i >= late ? di[i - late] : 0.0f;
            mismatches += out[0][i] != x;
            mismatches += out[1][i] != -0.5f * x;
        }
        EXPECT_EQ (mismatches, 0) << rate;
    }
}

// A NaN or infinity entering the chain never reaches the output, and the chain keeps playing.
TEST (ChainCore, NonFiniteInputNeverReachesTheOutput)
{
    auto signal = diRecording();
    signal.resize (24000);
    for (size_t i : { (size_t) 100, (size_t) 5000, (size_t) 12001 })
        signal[i] = std::numeric_limits<float>::quiet_NaN();
    signal[7000] = std::numeric_limits<float>::infinity();
    for (bool limiterOn : { true, false })
    {
        ChainCore chain (flagshipLayout());
        auto controls = stereoHost (1.0f, 0);
        controls.runs[blocks::limiter] = limiterOn;
        chain.prepare ({ 48000.0, 128, 2 }, controls);
        const auto out = render (chain, controls, signal, 128);
        for (const auto& channel : out)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return std::isfinite (v); })) << limiterOn;
    }
}

// GATE: a recording held 50 dB down sits wholly below a -40 dB threshold; switched on, the
// gate closes on it (the gain computed from the input, before or after the amp's place)
// and the output drops by more than 40 dB once its hold and close time have passed.
TEST (ChainCore, TheGateClosesOnASignalBelowItsThreshold)
{
    auto quiet = diRecording();
    quiet.resize (48000);
    for (auto& v : quiet)
        v *= 0.00316f; // -50 dB
    const auto rms = [] (const std::vector<float>& v, size_t from) {
        double sum = 0.0;
        for (size_t i = from; i < v.size(); ++i)
            sum += (double) v[i] * v[i];
        return std::sqrt (sum / (double) (v.size() - from));
    };
    for (bool afterAmp : { false, true })
    {
        double level[2] {};
        for (bool on : { false, true })
        {
            ChainCore chain (flagshipLayout());
            auto controls = stereoHost (1.0f, 0);
            controls.runs[blocks::gate] = controls.gateSwitch = on;
            controls.gateThresholdDb = -40.0f;
            controls.gateAfterAmp = afterAmp;
            chain.prepare ({ 48000.0, 256, 2 }, controls);
            const auto out = render (chain, controls, quiet, 256);
            level[on] = rms (out[0], 24000);
            if (on)
            {
                EXPECT_LT (chain.meters().gateGainDb.load(), -40.0f);
            }
        }
        ASSERT_GT (level[0], 0.0);
        EXPECT_LT (20.0 * std::log10 (level[1] / level[0]), -40.0) << afterAmp;
    }
}

// Each block switched on in Stereo mode changes a real recording: the difference from the
// render with it off stays above a floor below that render's level on both channels, 20 dB
// (40 dB for the reverb). Measured: the compressor about -7 and -14 dB, the drive -3, the
// phaser about +1 dB, the delay about -5 dB, the reverb about -24 to -31 dB, the cabinet +4
// and the limiter at a -20 dB ceiling -9 dB.
TEST (ChainCore, SwitchingABlockOnChangesARecordingAboveAFloor)
{
    const auto di = diRecording();
    ASSERT_GT (di.size(), 40000u);
    for (const auto& block : audibleBlocks)
    {
        std::array<std::vector<float>, 2> out[2];
        for (bool on : { false, true })
        {
            ChainCore chain (flagshipLayout());
            auto controls = stereoHost (1.0f, 0);
            block.configure (controls);
            controls.runs[(size_t) block.block] = on;
            chain.prepare ({ 48000.0, 256, 2 }, controls);
            if (block.loadsCabinet)
            {
                ASSERT_NO_FATAL_FAILURE (loadCabinet (chain));
            }
            out[on] = render (chain, controls, di, 256);
            if (on && block.block == blocks::comp)
            {
                EXPECT_LT (chain.meters().compReductionDb.load(), -1.0f);
            }
        }
        for (int c = 0; c < 2; ++c)
        {
            std::vector<float> difference (di.size());
            for (size_t i = 0; i < di.size(); ++i)
                difference[i] = out[1][(size_t) c][i] - out[0][(size_t) c][i];
            const double changeDb = 20.0 * std::log10 (rmsOf (difference, 4800, di.size()) / rmsOf (out[0][(size_t) c], 4800, di.size()));
            EXPECT_GT (changeDb, block.floorDb) << block.name << " channel " << c;
            for (float v : out[1][(size_t) c])
                ASSERT_TRUE (std::isfinite (v)) << block.name;
        }
    }
}

// Switching a block on and off on a 0.5 amplitude 220 Hz sine: during each 15 ms fade the
// output moves from sample to sample by no more than the larger of the steady on and off
// renders do, plus what the fade itself adds (one fade step times the largest on-off
// difference). The cabinet comes back from silence (its tail was flushed while it was off),
// so while it fades in it plays the onset of the tone, not its steady render: its steps may
// pass that bound by a tenth (measured: 3 %), far from a click.
TEST (ChainCore, SwitchingABlockLeavesNoStepBeyondItsFade)
{
    constexpr double fs = 48000.0;
    constexpr int chunk = 256;
    constexpr size_t length = 48 * chunk * 3;
    std::vector<float> sine (length);
    for (size_t i = 0; i < length; ++i)
        sine[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) i / fs);
    const size_t fadeSamples = (size_t) std::ceil (0.015 * fs);

    for (const auto& block : audibleBlocks)
    {
        // Steady renders, and one switched on at a third and off at two thirds.
        std::vector<float> steady[2], switched;
        for (int pass = 0; pass < 3; ++pass)
        {
            ChainCore chain (flagshipLayout());
            auto controls = stereoHost (2.0f, 0);
            block.configure (controls);
            controls.runs[(size_t) block.block] = pass == 1;
            chain.prepare ({ fs, chunk, 2 }, controls);
            if (block.loadsCabinet)
            {
                ASSERT_NO_FATAL_FAILURE (loadCabinet (chain));
            }
            std::vector<float> left = sine, right = sine;
            for (size_t pos = 0; pos < length; pos += chunk)
            {
                if (pass == 2)
                    controls.runs[(size_t) block.block] = pos >= length / 3 && pos < 2 * length / 3;
                float* channels[2] = { left.data() + pos, right.data() + pos };
                juce::AudioBuffer<float> view (channels, 2, chunk);
                chain.process (view, controls);
            }
            (pass < 2 ? steady[pass] : switched) = left;
        }
        double apart = 0.0;
        for (size_t i = 0; i < length; ++i)
            apart = std::max (apart, (double) std::abs (steady[1][i] - steady[0][i]));
        const double allowed = std::max (largestStep (steady[0], 0, length), largestStep (steady[1], 0, length))
                               + dsp::GainRamp::stepFor (fs) * apart + 1e-5;
        const double onset = block.loadsCabinet ? 1.1 : 1.0;
        for (size_t at : { length / 3, 2 * length / 3 })
            EXPECT_LE (largestStep (switched, at - chunk, at + fadeSamples + chunk), onset * allowed) << block.name << " at " << at;
        // The switched render is really on between the two switches.
        EXPECT_GT (rmsOf (switched, length / 2 - 2400, length / 2 + 2400), 0.0) << block.name;
        std::vector<float> difference (length);
        for (size_t i = 0; i < length; ++i)
            difference[i] = switched[i] - steady[0][i];
        EXPECT_GT (rmsOf (difference, length / 2 - 2400, length / 2 + 2400), 0.01) << block.name;
    }
}

// The delay time the engine is given, from the host's tempo, delay_bpm or delay_time_ms, heard
// as the distance from an impulse to its one echo (no repeats, no darkening, no offset): the
// echo is the impulse read from between two samples of the line, so the distance between their
// centres of mass, each taken over a few samples round its peak, is the time to a fraction of
// a sample (measured 0.003 ms late: the darkening low-pass, at its brightest, still adds that).
TEST (ChainCore, TheDelayTimeFollowsTheTempoRules)
{
    struct Case
    {
        bool sync, followHost;
        double hostBpm, bpm, timeMs;
        float division;
        float expectedMs;
    };
    const Case cases[] {
        { true, true, 120.0, 90.0, 350.0, 5.0f, 500.0f },         // the host's quarter note
        { true, true, 0.0, 90.0, 350.0, 5.0f, 666.6667f },        // a host without tempo: delay_bpm
        { true, false, 120.0, 60.0, 350.0, 5.0f, 1000.0f },       // not following the host
        { true, true, 120.0, 90.0, 350.0, 11.0f, 125.0f },        // "1/16"
        { true, false, 0.0, 1.0, 350.0, 0.0f, 6100.0f },          // 240000 ms asked, clamped
        { true, true, 120.0, 90.0, 350.0, 40.0f, 125.0f / 1.5f }, // a division past the list: the last
        { false, true, 120.0, 90.0, 800.0, 5.0f, 800.0f },        // free time
        { false, true, 120.0, 90.0, 9000.0, 5.0f, 6100.0f },
    };
    for (const auto& t : cases)
    {
        ChainCore chain (flagshipLayout());
        auto controls = stereoHost (1.0f, 0);
        controls.delay.sync = t.sync;
        controls.delay.followHost = t.followHost;
        controls.delay.bpm = t.bpm;
        controls.delay.timeMs = t.timeMs;
        controls.delay.division = t.division;
        controls.hostTempoBpm = t.hostBpm;
        controls.runs[blocks::cabinet] = controls.runs[blocks::limiter] = false;
        controls.delay.repeatsPercent = 0.0f;
        controls.delay.dark = 0.0f;
        controls.delay.offsetMs = 0.0f;
        controls.delay.mixPercent = 100.0f;
        constexpr double rate = 48000.0;
        std::vector<float> impulse ((size_t) ((t.expectedMs / 1000.0 + 0.05) * rate), 0.0f);
        impulse[100] = 0.1f;
        const auto played = [&] (bool echo) {
            ChainCore echoChain (flagshipLayout());
            auto c = controls;
            c.runs[blocks::delay] = echo;
            echoChain.prepare ({ rate, 64, 2 }, c);
            return render (echoChain, c, impulse, 64)[0];
        };
        const auto dry = played (false), out = played (true);
        std::vector<float> wet (out.size());
        for (size_t i = 0; i < out.size(); ++i)
            wet[i] = out[i] - dry[i];
        const auto centre = [] (const std::vector<float>& x) {
            const auto peak = (size_t) std::distance (x.begin(), std::max_element (x.begin(), x.end(), [] (float a, float b) {
                                                          return std::abs (a) < std::abs (b);
                                                      }));
            double moment = 0.0, mass = 0.0;
            for (size_t i = peak - 3; i <= peak + 3; ++i)
            {
                moment += (double) i * x[i];
                mass += x[i];
            }
            return moment / mass;
        };
        EXPECT_NEAR ((centre (wet) - centre (dry)) * 1000.0 / rate, t.expectedMs, 0.01) << t.bpm << " " << t.division << " " << t.timeMs;
    }
}

TEST (ChainCoreRealTime, ProcessNeitherAllocatesNorLocks)
{
    // Stereo runs both compressors; Stereo Space one compressor and a two-channel phaser.
    for (float mode : { 1.0f, 2.0f })
    {
        ChainCore chain (flagshipLayout());
        auto controls = stereoHost (mode, 2);
        controls.runs[blocks::gate] = controls.gateSwitch = true;
        for (const auto& block : audibleBlocks)
        {
            block.configure (controls);
            controls.runs[(size_t) block.block] = true;
        }
        controls.phaserAfterCabinet = false;
        controls.viewLitByGuitar = true;
        chain.prepare ({ 48000.0, 256, 2 }, controls);
        // The cabinet convolves a real response (loaded and faded in before the guard).
        ASSERT_NO_FATAL_FAILURE (loadCabinet (chain));
        juce::AudioBuffer<float> buffer (2, 256);
        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            chain.process (buffer, controls);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.05 * i));
        qmtest::AllocationGuard guard;
        for (int i = 0; i < 50; ++i)
        {
            // Switching mid-run exercises the fades and the second compressor's restart.
            controls.runs[blocks::phaser] = controls.runs[blocks::comp] = (i / 10) % 2 == 0;
            controls.stereoMode = i == 25 ? 2.0f : mode;
            controls.runs[blocks::cabinet] = i % 20 < 15;
            chain.process (buffer, controls);
        }
        chain.processWithoutAudio (1000, controls);
        EXPECT_EQ (guard.allocations(), 0u) << mode;
        EXPECT_EQ (guard.locks(), 0u) << mode;
    }
}

// GATE's level reading is what its detector follows: a 1 kHz sine of peak a reads 20·log10(a)
// (the key's 75 Hz high-pass and the follower's 20 ms fall between peaks take a few tenths of a
// dB off), whether the gate is on or not; silence and a steady offset, which the key's high-pass
// removes, read the -90 dB floor.
TEST (ChainCore, TheGateLevelReadsWhatItsDetectorHears)
{
    struct Case
    {
        const char* name;
        float peak;
        bool sine;
        double expectedDb;
    };
    for (const auto& c : { Case { "full scale", 1.0f, true, 0.0 }, Case { "-20 dB", 0.1f, true, -20.0 },
                           Case { "-46 dB", 0.005f, true, 20.0 * std::log10 (0.005) }, Case { "silence", 0.0f, true, -90.0 },
                           Case { "offset", 0.5f, false, -90.0 } })
        for (bool on : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (on ? " on" : " off"));
            ChainCore chain (flagshipLayout());
            auto controls = stereoHost (0.0f, 0);
            controls.runs[blocks::gate] = controls.gateSwitch = on;
            controls.gateThresholdDb = -40.0f;
            chain.prepare ({ 48000.0, 256, 2 }, controls);
            std::vector<float> input (48000);
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = c.sine ? c.peak * (float) std::sin (6.283185307179586 * 1000.0 * (double) i / 48000.0) : c.peak;
            render (chain, controls, input, 256);
            const double reading = chain.meters().gateLevelDb.load();
            if (c.expectedDb <= -90.0)
            {
                EXPECT_LE (reading, -80.0);
                EXPECT_GE (reading, -90.0);
            }
            else
            {
                EXPECT_LE (reading, c.expectedDb + 0.05);
                EXPECT_GE (reading, c.expectedDb - 0.5);
            }
        }
}
