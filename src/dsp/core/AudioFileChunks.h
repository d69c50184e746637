#pragma once

#include <juce_core/juce_core.h>

namespace dsp
{
/** The refusal of a WAV (RIFF or RF64) or AIFF file a chunk of which claims more bytes than
    the file holds; empty for other files and for files whose chunks fit. The framework's
    readers allocate what a metadata chunk claims before reading it, so a small file claiming a
    gigabyte of broadcast or marker data would take that memory. The audio chunk alone may run
    past the end (a recording cut short): the readers read what is there. Reads only the chunk
    headers; the stream is left where it was. */
juce::String chunkDamage (juce::InputStream& stream);
} // namespace dsp
