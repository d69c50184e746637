#include "NamTestUtil.h"

#include <sndfile.h>

#include <stdexcept>

namespace namtest
{
std::vector<float> readAudio (const std::string& path)
{
    SF_INFO info {};
    SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        throw std::runtime_error ("cannot read " + path);
    std::vector<float> interleaved ((std::size_t) info.frames * (std::size_t) info.channels);
    sf_readf_float (f, interleaved.data(), info.frames);
    sf_close (f);
    std::vector<float> mono ((std::size_t) info.frames);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = interleaved[i * (std::size_t) info.channels];
    return mono;
}
} // namespace namtest
