#include "dsp/convolution/Convolver.h"
#include "dsp/convolution/Resample.h"

#include "support/AllocationGuard.h"
#include "support/Fixtures.h"
#include "support/Measure.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace
{
using dsp::Convolver;

std::vector<char> readFile (const std::filesystem::path& p)
{
    std::ifstream f (p, std::ios::binary);
    return { std::istreambuf_iterator<char> (f), std::istreambuf_iterator<char>() };
}

// WAV bytes of a mono or stereo float signal, written by JUCE's own writer.
std::vector<char> wavBytes (const std::vector<std::vector<float>>& channels, double rate, int bits = 24)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream, rate, (unsigned) channels.size(), bits, {}, 0));
        std::vector<const float*> ptrs;
        for (const auto& c : channels)
            ptrs.push_back (c.data());
        w->writeFromFloatArrays (ptrs.data(), (int) ptrs.size(), (int) channels[0].size());
    }
    return { (const char*) block.getData(), (const char*) block.getData() + block.getSize() };
}

// AIFF bytes of a mono float signal, written by JUCE's own writer.
std::vector<char> aiffBytes (const std::vector<float>& channel, double rate)
{
    juce::MemoryBlock block;
    {
        juce::AiffAudioFormat aiff;
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> w (aiff.createWriterFor (stream, rate, 1, 24, {}, 0));
        const float* ptrs[] = { channel.data() };
        w->writeFromFloatArrays (ptrs, 1, (int) channel.size());
    }
    return { (const char*) block.getData(), (const char*) block.getData() + block.getSize() };
}

// The file with a chunk put in at a byte offset: its id, the length its header claims and 16
// bytes of zeros; the container's own length grows by the bytes added.
std::vector<char> withChunk (std::vector<char> file, size_t at, const char* id, std::uint32_t claimed)
{
    const bool aiff = std::memcmp (file.data(), "FORM", 4) == 0;
    auto put32 = [aiff] (char* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[aiff ? 3 - i : i] = (char) ((v >> (8 * i)) & 0xff);
    };
    std::vector<char> chunk (24, 0);
    std::memcpy (chunk.data(), id, 4);
    put32 (chunk.data() + 4, claimed);
    file.insert (file.begin() + (long) at, chunk.begin(), chunk.end());
    std::uint32_t container = 0;
    for (int i = 0; i < 4; ++i)
        container |= (std::uint32_t) (unsigned char) file[(size_t) (4 + (aiff ? 3 - i : i))] << (8 * i);
    put32 (file.data() + 4, container + 24);
    return file;
}

struct Stage
{
    Convolver conv;
    int block = 64;

    explicit Stage (int channels = 2, double rate = 48000, bool bass = false)
    {
        conv.prepare ({ rate, block, channels }, bass);
    }

    bool load (const std::vector<char>& bytes, juce::String* why = nullptr)
    {
        return conv.loadFromMemory (bytes.data(), bytes.size(), why);
    }

    // Plays silence until any swap is over, then the impulse response of channel 0 (and 1).
    std::vector<std::vector<float>> impulseResponse (int length, int chainChannels = 2)
    {
        std::vector<std::vector<float>> io ((size_t) chainChannels, std::vector<float> ((size_t) block));
        std::vector<float*> p;
        for (auto& c : io)
            p.push_back (c.data());
        for (int i = 0; i < 300 || conv.swapState() != 0; ++i)
        {
            for (auto& c : io)
                std::fill (c.begin(), c.end(), 0.0f);
            conv.process (p.data(), chainChannels, block, true);
        }
        conv.reset();
        std::vector<std::vector<float>> out ((size_t) chainChannels);
        for (int done = 0; done < length; done += block)
        {
            for (size_t c = 0; c < io.size(); ++c)
            {
                std::fill (io[c].begin(), io[c].end(), 0.0f);
                if (done == 0)
                    io[c][0] = c == 0 ? 1.0f : 0.5f; // channel 1 gets half an impulse
            }
            conv.process (p.data(), chainChannels, block, true);
            for (size_t c = 0; c < io.size(); ++c)
                out[c].insert (out[c].end(), io[c].begin(), io[c].end());
        }
        return out;
    }
};

