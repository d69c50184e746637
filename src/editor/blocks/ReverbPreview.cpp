/*
 * Renders an impulse through a reverb engine and reduces the left channel to one peak level in dB
 * per slot. A worker thread sleeps until settings are waiting, renders them without holding the
 * lock and posts the levels to the message thread. Once it has started, only the worker touches
 * the engine and the buffers; the lock guards the waiting settings and the rendering flag.
 */
#include "editor/blocks/ReverbPreview.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace reverbpreview
{
// Needs slots * slotLength readable samples.
Envelope envelopeOf (const float* samples) noexcept
{
    Envelope levels {};
    for (int s = 0; s < slots; ++s)
    {
        float peak = 0.0f;
        for (int i = 0; i < slotLength; ++i)
            peak = std::max (peak, std::abs (samples[s * slotLength + i]));
        // A peak of 0.1 gives -20 dB. Peaks at or below silence skip the logarithm, which has no
        // finite value at zero.
        levels[(size_t) s] = peak > silence ? std::max (20.0f * std::log10 (peak), -100.0f) : -60.0f;
    }
    // After the first loudest slot the envelope never rises again.
    const auto loudest = (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    // Walks backwards, lifting each slot to the one after it: -5, -30, -20, -40 becomes -5, -20,
    // -20, -40.
    for (int s = slots - 1; s > loudest + 1; --s)
        levels[(size_t) s - 1] = std::max (levels[(size_t) s - 1], levels[(size_t) s]);
    return levels;
}

bool prepare (dsp::ReverbEngine& engine)
{
    return engine.prepare ({ rateHz, length, 2 });
}

std::optional<Envelope> render (dsp::ReverbEngine& engine, const Settings& settings, float* left, float* right,
                                const std::atomic<bool>* stop) noexcept
{
    engine.setType ((float) std::clamp (settings.type, 0, dsp::ReverbEngine::typeCount - 1));
    // Clamping would let a NaN through, so a value that is not finite leaves the engine's mix as
    // it was.
    if (std::isfinite (settings.mixPercent))
        engine.setMixPercent (std::clamp (settings.mixPercent, 0.0f, 100.0f));
    engine.setDecay (settings.decay);
    engine.setPreDelayMs (settings.preDelayMs);
    // Clears the previous render's tail, since the engine is reused.
    engine.reset();

    std::fill (left, left + length, 0.0f);
    std::fill (right, right + length, 0.0f);
    left[0] = right[0] = 1.0f;
    // Sub-blocks of the engine's own size, so a stop is seen within one of them.
    const int step = dsp::ReverbEngine::maxBlock;
    for (int offset = 0; offset < length; offset += step)
    {
        if (stop != nullptr && stop->load (std::memory_order_relaxed))
            return std::nullopt;
        float* channels[] { left + offset, right + offset };
        engine.process ({ channels, 2, std::min (step, length - offset) });
    }
    // Removes the sample holding the dry impulse, which would otherwise set the first slot's peak.
    left[0] = right[0] = 0.0f;
    return envelopeOf (left);
}
} // namespace reverbpreview

ReverbPreviewJob::ReverbPreviewJob (std::function<void (const reverbpreview::Envelope&)> deliver)
    : receiver (std::make_shared<Receiver> (Receiver { std::move (deliver) })),
      left ((size_t) reverbpreview::length),
      right ((size_t) reverbpreview::length)
{
    reverbpreview::prepare (engine);
    // Started last, because the worker uses the engine and buffers at once.
    worker = std::thread ([this] { run(); });
}

ReverbPreviewJob::~ReverbPreviewJob()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep. The render polls the same flag, which keeps the join short.
        stopping = true;
        waiting.reset();
    }
    wake.notify_all();
    worker.join();
    // A result posted but not yet delivered finds no receiver.
    receiver.reset();
}

void ReverbPreviewJob::request (const reverbpreview::Settings& settings)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Replaces settings not yet picked up: three requests during one render lead to one more
        // render, with the last settings.
        waiting = settings;
    }
    wake.notify_one();
}

bool ReverbPreviewJob::isBusy() const noexcept
{
    const std::lock_guard<std::mutex> hold (lock);
    return waiting.has_value() || rendering || inFlight->load() > 0;
}

void ReverbPreviewJob::run()
{
    for (;;)
    {
        reverbpreview::Settings settings;
        {
            std::unique_lock<std::mutex> hold (lock);
            wake.wait (hold, [this] { return stopping.load() || waiting.has_value(); });
            if (stopping)
                return;
            settings = *waiting;
            waiting.reset();
            rendering = true;
        }
        if (renderHookForTests)
            renderHookForTests();
        const auto envelope = reverbpreview::render (engine, settings, left.data(), right.data(), &stopping);
        if (envelope.has_value())
        {
            // Counted before rendering goes false, so isBusy has no gap between the two.
            inFlight->fetch_add (1);
            // The posted call can outlive the job: it holds the receiver weakly and shares
            // ownership of the counter.
            std::weak_ptr<Receiver> weak = receiver;
            juce::MessageManager::callAsync ([weak, counter = inFlight, result = *envelope] {
                if (const auto r = weak.lock(); r != nullptr && r->deliver)
                    r->deliver (result);
                counter->fetch_sub (1);
            });
        }
        const std::lock_guard<std::mutex> hold (lock);
        rendering = false;
    }
}
