#pragma once

// The widget tests bind their widgets to a real processor's parameters: these read and set
// them by id in their own units.

#include "processor/AmpProcessor.h"

#include <gtest/gtest.h>

namespace widgettest
{
/** The processor's parameter of that id; the test fails when there is none. */
inline juce::RangedAudioParameter& parameterOf (AmpProcessor& processor, const char* id)
{
    auto* p = processor.parameters().getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

/** The parameter's value in its own range. */
inline float plainOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

/** Sets the value in its own range, as a host would (no gesture). */
inline void setPlain (juce::RangedAudioParameter& p, float v)
{
    p.setValueNotifyingHost (p.convertTo0to1 (v));
}
} // namespace widgettest
