#pragma once

#include "capture/nam/Dsp.h"
#include "capture/namz/RateConverter.h"
#include "dsp/core/Spec.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace namz
{
struct Slot;
}

namespace mirelka::nam
{
/** One capture slot: plays one capture, one model per audio channel, at the host's rate
    (models run at their own rate, 48 kHz when they state none, behind rate converters when the host runs at another rate), with
    a level gain. Prepared instances are built off the audio thread and handed to it without
    a lock through the stage's state block (namz::Slot).
    Audio thread: safe (process only; every other member runs on the stage's own thread). */
class NamStage
{
public:
    class Instance;

    /** What a builder returns: a box holding at most one instance. */
    struct Box
    {
        std::unique_ptr<Instance> instance; ///< the built instance, null when the build failed
    };

    /** A builder's result; null (or an empty box) means the build failed. */
    using Built = std::unique_ptr<Box>;

    /** A shared capture file's bytes. */
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    /** One prepared capture: models, converters and buffers for one host rate and block size.
        Audio thread: safe (process only). */
    class Instance
    {
    public:
        /** Builds and prepares an instance from a capture's bytes; empty on any failure,
            never throws. sourceHolder may keep the bytes alive for a later second model. */
        static Built create (const std::uint8_t* bytes, std::size_t length, Bytes sourceHolder, double hostRate,
                             int maxBlock, double levelDb, int channels, int prewarmMode);

        /** Lowers the replaced-alive count of the stage it was committed to. */
        ~Instance();

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        /** Prepares for a host rate, a largest block and a channel count (grows a second model
            from the kept bytes when needed); leaves the instance not ready on failure. */
        void prepare (double hostRateHz, int maxBlockSamples, int channels) noexcept;

        /** Sets the rate figures, the converters, the buffers and the tail for a model rate. */
        bool configureRates (double modelRateHz);

        /** Processes numSamples of up to two channels in place; channels left out drain
            their tails on silence. False for bad arguments. */
        bool process (float* const* channelData, int numChannels, int numSamples) noexcept;

        /** Runs out what is left of the models' tails on silence and resets the converters. */
        void flush() noexcept;

        /** Sets the prewarm-on-reset setting of the models present. */
        void setPrewarmOnReset (bool on) noexcept;

        /** Prepared and able to process. */
        bool isReady() const noexcept { return ready; }
        /** Models present (1: mono, 2: one per channel). */
        int modelCount() const noexcept { return models[1] ? 2 : (models[0] ? 1 : 0); }
        /** The model of a channel (0 or 1), null when absent. */
        const ::nam::DSP* model (int channel) const noexcept { return models[channel & 1].get(); }
        /** Whether the capture's bytes are still kept for a second model. */
        bool keepsSource() const noexcept { return sourceData != nullptr; }
        /** Linear level gain applied when the stage's apply-level flag is set. */
        float gain() const noexcept { return gainLinear; }
        /** Model 0's expected rate in Hz (not positive when unknown). */
        double modelExpectedRate() const noexcept { return modelExpectedRateHz; }
        /** Model 0's loudness in dB (0 when unknown). */
        double loudness() const noexcept { return loudnessDb; }
        /** Model 0 knows its loudness. */
        bool hasLoudness() const noexcept { return knowsLoudness; }
        /** Samples of the model's receptive field (at least its prewarm count). */
        int receptiveField() const noexcept { return receptiveFieldSamples; }
        /** Shape signature of the model. */
        std::uint32_t signature() const noexcept { return shapeSignature; }
        /** Host rate prepared for, Hz. */
        double hostRate() const noexcept { return hostRateHz; }
        /** Largest host block prepared for. */
        int maxBlock() const noexcept { return maxBlockSize; }
        /** The models run behind rate converters. */
        bool isConverting() const noexcept { return converting; }
        /** Rate the models run at, Hz. */
        double modelRunRate() const noexcept { return modelRunRateHz; }
        /** Host samples of delay the converters add (0 when not converting). */
        int conversionLatency() const noexcept { return conversionLatencySamples; }
        /** Largest block handed to a model. */
        int modelBlock() const noexcept { return modelBlockSize; }
        /** Host samples of silence that drain a model's state. */
        int tailLength() const noexcept { return tailLengthSamples; }
        /** Silence still to feed into a channel. */
        int remainingTail (int channel) const noexcept { return remaining[channel & 1]; }
        /** The channel has had input since it last drained. */
        bool isFed (int channel) const noexcept { return fed[channel & 1]; }

