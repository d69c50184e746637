#pragma once

#include "processor/AmpProcessor.h"

#include <functional>

/** What the block panels share of their processor's parameters. Message thread. */
namespace blockparams
{
/** A parameter the product's layout always declares for the panel that binds it. */
inline juce::RangedAudioParameter& parameterOf (AmpProcessor& processor, const char* id)
{
    auto* p = processor.parameters().getParameter (id);
    jassert (p != nullptr);
    return *p;
}

/** A rail's gesture callback that makes each drag one undo step. */
inline std::function<void (bool)> undoStepPerDrag (AmpProcessor& processor)
{
    return [&processor] (bool starting) {
        if (starting)
            processor.workspace().beginEdit();
        else
            processor.workspace().endEdit();
    };
}
} // namespace blockparams
