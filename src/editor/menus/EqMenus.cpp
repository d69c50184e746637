/*
 * Puts together the two filter menus from the bass builders, in a fixed order: switch, separator,
 * frequencies, reset.
 */
#include "editor/menus/EqMenus.h"

namespace eqmenus
{
namespace
{
using AddFilter = void (*) (bass::Menu&, juce::PopupMenu&, juce::AudioProcessorValueTreeState&);

// The block name only selects the id prefixes that RESET uses, so it must name the same filter as
// switchId and addItems.
bass::Menu filterMenu (juce::AudioProcessorValueTreeState& tree, const char* switchId, AddFilter addItems, const char* block)
{
    bass::Menu m;
    bass::addToggle (m, m.menu, tree, switchId, "ON");
    m.menu.addSeparator();
    addItems (m, m.menu, tree);
    bass::addReset (m, tree, block);
    return m;
}
} // namespace

bass::Menu bassHpfMenu (juce::AudioProcessorValueTreeState& tree)
{
    // "HPF" limits RESET to ids that start with "bass_hpf"; "AMP" would reset the preamp too.
    return filterMenu (tree, "bass_hpf_on", bass::addHpf, "HPF");
}

bass::Menu bassLpfMenu (juce::AudioProcessorValueTreeState& tree)
{
    return filterMenu (tree, "bass_lpf_on", bass::addLpf, "LPF");
}
} // namespace eqmenus

float eqParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return params::plainById (tree, id);
}
