#pragma once

#include <optional>
#include <vector>

namespace nam
{
/** A loaded neural capture: a causal stream processor with internal state.

    Call Reset (sampleRate, maxBlockFrames) once off the audio thread, then process blocks.
    Blocks longer than maxBlockFrames are cut internally, so no call can overrun the buffers.
    Audio thread: safe (process only; Reset allocates). */
class DSP
{
public:
    virtual ~DSP();

    DSP (const DSP&) = delete;
    DSP& operator= (const DSP&) = delete;

    /** Sizes the buffers for blocks of up to maxBlockFrames, clears the state and, when
        prewarm-on-reset is set, runs the prewarm. The sample rate is only recorded. */
    virtual void Reset (double sampleRate, int maxBlockFrames);

    /** Runs numFrames samples of each input channel into each output channel. The pointers
        hold numInputChannels() and numOutputChannels() channels; input and output may alias. */
    virtual void process (const float* const* input, float* const* output, int numFrames) noexcept;

    /** Feeds ceil (prewarmSamples() / maxBlock) blocks of silence, discarding the output, so
        that the state is the model's steady state for silence. */
    virtual void prewarm() noexcept;

    /** Samples of silence the prewarm needs (0: none). */
    virtual int prewarmSamples() const noexcept = 0;

    /** Whether Reset runs the prewarm (on by default). */
    void setPrewarmOnReset (bool on) noexcept { prewarmOnReset_ = on; }
    /** The prewarm-on-reset setting. */
    bool prewarmOnReset() const noexcept { return prewarmOnReset_; }

    /** The sample rate the model was trained at in Hz, -1 when the model does not say. */
    double expectedSampleRate() const noexcept { return expectedSampleRate_; }
    /** Input channels that process reads. */
    int numInputChannels() const noexcept { return numInputs_; }
    /** Output channels that process writes. */
    int numOutputChannels() const noexcept { return numOutputs_; }
    /** The largest block the buffers are sized for (set by Reset). */
    int maxBlockFrames() const noexcept { return capacity_; }

    /** Whether the model states its loudness. */
    bool hasLoudness() const noexcept { return loudnessDb_.has_value(); }
    /** The loudness in dB; throws std::logic_error when the model has none. */
    double loudnessDb() const;
    /** Sets the loudness in dB. */
    void setLoudnessDb (double dB) noexcept { loudnessDb_ = dB; }

    /** Whether the model states the input level its capture was made at. */
    bool hasInputLevel() const noexcept { return inputLevelDbu_.has_value(); }
    /** The input level in dBu that gives full scale; throws std::logic_error when absent. */
    double inputLevelDbu() const;
    /** Sets the input level in dBu. */
    void setInputLevelDbu (double dBu) noexcept { inputLevelDbu_ = dBu; }

    /** Whether the model states its output level. */
    bool hasOutputLevel() const noexcept { return outputLevelDbu_.has_value(); }
    /** The output level in dBu of full scale; throws std::logic_error when absent. */
    double outputLevelDbu() const;
    /** Sets the output level in dBu. */
    void setOutputLevelDbu (double dBu) noexcept { outputLevelDbu_ = dBu; }

protected:
    DSP (int numInputs, int numOutputs, double expectedSampleRate);

    /** Allocates every buffer for blocks of up to maxFrames frames (maxFrames >= 1). */
    virtual void prepareBuffers (int maxFrames) = 0;
    /** Returns the state to the model's initial state. */
    virtual void clearState() noexcept = 0;
    /** Processes numFrames <= maxBlockFrames() frames. */
    virtual void processBlock (const float* const* input, float* const* output, int numFrames) noexcept = 0;

    /** Sizes the buffers without touching the prewarm; used by builders and containers. */
    void prepare (int maxFrames);

private:
    int numInputs_;
    int numOutputs_;
    double expectedSampleRate_;
    int capacity_ = 0;
    bool prewarmOnReset_ = true;
    std::optional<double> loudnessDb_, inputLevelDbu_, outputLevelDbu_;
    std::vector<float> silence_, discard_;
    std::vector<const float*> silencePtrs_;
    std::vector<float*> discardPtrs_;

    friend class DspAccess;
};
} // namespace nam
