/*
 * Builds parameter identifiers by joining a prefix, a fixed suffix and, for numbered controls, the
 * number raised by one. The band and filter ids go through preampEqId and so carry preampPrefix:
 * bandGainId (0) gives "preamp_eq_b1_db".
 */
#include "processor/ParameterIds.h"

namespace params
{
juce::String eqModeId (const juce::String& prefix) { return prefix + "_eq_mode"; }
juce::String selectorId (const juce::String& prefix, int n) { return prefix + "_sel" + juce::String (n + 1); }
juce::String deviceId (const juce::String& prefix) { return prefix + "_device"; }
juce::String smoothId (const juce::String& prefix) { return prefix + "_smooth"; }
// The prefix form does the numbering: measId (2) gives "preamp_meas3".
juce::String measId (int n) { return measId (preampPrefix, n); }
juce::String measId (const juce::String& prefix, int n) { return prefix + "_meas" + juce::String (n + 1); }
juce::String preampEqId (const juce::String& name) { return juce::String (preampPrefix) + "_eq_" + name; }
juce::String hpfSlopeId() { return preampEqId ("hpf_slope"); }
juce::String bandGainId (int n) { return preampEqId ("b") + juce::String (n + 1) + "_db"; }
juce::String bandFreqId (int n) { return preampEqId ("b") + juce::String (n + 1) + "_hz"; }
juce::String bandQId (int n) { return preampEqId ("b") + juce::String (n + 1) + "_q"; }
} // namespace params