    private:
        friend class NamStage;
        friend struct ::namz::Slot;

        Instance() = default;

        struct Channel
        {
            ::namz::RateConverter inConverter;  // host -> model rate
            ::namz::RateConverter outConverter; // model -> host rate
            std::vector<float> modelIn, modelOut;
        };

        void run (int channel, float* io, int n, float g) noexcept;
        void drain (int channel, int n, std::atomic<std::uint64_t>* counter) noexcept;
        bool growSecondModel();

        std::unique_ptr<::nam::DSP> models[2];
        Bytes source;
        const std::uint8_t* sourceData = nullptr;
        std::size_t sourceLength = 0;
        const bool* levelFlag = nullptr;
        std::atomic<std::uint64_t>* tailCounter = nullptr;
        std::atomic<std::uint64_t>* flushCounter = nullptr;
        int* replacedAlive = nullptr;
        bool ready = false;
        float gainLinear = 1.0f;
        double modelExpectedRateHz = 0.0;
        double loudnessDb = 0.0;
        bool knowsLoudness = false;
        int receptiveFieldSamples = 0;
        double hostRateHz = 48000.0;
        int maxBlockSize = 512;
        bool converting = false;
        double modelRunRateHz = 48000.0;
        int conversionLatencySamples = 0;
        int modelBlockSize = 1024;
        int tailLengthSamples = 0;
        int extraTail = 0;
        bool recurrent = false;
        std::uint32_t shapeSignature = 0;
        int remaining[2] = { 0, 0 };
        bool fed[2] = { false, false };
        std::vector<float> scratch;
        Channel channelRecords[2];
    };

    /** Allocates the state block; the stage starts empty. */
    NamStage();
    /** Frees the pending, the live and every retired instance, then the block. */
    ~NamStage();
    /** Moves the state block's pointer; the block itself never moves. */
    NamStage (NamStage&&) noexcept = default;
    /** Moves the state block's pointer (the old block and its instances are freed). */
    NamStage& operator= (NamStage&&) noexcept = default;

    /** Builds an instance from shared capture bytes (null bytes: an empty result). Any thread. */
    static Built build (Bytes sourceBytes, double hostRate, int maxBlock, double levelDb, int channels, int prewarmMode);

    /** Makes a built instance pending (preparing it for the stage's settings when they differ)
        and commits; false, the instance freed, when it cannot be made ready. */
    bool install (Built built);

    /** Builds from bytes with the stage's own settings and installs. */
    bool loadBytes (const std::uint8_t* bytes, std::size_t length, double levelDb);

    /** Sets the stage's rate, block and channels (1, or 2 for any other value), prepares the
        pending and live instances for them and commits. Never while process may run. */
    void prepare (double hostRate, int maxBlock, int channels);

    /** prepare with the spec's rate, largest block and channels. Never while process may run. */
    void prepare (const dsp::Spec& spec);

    /** prepare with two channels. */
    void prepareStereo (double hostRate, int maxBlock);

    /** Audio thread: plays the live instance in place; true with nothing live (audio left
        untouched); false for bad arguments. */
    bool process (float* const* channelData, int numChannels, int numSamples, bool applyLevel) noexcept;

    /** The state block. */
    ::namz::Slot& state() noexcept { return *slot; }
    /** The state block (read only). */
    const ::namz::Slot& state() const noexcept { return *slot; }

private:
    bool installInstance (std::unique_ptr<Instance> instance);

    std::unique_ptr<::namz::Slot> slot;
};
} // namespace mirelka::nam

