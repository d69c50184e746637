#pragma once

#include "capture/nam/Nam.h"
#include "support/Fixtures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace namtest
{
/** Reads the first channel of an audio file as float (libsndfile), at most maxFrames frames. */
std::vector<float> readAudio (const std::string& path, std::size_t maxFrames = SIZE_MAX);

/** A fixture model document, parsed. */
inline nlohmann::json fixtureDocument (const std::string& name)
{
    std::ifstream in (qmtest::fixture ("nam/" + name));
    return nlohmann::json::parse (in);
}

/** Runs a mono model over the signal in blocks of the given sizes, cycling through them. */
inline std::vector<float> render (nam::DSP& model, const std::vector<float>& input, const std::vector<int>& blocks)
{
    std::vector<float> out (input.size());
    std::size_t pos = 0, which = 0;
    while (pos < input.size())
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) blocks[which++ % blocks.size()], input.size() - pos);
        const float* ip = input.data() + pos;
        float* op = out.data() + pos;
        model.process (&ip, &op, n);
        pos += (std::size_t) n;
    }
    return out;
}

/** Largest absolute difference over the common length. */
inline float maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

inline float peak (const std::vector<float>& a)
{
    float p = 0.0f;
    for (float x : a)
        p = std::max (p, std::abs (x));
    return p;
}
} // namespace namtest
