#pragma once

#include "capture/core/CapturedBlock.h"
#include "capture/rigplayer/BypassWire.h"
#include "chain/BlockTable.h"
#include "chain/Meters.h"
#include "chain/SampleTap.h"
#include "dsp/convolution/Convolver.h"
#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/BlockTap.h"
#include "dsp/core/DemoPlayer.h"
#include "dsp/core/DryDelay.h"
#include "dsp/core/Spec.h"
#include "dsp/effects/Chorus.h"
#include "dsp/effects/Compressor.h"
#include "dsp/effects/DelayEngine.h"
#include "dsp/effects/DriveStage.h"
#include "dsp/effects/Dynamics.h"
#include "dsp/effects/EnvelopeFilter.h"
#include "dsp/effects/FilterPair.h"
#include "dsp/effects/Gate.h"
#include "dsp/effects/HumFilter.h"
#include "dsp/effects/Octave.h"
#include "dsp/effects/Phaser.h"
#include "dsp/effects/PreampEq.h"
#include "dsp/effects/ReverbEngine.h"
#include "dsp/tuner/AnalysisRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace chain
{
/** What a product's chain holds: its kind, the blocks it offers and the parameter families
    its layout declares (a stage whose parameters are missing is not in the chain). */
struct Layout
{
    bool bass = false;                 ///< a bass product: one front channel, its own filters
    bool hasComp = false;              ///< a guitar product offers COMP
    bool hasDrive = false;             ///< a guitar product offers DRIVE
    bool hasPhaser = false;            ///< a guitar product offers PHASER
    bool compParameters = false;       ///< the layout declares the compressor family ("comp")
    bool driveParameters = false;      ///< the layout declares the drive family ("drive_gain")
    bool phaserParameters = false;     ///< the layout declares the phaser family ("phaser_mix")
    bool cabMixParameter = false;      ///< the layout declares the cabinet's dry share ("cab_mix")
    bool octaveParameters = false;     ///< a bass layout declares the octave family ("octave")
    bool filterParameters = false;     ///< a bass layout declares the envelope filter family ("filter")
    bool chorusParameters = false;     ///< a bass layout declares the chorus family ("chorus")
    bool bassFilterParameters = false; ///< a bass layout declares the bass filters ("bass_hpf")

    /** The product offers block n (a blocks::Number) at all. */
    bool offers (int n) const noexcept;
};

/** The phaser's settings as the parameters give them. */
struct PhaserControls
{
    double mixPercent = 0.0; ///< phaser_mix
    double rateHz = 0.0;     ///< phaser_rate
    double depth = 0.0;      ///< phaser_depth
    double feedback = 0.0;   ///< phaser_feedback
    bool sixStages = false;  ///< phaser_stages above 0.5
};

/** The drive's settings as the parameters give them. */
struct DriveControls
{
    float gain = 5.0f;     ///< drive_gain, 0..10
    float tone = 5.0f;     ///< drive_tone, 0..10
    float volumeDb = 0.0f; ///< drive_volume
};

/** The delay's settings as the parameters give them. */
struct DelayControls
{
    bool sync = true;             ///< delay_sync above 0.5
    bool followHost = true;       ///< delay_host_tempo above 0.5
    float division = 5.0f;        ///< delay_div as stored
    double bpm = 120.0;           ///< delay_bpm
    double timeMs = 350.0;        ///< delay_time_ms
    float repeatsPercent = 35.0f; ///< delay_repeats
    float dark = 45.0f;           ///< delay_dark
    float offsetMs = 0.0f;        ///< delay_offset
    float mixPercent = 25.0f;     ///< delay_mix
    bool afterCabinet = false;    ///< delay_place exists and is above 0.5
};

/** The reverb's settings as the parameters give them. */
struct ReverbControls
{
    float type = 1.0f;         ///< reverb_type as stored
    float mixPercent = 20.0f;  ///< reverb_mix
    float decay = 1.0f;        ///< reverb_decay
    float preDelayMs = 0.0f;   ///< reverb_predelay
    float highpassHz = 120.0f; ///< reverb_hpf_hz
    bool afterCabinet = false; ///< reverb_place exists and is above 0.5
};

/** The bass blocks' settings as the parameters give them. */
struct BassControls
{
    float octave = 0.0f;              ///< octave, the OCTAVE amount 0..1
    float octaveToneHz = 120.0f;      ///< octave_tone_hz
    float filter = 0.0f;              ///< filter, the ENVELOPE amount 0..1
    float filterReleaseMs = 120.0f;   ///< filter_release_ms
    float filterRange = 1.0f;         ///< filter_range as stored (rounded to 0..2)
    float filterDirection = 0.0f;     ///< filter_direction as stored (1 sweeps down)
    float filterMode = 0.0f;          ///< filter_mode as stored (1 band-pass)
    float filterResonance = 4.0f;     ///< filter_resonance
    float filterKeepLows = 1.0f;      ///< filter_keep_lows as stored (above 0.5 keeps them)
    float filterKeepHz = 150.0f;      ///< filter_keep_hz
    float chorus = 0.0f;              ///< chorus, the CHORUS amount 0..1
    float chorusRateHz = 0.8f;        ///< chorus_rate_hz
    float chorusCrossoverHz = 400.0f; ///< chorus_crossover_hz
    float hpfStrings = 1.0f;          ///< bass_hpf as stored: rounded to 0 or less five strings, else four
    float hpfOn = 0.0f;               ///< bass_hpf_on as stored (above 0.5 on)
    float hpfHz5 = 20.0f;             ///< bass_hpf_hz_5, the five-string bass's lowest string
    float hpfHz4 = 30.0f;             ///< bass_hpf_hz_4, the four-string bass's lowest string
    float lpfStyle = 0.0f;            ///< bass_lpf as stored: rounded below 1 fingers, else slap
    float lpfOn = 0.0f;               ///< bass_lpf_on as stored (above 0.5 on)
    float lpfHzFingers = 4500.0f;     ///< bass_lpf_hz_fingers
    float lpfHzSlap = 9500.0f;        ///< bass_lpf_hz_slap
};

/** The compressor's settings as the parameters give them. */
struct CompControls
{
    float attack = 1.0f;        ///< comp_attack as stored (rounded to 0..2)
    float release = 0.0f;       ///< comp_release as stored (rounded to 0..2)
    float character = 0.0f;     ///< comp_character as stored (rounded to 0..4)
    double thresholdDb = -24.0; ///< comp_threshold
    double ratio = 4.0;         ///< comp_ratio
};

/** One snapshot of everything the chain reads, taken by its owner once per chunk (and once
    for a preparation), so a chunk sees one consistent set of values. */
struct Controls
{
    std::array<bool, blocks::count> runs {};    ///< block is offered, in the chain and on
    std::array<bool, blocks::count> enabled {}; ///< block is offered and in the chain
    bool gateSwitch = false;                    ///< gate_on above 0.5, whatever else holds the gate out
    float gateThresholdDb = -60.0f;             ///< gate_threshold
    bool gateAfterAmp = false;                  ///< gate_pos does not round to 0: the gain computed from the input applies after the amp
    float inTrimDb = 0.0f;                      ///< in_trim; -100 and below is silence
    float outTrimDb = 0.0f;                     ///< out_trim; -100 and below is silence
    float stereoMode = 0.0f;                    ///< stereo_mode as stored (0 Mono, 1 Stereo, 2 Stereo Space)
    bool stereoInput = false;                   ///< two input channels exist and the input choice folds them
    int inputChoice = 0;                        ///< 0 left, 1 right, 2 both
    int inputChannels = 0;                      ///< channels the host's input bus carries
    int outputChannels = 0;                     ///< channels the host's output bus carries
    bool bypassed = false;                      ///< the plug-in's own bypass
    float compAmount = 0.0f;                    ///< comp (0 off .. 1)
    float limiterCeilingDb = -0.3f;             ///< limiter_ceiling
    bool tunerSwitch = false;                   ///< tuner_on absent or above 0.5, whatever else holds the tuner out
    bool tunerMute = false;                     ///< tuner_mute above 0.5
    bool hearHum = false;                       ///< the tuner's input is wanted for hum listening, whether or not the tuner runs
    int latencySamples = 0;                     ///< the latency the host is told, which the bypass path matches
    PhaserControls phaser;                      ///< the phaser family
    bool phaserAfterCabinet = false;            ///< phaser_place exists and is above 0.5
    CompControls comp;                          ///< the compressor family besides its amount
    DelayControls delay;                        ///< the delay family
    ReverbControls reverb;                      ///< the reverb family
    double hostTempoBpm = 0.0;                  ///< the host's tempo, 0 when it reports none
    DriveControls drive;                        ///< the drive family
    float cabMixPercent = 100.0f;               ///< cab_mix where the layout declares it: the cabinet's share
    float outBoostDb = 0.0f;                    ///< out_boost; -100 and below is silence
    bool boostEngaged = false;                  ///< the amp's boost is switched in (preamp_boost, or the rig's boost selector)
    dsp::PreampEq::Settings ampEq;              ///< the amp EQ as its parameters give it (flat where the layout has none)
    bool levelCompensation = true;              ///< pack_level_comp above 0.5
    bool viewLitByGuitar = false;               ///< the product's view_lit_by_guitar setting
    BassControls bass;                          ///< the bass blocks' families
    int ampScopeOrder = 11;                     ///< the window order the captured-amp panel asks for (11 or 14)
};

/** The signal chain of one amp: the stage members and the block table, run once per chunk.
    It knows nothing of the plug-in client: its owner prepares it, hands it a snapshot of
    the parameters with every chunk, and reads its latency and meters.
    Audio thread: safe (process); prepare and reset run while audio is stopped. */
class ChainCore
{
    /** The stage members. */
    struct Stages
    {
        dsp::Gate gate;                                  ///< GATE
        dsp::HumFilter hum;                              ///< the mains-hum notches
        DemoPlayer demo;                                 ///< the demo riff that may replace the input
        dsp::DelayEngine delay;                          ///< DELAY
        dsp::ReverbEngine reverb;                        ///< REVERB
        dsp::BlockTap delayViewTap, reverbViewTap;       ///< the bass amps' delay and reverb views: the peak of their wet parts
        std::array<dsp::FilterPair, 2> wetHighPass;      ///< the bass delay's (0) and reverb's (1) high-pass on their wet parts
        dsp::Dynamics limiter;                           ///< LIMIT
        dsp::LookaheadDelay limiterDelay;                ///< keeps the limiter's latency whatever it does
        dsp::Convolver cabinet;                          ///< CAB IR
        dsp::Compressor compressor;                      ///< COMP on the front channels
        dsp::DriveStage drive;                           ///< DRIVE, on the first two front channels
        dsp::DryDelay driveDry;                          ///< the drive's dry path, 63 samples late
        int driveStageCount = 0;                         ///< drive stages in use: 0 while the drive is fully off
        bool drivePrimed = false;                        ///< the drive's buffers were cleared since preparation
        dsp::Phaser phaser;                              ///< PHASER
        dsp::FilterPair guitarInput;                     ///< the fixed filter at the guitar input
        std::array<dsp::FilterPair, 4> bassFilters;      ///< the bass input filter at its four points: input, after COMP, after OCTAVE, after AMP
        dsp::FilterPair bassOutput;                      ///< the bass filters after the cabinet
        std::array<dsp::GainRamp, blocks::count> faders; ///< the 15 ms on/off fade of each block
        BypassWire bypassWire;                           ///< the latency-matched dry copy
        dsp::GainRamp bypassFader { 1.0f, 1.0f };        ///< 1 processed, 0 bypassed
        dsp::DryDelay ampDry;                            ///< the dry path around the amp
        dsp::Octave octave;                              ///< OCTAVE, on the bass amps' one front channel
        dsp::EnvelopeFilter envelope;                    ///< ENVELOPE
        dsp::Chorus chorus;                              ///< CHORUS
        dsp::OctaveScopeRing octaveScope;                ///< the octave scope's input and octave samples
        dsp::SweepTrace filterTrail;                     ///< the envelope filter's frequency every 5 ms
        dsp::ChorusTrace chorusTrail;                    ///< the chorus LFO's phase every 5 ms
        dsp::PreampEq ampEq;                             ///< AMP EQ, run while the amp runs
        SampleTap ampOutputTap, ampEqTap;                ///< the amp's output before and after its EQ
        SampleTap cabinetInputTap, cabinetOutputTap;     ///< the cabinet stage's input and output
        SampleTap reverbInputTap, reverbOutputTap;       ///< the reverb stage's input and wet signal
        SceneLevelDetector sceneLevels;                  ///< the playing light of the console scenes
        AnalysisRing tuner;                              ///< the tuner's input, channel 0 after IN
        dsp::CompTrace compTrace;                        ///< the first compressor's levels for its graph
    };

public:
    /** Nanoseconds on a steady clock; tests inject their own. */
    using Clock = std::int64_t (*)() noexcept;

    /** The drive's dry path runs this many samples late, matching the drive stages. */
    static constexpr int driveDelaySamples = 63;

    explicit ChainCore (const Layout& layout);

    /** Sizes every stage for the spec (a rate that is not positive runs at 48000 Hz; stages
        that refuse the rate stay unprepared and are skipped), starts trims, faders and the
        input fold where the controls stand and forgets the cabinet's response. */
    void prepare (const dsp::Spec& spec, const Controls& controls);

    /** For an offline render, before any audio since preparation: the responses and captures
        handed over play at once, and every ramp (trims, faders, input fold, cabinet mix, boost,
        the amp's levels and blend) starts at its target. True when the amp has no capture
        left to ask for or to take. */
    bool settle (const Controls& controls) noexcept;
    /** Clears the running state of the stages that hold one (limiter, drive, compressors,
        delay, reverb), keeping what prepare sized. */
    void reset() noexcept;

    /** Runs one chunk of at most the prepared block size through the chain, in place. */
    void process (juce::AudioBuffer<float>& chunk, const Controls& controls) noexcept;

    /** Keeps the time-driven stages going for numSamples of a block without channels: the
        delay and reverb tails advance through silence. */
    void processWithoutAudio (int numSamples, const Controls& controls) noexcept;

    /** The amp the AMP block plays (not owned; null plays no amp). Set before preparing. */
    void setCapturedBlock (core::CapturedBlock* block) noexcept { amp = block; }
    /** The clock the load meters read; the steady clock unless a test injects one. The chunk's
        stages are timed in the processor's cycle counter between two readings of it, which
        the split follows; an injected clock times the stages too. */
    void setClock (Clock clock) noexcept
    {
        clock_ = clock != nullptr ? clock : steadyNanoseconds;
        ticks_ = clock != nullptr ? clock : cycleTicks;
    }
    /** The load meters and the DSP load. */
    LoadMeters& loads() noexcept { return loads_; }
    /** The chain's analysis taps. */
    enum class Tap
    {
        ampOutput,
        ampEq,
        cabinetInput,
        cabinetOutput,
        reverbInput,
        reverbOutput
    };
    /** One analysis tap, for an editor's timer to take its window. */
    SampleTap& tap (Tap which) noexcept;
    /** Set by the compressor's graph while it is shown: the first compressor then writes its
        levels into the trace. Any thread. */
    std::atomic<bool> compGraphRequest { false };
    /** Set by the bass views while they are shown: the octave scope, the envelope filter's
        curve and the chorus picture; the chain fills their rings only then. Any thread. */
    std::atomic<bool> octaveScopeWanted { false }, filterTrailWanted { false }, chorusTrailWanted { false };
    /** The first compressor's level trace, for its graph. */
    const dsp::CompTrace& compTrace() const noexcept { return stages_.compTrace; }
    /** The octave scope's ring of input and octave samples, for its view. */
    const dsp::OctaveScopeRing& octaveScope() const noexcept { return stages_.octaveScope; }
    /** The envelope filter's frequency every 5 ms, for its curve. */
    const dsp::SweepTrace& filterTrail() const noexcept { return stages_.filterTrail; }
    /** The chorus LFO's phase every 5 ms, for its picture. */
    const dsp::ChorusTrace& chorusTrail() const noexcept { return stages_.chorusTrail; }
    /** A bass amp's delay (false) or reverb (true) view: the peak of its wet part. */
    const dsp::BlockTap& tailView (bool reverb) const noexcept { return reverb ? stages_.reverbViewTap : stages_.delayViewTap; }
    /** How long the delay's and the reverb's repeats ring on, s, for the host's tail length. */
    double echoTailSeconds() const noexcept
    {
        return (double) stages_.delay.ringOutSeconds() + (double) stages_.reverb.ringOutSeconds();
    }
    /** The tuner's input ring, for the tuner's readers. */
    AnalysisRing& tunerRing() noexcept { return stages_.tuner; }

    /** The layout the chain was built for. */
    const Layout& layout() const noexcept { return layout_; }
    /** The cabinet convolver, for loading responses on the message thread. */
    dsp::Convolver& cabinet() noexcept { return stages_.cabinet; }
    /** The cabinet convolver, read-only. */
    const dsp::Convolver& cabinet() const noexcept { return stages_.cabinet; }
    /** The noise gate, for handing its settings over from the message thread. */
    dsp::Gate& gate() noexcept { return stages_.gate; }
    /** The demo riff player, for loading riffs on the message thread. */
    DemoPlayer& demo() noexcept { return stages_.demo; }

    /** The published levels and flags. */
    Meters& meters() noexcept { return meters_; }

    /** The rate of the last preparation: the given one, or 48000 when it was not positive. */
    double sampleRateHz() const noexcept { return rateHz; }
    /** The output limiter's latency in samples; 0 when it is not prepared. Any thread. */
    int limiterLatency() const noexcept { return limiterLatency_.load(); }
    /** The IN (false) or OUT (true) trim's current gain. */
    float trimGain (bool output) const noexcept { return output ? outGain : inGain; }

    /** Grows the amp's dry path towards the capture latency (the audio side takes it over at
        its next use) and returns a shortfall report, empty when there is none. Never on the
        audio thread. */
    juce::String growAmpDryPath (int captureSamples);

private:
    /** Trims, faders, input fold, cabinet mix and boost at the controls' targets. */
    void startRampsAt (const Controls& controls) noexcept;
    void foldInput (juce::AudioBuffer<float>& chunk, const Controls& controls) noexcept;
    void runCompressors (float* const* channels, int front, int n, const Controls& controls) noexcept;
    void runDrive (float* const* channels, int front, int n, const Controls& controls) noexcept;
    void runPhaser (float* const* channels, int rear, int n, const Controls& controls) noexcept;
    void runCabinet (float* const* channels, int rear, int n, const Controls& controls) noexcept;
    void runAmp (float* const* channels, int front, int n, const Controls& controls) noexcept;
    void runOctave (float* const* channels, int front, int n, const Controls& controls) noexcept;
    void runEnvelope (float* const* channels, int front, int n, bool followSide, const Controls& controls) noexcept;
    void runChorus (float* const* channels, int rear, int n, const Controls& controls) noexcept;
    void runBassTail (bool reverb, float* const* channels, int rear, int n, const Controls& controls) noexcept;
    void runBassFilter (int point, float* const* channels, int numChannels, int n, const Controls& controls) noexcept;
    void bookLoads (int n, std::int64_t start) noexcept;
    static std::int64_t steadyNanoseconds() noexcept;
    // A counter of the processor's cycles: a few nanoseconds to read where the clock takes tens.
    static std::int64_t cycleTicks() noexcept;
    void applyBoost (float* const* channels, int numChannels, int n, const Controls& controls) noexcept;
    float boostTarget (const Controls& controls) const noexcept;
    void pullDelaySettings (const Controls& controls) noexcept;
    void runDelay (float* const* channels, int rear, int n, const Controls& controls) noexcept;
    void pullReverbSettings (const Controls& controls) noexcept;
    void runReverb (float* const* channels, int rear, int n, const Controls& controls) noexcept;
    void runLimiter (float* const* channels, int numChannels, int n, const Controls& controls) noexcept;
    void crossfadeToBypass (float* const* channels, int numChannels, int n, bool bypassed) noexcept;

    Layout layout_;
    Stages stages_;
    Meters meters_;
    juce::AudioBuffer<float> fadeBuffer;   // a fading stage's dry copy
    juce::AudioBuffer<float> ampScratch;   // what the player hears while no capture plays
    juce::AudioBuffer<float> envelopeSide; // the gated input the envelope filter follows
    juce::AudioBuffer<float> tailDry;      // the bass delay's or reverb's input, which its wet part is taken against
    std::array<bool, 2> tailRan {};        // the bass delay (0) and reverb (1) ran since preparation
    dsp::Octave::Settings octaveApplied;   // the bass runners' last handed-over settings
    dsp::EnvelopeFilter::Settings envelopeApplied;
    dsp::Chorus::Settings chorusApplied;
    bool octaveSent = false, envelopeSent = false, chorusSent = false; // settings handed over since preparation
    bool octaveActive = false, envelopeActive = false;                 // the amount was above 0 in the last chunk
    int filterTrailPhase = 0;                                          // samples since the envelope filter's trail last took an entry
    int workChannels = 1;                                              // the owner's work channels: 1 or 2
    int wireChannels = 1;                                              // input channels the bypass wire took this chunk
    float lastLimiterCeilingDb = 1e9f;                                 // forces the first chunk to apply the ceiling
    float muteGain = 1.0f;                                             // the tuner mute's current gain
    bool phaserConfigured = false;                                     // the phaser's state was cleared at its last start
    double rateHz = 48000.0;
    std::atomic<int> limiterLatency_ { 0 };
    float inputGains[2] { 1.0f, 0.0f };
    float inputGainStep = 1.0f / 960.0f;
    float inGain = 1.0f, outGain = 1.0f;
    juce::AudioBuffer<float> dryMixBuffer; // the cabinet's uncabineted copy, where cab_mix exists
    float dryShare = 0.0f;                 // the uncabineted share now, 0..1
    float dryShareStep = 1.0f / 960.0f;    // it moves over 20 ms
    struct Smoother                        // a linear glide over a fixed number of samples
    {
        float current = 1.0f, target = 1.0f, step = 0.0f;
        int remaining = 0, length = 0;
    } boost;                            // the OUT boost, over 15 ms
    core::CapturedBlock* amp = nullptr; // the AMP block's captures
    Clock clock_ = steadyNanoseconds;
    Clock ticks_ = cycleTicks;
    std::array<std::int64_t, loadslots::count> slotNs {}; // this chunk's time per load-meter slot (ticks until its end)
    LoadMeters loads_;
    float loadPeak = 0.0f;  // the largest chunk load since the last history point
    int loadSamples = 0;    // samples since the last history point
    int minimumNews = 1600; // samples between two windows of one tap
};
} // namespace chain
