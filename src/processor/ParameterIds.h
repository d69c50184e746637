#pragma once

#include <juce_core/juce_core.h>

/** Builders of the amp block's parameter identifiers, so that the layout and every reader
    spell them the same way. Band and knob numbers are passed zero-based and written one-based. */
namespace params
{
/** The amp block's identifier prefix. */
inline constexpr const char* preampPrefix = "preamp";

/** prefix + "_eq_mode". */
juce::String eqModeId (const juce::String& prefix);
/** prefix + "_sel" + (n + 1). */
juce::String selectorId (const juce::String& prefix, int n);
/** prefix + "_device". */
juce::String deviceId (const juce::String& prefix);
/** prefix + "_smooth". */
juce::String smoothId (const juce::String& prefix);
/** "preamp_meas" + (n + 1). */
juce::String measId (int n);
/** prefix + "_meas" + (n + 1). */
juce::String measId (const juce::String& prefix, int n);
/** "preamp_eq_" + name. */
juce::String preampEqId (const juce::String& name);
/** "preamp_eq_hpf_slope". */
juce::String hpfSlopeId();
/** "preamp_eq_b" + (n + 1) + "_db". */
juce::String bandGainId (int n);
/** "preamp_eq_b" + (n + 1) + "_hz". */
juce::String bandFreqId (int n);
/** "preamp_eq_b" + (n + 1) + "_q". */
juce::String bandQId (int n);
} // namespace params
