#pragma once

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/BlockView.h"
#include "dsp/core/LanePair.h"
#include "dsp/core/Spec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace dsp
{
/** Level trace of the compressor for its graph: one entry per 5 ms period in rings of 1024.
    The audio thread writes; the graph reads on the message thread without a lock, from the
    write count backwards. Audio thread: safe (feed, restart). */
struct CompTrace
{
    static constexpr int ringSize = 1024;
    static constexpr int quietLimit = 40;

    std::array<std::atomic<float>, ringSize> input {};     ///< input level per entry
    std::array<std::atomic<float>, ringSize> mixed {};     ///< mixed level (without make-up)
    std::array<std::atomic<float>, ringSize> reduction {}; ///< smallest gain of the period, dB
    std::array<std::atomic<float>, ringSize> wet {};       ///< wet level (without make-up)
    std::array<std::atomic<int>, ringSize> continues {};   ///< 1 when the entry follows the previous one
    std::atomic<std::uint32_t> writeCount { 0 };           ///< entries written so far

    int periodSamples = 240;                               ///< samples per entry
    double msCoefficient = 0.0;                            ///< 10 ms mean-square follower
    double msInput = 0.0, msWet = 0.0, msMixed = 0.0;      ///< mean-square states
    float maxInput = 0.0f, maxWet = 0.0f, maxMixed = 0.0f; ///< period maxima
    float minGain = 0.0f;                                  ///< period minimum gain, dB
    int sampleCount = 0;                                   ///< samples in the current period
    int quietCount = quietLimit + 1;                       ///< quiet periods in a row (at most 41)
    bool nextContinues = false;                            ///< continues flag of the next entry

    /** Period and coefficient for the rate; restarts the running period. Rings stay. */
    void prepare (double sampleRateHz) noexcept;
    /** Restarts the running maxima, minimum, states and sample count. */
    void restart() noexcept;
    /** One sample: dry input, wet and mixed (both without make-up) and the gain in dB. */
    void feed (float dry, float wetSample, float mixedSample, float gainDb, bool meanSquare) noexcept;
    /** n samples of each. */
    void feed (const float* dry, const float* wetSamples, const float* mixedSamples, const float* gainDb, int n,
               bool meanSquare) noexcept;
    /** Writes or drops the period's entry and restarts its maxima and minimum. */
    void endPeriod() noexcept;
};

/** The COMP block's settings for the coming block, as the chain hands them over. */
struct CompressorSettings
{
    double mix = 0.0;           ///< dry/wet mix, 0..1
    GainRamp::Span ramp {};     ///< the block's on/off fade over this block
    int attack = 0;             ///< "Slow", "Med", "Fast": 0..2
    int release = 0;            ///< "Auto", "Fast", "Slow": 0..2
    int character = 0;          ///< "Smooth", "Punchy", "Opto", "FET", "Squash": 0..4
    double thresholdDb = -24.0; ///< -48..0
    double ratio = 4.0;         ///< 1.5..10
};

/** One channel of the COMP block: a level detector, a static curve with an 8 dB knee and a
    dB-domain gain smoother, five characters (three add the colour stage, crossfaded over
    15 ms), a 30 Hz side-chain high-pass, automatic make-up gain, a glided dry/wet mix and a
    trace for the graph. Audio thread: safe (process, reset, update); prepare runs while
    audio is stopped. */
class CompressorChannel
{
public:
    /** The side-chain filter asked for at preparation. */
    struct SideChain
    {
        double frequencyHz = 30.0; ///< high-pass corner
        int sections = 1;          ///< 1 or 2 second-order sections
    };

    /** What the tick hands the core. */
    struct CoreSettings
    {
        int detectorMode = 0;      ///< 1 mean square, else peak
        double rmsWindowMs = 10.0; ///< mean-square window
        int curveMode = 0;         ///< 0: reduce above the threshold
        double thresholdDb = 0.0;  ///< threshold
        double ratio = 1.0;        ///< ratio
        double kneeDb = 8.0;       ///< knee width
        double rangeDb = 60.0;     ///< largest reduction
        double attackMs = 10.0;    ///< gain smoother attack
        double releaseMs = 100.0;  ///< gain smoother release
        double makeUpDb = 0.0;     ///< fixed make-up (unused by the block)
        bool autoMakeUp = false;   ///< core make-up (unused by the block)
        double lookaheadMs = 0.0;  ///< look-ahead (unused by the block)
    };

    /** Detector, static curve and gain smoother. Audio thread: safe (process). */
    struct Core
    {
        double sampleRate = 48000.0;  ///< Hz
        EnvelopeFollower detector;    ///< level detector
        double thresholdDb = 0.0;     ///< static curve threshold
        double ratio = 1.0;           ///< at least 1
        double kneeDb = 0.0;          ///< 0 = hard knee
        double rangeDb = 0.0;         ///< 0..400
        int curveMode = 0;            ///< 0: reduce above the threshold
        EnvelopeFollower smoother;    ///< state = the smoothed gain in dB
        CoreSettings pendingSettings; ///< applied at reset
        CoreSettings settings;        ///< in force
        bool prepared = false;        ///< the rate was accepted

        /** False for a rate that is not finite, not positive or above 3 MHz. */
        bool prepare (double sampleRateHz) noexcept;
        /** States 0; the pending settings come into force. */
        void reset() noexcept;
        /** Takes the settings: detector mode and window, curve, smoother times. */
        void apply (const CoreSettings& s) noexcept;
        /** Gain target in dB (0 or negative) for a level in dB. */
        double staticGainDb (double levelDb) const noexcept;
        /** Clears a non-finite or tiny detector state or gain. */
        void flush() noexcept;
        /** staticGainDb of each lane's level (two or four), with slope = 1 - 1 / ratio. */
        template <typename V>
        [[gnu::always_inline]] V staticGain (V levelDb, double slope) const noexcept
        {
            const V zero {};
            const V e = levelDb - thresholdDb;
            V over;
            if (kneeDb <= 0.0)
            {
                over = zero > e ? zero : e;
            }
            else
            {
                // e <= -w/2 gives 0, e >= w/2 gives e, the knee's parabola between.
                const double half = 0.5 * kneeDb;
                const V a = e + half;
                const V inside = a * a / (2.0 * kneeDb);
                over = e <= -0.5 * kneeDb ? zero : (e >= half ? e : inside);
            }
            // Clamped to the range, as std::clamp; a NaN gives 0.
            const V x = -over * slope, high = zero + rangeDb, low = -high;
            const V below = high < x ? high : x;
            const V target = low > below ? low : below;
            return target != target ? zero : target;
        }

        static constexpr int runLength = 64; ///< samples per pass of the compressor
    };

    /** 1 - exp (-1 / (ms fs)), the share of the distance a one-pole covers per sample, worked
        out again only when the time or the rate changes (the tick asks for it every
        millisecond, mostly for the same time). */
    struct OnePoleShare
    {
        double ms = -1.0, rate = 0.0, share = 0.0;
        double of (double timeMs, double rateHz) noexcept;
    };

    /** The second gain computer of "Opto", "FET" and "Squash". Audio thread: safe. */
    struct Colour
    {
        bool meanSquare = false;                                                   ///< mean-square level detection (else peak)
        bool feedback = false;                                                     ///< the detector sees the level after the reduction
        double attackMs = 0.0, releaseMs = 0.0, programMs = 0.0;                   ///< from the tick
        double slowMs = 800.0;                                                     ///< program level rise
        double harmonicsAmount = 0.0;                                              ///< third-harmonic amount (0 = none)
        double toneHz = 0.0;                                                       ///< darkening low-pass corner (0 = none)
        double sampleRate = 48000.0;                                               ///< Hz
        double msCoefficient = 0.0;                                                ///< 10 ms mean square
        double envelopeRelease = 0.0;                                              ///< 100 ms harmonics envelope release
        double threshold = 0.0;                                                    ///< dB
        double ratio = 1.0;                                                        ///< at least 1
        double knee = 4.0;                                                         ///< half-width, dB
        double attack = 1.0, release = 1.0, program = 0.0, slow = 0.0, tone = 0.0; ///< one-pole coefficients
        double G = 0.0;                                                            ///< gain reduction, dB, 0 or more
        double P = 0.0;                                                            ///< program level, dB
        double ms = 0.0;                                                           ///< mean-square state
        double E = 0.0;                                                            ///< harmonics envelope
        double T = 0.0;                                                            ///< darkening low-pass state
        OnePoleShare attackShare, releaseShare, programShare, slowShare;           ///< the coefficients' sources
        double toneFor = -1.0;                                                     ///< toneHz the tone coefficient is for
        std::array<float, 31> halfBand {};                                         ///< 2x filter
        std::array<float, 16> evenTaps {};                                         ///< its even taps (the interpolator)
        std::array<double, 16> evenTapsWide {};                                    ///< the same as doubles
        static constexpr int history = 15;                                         ///< samples each line keeps before a run
        static constexpr int runLength = Core::runLength;                          ///< samples per pass
        // Each line has room for a last vector of four past a run.
        std::array<float, history + runLength + 3> inputLine {};   ///< base-rate inputs to the 2x filter
        std::array<float, history + runLength + 3> betweenLine {}; ///< harmonics of the samples between
        std::array<float, history + runLength + 3> delayedLine {}; ///< harmonics of the delayed inputs
        /** Rate, coefficients, filter; states cleared. */
        void prepare (double sampleRateHz) noexcept;
        /** States and histories 0. */
        void clear() noexcept;
        /** Settings for character 2..4 with the tick's attack and release times, threshold and ratio. */
        void configure (int character, double attackTimeMs, double releaseTimeMs, double thresholdDb, double ratioValue) noexcept;
        /** Processes n samples in place from the side-chain; writes -G per sample when gainDb is set. */
        void process (float* samples, const float* sideChain, int n, float* gainDb) noexcept;
        /** a.process (samplesA, ...) and b.process (samplesB, ...), the two side by side in
            lanes; the same output. The two must take the same steps (sameSteps). */
        static void process (Colour& a, Colour& b, float* samplesA, float* samplesB, const float* sideA, const float* sideB,
                             int n, float* gainDbA, float* gainDbB) noexcept;
        /** Whether two stages take the same steps, so they can run side by side. */
        static bool sameSteps (const Colour& a, const Colour& b) noexcept;
        /** Clears tiny envelope and low-pass states. */
        void flush() noexcept;
        /** process over n <= runLength samples of a alone (second null) or of a and second,
            each with its own samples, side chain and gains. */
        static void processRun (Colour& a, Colour* second, float* const* samples, const float* const* sides, int n,
                                float* const* gainDb) noexcept;
        /** Adds to each of count stages' y its harmonics at the amount times depth, generated
            at twice the rate. */
        static void addHarmonics (Colour* const* stages, float* const* y, const double (*depth)[runLength], int count, int n) noexcept;
        /** Fills the half-band taps. */
        void designHalfBand() noexcept;
    };

    /** Sizes the buffers for the rate and block (one channel), designs the side-chain filter
        and resets; false when the core refuses the rate (above 3 MHz). */
    bool prepare (const Spec& spec, SideChain chain);
    /** Clears all state; the wet signal then fades in after the fade delay. */
    void reset() noexcept;
    /** Whether the steps that run over a piece use four-wide lanes: the processor has them
        (read once) and they are allowed (the default; tests turn them off to run the two-lane
        form). Both give the same bits. */
    static bool wideLanes() noexcept;
    static void allowWideLanes (bool wide) noexcept;
    /** Sets the mix at once; a positive mix seeds the make-up and skips the fade-in. */
    void update (double mixValue) noexcept;
    /** Compresses one block in place, mixed by the settings' ramp. */
    void process (float* buffer, int n, const CompressorSettings& settings) noexcept;
    /** a.process (left, ...) and b.process (right, ...) with the same settings, the two
        channels side by side in lanes where their states allow; the same output. */
    static void processPair (CompressorChannel& a, CompressorChannel& b, float* left, float* right, int n,
                             const CompressorSettings& settings) noexcept;

    /** The graph's trace to feed, or null; set before each call. */
    void setTrace (CompTrace* graphTrace) noexcept { trace = graphTrace; }
    /** Gain in dB of the last block's last sample (0 when the wet path did not run). */
    float lastGainDb() const noexcept { return lastBlockGainDb; }
    /** Automatic make-up gain in force, dB. */
    double makeUpGainDb() const noexcept { return makeUpDb; }
    /** Threshold in force after its glide, dB. */
    double glidedThresholdDb() const noexcept { return threshold; }
    /** Ratio in force after its glide. */
    double glidedRatio() const noexcept { return ratio; }

    /** Dry/wet mix in force after its glide, 0..1. */
    double mixAmount() const noexcept { return mix; }
    /** True once the core took the prepared rate. */
    bool isPrepared() const noexcept { return prepared; }
    /** True when a block ran the wet path since the last reset. */
    bool hasRun() const noexcept { return ran; }
    /** The side-chain high-pass as prepared (sections clamped). */
    const SideChain& sideChainFilter() const noexcept { return sideChain; }

    /** Attack time in ms of a character (0..4) and attack choice (0..2), indices clamped. */
    static double attackMsFor (int character, int attackIndex) noexcept;
    /** Release time in ms for a character, release choice and blend of "Auto". */
    static double releaseMsFor (int character, int releaseIndex, double averageReductionDb) noexcept;

private:
    CompTrace* trace = nullptr;                    ///< the graph's trace, or null
    float lastBlockGainDb = 0.0f;                  ///< gain of the last block's last sample (0 when not written)
    Core core;                                     ///< detector, curve, smoother
    Colour colour;                                 ///< colour stage
    double colourMix = 0.0;                        ///< weight of the colour output
    double colourTarget = 0.0;                     ///< 1 for characters 2..4
    double colourStep = 0.0;                       ///< per sample, 15 ms fade
    bool colourReady = false;                      ///< colour weight initialised
    bool colourActive = false;                     ///< colour stage ran in the previous sub-block
    double sampleRate = 48000.0;                   ///< Hz
    double averageReduction = 0.0;                 ///< 0.5 s average reduction (dB, positive), drives "Auto"
    double mix = 0.0;                              ///< current (glided) mix
    double mixTarget = 0.0;                        ///< mix asked by the last call
    double mixStep = 0.0;                          ///< per sample, 20 ms glide
    double thresholdTarget = 0.0, threshold = 0.0; ///< dB
    double ratioTarget = 1.5, ratio = 1.5;         ///< glided ratio
    std::int64_t sampleCount = 0;                  ///< position on the 1 ms grid
    std::int64_t samplesSinceReset = 0;            ///< fade-in position
    double fadeDelay = 0.0, fadeLength = 0.0;      ///< wet fade-in after a reset, samples
    double makeUpDb = 0.0;                         ///< automatic make-up gain
    double makeUpRise = 0.0, makeUpFall = 0.0;     ///< make-up follower coefficients
    OnePoleShare makeUpRiseShare, makeUpFallShare; ///< their sources
    double gatedReduction = 0.0;                   ///< 0.4 s average reduction while the input is above -50 dBFS
    double inputPeak = 0.0;                        ///< peak hold of the dry input
    double gateLevel = 0.0031622776601683794;      ///< -50 dBFS
    bool seedMakeUp = false;                       ///< the next tick starts the make-up at gatedReduction
    int maxBlock = 1;                              ///< largest block
    int samplesPerTick = 48;                       ///< 1 ms grid
    SideChain sideChain;                           ///< as prepared (sections clamped)
    bool prepared = false;                         ///< the core took the rate
    bool ran = false;                              ///< processed since the last reset
    bool tracing = false;                          ///< fed the trace in the last block
    bool ticked = false;                           ///< first tick since the reset done


    struct Section
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    };
    std::array<Section, 2> sections;
    double averageCoefficient = 0.0, gatedCoefficient = 0.0, peakDecay = 0.0;
    double thresholdGlide = 0.0, ratioGlide = 0.0;
    // A block's values, with room for a last vector of four past its end.
    std::vector<float> sideBuffer, dryBuffer, colourBuffer, gainBuffer, colourGainBuffer, mixedBuffer, wetPlainBuffer;

    static constexpr int runLength = Core::runLength;
    /** The block's ramp: start + slope * j for j < count, then end. */
    struct Ramp
    {
        float start, end, slope;
        int count;
    };
    // A piece's values, with room for a last vector of four past its end.
    static constexpr int pieceRoom = runLength + 3;
    std::array<double, pieceRoom> levels {};  ///< a piece's levels, then gain targets, then wet samples
    std::array<double, pieceRoom> makeUps {}; ///< a piece's make-up, dB, then as gains
    std::array<double, pieceRoom> mixes {};   ///< a piece's glided mix
    bool blockWriting = false;                ///< the block's output is written
    int blockCharacter = 0;                   ///< the block's character, clamped

    void tick (int attackIndex, int releaseIndex, int character) noexcept;
    /** Takes the call's targets; false when the block does not run (stopped, unprepared, bad
        buffer); else keeps the dry copy. */
    bool startBlock (float* buffer, int n, const CompressorSettings& k) noexcept;
    /** The whole block, after startBlock. */
    void runBlock (float* buffer, int n, const CompressorSettings& k) noexcept;
    /** The meter and the trace, after runBlock. */
    void endBlock (int n) noexcept;
    /** The tick at a grid cell's start and the colour stage's activation; true when active. */
    bool startSubBlock (const CompressorSettings& k) noexcept;
    /** Flushes the states and moves the grid on by length samples. */
    void endSubBlock (int length, bool active) noexcept;
    static Ramp rampFor (const GainRamp::Span& span, int n) noexcept;

    // One piece of n <= runLength samples from start, in four steps.
    /** The side-chain high-pass from the dry input into the side buffer, and the detector's levels. */
    template <int sectionCount, bool meanSquare>
    void sideChainLevels (int start, int n) noexcept;
    void sideChainLevels (int start, int n) noexcept;
    /** The same for two channels at once. */
    template <int sectionCount, bool meanSquare>
    static void sideChainLevels (CompressorChannel& a, CompressorChannel& b, int start, int n) noexcept;
    /** Levels to gain targets. */
    void curve (int n) noexcept;
    /** The gain smoother into the gain buffer, with the make-up and mix when asked. */
    void smooth (int start, int n, bool withMakeUp) noexcept;
    /** The same for two channels at once. */
    template <bool withMakeUp>
    static void smooth (CompressorChannel& a, CompressorChannel& b, int start, int n) noexcept;
    /** followMakeUp of two channels in lanes. */
    struct PairMakeUp;
    /** One sample of the averages, peak, make-up and mix glide. */
    void followMakeUp (int k, double gain, double dry) noexcept;
    /** The core's gain, the colour stage when active (with the make-up and mix), and the
        output when writing. */
    void finishPiece (float* buffer, int start, int n, int subBlockStart, bool active, const Ramp& ramp) noexcept;
    /** a.finishPiece (left, ...) and b.finishPiece (right, ...), their colour stages side by
        side in lanes when both run the same steps; the same output. */
    static void finishPieces (CompressorChannel& a, CompressorChannel& b, float* left, float* right, int start, int n,
                              int subBlockStart, bool activeA, bool activeB, const Ramp& ramp) noexcept;
    /** The steps of finishPiece: the core's wet samples (and the colour stage's input when
        active), the colour stage's crossfade with the make-up and mix, the output. */
    void coreWet (int start, int n, bool active) noexcept;
    void mixColour (int start, int n) noexcept;
    /** mixColour of two channels at once. */
    static void mixColours (CompressorChannel& a, CompressorChannel& b, int start, int n) noexcept;
    void writeOutput (float* buffer, int start, int n, int subBlockStart, const Ramp& ramp) noexcept;
};
/** The COMP block: one CompressorChannel per channel in view (one or two), the two side by
    side. A second channel that was not in the previous block starts clean at the first one's
    mix. The graph's trace and the meter follow the first channel. Audio thread: safe
    (process, reset, update, setSettings); prepare runs while audio is stopped. */
