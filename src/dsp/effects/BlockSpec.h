#pragma once

#include "dsp/core/Spec.h"

namespace dsp
{
/** Whether a stage set-up (dsp::Spec) suits the bass effect blocks (chorus, envelope filter): a rate
    from 8000 to 768000 Hz and one or two channels. */
inline bool suitsEffectBlock (const Spec& spec) noexcept
{
    return spec.sampleRateHz >= 8000.0 && spec.sampleRateHz <= 768000.0 && spec.numChannels >= 1 && spec.numChannels <= 2;
}
} // namespace dsp
