/*
 * Walks the product table to check that each row's code yields a processor with the row's name,
 * and that a code which is empty, in the wrong case or padded with a blank yields null.
 */
#include "processor/AmpProcessor.h"
#include "products/ProductRegistry.h"

#include <gtest/gtest.h>

namespace
{
TEST (ProductRegistry, EachCodeMakesItsProduct)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& row : productTable())
    {
        auto processor = ProductRegistry (row);
        ASSERT_NE (processor, nullptr) << row.code;
        EXPECT_EQ (processor->getName(), juce::String (row.name));
    }
}

TEST (ProductRegistry, UnknownAndEmptyCodesMakeNothing)
{
    for (const char* code : { "Qmor", "", "vamp", "Vamp " })
    {
        ProductTableRow row { "x", code, "", "", nullptr };
        EXPECT_EQ (ProductRegistry (row), nullptr) << '"' << code << '"';
    }
}
} // namespace