namespace namz
{
/** Most replaced instances a stage keeps waiting to be freed. */
inline constexpr int kMaxRetired = 64;

/** A replaced instance waiting until no audio call can still hold it. */
struct RetiredInstance
{
    std::unique_ptr<mirelka::nam::NamStage::Instance> instance; ///< the replaced instance
    std::uint64_t stamp = 0;                                    ///< epoch read right after its replacement
};

/** A stage's state block: the live instance the audio thread plays, the pending one, the
    ring of replaced ones and the committed figures. It never moves: committed instances
    point at its counters. */
struct Slot
{
    using Instance = mirelka::nam::NamStage::Instance;

    /** Frees the pending, the live and every retired instance. */
    ~Slot();

    std::int32_t receptiveField = 0;                   ///< receptive field of the committed instance
    std::int32_t signature = 0;                        ///< model signature of the committed instance
    double modelRate = 0.0;                            ///< expected rate of the committed model (-1: none stated)
    double loudness = 0.0;                             ///< loudness of the committed model, dB
    bool hasLoudness = false;                          ///< the committed model knows its loudness
    bool applyLevel = true;                            ///< written by every process call (audio thread)
    std::atomic<std::uint64_t> tailFrames { 0 };       ///< silence fed to drain tails (audio thread)
    std::atomic<std::uint64_t> flushFrames { 0 };      ///< frames run while flushing
    std::int32_t replacedAlive = 0;                    ///< replaced instances not yet destroyed
    double audioRate = 48000.0;                        ///< host rate the live instance is prepared for
    std::int32_t audioBlock = 512;                     ///< largest block the live instance is prepared for
    std::int32_t audioChannels = 2;                    ///< most channels process accepts
    std::atomic<Instance*> live { nullptr };           ///< the instance the audio thread plays (owned)
    std::atomic<std::uint64_t> epoch { 0 };            ///< advanced by every process call before it reads live
    std::atomic<std::int32_t> conversionLatency { 0 }; ///< conversion latency of the live instance (read by the audio thread)
    std::array<RetiredInstance, kMaxRetired> retired;  ///< replaced instances waiting to be freed
    std::int32_t retiredCount = 0;                     ///< entries in use at the front of retired
    bool commitWanted = false;                         ///< a commit was asked for and not yet done
    std::unique_ptr<Instance> pending;                 ///< prepared instance waiting to go live
    const Instance* committed = nullptr;               ///< the instance the last commit made live
    double rate = 48000.0;                             ///< host rate for new instances
    std::int32_t block = 512;                          ///< largest block for new instances
    std::int32_t channels = 2;                         ///< channel count for new instances

    /** Makes the pending instance live (or clears the stage when none is pending) if a
        commit is wanted; true when the live instance changed. */
    bool commitPending();
    /** Makes an instance live and retires the old one; false (the instance freed) when the
        ring is full. */
    bool publish (std::unique_ptr<Instance> offered);
    /** Frees the retired instances no audio call can still hold. */
    void reclaim() noexcept;

private:
    void retire (Instance* old) noexcept;
};

/** Commits the stage's pending instance; true when the live instance changed. */
bool commitPending (mirelka::nam::NamStage& stage);
/** Drops the pending instance and retires the live one; false when the ring is full. */
bool clearStage (mirelka::nam::NamStage& stage);
/** Frames of silence fed to drain model tails. */
std::uint64_t tailFrames (const mirelka::nam::NamStage& stage) noexcept;
/** Conversion latency of the live instance in host samples (0 when none). */
int latencyOf (const mirelka::nam::NamStage& stage) noexcept;
/** Receptive field of the committed model. */
int receptiveFieldOf (const mirelka::nam::NamStage& stage) noexcept;
/** Expected rate of the committed model as it states it. */
double modelRateOf (const mirelka::nam::NamStage& stage) noexcept;
/** The committed model knows its loudness. */
bool hasLoudness (const mirelka::nam::NamStage& stage) noexcept;
/** Loudness of the committed model, dB. */
double loudnessOf (const mirelka::nam::NamStage& stage) noexcept;
} // namespace namz
