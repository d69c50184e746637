#pragma once

#include <array>

/** One row of the product table that the VST3 entry, the CLAP entry and the standalone
    programs read. */
struct ProductTableRow
{
    const char* name;
    /** Four-character product code. */
    const char* code;
    const char* bundleId;
    const char* vst3Subcategories;
    /** Null-terminated list. */
    const char* const* clapFeatures;
};

/** The six products, in the order every entry offers them. */
const std::array<ProductTableRow, 6>& productTable();
