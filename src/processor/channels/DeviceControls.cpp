/*
 * Works out, for a channel of the lineup, which controls its captured device offers and which
 * parameter id belongs to each knob, stepped control or boost. The lookups go through
 * deviceIndex() and firstCaptureStage(); deviceControls() then cuts the stage's tone controls to a
 * short list whose positions double as the numbers in measId(). On a bass product
 * ControlClasses::classify() splits that list and the knob methods see the swept controls alone,
 * while other products use the list as it stands. No result is kept between calls.
 */
#include "processor/channels/Channels.h"

#include "processor/AmpProcessor.h"
#include "processor/ParameterIds.h"

namespace channels
{
namespace
{
juce::String measId (int k) { return params::measId (k); }

juce::String trimmedName (const std::string& name)
{
    return juce::String::fromUTF8 (name.c_str()).trim();
}

bool hasSections (const device::TonePosition& position) { return ! position.sections.empty(); }
} // namespace

// The results are indices into the given list, so they hold only for a list in the same order. The
// boost test comes before the sweep test and wins over it. For example, a lifting control, a swept
// one, one of sweep 0 with sections and another swept one give boost 0, swept {1, 3} and stepped
// {2}.
ControlClasses ControlClasses::classify (const std::vector<device::ToneControl>& controls)
{
    ControlClasses classes;
    for (int i = 0; i < (int) controls.size(); ++i)
    {
        const auto& control = controls[(size_t) i];
        const bool anySections = std::any_of (control.positions.begin(), control.positions.end(), hasSections);
        // A control that only lifts the level, whatever its sweep, is the boost.
        if (! control.positions.empty() && control.sections.empty() && control.positions.front().level_db > 0.0)
        {
            // The first boost keeps the place. A later one is dropped and does not become a knob
            // or a stepped control either.
            if (classes.boost < 0)
                classes.boost = i;
            continue;
        }
        if (control.sweep < 1)
        {
            if (anySections)
                classes.stepped.push_back (i);
            continue;
        }
        classes.swept.push_back (i);
    }
    return classes;
}

bool Channels::isBass() const
{
    return processor.product().kind == ProductKind::bass;
}

int Channels::deviceIndex (int channel) const
{
    return processor.capturedBlock().indexOf (entryOf (channel).capture);
}

// Null when the captured block has no such device or its chain has no nam stage. The pointer
// reaches into the captured block's own packs, so use it at once and do not store it.
const device::RigStage* Channels::firstCaptureStage (int channel) const
{
    const int index = deviceIndex (channel);
    if (index < 0)
        return nullptr;
    for (const auto& stage : processor.capturedBlock().packs().getReference (index).rig.chain)
        if (stage.kind == device::RigStage::Kind::nam)
            return &stage;
    return nullptr;
}

std::vector<device::ToneControl> Channels::deviceControls (int channel) const
{
    const auto* stage = firstCaptureStage (channel);
    if (stage == nullptr)
        return {};
    // A list shorter than six is taken whole, which keeps the end iterator inside it.
    const auto count = std::min<size_t> (6, stage->tones.size());
    return { stage->tones.begin(), stage->tones.begin() + (std::ptrdiff_t) count };
}

// On a bass, k counts the swept controls while measId() takes the position in the whole device
// list: with swept {1, 3}, knob 1 gives measId (3). A k outside the knobs gives an empty id.
juce::String Channels::toneParameterId (int channel, int k) const
{
    if (isBass())
    {
        const auto classes = ControlClasses::classify (deviceControls (channel));
        if (classes.isEmpty())
        {
            // A bass device without tone controls of its own plays through the amp EQ.
            static const char* const eq[] = { "preamp_eq_lo_db", "preamp_eq_b1_db", "preamp_eq_hi_db" };
            return k >= 0 && k < 3 ? juce::String (eq[k]) : juce::String();
        }
        if (k >= 0 && k < (int) classes.swept.size())
            return measId (classes.swept[(size_t) k]);
        return {};
    }
    if (k >= 0 && k < knobNames (channel).size())
        return measId (k);
    return {};
}

// The order has to match toneParameterId(), since name k and id k describe the same knob; for
// other than bass products that method also takes its upper bound from this list.
juce::StringArray Channels::knobNames (int channel) const
{
    juce::StringArray names;
    const auto controls = deviceControls (channel);
    if (isBass())
    {
        const auto classes = ControlClasses::classify (controls);
        if (classes.isEmpty())
            return { "Bass", "Middle", "Treble" };
        for (int i : classes.swept)
            names.add (trimmedName (controls[(size_t) i].name));
        return names;
    }
    for (const auto& control : controls)
        names.add (trimmedName (control.name));
    return names;
}

// Empty for a bass device without swept controls, even where knobNames() falls back to its three
// EQ names, so the two lists can differ in length.
std::vector<device::ToneControl> Channels::orderedControls (int channel) const
{
    auto controls = deviceControls (channel);
    if (! isBass())
        return controls;
    std::vector<device::ToneControl> ordered;
    for (int i : ControlClasses::classify (controls).swept)
        ordered.push_back (controls[(size_t) i]);
    return ordered;
}

std::vector<Selector> Channels::channelSelectors (int channel) const
{
    std::vector<Selector> selectors;
    const auto* stage = firstCaptureStage (channel);
    if (stage == nullptr)
        return selectors;
    const auto& entry = lineup.channels[(size_t) clampChannel (channel)];
    for (const auto& control : stage->captures.controls)
    {
        if (selectors.size() >= 2)
            break;
        // Skipped controls use up no index: a gain control followed by two others yields selectors
        // 0 and 1.
        if (control.role == device::RigControl::Role::gain || control.values.size() < 2)
            continue;
        Selector selector;
        selector.index = (int) selectors.size();
        selector.name = juce::String::fromUTF8 (control.name.c_str());
        for (const auto& value : control.values)
            selector.positions.add (juce::String::fromUTF8 (value.c_str()));
        juce::String text;
        if (entry.selectorName.isNotEmpty() && entry.selectorName == selector.name)
        {
            text = entry.selectorPosition;
            selector.fixed = true;
        }
        else
        {
            text = juce::String::fromUTF8 (control.defaultValue().c_str());
        }
        // indexOf() gives -1 for a text that is not among the values; the first position stands in
        // for it.
        selector.position = juce::jmax (0, selector.positions.indexOf (text));
        selectors.push_back (std::move (selector));
    }
    return selectors;
}

juce::String Channels::steppedMeasId (int channel, int k) const
{
    if (! isBass())
        return {};
    const auto classes = ControlClasses::classify (deviceControls (channel));
    return k >= 0 && k < (int) classes.stepped.size() ? measId (classes.stepped[(size_t) k]) : juce::String();
}

juce::String Channels::boostMeasId (int channel) const
{
    if (! isBass())
        return {};
    const auto classes = ControlClasses::classify (deviceControls (channel));
    return classes.boost >= 0 ? measId (classes.boost) : juce::String();
}

// A role other than 0 or 1 looks for the treble knob. Case is ignored but the whole name has to
// match, and the first match wins.
int Channels::knobIndexOf (int channel, int role) const
{
    const auto names = knobNames (channel);
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        const bool match = role == 0   ? name.equalsIgnoreCase ("Bass")
                           : role == 1 ? name.equalsIgnoreCase ("Mid") || name.equalsIgnoreCase ("Middle")
                                       : name.equalsIgnoreCase ("Treble");
        if (match)
            return i;
    }
    return -1;
}
} // namespace channels
