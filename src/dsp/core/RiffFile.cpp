/*
 * Opens a riff through the first JUCE format that claims the file and can make a reader for it.
 * Chunks are checked before a reader exists, and length and channel bounds after. A refusal drops
 * the reader and carries a sentence, so a caller can test either member.
 */
#include "dsp/core/RiffFile.h"

#include "dsp/core/AudioFileChunks.h"

namespace dsp
{
RiffReader openRiff (const juce::File& file)
{
    RiffReader out;
    const auto refuse = [&out] (const juce::String& why) {
        out.reader.reset();
        out.problem = why;
        return std::move (out);
    };
    if (! file.existsAsFile())
        return refuse ("The riff's file is missing.");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (int i = 0; i < formats.getNumKnownFormats() && out.reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;
        auto stream = file.createInputStream();
        if (stream == nullptr)
            continue;
        // The framework's readers would allocate what a damaged chunk claims.
        if (const auto why = chunkDamage (*stream); why.isNotEmpty())
            return refuse (why);
        // The format takes over the stream here; true has it delete the stream when opening fails,
        // so the next format starts with a fresh one.
        out.reader.reset (format->createReaderFor (stream.release(), true));
    }
    const auto* reader = out.reader.get();
    if (reader == nullptr)
        return refuse ("The riff's file is not an audio file that can be read.");
    // A riff is a short recording: a file claiming more is refused before anything is read.
    const double seconds = reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
    if (reader->lengthInSamples <= 0 || reader->numChannels <= 0)
        return refuse ("The riff's file holds no audio.");
    if ((int) reader->numChannels > maxRiffChannels)
        return refuse ("The riff's file has " + juce::String (reader->numChannels) + " channels; a riff has at most 8.");
    // At 48 kHz the time bound bites first, at 28.8 million samples; above about 111.8 kHz the
    // 2^26 sample bound does.
    if (reader->lengthInSamples > maxRiffSamples || seconds > maxRiffSeconds)
        return refuse ("The riff's file is longer than ten minutes.");
    return out;
}
} // namespace dsp
