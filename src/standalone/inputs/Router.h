#pragma once

#include "standalone/inputs/Routes.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace standaloneInputs
{
/** Mixes the chosen device inputs into the amp's input channels and meters every input.
    The message thread only publishes a route word; the audio thread compares it with its
    own route once per block and ramps its gains to the new targets over 20 ms, so picking
    an input never clicks. Outputs: 0 and 1 are the first two channels; 2 is the first
    non-null channel after them, copied into any further ones.
    Audio thread: safe (process neither allocates, locks nor waits). */
class Router
{
public:
    Router() noexcept;

    /** Maps device inputs to the callback's active channels, clears the meters, sizes the
        ramp and applies the published route at once. Called with the audio callback
        stopped or under its lock, never during process. */
    void reset (double sampleRateHz, std::uint64_t activeMask) noexcept;

    /** Publishes a route for the audio thread (inputs clamped to 0..63). Any thread. */
    void publish (const Route& route) noexcept;
    /** The route last published. Any thread. */
    Route published() const noexcept;

    /** Meters inputs and mixes them into outputs. inputs are the device's active inputs in
        order; missing (null) inputs or outputs are tolerated. */
    void process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                  int numSamples) noexcept;

    /** The largest absolute sample of device input i since the last take; clears it. Any thread. */
    float takePeak (int input) noexcept;

    /** Samples until the running gain ramp ends (0 when none runs). Audio thread. */
    int rampSamplesLeft() const noexcept { return rampLeft; }

    /** The route word's layout: mode in bits 16..23, left in 8..15, right in 0..7. */
    static std::uint32_t encode (const Route& route) noexcept;
    /** The route a word holds. */
    static Route decode (std::uint32_t word) noexcept;

private:
    static constexpr int numOutputs = 3;

    void setRoute (const Route& route) noexcept;

    std::array<int, maxInputs> channelIndex {};
    std::atomic<std::uint32_t> routeWord { 0 };
    std::array<std::atomic<float>, maxInputs> peaks {};
    float gains[numOutputs][maxInputs] {};
    float targets[numOutputs][maxInputs] {};
    Route route;
    int rampLeft = 0;
    float rampStep = 1.0f;
    int rampLength = 2;
};
} // namespace standaloneInputs
