// The riff reader's bounds, which the demo strip and the live shot share: files written byte
// by byte so that each header says what the case needs, whatever the file holds.

#include "dsp/core/RiffFile.h"

#include "support/Fixtures.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using qmtest::wavBytes;

juce::MemoryBlock bytesOf (const char* text)
{
    return { text, std::strlen (text) };
}
} // namespace

TEST (RiffFile, ShortRecordingsOpenAndMissingEmptyForeignWideOrLongFilesAreRefusedWithTheReason)
{
    qmtest::TempDir dir;
    const juce::File folder (juce::String (dir.path().string()));
    const auto good = wavBytes (1, 48000, 4800, 4800);
    const juce::MemoryBlock cut (good.getData(), 30);
    struct Case
    {
        const char* label;
        juce::MemoryBlock bytes; // empty: no file
        const char* problem;     // empty: opens
        juce::int64 samples = 0;
    };
    // 601 s at 1000 Hz is over the ten minutes though well under 2^26 samples; 2^26 + 1 samples
    // at 192 kHz is under ten minutes (349 s) but over the sample bound.
    const Case cases[] = {
        { "a second of mono", good, "", 2400 },
        { "a recording cut short plays what is there", wavBytes (2, 44100, 400000, 1000), "", 100000 },
        { "missing", {}, "The riff's file is missing." },
        { "cut inside its header", cut, "The file is damaged: a part of it claims more bytes than the file holds." },
        { "text", bytesOf ("hello"), "The riff's file is not an audio file that can be read." },
        { "no samples", wavBytes (1, 48000, 0, 0), "The riff's file holds no audio." },
        { "nine channels", wavBytes (9, 48000, 18 * 10, 18 * 10), "The riff's file has 9 channels; a riff has at most 8." },
        { "601 s", wavBytes (1, 1000, 601 * 1000 * 2, 64), "The riff's file is longer than ten minutes." },
        { "2^26 + 1 samples", wavBytes (1, 192000, ((1u << 26) + 1u) * 2u, 64), "The riff's file is longer than ten minutes." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto file = folder.getChildFile (juce::String (c.label).replaceCharacter (' ', '-') + ".wav");
        if (! c.bytes.isEmpty())
        {
            ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        }
        const auto opened = dsp::openRiff (file);
        EXPECT_EQ (opened.problem, juce::String (c.problem));
        EXPECT_EQ (opened.reader == nullptr, juce::String (c.problem).isNotEmpty());
        if (opened.reader != nullptr)
        {
            EXPECT_EQ (opened.reader->lengthInSamples, c.samples);
        }
    }
    EXPECT_EQ (dsp::maxRiffSamples, juce::int64 (67108864));
}
