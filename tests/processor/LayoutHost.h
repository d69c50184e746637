#pragma once

// A bare processor that owns nothing but a parameter tree, so a layout can be looked at the
// way a host sees it without building a whole amp.

#include "processor/ParameterLayout.h"
#include "support/QuietProcessor.h"

#include <utility>

namespace qmtest
{
/** Holds a layout in a value tree state; every processor hook does nothing. */
struct LayoutHost : QuietProcessor
{
    /** The parameters made from the layout. */
    juce::AudioProcessorValueTreeState tree;

    /** Builds the tree from layout (a JUCE initialiser must be alive). */
    explicit LayoutHost (params::Layout layout) : tree (*this, nullptr, "state", std::move (layout)) {}

    /** Plain default value of a parameter; -1 when there is no such parameter. */
    float plain (const char* id)
    {
        auto* r = tree.getParameter (id);
        return r == nullptr ? -1.0f : r->convertFrom0to1 (r->getDefaultValue());
    }
};
} // namespace qmtest
