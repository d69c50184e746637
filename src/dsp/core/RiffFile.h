#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace dsp
{
/** The longest riff read: ten minutes, and never more than 2^26 samples a channel. */
inline constexpr double maxRiffSeconds = 600.0;
inline constexpr juce::int64 maxRiffSamples = juce::int64 (1) << 26;
/** The most channels a riff has. */
inline constexpr int maxRiffChannels = 8;

/** A riff file opened for reading, or why it cannot be. */
struct RiffReader
{
    /** Null when the file is refused. */
    std::unique_ptr<juce::AudioFormatReader> reader;
    /** Empty when the reader is there; else a sentence saying why. */
    juce::String problem;
};

/** Opens a short recording (WAV, AIFF, FLAC, Ogg, MP3 as the basic formats read it) without
    reading its audio: refused when missing, damaged in its chunks, not audio, empty, of more
    than 8 channels or longer than the bounds above. */
RiffReader openRiff (const juce::File& file);
} // namespace dsp
