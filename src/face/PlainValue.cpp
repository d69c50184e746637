/*
 * Converts between a parameter's normalised value and its plain range, snapping to legal steps
 * both ways.
 */
#include "face/PlainValue.h"

float plainValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

void setPlainValue (juce::RangedAudioParameter& parameter, float plain)
{
    const auto& range = parameter.getNormalisableRange();
    // The begin and end calls bracket the change, so a host sees one complete gesture.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plain)));
    parameter.endChangeGesture();
}