std::vector<float> decayingNoise (int n, unsigned seed, double level = 0.5)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> d;
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (level * d (rng) * std::exp (-5.0 * i / n));
    return v;
}

double peakOf (const std::vector<float>& v)
{
    double p = 0.0;
    for (float x : v)
        p = std::max (p, (double) std::fabs (x));
    return p;
}

TEST (ConvolverLoader, RealResponsesLoad)
{
    for (const char* name : { "ir/cab_celestion_48k.wav", "ir/cab_eminence_44k1.wav", "ir/plate_stereo_48k.wav" })
    {
        Stage s;
        juce::String why;
        ASSERT_TRUE (s.load (readFile (qmtest::fixture (name)), &why)) << name << ": " << why;
        const auto ir = s.impulseResponse (4096);
        EXPECT_GT (peakOf (ir[0]), 1e-3) << name;
        // Both chain channels use the same response, each with its own input.
        for (size_t i = 0; i < ir[0].size(); ++i)
            ASSERT_NEAR (ir[1][i], 0.5f * ir[0][i], 1e-6f) << name << " " << i;
    }
}

TEST (ConvolverLoader, StereoFilesUseTheirLeftChannel)
{
    const auto left = decayingNoise (3000, 1), right = decayingNoise (3000, 2);
    Stage stereo, mono;
    ASSERT_TRUE (stereo.load (wavBytes ({ left, right }, 48000)));
    ASSERT_TRUE (mono.load (wavBytes ({ left }, 48000)));
    const auto a = stereo.impulseResponse (4096), b = mono.impulseResponse (4096);
    EXPECT_EQ (a[0], b[0]);
}

