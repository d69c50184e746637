#pragma once

#include "face/SceneLevels.h"

class EditorView;

namespace face
{
/** What a scene hears, from what the processor published: the level when one was published
    since the last take (a published 0 is a silent block heard, and stays 0), else the gain of
    the input peak in dB (0 at -90 dB and below); the attack when one was published, else 1. */
worlds::Ear::Heard heardFrom (float level, float attack, float inputLevelDb) noexcept;

/** Takes the levels the processor published for the scenes (so each peak counts once: an
    editor takes once a frame) and reads them as heardFrom does, with its latest input peak.
    Message thread. */
worlds::Ear::Heard takeHeard (const EditorView& view);
} // namespace face
