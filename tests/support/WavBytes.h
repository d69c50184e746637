#pragma once

// Riff files for the tests of what reads them: a WAV header written byte by byte, claiming
// whatever a case needs, and a plucked note written by the framework's own WAV writer.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace qmtest
{
/** A 16-bit PCM WAV whose header claims the channels, rate and data bytes given, holding the
    bytes it has (a data chunk may claim more than the file holds, as a cut recording does). */
inline juce::MemoryBlock wavBytes (int channels, int rate, juce::uint32 claimedBytes, int heldBytes)
{
    juce::MemoryOutputStream b;
    b.write ("RIFF", 4);
    b.writeInt ((int) (36 + claimedBytes));
    b.write ("WAVEfmt ", 8);
    b.writeInt (16);
    b.writeShort (1);
    b.writeShort ((short) channels);
    b.writeInt (rate);
    b.writeInt (rate * channels * 2);
    b.writeShort ((short) (channels * 2));
    b.writeShort (16);
    b.write ("data", 4);
    b.writeInt ((int) claimedBytes);
    for (int i = 0; i < heldBytes; ++i)
        b.writeByte ((char) (i * 37));
    return b.getMemoryBlock();
}

/** The plucked note the web tests play: a 700 Hz tone at 0.3 dying away over 0.2 s, again
    every half second. */
inline float pluckAt (int i, double rate)
{
    const double t = (double) i / rate, since = std::fmod (t, 0.5);
    return (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 700.0 * t) * std::exp (-since / 0.2));
}

/** Writes seconds of the plucked note as a mono 24-bit WAV at the rate; false when it could not. */
inline bool writePluckWav (const juce::File& file, double rate, double seconds)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::AudioBuffer<float> note (1, (int) (rate * seconds));
    for (int i = 0; i < note.getNumSamples(); ++i)
        note.setSample (0, i, pluckAt (i, rate));
    return writer->writeFromAudioSampleBuffer (note, 0, note.getNumSamples());
}
} // namespace qmtest
