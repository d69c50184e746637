/*
 * Checks that writeWav turns float samples into a mono 48 kHz WAV file of 24-bit PCM. The first
 * tests compare header fields and sample bytes with values worked out by hand. The last one writes
 * a signal to disk or hands over its bytes, and compares what libsndfile, sox and JUCE each read
 * back, so the file does not rest on this code's own idea of the format.
 */
#include "synth/WavWriter.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace
{
std::uint32_t le32 (const std::vector<std::uint8_t>& b, std::size_t at)
{
    // Only the top byte needs the cast: promoted to int, a byte of 0x80 or more shifted by 24
    // would not fit. The caller must ensure that at + 3 is inside the vector.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((std::uint32_t) b[at + 3] << 24);
}

std::vector<std::uint8_t> sampleBytes (const std::vector<std::uint8_t>& wav, std::size_t index)
{
    // The samples start after the 44 header bytes and take three bytes each, lowest first: sample
    // 2 is at 50 to 52.
    return { wav[44 + 3 * index], wav[45 + 3 * index], wav[46 + 3 * index] };
}

void writeFile (const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
}
} // namespace

TEST (WavWriter, HeaderAndPadding)
{
    const auto empty = pallon::writeWav ({});
    ASSERT_EQ (empty.size(), 44u);
    EXPECT_EQ (std::string (empty.begin(), empty.begin() + 4), "RIFF");
    // The RIFF size leaves out its own tag and length field: 44 - 8 = 36.
    EXPECT_EQ (le32 (empty, 4), 36u);
    EXPECT_EQ (std::string (empty.begin() + 8, empty.begin() + 16), "WAVEfmt ");
    // Chunk length 16, PCM, one channel, 0xBB80 = 48000 frames a second, 0x023280 = 144000 bytes a
    // second (48000 * 3), 3 bytes a frame, 24 bits.
    const std::vector<std::uint8_t> format = { 16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0x80, 0x32, 0x02, 0, 3, 0, 24, 0 };
    EXPECT_EQ (std::vector<std::uint8_t> (empty.begin() + 16, empty.begin() + 36), format);
    EXPECT_EQ (std::string (empty.begin() + 36, empty.begin() + 40), "data");
    EXPECT_EQ (le32 (empty, 40), 0u);

    const auto five = pallon::writeWav ({ 0, 0, 0, 0, 0 });
    // Five samples make 15 bytes, and RIFF chunks are padded to an even length: 44 + 15 + 1 = 60.
    // The RIFF size counts the pad byte (52), the data size does not (15).
    ASSERT_EQ (five.size(), 60u);
    EXPECT_EQ (le32 (five, 4), 52u);
    EXPECT_EQ (le32 (five, 40), 15u);
    EXPECT_EQ (five.back(), 0);
    const auto four = pallon::writeWav ({ 0, 0, 0, 0 });
    EXPECT_EQ (four.size(), 56u); // 12 data bytes: no pad
    EXPECT_EQ (le32 (four, 4), 48u);
}

TEST (WavWriter, SampleBytes)
{
    struct Case
    {
        float sample;
        std::vector<std::uint8_t> bytes;
    };
    // Full scale is 2^23 = 8388608 steps. -1 fits exactly, while +1 is one step too high and is
    // held at 0x7FFFFF, as are larger values and infinity.
    const Case cases[] = {
        { 1.0f, { 0xFF, 0xFF, 0x7F } },
        { -1.0f, { 0x00, 0x00, 0x80 } },
        { 0.5f, { 0x00, 0x00, 0x40 } },
        { 2.0f, { 0xFF, 0xFF, 0x7F } },
        { -3.0f, { 0x00, 0x00, 0x80 } },
        { 0.0f, { 0, 0, 0 } },
        { -0.5f, { 0x00, 0x00, 0xC0 } },
        { 1.0f / 8388608, { 1, 0, 0 } },
        { -1.0f / 8388608, { 0xFF, 0xFF, 0xFF } },
        { 1.5f / 8388608, { 2, 0, 0 } }, // a half step rounds away from zero
        { -1.5f / 8388608, { 0xFE, 0xFF, 0xFF } },
        { std::numeric_limits<float>::infinity(), { 0xFF, 0xFF, 0x7F } },
        { std::numeric_limits<float>::quiet_NaN(), { 0, 0, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ (sampleBytes (pallon::writeWav ({ c.sample }), 0), c.bytes) << c.sample;
}

// libsndfile, sox and JUCE's reader each read the file back within one step of 2^-23.
TEST (WavWriter, ThirdPartyReadersAgree)
{
    std::vector<float> signal;
    for (int i = 0; i < 4801; ++i)
        signal.push_back ((float) (0.9 * std::sin (i * 0.05) * std::exp (-i / 2000.0)));
    // The two extremes bring the count to 4803 samples, or 14409 bytes. That is odd, so the
    // readers also meet the pad byte.
    signal.push_back (1.0f);
    signal.push_back (-1.0f);
    const auto bytes = pallon::writeWav (signal);
    qmtest::TempDir dir;
    const auto path = dir.path() / "cab.wav";
    writeFile (path, bytes);
    const double step = 1.0 / 8388608;
    auto expectClose = [&] (const std::vector<double>& got, const char* reader) {
        // A fatal failure here leaves only the lambda, so the remaining readers are still tried.
        ASSERT_EQ (got.size(), signal.size()) << reader;
        for (std::size_t i = 0; i + 2 < signal.size(); ++i)
            ASSERT_NEAR (got[i], signal[i], step) << reader << " sample " << i;
        // +1 comes back as 8388607 / 8388608, exactly one step low, which the tolerance just
        // admits.
        EXPECT_NEAR (got[signal.size() - 2], 1.0, step) << reader;
        EXPECT_NEAR (got.back(), -1.0, step) << reader;
    };

    SF_INFO info {};
    SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
    ASSERT_NE (f, nullptr) << sf_strerror (nullptr);
    EXPECT_EQ (info.samplerate, 48000);
    EXPECT_EQ (info.channels, 1);
    EXPECT_EQ (info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    std::vector<double> viaSndfile ((std::size_t) info.frames);
    sf_readf_double (f, viaSndfile.data(), info.frames);
    sf_close (f);
    expectClose (viaSndfile, "libsndfile");

    const auto raw = dir.path() / "cab.f64";
    // sox writes bare doubles without a header, so the loop below can read them straight into v.
    // The quotes keep a path with spaces in one piece.
    const std::string command = "sox -V1 '" + path.string() + "' -t f64 '" + raw.string() + "'";
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
    std::ifstream in (raw, std::ios::binary);
    std::vector<double> viaSox;
    double v;
    while (in.read (reinterpret_cast<char*> (&v), sizeof v))
        viaSox.push_back (v);
    expectClose (viaSox, "sox");

    juce::WavAudioFormat wav;
    // The stream does not copy the bytes, so they must outlive the reader. createReaderFor takes
    // over the released stream, and true has it deleted if opening fails.
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    std::vector<double> viaJuce (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    expectClose (viaJuce, "JUCE");
}
