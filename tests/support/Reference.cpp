/*
 * Keeps renders as raw float files and compares later renders with them. expectMatchesReference
 * either writes the file and fails the test, or loads it through readReference, takes the error
 * from referenceErrorDb and looks for the first differing sample itself. Writing and reading both
 * shift bytes explicitly, lowest first, so the host's byte order does not matter.
 */
#include "support/Reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace qmtest
{
std::filesystem::path referencePath (const std::string& folder, const std::string& name)
{
    return std::filesystem::path (QM_SOURCE_DIR) / "tests" / folder / "reference" / name;
}

std::vector<float> readReference (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    if (! in)
        return {};
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() % 4 != 0)
        return {};
    std::vector<float> values (bytes.size() / 4);
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Bytes 00 00 80 3f are taken last to first, giving 0x3f800000, which is 1.0f. The
        // std::uint8_t cast keeps a negative char from setting the upper bits.
        std::uint32_t bits = 0;
        for (int b = 3; b >= 0; --b)
            bits = (bits << 8) | (std::uint8_t) bytes[i * 4 + (size_t) b];
        values[i] = std::bit_cast<float> (bits);
    }
    return values;
}

double referenceErrorDb (const std::vector<float>& render, const std::vector<float>& reference)
{
    if (render.size() != reference.size())
        return std::numeric_limits<double>::infinity();
    double error = 0.0, level = 0.0;
    bool same = true;
    for (size_t i = 0; i < render.size(); ++i)
    {
        // Bits, not values: 0.0f and -0.0f count as different, and a NaN matches an identical NaN.
        same = same && std::bit_cast<std::uint32_t> (render[i]) == std::bit_cast<std::uint32_t> (reference[i]);
        const double d = (double) render[i] - (double) reference[i];
        error += d * d;
        level += (double) reference[i] * reference[i];
    }
    // Comes before the finite check, because matching NaNs or infinities still make error NaN.
    if (same)
        return -std::numeric_limits<double>::infinity();
    if (! std::isfinite (error))
        return std::numeric_limits<double>::infinity();
    // Both sums cover the same samples, so their ratio is the squared RMS ratio: 1e-6 gives -60
    // dB. The floor avoids dividing by zero for a silent reference.
    return 10.0 * std::log10 (error / std::max (level, 1e-300));
}

void expectMatchesReference (const std::string& folder, const std::string& name, const std::vector<float>& render,
                             ReferenceTolerance tolerance)
{
    const auto file = referencePath (folder, name);
    if (std::getenv ("QM_WRITE_REFERENCES") != nullptr)
    {
        std::filesystem::create_directories (file.parent_path());
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        for (float v : render)
        {
            const auto bits = std::bit_cast<std::uint32_t> (v);
            for (int b = 0; b < 4; ++b)
                out.put ((char) ((bits >> (8 * b)) & 0xff));
        }
        ADD_FAILURE() << "wrote the reference " << file << " (unset QM_WRITE_REFERENCES to check against it)";
        return;
    }

    const auto reference = readReference (file);
    ASSERT_FALSE (reference.empty()) << "no reference at " << file;
    // Equal lengths let the search below index both vectors by the render's size alone.
    ASSERT_EQ (render.size(), reference.size()) << file;
    const double errorDb = referenceErrorDb (render, reference);
    size_t first = 0;
    while (first < render.size() && std::bit_cast<std::uint32_t> (render[first]) == std::bit_cast<std::uint32_t> (reference[first]))
        ++first;
    // Exact mode judges by the first differing bits, since zeros differing only in sign also give
    // -inf dB.
    if (tolerance.errorDb <= -1000.0)
    {
        EXPECT_EQ (first, render.size()) << name << ": not the reference's bits; first difference at sample " << first
                                         << " (" << render[first] << " against " << reference[first] << "), error "
                                         << errorDb << " dB";
    }
    else
    {
        EXPECT_LE (errorDb, tolerance.errorDb) << name << ": first difference at sample " << first;
    }
}
} // namespace qmtest
