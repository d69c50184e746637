#pragma once

#include <cstddef>
#include <vector>

// The response curves the cabinet window draws: an impulse response's smoothed magnitude on
// a fixed logarithmic grid, in dB against its own mid band. No state; any thread.
namespace pallon::synth
{
/** Points of every curve: 30 · 400^(i / 239) Hz for i = 0 .. 239 (30 Hz to 12 kHz). */
inline constexpr int curvePoints = 240;
/** Samples of an impulse response that a curve reads; the rest is left out. */
inline constexpr std::size_t curveSamples = 65536;
/** The rate of the microphone pair's renders that mixedResponse reads. */
inline constexpr double pairRateHz = 48000.0;

/** The frequency of curve point i, Hz. */
double curveHz (int i) noexcept;

/** The levels in dB of the impulse response's magnitude at the curve's points, each the mean
    power over a sixth of an octave around its point, taken relative to the mean of the
    levels between 100 and 5000 Hz. Reads the first curveSamples samples (a sample that is not
    finite counts as 0); empty when there are none or the rate is not above 0. */
std::vector<float> spectrumOf (const std::vector<float>& samples, double sampleRateHz);

/** The curve of a microphone pair: the two responses (at pairRateHz) mixed as the pair's
    blend mixes them, (1 − value) · first + value · second, value being the share of the
    second clamped to 0 .. 1 (not a number gives the even mix); the shorter one is padded with
    silence. Empty when both are empty. */
std::vector<float> mixedResponse (const std::vector<float>& first, const std::vector<float>& second, double value);

/** The cabinet window's entry for a pair's curve: mixedResponse itself. */
std::vector<float> mixedResponseOf (const std::vector<float>& first, const std::vector<float>& second, double value);
} // namespace pallon::synth

namespace pallon
{
/** The curve (synth::spectrumOf) of an impulse-response file held in memory: every audio
    format the framework reads by itself is tried in turn, and the first that reads it gives
    the first channel's first curveSamples samples at its rate. Empty when no format reads
    it, it holds no sample or its rate is not above 0. The bytes are not copied. */
std::vector<float> readAudioSamples (const void* bytes, std::size_t size);
} // namespace pallon
