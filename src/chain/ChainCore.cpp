#include "chain/ChainCore.h"

#include <cmath>

namespace chain
{
namespace
{
// The gains of the left and right input for an input choice (0 left, 1 right, 2 both).
constexpr float leftInputGain (int choice) noexcept { return choice == 1 ? 0.0f : choice == 2 ? 0.5f : 1.0f; }
constexpr float rightInputGain (int choice) noexcept { return choice == 1 ? 1.0f : choice == 2 ? 0.5f : 0.0f; }

// A trim's gain: -100 dB and below is silence.
float trimTarget (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}
} // namespace

bool Layout::offers (int n) const noexcept
{
    if (n < 0 || n >= blocks::count)
        return false;
    if (bass)
        return n != blocks::drive && n != blocks::phaser;
    switch (n)
    {
        case blocks::octave:
        case blocks::envelope:
        case blocks::chorus: return false;
        case blocks::comp: return hasComp;
        case blocks::drive: return hasDrive;
        case blocks::phaser: return hasPhaser;
        default: return true;
    }
}

ChainCore::ChainCore (const Layout& layout) : layout_ (layout)
{
    for (auto& fader : stages_.faders)
        fader = { 1.0f, 1.0f };
}

void ChainCore::prepare (const dsp::Spec& spec, const Controls& controls)
{
    const double fs = spec.sampleRateHz;
    const bool rateGiven = fs > 0.0 && std::isfinite (fs);
    const double fe = fs > 0.0 ? fs : 48000.0;
    const int n = juce::jmax (spec.maxBlockSize, 1);
    const int channels = spec.numChannels;
    const int wideChannels = juce::jmax (channels, 2);
    auto& s = stages_;
    rateHz = fe;

    // Trims start where they stand, so the first block does not ramp.
    inGain = trimTarget (controls.inTrimDb);
    outGain = trimTarget (controls.outTrimDb);

    // The input fold starts at its targets; a later change of choice crossfades over 20 ms.
    inputGains[0] = leftInputGain (controls.inputChoice);
    inputGains[1] = rightInputGain (controls.inputChoice);
    inputGainStep = (float) (1.0 / juce::jmax (0.02 * fs, 1.0));

    const bool limiterFits = rateGiven && fs <= 3000000.0 && wideChannels <= 16 && std::ceil (0.02 * fs) >= 2.0;
    const bool limiterReady = limiterFits && s.limiter.prepare (fs, wideChannels, n);
    limiterLatency_.exchange (limiterReady ? s.limiter.latencySamples() : 0);
    // The limiter's latency stays on the signal whether it runs or not.
    s.limiterDelay.prepare (wideChannels, limiterLatency_.load());

    // The held response is dropped; the owner brings it back.
    s.cabinet.prepare (fs, n, juce::jlimit (1, 2, channels), layout_.bass);

    if (channels >= 1 && channels <= 16)
        s.gate.prepare (fs, channels, n);
    s.gate.onState = controls.gateSwitch ? 1.0f : 0.0f;
    s.gate.appliedGain = (s.gate.floorGain - 1.0f) * s.gate.onState + 1.0f;

    s.hum.configure (s.hum.settings());

    s.delay.prepare (fs, n, channels);
    s.reverb.prepare (fs, n, channels);

    if (layout_.compParameters)
    {
        const int count = layout_.bass ? 1 : 2;
        for (int i = 0; i < count; ++i)
        {
            s.compressors[(size_t) i].prepare (fs, n, { 30.0, 1 });
            s.compressors[(size_t) i].update ((double) controls.compAmount);
        }
        s.compressors[1].running = false;
    }

    if (layout_.driveParameters)
    {
        for (auto& stage : s.driveStages)
            stage.prepare (fs);
        s.driveDry.reserve (driveDelaySamples);
    }

    if (layout_.phaserParameters)
    {
        const auto& p = controls.phaser;
        s.phaser.setRate (fe);
        s.phaser.configure ({ p.mixPercent / 100.0, p.rateHz, p.depth, p.feedback, p.sixStages ? 6 : 4 });
        s.phaser.running = false;
    }

    if (layout_.bass)
    {
        s.bassInput.prepare ({ fe, n, channels });
        for (auto& pair : s.bassFilters)
            pair.prepare ({ fe, n, channels });
        s.delayViewTap.prepare (fe);
        s.reverbViewTap.prepare (fe);
    }
    else
    {
        s.guitarInput.prepare ({ fe, n, channels });
    }

    s.demo.prepare (fs);

    s.ampDry.reserve (n);

    const float fadeStep = dsp::GainRamp::stepFor (fs);
    for (int i = 0; i < blocks::count; ++i)
        s.faders[(size_t) i] = { controls.runs[(size_t) i] ? 1.0f : 0.0f, fadeStep };

    // Up to half a second of latency can be matched by the dry copy.
    const int extra = rateGiven ? (int) std::ceil (juce::jmin (0.5 * fs, 1500000.0)) : 0;
    s.bypassWire.prepare (2, n, n + extra);
    s.bypassFader = { controls.bypassed ? 0.0f : 1.0f, fadeStep };

    if (layout_.bass)
    {
        // Delay and reverb keep running while switched off, so only their presence counts.
        for (int b : { (int) blocks::delay, (int) blocks::reverb })
            s.faders[(size_t) b].value = controls.enabled[(size_t) b] ? 1.0f : 0.0f;
    }
    if (layout_.compParameters)
    {
        const bool compRuns = controls.runs[blocks::comp] && controls.compAmount > 0.0f;
        s.faders[blocks::comp].value = compRuns ? 1.0f : 0.0f;
    }
}

void ChainCore::reset() noexcept
{
    auto& s = stages_;
    s.limiter.reset();
    for (auto& stage : s.driveStages)
        stage.reset();
    for (auto& c : s.compressors)
        c.reset();
    s.delay.reset();
    s.reverb.reset();
}

juce::String ChainCore::growAmpDryPath (int captureSamples)
{
    stages_.ampDry.ensure (juce::jlimit (0, dsp::DryDelay::maxCarried, captureSamples));
    return stages_.ampDry.takeShortfallReport (0, rateHz, captureSamples);
}

// The chain's frame: what every chunk goes through before and after the blocks. The blocks
// themselves join between the input fold and the output copy as their stages arrive.
void ChainCore::process (juce::AudioBuffer<float>& chunk, const Controls& controls) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = chunk.getNumChannels();
    const int numSamples = chunk.getNumSamples();