TEST (ConvolverLoader, RefusesUnusableBytesAndKeepsThePreviousResponse)
{
    Stage s;
    ASSERT_TRUE (s.load (wavBytes ({ decayingNoise (2000, 3) }, 48000)));
    const auto before = s.impulseResponse (2048);
    std::mt19937 rng (4);
    std::vector<char> garbage (5000);
    for (auto& c : garbage)
        c = (char) rng();
    auto truncated = wavBytes ({ decayingNoise (2000, 5) }, 48000);
    truncated.resize (30);
    // Chunks put in after the audio, where the framework's readers would still find a file.
    const auto wav = wavBytes ({ decayingNoise (400, 8) }, 48000);
    const auto aiff = aiffBytes (decayingNoise (400, 8), 48000);
    struct Case
    {
        const char* name;
        std::vector<char> bytes;
    };
    const Case cases[] = {
        { "empty", {} },
        { "garbage", garbage },
        { "truncated header", truncated },
        { "no samples", wavBytes ({ std::vector<float>() }, 48000) },
        { "4 kHz", wavBytes ({ decayingNoise (400, 6) }, 4000) },
        { "800 kHz", wavBytes ({ decayingNoise (4000, 6) }, 800000) },
        { "5 s plus one sample", wavBytes ({ std::vector<float> (240001, 0.01f) }, 48000) },
        { "9 channels", wavBytes (std::vector<std::vector<float>> (9, decayingNoise (400, 7)), 48000) },
        // Found by fuzzing: the framework's reader took the 2 GB a broadcast chunk claimed.
        { "a WAV chunk claiming 2 GB", withChunk (wav, wav.size(), "bext", 0x7fffff00u) },
        { "a WAV chunk one byte longer than the file", withChunk (wav, wav.size(), "LIST", 17) },
        { "an AIFF chunk claiming 2 GB", withChunk (aiff, aiff.size(), "COMT", 0x7fffff00u) },
    };
    for (const auto& c : cases)
    {
        juce::String why;
        EXPECT_FALSE (s.load (c.bytes, &why)) << c.name;
        EXPECT_TRUE (why.isNotEmpty()) << c.name;
        EXPECT_FALSE (dsp::readAudioFromMemory (c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_EQ (s.impulseResponse (2048)[0], before[0]) << c.name << " changed the sound";
    }
    // Exactly five seconds, and eight channels, are still accepted; so are a chunk that ends
    // exactly at the end of the file, an AIFF file, and audio cut short.
    EXPECT_TRUE (s.load (wavBytes ({ std::vector<float> (240000, 0.01f) }, 48000)));
    EXPECT_TRUE (s.load (withChunk (wav, wav.size(), "LIST", 16)));
    EXPECT_TRUE (s.load (withChunk (aiff, aiff.size(), "COMT", 16)));
    EXPECT_TRUE (s.load (std::vector<char> (wav.begin(), wav.begin() + (long) wav.size() / 2)));
    EXPECT_TRUE (s.load (wavBytes (std::vector<std::vector<float>> (8, decayingNoise (400, 7)), 48000)));
}

// Files written by other programs: sox in each sample format and libsndfile.
TEST (ConvolverLoader, DecodesFilesFromSoxAndLibsndfile)
{
    qmtest::TempDir dir;
    const auto base = dir.path() / "tone.raw";
    // The reference: 0.1 s of a 997 Hz sine at half scale, 48 kHz.
    std::vector<float> tone (4800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2 * M_PI * 997.0 * (double) i / 48000.0);
    {
        std::ofstream raw (base, std::ios::binary);
        raw.write ((const char*) tone.data(), (long) (tone.size() * sizeof (float)));
    }
    struct Format
    {
        const char* file;
        const char* options;
        double tolerance;
    };
    const Format formats[] = {
        { "s16.wav", "-b 16 -e signed-integer", 1e-4 },
        { "s24.wav", "-b 24 -e signed-integer", 1e-6 },
        { "s32.wav", "-b 32 -e signed-integer", 1e-6 },
        { "f32.wav", "-b 32 -e floating-point", 1e-7 },
        { "s16.aiff", "-b 16 -e signed-integer", 1e-4 },
        { "s24.aiff", "-b 24 -e signed-integer", 1e-6 },
    };
    for (const auto& f : formats)
    {
        const auto out = dir.path() / f.file;
        const std::string cmd = "sox -D -t raw -r 48000 -e floating-point -b 32 -c 1 " + base.string() + " " + f.options + " "
                                + out.string() + " 2>&1";
        ASSERT_EQ (std::system (cmd.c_str()), 0) << cmd;
        const auto bytes = readFile (out);
        auto reader = dsp::readAudioFromMemory (bytes.data(), bytes.size());
        ASSERT_TRUE (reader) << f.file;
        EXPECT_EQ (reader->lengthInSamples, 4800) << f.file;
        juce::AudioBuffer<float> b (1, 4800);
        reader->read (&b, 0, 4800, 0, true, false);
        for (int i = 0; i < 4800; ++i)
            ASSERT_NEAR (b.getSample (0, i), tone[(size_t) i], f.tolerance) << f.file << " " << i;
    }
    // libsndfile: 24-bit WAV and AIFF and a stereo float WAV.
    struct SndCase
    {
        const char* file;
        int format, channels;
    };
    for (const auto& c : { SndCase { "snd24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1 },
                           SndCase { "snd16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1 },
                           SndCase { "sndf.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2 } })
    {
        const auto path = (dir.path() / c.file).string();
        SF_INFO info {};
        info.samplerate = 44100;
        info.channels = c.channels;
        info.format = c.format;
        SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
        ASSERT_NE (f, nullptr) << sf_strerror (nullptr);
        std::vector<float> frames;
        for (float v : tone)
            for (int ch = 0; ch < c.channels; ++ch)
                frames.push_back (ch == 0 ? v : -v);
        sf_writef_float (f, frames.data(), (sf_count_t) tone.size());
        sf_close (f);
        Stage s;
        juce::String why;
        EXPECT_TRUE (s.load (readFile (path), &why)) << c.file << ": " << why;
        EXPECT_EQ (s.conv.heldRate(), 44100.0);
        const auto held = s.conv.heldResponse();
        ASSERT_EQ ((int) held.size(), 4800) << c.file;
        for (int i = 0; i < 4800; ++i)
            ASSERT_NEAR (held[(size_t) i], tone[(size_t) i], 1e-4) << c.file << " " << i;
    }
}

// Mean power of a response over a band, sampled at the same frequencies whatever the rate.
double bandPowerDb (const std::vector<float>& ir, double fs, double lowHz, double highHz)
{
    double sum = 0.0;
    constexpr int points = 48;
    for (int i = 0; i < points; ++i)
        sum += std::norm (qmtest::responseAt (ir, lowHz * std::pow (highHz / lowHz, (i + 0.5) / points), fs));
    return 10 * std::log10 (sum / points);
}

TEST (Convolver, ResampledResponseKeepsItsLengthAndMagnitude)
{
    const auto bytes = readFile (qmtest::fixture ("ir/cab_eminence_44k1.wav"));
    Stage s;
    ASSERT_TRUE (s.load (bytes));
    const auto raw = s.conv.heldResponse();
    const auto resampled = s.conv.convertedResponse();
    const int rawLength = (int) raw.size();
    ASSERT_EQ ((int) resampled.size(), (int) std::lround (rawLength * 48000.0 / 44100.0));
    // The converted response has the original's magnitude (third-octave bands, so that the
    // cabinet's deep notches do not turn tiny conversion errors into large dB figures), up to
    // 18 kHz. Cutting the converter's pre-ringing at the response's start (what keeps the
    // stage free of latency) is the only loss: with those samples put back the magnitude is
    // within 0.01 dB everywhere. Where the cabinet is 20 to 30 dB down (12 to 18 kHz) the
    // cut, though 64 dB below the response's energy, costs up to 0.15 dB.
    std::vector<float> padded (147, 0.0f); // the lead-in: 147 samples at 44.1 kHz are 160 at 48 kHz
    padded.insert (padded.end(), raw.begin(), raw.end());
    padded.resize (padded.size() + 64, 0.0f);
    const auto converted = dsp::resampleKaiser (padded.data(), (int) padded.size(), 44100, 48000, { 32, 8.0, 0.95 });
    constexpr int preRinging = 40;
    std::vector<float> whole;
    for (size_t i = 160 - preRinging; i < 160 + resampled.size() && i < converted.size(); ++i)
        whole.push_back (converted[i] * (float) (44100.0 / 48000.0));
    ASSERT_EQ (std::vector<float> (whole.begin() + preRinging, whole.end()), resampled);
    for (double f = 30; f / std::pow (2.0, 1.0 / 6) < 18000; f *= 1.26)
    {
        const double lo = f / std::pow (2.0, 1.0 / 6), hi = std::min (18000.0, f * std::pow (2.0, 1.0 / 6));
        const double original = bandPowerDb (raw, 44100, lo, hi);
        EXPECT_NEAR (bandPowerDb (resampled, 48000, lo, hi), original, f < 12000 ? 0.1 : 0.2) << f << " Hz, level " << original;
        EXPECT_NEAR (bandPowerDb (whole, 48000, lo, hi), original, 0.01) << f << " Hz, level " << original;
    }
    // What plays is that response times the loudness gain, silent edges cut.
    const auto played = s.impulseResponse (48000)[0];
    const double gain = Convolver::loudnessGain (raw, 44100, false);
    size_t lead = 0, end = resampled.size();
    while (std::fabs (resampled[lead] * gain) < 1e-4)
        ++lead;
    while (std::fabs (resampled[end - 1] * gain) < 1e-4)
        --end;
    for (size_t i = 0; i + lead < end && i < played.size(); ++i)
        if (std::fabs (played[i]) > 0.0f)
        {
            ASSERT_NEAR (played[i], resampled[i + lead] * gain, 2e-5 + 1e-5 * std::fabs (played[i])) << i;
        }
}

TEST (Convolver, TrimFadeAndPolarity)
{
    Convolver::Shaping shaping;
    shaping.trimOn = true;
    shaping.trim = 0.5f;
    std::vector<float> ir (1000, 1.0f);
    Convolver::shapeIr (ir, 48000, shaping);
    ASSERT_EQ (ir.size(), 500u); // fade over min(192, 125) samples
    for (int i = 0; i < 375; ++i)
        ASSERT_EQ (ir[(size_t) i], 1.0f) << i;
    for (int i = 0; i < 125; ++i)
        EXPECT_NEAR (ir[(size_t) (375 + i)], 0.5 * std::cos (M_PI * (i + 1) / 125.0) + 0.5, 1e-6) << i;
    EXPECT_NEAR (ir.back(), 0.0f, 1e-7f);

    ir.assign (1000, 1.0f);
    shaping.trim = 0.01f;
    Convolver::shapeIr (ir, 48000, shaping);
    EXPECT_EQ (ir.size(), 64u);
    ir.assign (50, 1.0f);
    Convolver::shapeIr (ir, 48000, shaping);
    EXPECT_EQ (ir.size(), 50u); // shorter than 64: kept whole, no fade
    EXPECT_EQ (ir.back(), 1.0f);

    shaping = {};
    shaping.invert = true;
    ir = { 0.5f, -0.25f };
    Convolver::shapeIr (ir, 48000, shaping);
    EXPECT_EQ (ir, (std::vector<float> { -0.5f, 0.25f }));

    // Polarity reaches the output.
    Stage s;
    const auto bytes = wavBytes ({ decayingNoise (3000, 7) }, 48000);
    ASSERT_TRUE (s.load (bytes));
    const auto plain = s.impulseResponse (4096)[0];
    auto flipped = s.conv.shaping();
    flipped.invert = true;
    EXPECT_TRUE (s.conv.setShaping (flipped));
    const auto inverted = s.impulseResponse (4096)[0];
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR (inverted[i], -plain[i], 1e-6f) << i;
    // A change below the float tolerance does not rebuild.
    flipped.hpfHz = std::nextafter (flipped.hpfHz, 1e9f);
    EXPECT_FALSE (s.conv.setShaping (flipped));
}

// The edge filters are Butterworth cascades: at every slope the magnitude is -3 dB at the
// corner, follows the analog prototype 1 / (1 + (f/fc)^2n) well inside the band, and falls by
// the slope per octave past the corner.
TEST (Convolver, EdgeFilterSlopes)
{
    struct Case
    {
        bool highpass;
        float cornerHz;
        double fs;
    };
    const Case cases[] = { { true, 80.0f, 48000 }, { true, 2000.0f, 48000 }, { true, 300.0f, 44100 }, { false, 7000.0f, 48000 }, { false, 200.0f, 48000 }, { false, 3000.0f, 96000 } };
    const auto runEdgeFilter = Convolver::runEdgeFilter;
    for (const auto& k : cases)
        for (int slope : { 6, 12, 18, 24, 48 })
        {
            const std::string what = std::string (k.highpass ? "high-pass " : "low-pass ") + std::to_string ((int) k.cornerHz)
                                     + " Hz at " + std::to_string ((int) k.fs) + ", " + std::to_string (slope) + " dB/oct";
            std::vector<float> ir (65536, 0.0f);
            ir[0] = 1.0f;
            runEdgeFilter (ir, k.fs, k.highpass, k.cornerHz, slope);
            auto dbAt = [&] (double f) { return qmtest::magnitudeDbAt (ir, f, k.fs); };
            const double fc = k.cornerHz, order = slope / 6.0;
            EXPECT_NEAR (dbAt (fc), -3.0103, 0.01) << what;
            // The prototype, from a decade inside the band to where the response is 40 dB down
            // and the float floor still far away; below a quarter of the rate, where sampling
            // bends the matched sections little.
            for (double ratio : { 0.1, 0.3, 0.5, 0.8, 1.25, 2.0, 3.0 })
            {
                const double f = fc * (k.highpass ? 1.0 / ratio : ratio);
                const double analog = -10 * std::log10 (1 + std::pow (ratio, 2 * order));
                if (f < k.fs / 4 && f > 5 && analog > -40)
                {
                    EXPECT_NEAR (dbAt (f), analog, 0.05 + 0.01 * std::fabs (analog)) << what << " at " << f << " Hz";
                }
            }
            // Slope over an octave past the corner, from where it has settled to about 75 dB
            // down (deeper, the float states of a low high-pass bend it).
            const double away = slope == 6 ? 8.0 : slope == 12 ? 4.0
                                               : slope == 18   ? 3.0
                                               : slope == 24   ? 2.5
                                                               : 1.5;
            const double far = k.highpass ? fc / away : fc * away, farther = k.highpass ? far / 2 : far * 2;
            if (farther > 5 && farther < k.fs / 4)
            {
                EXPECT_NEAR (dbAt (far) - dbAt (farther), slope, 0.2 + 0.01 * slope) << what;
            }
        }
    // The corner is kept within 10 Hz .. 0.49 of the rate.
    for (bool highpass : { true, false })
        for (int slope : { 6, 24 })
        {
            std::vector<float> low (8192, 0.0f), lowest (8192, 0.0f), high (8192, 0.0f), highest (8192, 0.0f);
            low[0] = lowest[0] = high[0] = highest[0] = 1.0f;
            runEdgeFilter (low, 48000, highpass, 2.0f, slope);
            runEdgeFilter (lowest, 48000, highpass, 10.0f, slope);
            runEdgeFilter (high, 48000, highpass, 30000.0f, slope);
            runEdgeFilter (highest, 48000, highpass, 0.49f * 48000, slope);
            EXPECT_EQ (low, lowest) << highpass << " " << slope;
            EXPECT_EQ (high, highest) << highpass << " " << slope;
        }
}

// The edge filters reach the played response: a high-pass at 500 Hz takes the bass out.
TEST (Convolver, EdgeFiltersShapeThePlayedResponse)
{
    Stage s;
    std::vector<float> click (2000, 0.0f);
    click[10] = 0.5f;
    ASSERT_TRUE (s.load (wavBytes ({ click }, 48000, 32)));
    const auto flat = s.impulseResponse (8192)[0];
    auto shaping = s.conv.shaping();
    shaping.hpfOn = true;
    shaping.hpfHz = 500.0f;
    shaping.hpfSlope = 24;
    shaping.lpfOn = true;
    shaping.lpfHz = 5000.0f;
    shaping.lpfSlope = 48;
    ASSERT_TRUE (s.conv.setShaping (shaping));
    const auto shaped = s.impulseResponse (8192)[0];
    auto relative = [&] (double f) { return qmtest::magnitudeDbAt (shaped, f, 48000) - qmtest::magnitudeDbAt (flat, f, 48000); };
    const double mid = relative (1600); // the loudness gain moves the whole response
    EXPECT_NEAR (relative (250) - mid, -24.0, 1.0);
    EXPECT_NEAR (relative (500) - mid, -3.0, 0.2);
    EXPECT_NEAR (relative (5000) - mid, -3.0, 0.2);
    EXPECT_NEAR (relative (10000) - mid, -48.0, 2.0);
}

std::vector<float> pinkNoise (int n)
{
    // Paul Kellet's economy filter over white noise.
    std::mt19937 rng (8);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    float b0 = 0, b1 = 0, b2 = 0;
    for (auto& x : v)
    {
        const float w = d (rng);
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        x = 0.1f * (b0 + b1 + b2 + w * 0.1848f);
    }
    return v;
}

double rmsDbOfStage (Stage& s, const std::vector<float>& input)
{
    s.impulseResponse (64); // settle the swap
    std::vector<float> l ((size_t) s.block), r ((size_t) s.block);
    float* io[] = { l.data(), r.data() };
    double sum = 0.0;
    for (size_t i = 0; i + (size_t) s.block <= input.size(); i += (size_t) s.block)
    {
        std::copy_n (input.begin() + (long) i, s.block, l.begin());
        std::copy_n (input.begin() + (long) i, s.block, r.begin());
        s.conv.process (io, 2, s.block, true);
        if (i > 48000)
            for (float v : l)
                sum += (double) v * v;
    }
    return 10 * std::log10 (sum);
}

TEST (Convolver, LoudnessNormalisation)
{
    const auto pink = pinkNoise (4 * 48000);
    const auto h = decayingNoise (6000, 9, 0.3);
    auto quieter = h;
    for (auto& v : quieter)
        v *= 0.1f; // 20 dB down
    Stage a, b;
    ASSERT_TRUE (a.load (wavBytes ({ h }, 48000, 32)));
    ASSERT_TRUE (b.load (wavBytes ({ quieter }, 48000, 32)));
    EXPECT_NEAR (rmsDbOfStage (a, pink), rmsDbOfStage (b, pink), 0.5);

    // Limits: a weighted power below 1e-6 keeps gain 1; otherwise at most 30 dB either way.
    const auto gainOf = [] (const std::vector<float>& ir, bool bass) { return Convolver::loudnessGain (ir, 48000, bass); };
    std::vector<float> silent (1000, 0.0f);
    EXPECT_EQ (gainOf (silent, false), 1.0);
    std::vector<float> faint (1000, 0.0f);
    faint[0] = 2e-3f; // power 4e-6 flat: +54 dB wanted, 30 given
    EXPECT_NEAR (20 * std::log10 (gainOf (faint, false)), 30.0, 1e-9);
    std::vector<float> loud (1000, 0.0f);
    loud[0] = 100.0f;
    EXPECT_NEAR (20 * std::log10 (gainOf (loud, false)), -30.0, 1e-9);
    // The bass weighting measures a different band, so a bright response reads quieter.
    std::vector<float> click (1000, 0.0f);
    click[0] = 1.0f;
    EXPECT_NEAR (20 * std::log10 (gainOf (click, false)), 0.0, 1e-6);
    EXPECT_NEAR (20 * std::log10 (gainOf (click, true)), 0.0, 1e-6);
}

TEST (Convolver, SilentResponsePlaysSilence)
{
    Stage s;
    ASSERT_TRUE (s.load (wavBytes ({ std::vector<float> (500, 0.0f) }, 48000)));
    EXPECT_EQ (peakOf (s.impulseResponse (1024)[0]), 0.0);
}

TEST (Convolver, FeedsSilenceWhileOff)
{
    Stage s;
    ASSERT_TRUE (s.load (wavBytes ({ decayingNoise (3000, 10) }, 48000)));
    EXPECT_EQ (s.conv.settleSamples(), 64 + 1 + 2048 + 2400);
    s.impulseResponse (256);
    std::vector<float> l (64, 0.3f), r (64, 0.3f);
    float* io[] = { l.data(), r.data() };
    // Switched off after running: silence for 5 s + 4097 samples, chunk by chunk.
    long fed = 0;
    while (true)
    {
        s.conv.process (io, 2, 64, false);
        fed += 64;
        if (s.conv.isIdle())
            break;
        ASSERT_LT (fed, 400000);
    }
    EXPECT_EQ (fed, (244097 + 63) / 64 * 64);
    EXPECT_EQ (l, std::vector<float> (64, 0.3f)); // the chain's audio is not touched while off
    // Idle and nothing new: nothing runs. A new response while off: settleSamples of silence.
    s.conv.process (io, 2, 64, false);
    EXPECT_TRUE (s.conv.isIdle());
    ASSERT_TRUE (s.load (wavBytes ({ decayingNoise (3000, 11) }, 48000)));
    fed = 0;
    do
    {
        s.conv.process (io, 2, 64, false);
        fed += 64;
    } while (! s.conv.isIdle() && fed < 100000);
    EXPECT_EQ (fed, (s.conv.settleSamples() + 63) / 64 * 64);
    EXPECT_EQ (s.conv.swapState(), 0);
}

TEST (Convolver, NonFiniteSamples)
{
    Stage s;
    // A flat response whose gain is held to -30 dB: its DC gain is still far above 1.
    ASSERT_TRUE (s.load (wavBytes ({ std::vector<float> (3000, 0.9f) }, 48000, 32)));
    s.impulseResponse (64);
    std::vector<float> l (64, 0.1f), r (64, 0.1f);
    l[5] = std::numeric_limits<float>::quiet_NaN();
    r[9] = std::numeric_limits<float>::infinity();
    float* io[] = { l.data(), r.data() };
    s.conv.process (io, 2, 64, true);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << i;
    // An output that overflows silences the stage for the response length plus a chunk.
    std::fill (l.begin(), l.end(), 3e38f);
    std::fill (r.begin(), r.end(), 3e38f);
    s.conv.process (io, 2, 64, true);
    EXPECT_EQ (peakOf (l), 0.0);
    const int hold = s.conv.holdSamplesLeft();
    EXPECT_EQ (hold, 64 + 1 + (int) std::lround (s.conv.irSeconds() * 48000.0));
    // Silent (never non-finite) until the engine has flushed the overflow: the hold may
    // start again while the transform blocks still carry it.
    int silent = 0;
    for (int i = 0; i < 400; ++i)
    {
        std::fill (l.begin(), l.end(), 0.2f);
        std::fill (r.begin(), r.end(), 0.2f);
        s.conv.process (io, 2, 64, true);
        for (float v : l)
            ASSERT_TRUE (std::isfinite (v));
        if (peakOf (l) == 0.0)
            ++silent;
        else
            break;
    }
    EXPECT_GE (silent, (hold + 63) / 64);
    EXPECT_LE (silent, 3 * ((hold + 63) / 64));
    EXPECT_GT (peakOf (l), 0.0);
}

TEST (Convolver, MonoChainWithStereoEngine)
{
    Stage s (2);
    ASSERT_TRUE (s.load (wavBytes ({ decayingNoise (1000, 13) }, 48000)));
    Stage reference (1);
    ASSERT_TRUE (reference.load (wavBytes ({ decayingNoise (1000, 13) }, 48000)));
    EXPECT_EQ (s.impulseResponse (2048, 1)[0], reference.impulseResponse (2048, 1)[0]);
}

TEST (ConvolverRealTime, ProcessNeitherAllocatesNorLocks)
{
    Stage s;
    std::vector<float> l (64), r (64);
    float* io[] = { l.data(), r.data() };
    const auto a = wavBytes ({ decayingNoise (100000, 14) }, 48000), b = wavBytes ({ decayingNoise (20000, 15) }, 44100);
    for (int round = 0; round < 4; ++round)
    {
        ASSERT_TRUE (s.load (round % 2 == 0 ? a : b));
        qmtest::AllocationGuard guard;
        for (int i = 0; i < 300; ++i)
        {
            std::fill (l.begin(), l.end(), 0.1f);
            std::fill (r.begin(), r.end(), -0.1f);
            s.conv.process (io, 2, 64, (i / 100) % 2 == 0);
        }
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.frees(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
    }
}
} // namespace

namespace
{
// Responses are loaded and reshaped on the message thread while the audio thread plays the
// stage on and off: the hand-over goes through atomics and the engine's state word only.
TEST (ConvolverConcurrency, LoadsAndReshapesWhileTheChainPlays)
{
    Stage s;
    const auto a = wavBytes ({ decayingNoise (20000, 16) }, 48000), b = wavBytes ({ decayingNoise (9000, 17) }, 44100);
    ASSERT_TRUE (s.load (a));
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        std::vector<float> l (64), r (64);
        float* io[] = { l.data(), r.data() };
        for (long i = 0; ! stop.load(); ++i)
        {
            std::fill (l.begin(), l.end(), 0.05f);
            std::fill (r.begin(), r.end(), 0.05f);
            s.conv.process (io, 2, 64, (i / 500) % 2 == 0);
            for (float v : l)
                ASSERT_TRUE (std::isfinite (v));
        }
    });
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_TRUE (s.load (i % 2 == 0 ? b : a));
        auto shaping = s.conv.shaping();
        shaping.invert = i % 3 == 0;
        shaping.trimOn = i % 4 == 1;
        shaping.trim = 0.5f;
        s.conv.setShaping (shaping);
        s.conv.commitPending();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    stop = true;
    audio.join();
}
} // namespace
