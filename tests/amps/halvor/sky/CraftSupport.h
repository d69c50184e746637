#pragma once

// Craft files written here, independently of the art tool, and a flight through the view.

#include "amps/halvor/sky/CraftFiles.h"
#include "amps/halvor/sky/HalvorCraft.h"
#include "amps/halvor/sky/HalvorView.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace craftsupport
{
struct Vertex
{
    std::array<float, 3> p {};
    float u = 0, v = 0; ///< place along a strand; channel + phase
    std::uint32_t rgb = 0;
    std::uint8_t kind = 0;
    std::array<float, 3> n { 0, 0, 1 };
};

/** A ".mesh" file: magic, a zero byte, counts, 40-byte vertices (four zero bytes at the
    end), indices. */
inline std::vector<std::uint8_t> meshBytes (const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices)
{
    std::vector<std::uint8_t> out { 'C', 'B', 'M', 'E', 'S', 'H', '1', 0 };
    const auto u32 = [&] (std::uint32_t x) {
        for (int i = 0; i < 4; ++i)
            out.push_back ((std::uint8_t) ((x >> (8 * i)) & 0xffu));
    };
    const auto f32 = [&] (float f) {
        std::uint32_t bits;
        std::memcpy (&bits, &f, 4);
        u32 (bits);
    };
    u32 ((std::uint32_t) vertices.size());
    u32 ((std::uint32_t) indices.size());
    for (const auto& v : vertices)
    {
        for (const float c : v.p)
            f32 (c);
        for (const float n : v.n)
            f32 (n);
        f32 (v.u);
        f32 (v.v);
        out.insert (out.end(), { (std::uint8_t) (v.rgb >> 16), (std::uint8_t) (v.rgb >> 8), (std::uint8_t) v.rgb, v.kind, 0, 0, 0, 0 });
    }
    for (const auto i : indices)
        u32 (i);
    return out;
}

inline halvor::ReadBytes bytesFrom (std::filesystem::path folder)
{
    return [folder] (const std::string& path) {
        std::ifstream in (folder / path, std::ios::binary);
        return std::vector<std::uint8_t> ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    };
}

inline halvor::ReadText textFrom (std::filesystem::path folder)
{
    return [folder] (const std::string& path) {
        std::ifstream in (folder / path, std::ios::binary);
        return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    };
}

/** The craft folder the build drew into its test factory folder. */
inline std::filesystem::path builtCraftFolder()
{
    return std::filesystem::path (QM_TEST_FACTORY_DIR) / "Faces" / "CorvaneAmp" / "craft";
}

/** Flies the craft beside a cruising view for so many seconds at 20 frames a second; the
    number of encounters each kind began. */
inline std::array<int, 5> flyStraight (halvor::HalvorCraft& craft, double seconds)
{
    halvor::HalvorView::Options options;
    options.craft = false;
    halvor::HalvorView view (options);
    std::array<int, 5> began {};
    craft.step (0, view.shipNow());
    for (std::size_t k = 0; k < 5; ++k)
        began[k] += craft.encounters[k].active;
    for (int f = 0; f < (int) (seconds * 20); ++f)
    {
        std::array<bool, 5> before {};
        for (std::size_t k = 0; k < 5; ++k)
            before[k] = craft.encounters[k].active;
        view.hearLevel (0.05);
        craft.step (0.05, view.shipNow());
        for (std::size_t k = 0; k < 5; ++k)
            began[k] += craft.encounters[k].active && ! before[k];
    }
    return began;
}
} // namespace craftsupport
