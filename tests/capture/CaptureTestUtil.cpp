/*
 * Builds Linear captures in memory and runs signals through stages and rig players, so that tests
 * can compare what comes out. A capture starts as a list of taps, becomes a JSON document and then
 * the bytes a stage loads. Signals are processed in place, block by block, and a refused block or
 * setting throws instead of returning a half-processed result. Loads that a player asks for are
 * served on the calling thread between blocks, so no pool is involved.
 */
#include "CaptureTestUtil.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace capturetest
{
Bytes fixtureBytes (const std::string& relative)
{
    std::ifstream in (qmtest::fixture (relative), std::ios::binary);
    if (! in)
        throw std::runtime_error ("missing fixture " + relative);
    return Bytes (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

Bytes textBytes (const std::string& text)
{
    return Bytes (text.begin(), text.end());
}

nlohmann::json linearDocument (const std::vector<float>& taps, const nlohmann::json& extra)
{
    nlohmann::json doc = {
        { "version", "0.5.4" },
        { "architecture", "Linear" },
        { "config", { { "receptive_field", (int) taps.size() }, { "bias", false } } },
        { "weights", taps },
    };
    // Members of extra win over those above and replace them whole: an extra config drops
    // receptive_field and bias unless it names them again.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        doc[it.key()] = it.value();
    return doc;
}

Bytes delayCapture (int lag, float tap, const nlohmann::json& extra)
{
    // Lag 3 with tap -1 gives the taps 0, 0, 0, -1. The lag must be 0 or more, as -1 would leave
    // no last tap to set.
    std::vector<float> taps ((size_t) lag + 1, 0.0f);
    taps.back() = tap;
    return textBytes (linearDocument (taps, extra).dump());
}

std::vector<float> testSignal (std::size_t frames, double sampleRate, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 0.01f);
    std::vector<float> x (frames);
    // Seed 1 gives 121 Hz and seed 7 gives 110 Hz; seeds 1 and 8 share a pitch and differ only in
    // their noise.
    const double f0 = 110.0 * (1.0 + (seed % 7) * 0.1);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / sampleRate;
        double v = 0.0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin (2.0 * M_PI * f0 * h * t) / h;
        // The noise is added outside the decay, so it keeps its level after the harmonics have
        // died away.
        x[i] = (float) (0.3 * v * std::exp (-2.0 * t)) + noise (rng);
    }
    return x;
}

bool loadStage (mirelka::nam::NamStage& stage, const Bytes& bytes, double rate, int block, int channels, double levelDb)
{
    stage.prepare (rate, block, channels);
    return stage.loadBytes (bytes.data(), bytes.size(), levelDb);
}

std::vector<float> renderStage (mirelka::nam::NamStage& stage, std::vector<float> signal, int block, bool applyLevel)
{
    for (std::size_t pos = 0; pos < signal.size(); pos += (std::size_t) block)
    {
        float* p = signal.data() + pos;
        const int n = (int) std::min<std::size_t> ((std::size_t) block, signal.size() - pos);
        if (! stage.process (&p, 1, n, applyLevel))
            throw std::runtime_error ("stage refused a block");
    }
    return signal;
}

std::vector<float> toneResponse (mirelka::rigplayer::RigPlayer& player)
{
    // Both lengths are whole numbers of chunks, 375 blocks of silence out of 750, because each
    // call hands over a full chunk with no shorter last one.
    constexpr std::size_t settle = 24000, chunk = 64;
    std::vector<float> x (settle + 24000, 0.0f);
    const auto burst = testSignal (2048, 48000.0);
    std::copy (burst.begin(), burst.end(), x.begin() + (std::ptrdiff_t) settle);
    for (std::size_t pos = 0; pos < x.size(); pos += chunk)
    {
        float* io[1] { x.data() + pos };
        if (! player.process (io, 1, (int) chunk))
            throw std::runtime_error ("player refused a block");
        if (auto job = player.nextLoadJob())
            player.accept (mirelka::rigplayer::RigPlayer::load (std::move (*job)));
    }
    return std::vector<float> (x.begin() + (std::ptrdiff_t) settle, x.end());
}

std::vector<float> toneResponseAt (const device::RigStage& stage, const device::Settings& tones, const dsp::Spec& spec,
                                   std::function<std::vector<std::uint8_t> (const std::string&)> reader)
{
    mirelka::rigplayer::RigPlayer player;
    if (! player.prepare (spec) || ! player.loadStage (stage, std::move (reader)))
        throw std::runtime_error ("player refused the stage");
    for (const auto& [name, value] : tones)
        if (! player.setControlText (name, value))
            throw std::runtime_error ("player refused " + name + " = " + value);
    return toneResponse (player);
}
} // namespace capturetest
