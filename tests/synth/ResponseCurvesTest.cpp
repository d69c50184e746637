// The cabinet window's response curves against responses known in closed form: a unit
// impulse (flat), a one-pole low-pass (its analytic magnitude) and a two-tap comb; the files
// are written by libsndfile, a reader of its own, and read back through the curve's decoder.

#include "synth/ResponseCurves.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <numbers>

namespace
{
using pallon::synth::curveHz;
using pallon::synth::curvePoints;

// The bytes of a mono file of the given major format written by libsndfile.
std::vector<std::uint8_t> fileOf (const std::vector<float>& samples, int format, int rate, const char* name)
{
    qmtest::TempDir dir;
    const auto path = dir.path() / name;
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
    EXPECT_NE (f, nullptr) << sf_strerror (nullptr);
    if (f == nullptr)
        return {};
    sf_writef_float (f, samples.data(), (sf_count_t) samples.size());
    sf_close (f);
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::vector<float> curveOfBytes (const std::vector<std::uint8_t>& bytes)
{
    return pallon::readAudioSamples (bytes.data(), bytes.size());
}

// An analytic magnitude (in dB, any offset) turned into a curve as the Part defines it:
// relative to its mean over 100 .. 5000 Hz.
std::vector<float> relative (const std::function<double (double)>& db)
{
    std::vector<double> v;
    double mean = 0;
    int n = 0;
    for (int i = 0; i < curvePoints; ++i)
    {
        v.push_back (db (curveHz (i)));
        if (curveHz (i) >= 100 && curveHz (i) <= 5000)
        {
            mean += v.back();
            ++n;
        }
    }
    std::vector<float> out;
    for (double x : v)
        out.push_back ((float) (x - mean / n));
    return out;
}

void expectNear (const std::vector<float>& got, const std::vector<float>& want, float toleranceDb, const char* what)
{
    ASSERT_EQ (got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR (got[i], want[i], toleranceDb) << what << " at " << curveHz ((int) i) << " Hz";
}

std::vector<float> impulse (std::size_t length, std::size_t at = 0)
{
    std::vector<float> v (length, 0.0f);
    v[at] = 1.0f;
    return v;
}
} // namespace

TEST (ResponseCurves, PointsRunFrom30HzTo12kHzOnALogScale)
{
    EXPECT_DOUBLE_EQ (curveHz (0), 30.0);
    EXPECT_NEAR (curveHz (239), 12000.0, 1e-9);
    EXPECT_NEAR (curveHz (120) / curveHz (119), curveHz (1) / curveHz (0), 1e-12);
}

TEST (ResponseCurves, AUnitImpulseIsFlatAsWavAndAsAiff)
{
    struct Case
    {
        const char* name;
        int format;
        int rate;
    };
    const Case cases[] = {
        { "unit.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000 },
        { "unit.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100 },
        { "unit-96k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000 },
    };
    for (const auto& c : cases)
    {
        const auto curve = curveOfBytes (fileOf (impulse (2048), c.format, c.rate, c.name));
        expectNear (curve, std::vector<float> ((std::size_t) curvePoints, 0.0f), 0.1f, c.name);
    }
}

TEST (ResponseCurves, AOnePoleLowPassFollowsItsAnalyticMagnitude)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        // y[n] = (1 − p) x[n] + p y[n − 1], cut off near 1 kHz: H = (1 − p) / (1 − p e^−jω).
        const double p = std::exp (-2 * std::numbers::pi * 1000 / rate);
        std::vector<float> h (8000);
        for (std::size_t n = 0; n < h.size(); ++n)
            h[n] = (float) ((1 - p) * std::pow (p, (double) n));
        const auto want = relative ([&] (double f) {
            const auto z = std::polar (1.0, -2 * std::numbers::pi * f / rate);
            return 20 * std::log10 (std::abs ((1 - p) / (1.0 - p * z)));
        });
        expectNear (pallon::synth::spectrumOf (h, rate), want, 0.5f, "one pole");
    }
}

TEST (ResponseCurves, OnlyTheFirst65536SamplesAreRead)
{
    // A second impulse past the limit would ripple the curve by tens of dB if it were read.
    auto longer = impulse (100000);
    longer[70000] = 1.0f;
    const auto curve = curveOfBytes (fileOf (longer, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, "long.wav"));
    expectNear (curve, std::vector<float> ((std::size_t) curvePoints, 0.0f), 0.1f, "100000 samples");

    // One inside it does: a comb of two equal taps d samples apart, |1 + e^−jωd|.
    auto comb = impulse (65536);
    comb[7] = 1.0f;
    const auto want = relative ([] (double f) {
        return 20 * std::log10 (std::max (std::abs (2 * std::cos (std::numbers::pi * f * 7 / 48000)), 1e-9));
    });
    const auto got = pallon::synth::spectrumOf (comb, 48000);
    // Below the first notch (3.4 kHz) the sixth-octave mean stays close to the comb itself.
    for (int i = 0; i < curvePoints && curveHz (i) < 2000; ++i)
        EXPECT_NEAR (got[(std::size_t) i], want[(std::size_t) i], 0.5f) << curveHz (i);
}

TEST (ResponseCurves, WhatIsNoImpulseResponseGivesNoCurve)
{
    const std::string text = "RIFF is a word, not a file\n";
    const auto silentWav = fileOf ({}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, "empty.wav");
    EXPECT_GT (silentWav.size(), 0u);
    EXPECT_TRUE (pallon::readAudioSamples (text.data(), text.size()).empty()) << "text";
    EXPECT_TRUE (curveOfBytes (silentWav).empty()) << "a WAV without samples";
    EXPECT_TRUE (pallon::readAudioSamples (nullptr, 0).empty()) << "no bytes";
    // A header cut short after its format chunk.
    auto cut = fileOf (impulse (512), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, "cut.wav");
    cut.resize (20);
    EXPECT_TRUE (curveOfBytes (cut).empty()) << "a cut header";

    for (const double rate : { 0.0, -48000.0, std::nan ("") })
        EXPECT_TRUE (pallon::synth::spectrumOf (impulse (64), rate).empty()) << rate;
    EXPECT_TRUE (pallon::synth::spectrumOf ({}, 48000).empty());
    EXPECT_TRUE (pallon::synth::mixedResponse ({}, {}, 0.5).empty());
}

TEST (ResponseCurves, APairMixesItsResponsesByTheShareOfTheSecond)
{
    const auto a = impulse (4096);
    auto b = impulse (4096, 7);
    const auto flat = std::vector<float> ((std::size_t) curvePoints, 0.0f);
    // Either microphone alone is flat: a delay changes no magnitude.
    expectNear (pallon::synth::mixedResponse (a, b, 0.0), flat, 0.1f, "first alone");
    expectNear (pallon::synth::mixedResponse (a, b, 1.0), flat, 0.1f, "second alone");
    expectNear (pallon::synth::mixedResponse (a, b, 7.0), flat, 0.1f, "clamped to the second");
    // Half of each is the comb of the test above; not a number is the even mix as well.
    auto comb = impulse (4096);
    comb[7] = 1.0f;
    const auto even = pallon::synth::spectrumOf (comb, pallon::synth::pairRateHz);
    expectNear (pallon::synth::mixedResponse (a, b, 0.5), even, 1e-3f, "even");
    expectNear (pallon::synth::mixedResponseOf (a, b, std::nan ("")), even, 1e-3f, "not a number");
    // The shorter one is padded: a second of 8 samples against a first of 4096.
    expectNear (pallon::synth::mixedResponse (a, impulse (8, 7), 0.5), even, 1e-3f, "padded");
}
