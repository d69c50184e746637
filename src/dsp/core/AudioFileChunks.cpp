/*
 * Walks the chunk headers of a RIFF, RF64 or AIFF stream and compares each claimed length with the
 * bytes left. chunkDamage saves the stream position, lets chunksFit move it freely, then restores
 * it and turns the verdict into a message. A failed read ends the walk as fitting.
 */
#include "dsp/core/AudioFileChunks.h"

#include <cstdint>
#include <cstring>

namespace dsp
{
namespace
{
bool readAt (juce::InputStream& stream, std::int64_t at, void* into, int bytes)
{
    return stream.setPosition (at) && stream.read (into, bytes) == bytes;
}

bool chunksFit (juce::InputStream& stream)
{
    const auto size = stream.getTotalLength();
    unsigned char head[12];
    if (size < 12 || ! readAt (stream, 0, head, 12))
        return true; // too short to hold a chunk: the readers refuse it themselves
    const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
    const bool riff = rf64 || std::memcmp (head, "RIFF", 4) == 0;
    const bool aiff = std::memcmp (head, "FORM", 4) == 0;
    if (! riff && ! aiff)
        return true;
    std::uint64_t rf64DataBytes = 0;
    auto pos = (std::uint64_t) 12;
    while (pos + 8 <= (std::uint64_t) size)
    {
        unsigned char header[8];
        if (! readAt (stream, (std::int64_t) pos, header, 8))
            return true;
        std::uint64_t length = riff ? juce::ByteOrder::littleEndianInt (header + 4) : juce::ByteOrder::bigEndianInt (header + 4);
        pos += 8;
        unsigned char ds64[24];
        // The 64-bit audio size is kept for later, because an RF64 data header has only a 32-bit
        // length field. It takes effect only if this chunk comes before the audio.
        if (rf64 && std::memcmp (header, "ds64", 4) == 0 && length >= 28 && pos + 24 <= (std::uint64_t) size
            && readAt (stream, (std::int64_t) pos, ds64, 24))
            rf64DataBytes = juce::ByteOrder::littleEndianInt64 (ds64 + 8);
        const bool audio = std::memcmp (header, riff ? "data" : "SSND", 4) == 0;
        if (audio && rf64 && rf64DataBytes > 0)
            length = rf64DataBytes;
        // Subtracting from the size avoids the overflow that pos + length could cause; the loop
        // condition keeps pos within the size. An overlong audio chunk passes and ends the walk.
        if (length > (std::uint64_t) size - pos)
            return audio;
        pos += length;
        // Chunks start at even offsets: a 5-byte body at offset 20 ends at 25, so the next header
        // is at 26.
        if (riff ? (length & 1) != 0 : (pos & 1) != 0)
            ++pos;
    }
    return true;
}
} // namespace

juce::String chunkDamage (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const bool fit = chunksFit (stream);
    stream.setPosition (start);
    return fit ? juce::String() : juce::String ("The file is damaged: a part of it claims more bytes than the file holds.");
}
} // namespace dsp
