/*
 * Holds the fixed list of products with the names, codes and ids they are published under.
 */
#include "products/ProductTable.h"

namespace
{
// The closing nullptr is the only mark of the list's end, as rows carry no count.
constexpr const char* clapFeatures[] = { "audio-effect", "guitar", "amplifier", nullptr };
constexpr const char* subcategories = "Fx|Distortion";
} // namespace

const std::array<ProductTableRow, 6>& productTable()
{
    // Each code must also appear in the registry of ProductRegistry.cpp, or no processor is made
    // for its row.
    static const std::array<ProductTableRow, 6> rows { {
        { "VarnelAmp", "Vamp", "com.quillmoor.varnelamp", subcategories, clapFeatures },
        { "VintryAmp", "Vntr", "com.quillmoor.vintryamp", subcategories, clapFeatures },
        { "OstrelAmp", "Ostr", "com.quillmoor.ostrelamp", subcategories, clapFeatures },
        { "KelbryAmp", "Klby", "com.quillmoor.kelbryamp", subcategories, clapFeatures },
        { "TamselAmp", "Tmsl", "com.quillmoor.tamselamp", subcategories, clapFeatures },
        { "CorvaneAmp", "Hlvr", "com.quillmoor.corvaneamp", subcategories, clapFeatures },
    } };
    return rows;
}
