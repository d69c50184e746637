#pragma once

#include "face/RowPlace.h"
#include "face/ToneModel.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace device
{
struct ToneControl;
}
namespace channels
{
struct Selector;
}

namespace face
{
/** A selector key's binding for a channel: which key, which selector and the positions the key
    sets when pressed on and off (darkValue -1: a lit key stays lit), with its names. */
struct SelectorEntry
{
    int key = -1;       ///< 0 HIGHPASS, 1 LOWPASS, 2 … 7 the selector keys
    int selector = -1;  ///< the selector's number; negative for none
    int litValue = 0;   ///< the position a press on sets
    int darkValue = -1; ///< the position a press off sets; -1 cannot be switched off
    juce::String selectorName;
    juce::String keyName; ///< written at or on the key
    juce::String title;   ///< written once over the selector's run of keys; empty for none
};

/** Position labels that mean "off": "off", "0", "false" and "no", in any case, spaces aside. */
bool isOffWord (const juce::String& label);

/** A control's response at 40 frequencies from 30 Hz to 16 kHz, shaped into 0 … 1: from its
    filter sections (or its last position's), else its last position's table over log
    frequency; 0.5 everywhere when the response is flat within 0.1 dB. */
std::vector<float> toneCurve (const device::ToneControl& control);

/** The keys a channel's selectors take from the free ones (2 … 7 less the reserved): a switch
    of an off word and another takes one key, any other selector one key per position; a
    selector that does not fit takes none. Hidden selectors are skipped. */
std::vector<SelectorEntry> selectorEntriesFor (const std::vector<channels::Selector>& selectors,
                                               const std::array<bool, 8>& reserved);

/** What a channel's tone model is made of besides the places. */
struct ToneInputs
{
    juce::StringArray knobNames;
    juce::StringArray parameterIds;
    std::vector<std::vector<float>> curves;
    std::vector<SelectorEntry> entries;
};

} // namespace face