class Compressor
{
public:
    using Settings = CompressorSettings;
    using SideChain = CompressorChannel::SideChain;
    static constexpr int maxChannels = 2;

    /** Prepares the first min (spec.numChannels, 2) channels (at least one); false when the
        rate is refused (above 3 MHz). */
    bool prepare (const Spec& spec, SideChain chain = {});
    /** Clears every channel's state. */
    void reset() noexcept;
    /** Sets every channel's mix at once (see CompressorChannel::update). */
    void update (double mixValue) noexcept;
    /** The settings the next blocks run with. */
    void setSettings (const Settings& s) noexcept { settings = s; }
    /** Compresses the first one or two channels of the block in place. */
    void process (BlockView block) noexcept;

    /** The graph's trace to feed from the first channel, or null; set before each call. */
    void setTrace (CompTrace* graphTrace) noexcept { channels[0].setTrace (graphTrace); }
    /** The first channel's gain in dB at the last block's last sample. */
    float lastGainDb() const noexcept { return channels[0].lastGainDb(); }
    /** Channel c (0 or 1) for inspection. */
    const CompressorChannel& channel (int c) const noexcept { return channels[(size_t) c]; }

private:
    std::array<CompressorChannel, maxChannels> channels;
    Settings settings;
    bool secondRan = false; ///< the second channel ran in the previous block
};
} // namespace dsp