    // Outputs that no input feeds start silent.
    for (int c = juce::jmax (controls.inputChannels, 0); c < juce::jmin (controls.outputChannels, numChannels); ++c)
        chunk.clear (c, 0, numSamples);

    foldInput (chunk, controls);

    // Mono and "Stereo Space" carry one channel through the front of the chain; bass amps
    // always do. Until the rear stages widen it, every further channel gets a copy.
    const bool bothApart = ! layout_.bass && std::nearbyint (controls.stereoMode) == 1.0f;
    if (! bothApart)
        for (int c = 1; c < numChannels; ++c)
            chunk.copyFrom (c, 0, chunk, 0, 0, numSamples);
}

void ChainCore::foldInput (juce::AudioBuffer<float>& chunk, const Controls& controls) noexcept
{
    const float target0 = leftInputGain (controls.inputChoice);
    const float target1 = rightInputGain (controls.inputChoice);

    if (chunk.getNumChannels() < 2 || ! controls.stereoInput)
    {
        inputGains[0] = target0;
        inputGains[1] = target1;
        return;
    }
    if (inputGains[0] == 1.0f && inputGains[1] == 0.0f && target0 == 1.0f && target1 == 0.0f)
        return;

    auto* left = chunk.getWritePointer (0);
    const auto* right = chunk.getReadPointer (1);
    const auto towards = [step = inputGainStep] (float current, float target)
    {
        return current < target ? juce::jmin (current + step, target) : juce::jmax (current - step, target);
    };
    for (int i = 0; i < chunk.getNumSamples(); ++i)
    {
        inputGains[0] = towards (inputGains[0], target0);
        inputGains[1] = towards (inputGains[1], target1);
        left[i] = inputGains[0] * left[i] + inputGains[1] * right[i];
    }
}
} // namespace chain
