// namrender MODEL IN.wav OUT.wav [--block N]
// Renders a file through a .nam capture at the file's own rate (the model never
// resamples) and writes 32-bit float WAV, so renders can be compared with other runtimes.

#include "capture/nam/Nam.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace
{
// Returns 2 for a wrong command line, which sets it apart from the 1 that main returns when
// loading or rendering fails.
int usage()
{
    std::fprintf (stderr, "usage: namrender MODEL IN.wav OUT.wav [--block N]\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 6)
        return usage();
    int block = 64;
    if (argc == 6)
    {
        if (std::string (argv[4]) != "--block")
            return usage();
        // atoi gives 0 for text that is not a number, so the check below turns that away along
        // with zero and negative sizes.
        block = std::atoi (argv[5]);
        if (block < 1)
            return usage();
    }
    try
    {
        auto model = nam::loadModelFile (argv[1]);
        if (model->numInputChannels() != 1 || model->numOutputChannels() != 1)
            throw std::runtime_error ("only mono models are rendered");

        juce::WavAudioFormat wav;
        juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        // The reader takes ownership of the stream; the last argument has it deleted when no
        // reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (inFile.createInputStream().release(), true));
        if (reader == nullptr)
            throw std::runtime_error (std::string ("cannot read ") + argv[2]);
        const int frames = (int) reader->lengthInSamples;
        const double rate = reader->sampleRate;
        juce::AudioBuffer<float> audio ((int) reader->numChannels, frames);
        reader->read (&audio, 0, frames, 0, true, true);

        // The first channel plays; a capture is a mono signal path.
        std::vector<float> in (audio.getReadPointer (0), audio.getReadPointer (0) + frames), out ((size_t) frames);
        // Has to come before the first process call: it tells the model the rate and the largest
        // block it will be given.
        model->Reset (rate, block);
        for (int start = 0; start < frames; start += block)
        {
            // The last block may be shorter: 1000 frames in blocks of 64 make 15 full blocks and
            // one of 40. The output has as many samples as the input, with any delay in the model
            // left in.
            const int n = std::min (block, frames - start);
            const float* ip = in.data() + start;
            float* op = out.data() + start;
            model->process (&ip, &op, n);
        }

        juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]);
        // A JUCE file stream opens an existing file at its end, so without this the new WAV would
        // be appended to the old one.
        outFile.deleteFile();
        auto stream = outFile.createOutputStream();
        if (stream == nullptr)
            throw std::runtime_error (std::string ("cannot write ") + argv[3]);
        // The writer gets the file's own rate, one channel and 32 bits, which JUCE writes to WAV
        // as float.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 32, {}, 0));
        if (writer == nullptr)
            throw std::runtime_error ("cannot create the WAV writer");
        // Only a writer that was really made owns the stream, so it is released after the null
        // check; before that, a failure would leak it. The writer then completes the header and
        // closes the file when it is destroyed on return.
        stream.release();
        const float* channels[] = { out.data() };
        writer->writeFromFloatArrays (channels, 1, frames);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "namrender: %s\n", e.what());
        return 1;
    }
}
