/*
 * Reads a named recording from the audio fixtures through libsndfile, throws if it cannot be
 * opened, and returns the first channel alone.
 */
#include "TunerSignals.h"

#include "support/Fixtures.h"

#include <sndfile.h>

#include <stdexcept>

namespace tunertest
{
std::vector<float> readFixtureAudio (const std::string& name)
{
    const auto path = qmtest::fixture ("audio/" + name).string();
    SF_INFO info {};
    SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        throw std::runtime_error ("cannot read " + path);
    std::vector<float> interleaved ((size_t) info.frames * (size_t) info.channels);
    sf_readf_float (f, interleaved.data(), info.frames);
    sf_close (f);
    std::vector<float> mono ((size_t) info.frames);
    // Frames are interleaved: with two channels, frame 3 is taken from index 6.
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = interleaved[i * (size_t) info.channels];
    return mono;
}
} // namespace tunertest
