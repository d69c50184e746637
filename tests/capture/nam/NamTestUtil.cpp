/*
 * Decodes a file through libsndfile into interleaved floats, closes it, then keeps the first
 * channel; a file that does not open throws.
 */
#include "NamTestUtil.h"

#include <sndfile.h>

#include <algorithm>
#include <stdexcept>

namespace namtest
{
std::vector<float> readAudio (const std::string& path, std::size_t maxFrames)
{
    SF_INFO info {};
    SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        throw std::runtime_error ("cannot read " + path);
    const auto frames = std::min<std::size_t> ((std::size_t) info.frames, maxFrames);
    std::vector<float> interleaved (frames * (std::size_t) info.channels);
    sf_readf_float (f, interleaved.data(), (sf_count_t) frames);
    sf_close (f);
    std::vector<float> mono (frames);
    // Steps by whole frames: in stereo, frame 3 is read from index 6.
    for (std::size_t i = 0; i < frames; ++i)
        mono[i] = interleaved[i * (std::size_t) info.channels];
    return mono;
}
} // namespace namtest
