#include "face/console/Hearing.h"

#include "processor/EditorView.h"

#include <cmath>

namespace face
{
worlds::Ear::Heard heardFrom (float level, float attack, float inputLevelDb) noexcept
{
    worlds::Ear::Heard heard;
    // Negative means nothing was published; an input peak of -20 dB then gives 0.1.
    if (level >= 0.0f)
        heard.level = level;
    else
        heard.level = inputLevelDb > -90.0f ? std::pow (10.0f, inputLevelDb * 0.05f) : 0.0f;
    heard.attack = attack >= 0.0f ? attack : 1.0f;
    return heard;
}

worlds::Ear::Heard takeHeard (const EditorView& view)
{
    const auto [level, attack] = view.takeSceneLevels();
    return heardFrom (level, attack, view.meters().inputLevelDb.load (std::memory_order_relaxed));
}
} // namespace face
