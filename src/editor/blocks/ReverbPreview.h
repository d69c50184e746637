#pragma once

#include "dsp/effects/ReverbEngine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/** The reverb panel's picture of the room: the decay envelope the current settings give an
    impulse, rendered by a reverb engine of the panel's own. */
namespace reverbpreview
{
inline constexpr double rateHz = 48000.0;
/** 1.5 s: the span the envelope shows. */
inline constexpr int length = 72000;
inline constexpr int slots = 240;
inline constexpr int slotLength = length / slots;
/** A slot whose peak is at most this is drawn as silence. */
inline constexpr float silence = 0.00001f;

/** What the preview depends on. */
struct Settings
{
    int type = 0;
    float mixPercent = 30.0f;
    float decay = 1.0f;
    float preDelayMs = 0.0f;

    bool operator== (const Settings&) const = default;
};

/** Levels in dB per slot of 300 samples. */
using Envelope = std::array<float, slots>;

/** Peak level per slot (20 log10 p, not below -100, when p > silence; -60 otherwise), then held
    so that after its first loudest slot the envelope never rises. */
Envelope envelopeOf (const float* samples) noexcept;

/** Prepares an engine as the preview runs it: 48 kHz, blocks of 72000 (it caps them), stereo. */
bool prepare (dsp::ReverbEngine& engine);

/** Renders an impulse through the engine at the settings into two buffers of `length`
    samples and returns its envelope, the direct impulse left out. Stops early (and returns
    nothing) when `stop` turns true between the engine's sub-blocks. */
std::optional<Envelope> render (dsp::ReverbEngine& engine, const Settings& settings, float* left, float* right,
                                const std::atomic<bool>* stop = nullptr) noexcept;
} // namespace reverbpreview

/** Renders the preview on a worker of its own, so a burst of setting changes never holds up
    the message thread: one render at a time, a newer request replacing one that waits, the
    buffers made once. A result reaches the owner on the message thread, through a weak
    reference that is gone once this object is destroyed. Message thread, except the worker. */
class ReverbPreviewJob
{
public:
    /** deliver is called on the message thread with each finished envelope while this lives. */
    explicit ReverbPreviewJob (std::function<void (const reverbpreview::Envelope&)> deliver);
    /** Stops the worker between two sub-blocks and waits for it; results on their way are dropped. */
    ~ReverbPreviewJob();

    ReverbPreviewJob (const ReverbPreviewJob&) = delete;
    ReverbPreviewJob& operator= (const ReverbPreviewJob&) = delete;

    /** Asks for a render of the settings; replaces a request that has not started. */
    void request (const reverbpreview::Settings& settings);
    /** A request waits, a render runs or a result is on its way to the message thread. */
    bool isBusy() const noexcept;

    /** Called on the rendering thread before each render: for tests that watch where and how
        often the preview renders. */
    static inline std::function<void()> renderHookForTests;

private:
    struct Receiver
    {
        std::function<void (const reverbpreview::Envelope&)> deliver;
    };

    void run();

    std::shared_ptr<Receiver> receiver;
    dsp::ReverbEngine engine;
    std::vector<float> left, right;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::optional<reverbpreview::Settings> waiting;
    bool rendering = false;
    std::atomic<bool> stopping { false };
    std::shared_ptr<std::atomic<int>> inFlight = std::make_shared<std::atomic<int>> (0);
    std::thread worker;
};
