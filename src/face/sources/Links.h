#pragma once

#include <juce_core/juce_core.h>

struct Product;

namespace links
{
/** The product's page on the maker's site, tagged with where the visit came from: the
    standalone program (app) or the plug-in. */
juce::String productPage (const Product& product, bool app);
} // namespace links
