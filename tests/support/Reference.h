#pragma once

// Renders kept in the tree as references: a block's output as it was when the file was
// written, so that a faster form of the block can be held to it. Files are raw little-endian
// 32-bit floats below tests/<suite>/reference. With QM_WRITE_REFERENCES set in the
// environment a check writes the file from the render instead (and fails, so a run that
// rewrote references is never mistaken for one that passed).

#include <filesystem>
#include <string>
#include <vector>

namespace qmtest
{
/** How close a render must stay to its reference. */
struct ReferenceTolerance
{
    /** Largest RMS of the difference against the reference's RMS, dB; at or below -1000
        asks for the same bits. */
    double errorDb = -1000.0;

    static ReferenceTolerance exact() { return {}; }
    static ReferenceTolerance withinDb (double db) { return { db }; }
};

/** The reference file `name` of the folder tests/<folder>/reference. */
std::filesystem::path referencePath (const std::string& folder, const std::string& name);

/** Reads a reference; empty when the file is missing or not a whole number of floats. */
std::vector<float> readReference (const std::filesystem::path& file);

/** The error of `render` against `reference` in dB (RMS of the difference against the
    reference's RMS), -inf when they are the same bits; +inf when the lengths differ. */
double referenceErrorDb (const std::vector<float>& render, const std::vector<float>& reference);

/** Checks a render against its reference file (a gtest failure naming the file, the error
    and the first differing sample), or writes the file under QM_WRITE_REFERENCES. */
void expectMatchesReference (const std::string& folder, const std::string& name, const std::vector<float>& render,
                             ReferenceTolerance tolerance);
} // namespace qmtest
