/*
 * Builds the popup menus of the blocks from current parameter values and runs the item the user
 * picks. The builders read the tree while the menu is put together, so ticks show that moment.
 * They add an action to the Menu, get an id back and give it to the popup item; submenus share the
 * one action list. blockMenu moves a Menu through the builder for its block and puts the reset
 * last, then show hands over the popup and keeps the actions for the callback. Those actions hold
 * the tree by reference, so it must outlive an open menu.
 */
#include "editor/menus/BassMenus.h"

#include "face/Menus.h"
#include "chain/BlockTable.h"
#include "editor/widgets/Guard.h"
#include "face/PlainValue.h"
#include "face/Theme.h"

#include <cmath>
#include <map>

namespace params
{
namespace
{
juce::RangedAudioParameter* find (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return tree.getParameter (id);
}
} // namespace

float plainById (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* p = find (tree, id);
    return p != nullptr ? plainValue (*p) : 0.0f;
}

void setPlainById (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain)
{
    if (auto* p = find (tree, id))
        setPlainValue (*p, plain);
}
} // namespace params

namespace
{
// Halves go to the even neighbour, as the default rounding mode does.
long long roundEven (double x) { return (long long) std::nearbyint (x); }

// The tolerance absorbs float error: 3.00005 counts as whole, 3.01 does not.
bool isWhole (float x) { return std::abs (x - std::nearbyint (x)) < 0.0001f; }

/** One decimal when the value is not whole, else the general form. */
juce::String numberText (float x) { return isWhole (x) ? juce::String (x, 0) : juce::String (x, 1); }
} // namespace

juce::String frequencyText (float hz)
{
    // The unit is chosen before the text is rounded: 1500 gives "1.5 kHz", while 999.5 stays in
    // Hz.
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";
    if (hz < 10.0f)
        return juce::String (hz, 1) + " Hz";
    // Zero decimals asks for the general form, not for rounding, so 28 gives "28 Hz" and 62.5
    // keeps its fraction.
    return juce::String (hz, 0) + " Hz";
}

namespace bass
{
int Menu::add (std::function<void()> action)
{
    // The id is the list's size after the append, so the first action gets 1. 0 stays free, since
    // a popup reports it when it is dismissed.
    actions.push_back (std::move (action));
    return (int) actions.size();
}

// The limit is tested on the signed value, so negative fractions also take the one-decimal form:
// -12.5 gives "-12.5 ms". Whole values and those from 10 up use the general form.
juce::String msText (float ms) { return (ms < 10.0f && ! isWhole (ms) ? juce::String (ms, 1) : juce::String (ms, 0)) + " ms"; }

// Rounds to an integer first, because a float printed with zero decimals would keep its fraction:
// 2.5 gives "2 %" and 3.5 gives "4 %".
juce::String percentText (float percent) { return juce::String (roundEven (percent)) + " %"; }

void addToggle (Menu& m, juce::PopupMenu& target, juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                const juce::String& text)
{
    const bool on = params::plainById (tree, id) > 0.5f;
    // Writes the opposite of the captured state, not of the state at the click. If the host moves
    // the switch while the menu is open, the pick still does what the tick promised.
    const int item = m.add ([&tree, id, on] { params::setPlainById (tree, id, on ? 0.0f : 1.0f); });
    target.addItem (item, text, true, on);
}

void addChoices (Menu& m, juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& title)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
    if (choice == nullptr)
        return;
    // A choice parameter's plain value is its index held as a float, so it is rounded before it is
    // compared with i.
    const int current = (int) roundEven (params::plainById (tree, id));
    juce::PopupMenu sub;
    for (int i = 0; i < choice->choices.size(); ++i)
    {
        // The id comes from the outer menu although the item goes into sub. A separate list would
        // start again at 1 and the two sets of ids would clash.
        const int item = m.add ([&tree, id, i] { params::setPlainById (tree, id, (float) i); });
        sub.addItem (item, choice->choices[i].toUpperCase(), true, i == current);
    }
    m.menu.addSubMenu (title, sub, true);
}

void addSteps (Menu& m, juce::PopupMenu& target, juce::AudioProcessorValueTreeState& tree, const juce::String& id,
               const std::vector<float>& steps, const Format& format, bool mark, std::function<void()> after)
{
    const float cur = params::plainById (tree, id);
    // A step matches within half a percent of its size, and never less than 0.005 either way: 1000
    // matches from 995 to 1005, and 0 from -0.005 to 0.005. Without the floor of 1 a step of 0
    // would need exact equality.
    const auto matches = [cur] (float s) { return std::abs (cur - s) <= std::max (std::abs (s), 1.0f) * 0.005f; };
    // The custom entry is due only in a marked list where no step matches, so a list shows either
    // ticked steps or one custom entry.
    bool customDue = mark;
    for (float s : steps)
        customDue = customDue && ! matches (s);

    const auto addCustom = [&] {
        // An entry that does nothing still takes an empty action, which keeps ids and list
        // positions in step.
        target.addItem (m.add ({}), format (cur) + " (custom)", false, true);
        customDue = false;
    };
    for (float s : steps)
    {
        // Puts the current value in its sorted place, which is why the steps must ascend: at 300
        // with steps 250 and 350 it goes in just before 350. addCustom clears the flag, so it
        // appears once.
        if (customDue && s > cur)
            addCustom();
        // Owns copies of the step and of after, since it runs when this call has long returned.
        const int item = m.add ([&tree, id, s, after] {
            params::setPlainById (tree, id, s);
            if (after)
                after();
        });
        target.addItem (item, format (s), true, mark && matches (s));
    }
    // Still due here means that the value lies above the last step, such as 2000 in a list that
    // ends at 1500.
    if (customDue)
        addCustom();
}

void addStepMenu (Menu& m, juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& title,
                  const std::vector<float>& steps, const Format& format)
{
    juce::PopupMenu sub;
    addSteps (m, sub, tree, id, steps, format, true, {});
    m.menu.addSubMenu (title, sub, true);
}

namespace
{
/** A filter's two sections: each lists its own frequencies; a pick chooses the section's kind
    and switches the filter on. */
struct FilterSection
{
    const char* header;
    const char* frequencyId;
    std::vector<float> steps;
};

// The position in sections is also the value written to the kind parameter, so the array order
// must follow BassHpf and BassLpf. Swapping two entries would make a pick choose the other kind.
void addFilterSections (Menu& m, juce::PopupMenu& target, juce::AudioProcessorValueTreeState& tree, const juce::String& kindId,
                        const juce::String& onId, const FilterSection (&sections)[2])
{
    const int kind = (int) roundEven (params::plainById (tree, kindId));
    for (int k = 0; k < 2; ++k)
    {
        target.addSectionHeader (sections[k].header);
        // Only the section of the current kind is marked; the other shows neither a tick nor a
        // custom entry. addSteps writes the frequency, then this callback writes the kind and last
        // the switch, so the filter comes on with both already set.
        addSteps (m, target, tree, sections[k].frequencyId, sections[k].steps, frequencyText, kind == k, [&tree, kindId, onId, k] {
            params::setPlainById (tree, kindId, (float) k);
            params::setPlainById (tree, onId, 1.0f);
        });
    }
}
} // namespace

void addHpf (Menu& m, juce::PopupMenu& target, juce::AudioProcessorValueTreeState& tree)
{
    // Index 0 is fiveString and index 1 fourString.
    static const FilterSection sections[2] = { { "5 STR", "bass_hpf_hz_5", { 18, 20, 22, 25, 28 } },
                                               { "4 STR", "bass_hpf_hz_4", { 28, 30, 32, 35, 40 } } };
    addFilterSections (m, target, tree, "bass_hpf", "bass_hpf_on", sections);
}

void addLpf (Menu& m, juce::PopupMenu& target, juce::AudioProcessorValueTreeState& tree)
{
    // Index 0 is fingers and index 1 slap.
    static const FilterSection sections[2] = { { "FINGERS", "bass_lpf_hz_fingers", { 3500, 4000, 4500, 5000, 6000 } },
                                               { "SLAP", "bass_lpf_hz_slap", { 8000, 9000, 9500, 10500, 12000 } } };
    addFilterSections (m, target, tree, "bass_lpf", "bass_lpf_on", sections);
}

juce::StringArray resetIds (juce::AudioProcessorValueTreeState& tree, const juce::String& block)
{
    // Parameters are found by the start of their id, so a new one joins RESET by its name alone.
    // "bass_hpf" takes in the kind and both frequencies, and "amp_blend" also "amp_blend_hz". HPF
    // and LPF are subsets of AMP, for menus that cover a single filter.
    static const std::map<juce::String, juce::StringArray> prefixes {
        { "COMP", { "comp" } },
        { "OCTAVE", { "octave" } },
        { "ENVELOPE", { "filter" } },
        { "CHORUS", { "chorus" } },
        { "DELAY", { "delay" } },
        { "REVERB", { "reverb" } },
        { "AMP", { "preamp_", "amp_blend", "bass_hpf", "bass_lpf" } },
        { "CAB IR", { "di_mix", "cab_trim" } },
        { "HPF", { "bass_hpf" } },
        { "LPF", { "bass_lpf" } },
    };
    juce::StringArray ids;
    // An unknown block gives an empty list, and addReset then adds nothing.
    const auto found = prefixes.find (block);
    if (found == prefixes.end())
        return ids;
    for (auto* base : tree.processor.getParameters())
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (base);
        if (p == nullptr)
            continue;
        const auto& id = p->paramID;
        // The suffix test comes before the prefixes because they would let switches in:
        // "bass_hpf_on" starts with "bass_hpf".
        if (id.isEmpty() || id.endsWith ("_on") || id.endsWith ("_present") || id.endsWith ("_device"))
            continue;
        for (const auto& prefix : found->second)
            if (id.startsWith (prefix))
            {
                ids.addIfNotAlreadyThere (id);
                break;
            }
    }
    return ids;
}

void addReset (Menu& m, juce::AudioProcessorValueTreeState& tree, const juce::String& block)
{
    auto ids = resetIds (tree, block);
    if (ids.isEmpty())
        return;
    // The framework adds no separator after another one or at the top.
    m.menu.addSeparator();
    // Keeps ids, not pointers, and looks the parameters up again at the click.
    const int item = m.add ([&tree, ids] {
        for (const auto& id : ids)
            if (auto* p = tree.getParameter (id))
            {
                // The default is already normalised, as the notifying setter expects, so no
                // conversion is needed. The gesture pair lets the host record each parameter's
                // reset as one complete edit.
                p->beginChangeGesture();
                p->setValueNotifyingHost (p->getDefaultValue());
                p->endChangeGesture();
            }
    });
    m.menu.addItem (item, "RESET", true, false);
}

Menu compMenu (juce::AudioProcessorValueTreeState& tree, Menu m)
{
    addChoices (m, tree, "comp_attack", "ATTACK");
    addChoices (m, tree, "comp_release", "RELEASE");
    return m;
}

Menu filterMenu (juce::AudioProcessorValueTreeState& tree, Menu m)
{
    addChoices (m, tree, "filter_mode", "MODE");
    addChoices (m, tree, "filter_direction", "DIRECTION");
    addStepMenu (m, tree, "filter_resonance", "RESONANCE", { 1, 2, 4, 6, 8, 12 }, [] (float q) { return "Q " + numberText (q); });

    // Either no low end is kept apart, or one of the crossover frequencies.
    const bool keeping = params::plainById (tree, "filter_keep_lows") > 0.5f;
    const float keepHz = params::plainById (tree, "filter_keep_hz");
    juce::PopupMenu lows;
    // OFF clears the switch alone, so the crossover frequency is kept for the next time.
    lows.addItem (m.add ([&tree] { params::setPlainById (tree, "filter_keep_lows", 0.0f); }), "OFF", true, ! keeping);
    for (float hz : { 80.0f, 120.0f, 150.0f, 200.0f, 300.0f })
    {
        // The frequency is written before the switch, so the split does not start at the old
        // crossover.
        const int item = m.add ([&tree, hz] {
            params::setPlainById (tree, "filter_keep_hz", hz);
            params::setPlainById (tree, "filter_keep_lows", 1.0f);
        });
        // Ticked within half a hertz and only while the switch is on. Unlike addSteps this list
        // has no custom entry: a crossover of 100 Hz leaves it without a tick.
        lows.addItem (item, frequencyText (hz), true, keeping && std::abs (keepHz - hz) < 0.5f);
    }
    m.menu.addSubMenu ("CLEAN LOWS", lows, true);
    return m;
}

Menu delayMenu (juce::AudioProcessorValueTreeState& tree, Menu m)
{
    addToggle (m, m.menu, tree, "delay_sync", "SYNC");
    addChoices (m, tree, "delay_div", "DIVISION");
    addStepMenu (m, tree, "delay_time_ms", "TIME (FREE)", { 60, 120, 250, 350, 375, 500, 750, 1000, 1500 }, msText);
    addToggle (m, m.menu, tree, "delay_host_tempo", "HOST TEMPO");
    addStepMenu (m, tree, "delay_bpm", "BPM", { 60, 80, 90, 100, 120, 140, 160 }, [] (float bpm) { return numberText (bpm) + " BPM"; });
    addStepMenu (m, tree, "delay_repeats", "REPEATS", { 0, 15, 25, 35, 50, 65, 80 }, percentText);
    addStepMenu (m, tree, "delay_dark", "DARK", { 0, 15, 30, 45, 60, 80 }, percentText);
    // The steps run upwards through zero. The match uses a step's magnitude, so -20 matches from
    // -20.1 to -19.9.
    addStepMenu (m, tree, "delay_offset", "OFFSET", { -20, -10, -5, 0, 5, 10, 20 }, msText);
    addChoices (m, tree, "delay_place", "PLACE");
    return m;
}

Menu reverbMenu (juce::AudioProcessorValueTreeState& tree, Menu m)
{
    addChoices (m, tree, "reverb_type", "TYPE");
    addStepMenu (m, tree, "reverb_decay", "DECAY", { 0.5f, 0.75f, 1, 1.25f, 1.5f, 2 }, [] (float x) { return juce::String (x, 2) + " x"; });
    addStepMenu (m, tree, "reverb_predelay", "PRE-DELAY", { 0, 10, 20, 40, 60, 100 }, msText);
    addChoices (m, tree, "reverb_place", "PLACE");
    return m;
}

Menu ampMenu (juce::AudioProcessorValueTreeState& tree, Menu m)
{
    addStepMenu (m, tree, "amp_blend_hz", "BLEND CROSSOVER", { 80, 100, 120, 150, 180, 200, 250 }, frequencyText);
    juce::PopupMenu hpf;
    addToggle (m, hpf, tree, "bass_hpf_on", "HPF ON");
    addHpf (m, hpf, tree);
    // addSubMenu takes the popup by value, so hpf must be filled before this call; items added to
    // it later would not show.
    m.menu.addSubMenu ("HPF", hpf, true);
    juce::PopupMenu lpf;
    addToggle (m, lpf, tree, "bass_lpf_on", "LPF ON");
    addLpf (m, lpf, tree);
    m.menu.addSubMenu ("LPF", lpf, true);
    return m;
}

Menu cabMenu (juce::AudioProcessorValueTreeState& tree, Menu m)
{
    addStepMenu (m, tree, "cab_mix", "MIX", { 0, 30, 50, 70, 80, 90, 100 },
                 [] (float x) { return juce::String (roundEven (x)) + " % CAB"; });
    addToggle (m, m.menu, tree, "cab_trim_on", "TRIM");
    // The parameter is a fraction and only the text is in percent: 0.25 reads "25 % of the IR".
    // The steps must stay in the range 0 to 1.
    addStepMenu (m, tree, "cab_trim", "TRIM KEEPS", { 0.1f, 0.25f, 0.5f, 0.75f, 1 },
                 [] (float x) { return juce::String (roundEven (x * 100.0)) + " % of the IR"; });
    return m;
}

Menu blockMenu (juce::AudioProcessorValueTreeState& tree, const juce::String& block)
{
    Menu m;
    // A table entry without a switch parameter adds neither "ON" nor the separator.
    for (const auto& entry : blockTable)
        if (block == entry.label && entry.onParameter != nullptr)
        {
            addToggle (m, m.menu, tree, entry.onParameter, "ON");
            m.menu.addSeparator();
        }

    // The builders take the menu by value and return it, so ids go on from the power item. A block
    // without a branch here, such as CHORUS, gets just its switch and its reset.
    if (block == "COMP")
        m = compMenu (tree, std::move (m));
    else if (block == "ENVELOPE")
        m = filterMenu (tree, std::move (m));
    else if (block == "DELAY")
        m = delayMenu (tree, std::move (m));
    else if (block == "REVERB")
        m = reverbMenu (tree, std::move (m));
    else if (block == "AMP")
        m = ampMenu (tree, std::move (m));
    else if (block == "CAB IR")
        m = cabMenu (tree, std::move (m));

    addReset (m, tree, block);
    return m;
}

void show (Menu menu, juce::Component* component, Place place)
{
    auto options = juce::PopupMenu::Options();
    if (component != nullptr)
    {
        options = options.withTargetComponent (component);
        // Shows the menu inside the top-level component instead of in a desktop window of its own.
        if (component->getParentComponent() != nullptr)
            options = options.withParentComponent (component->getTopLevelComponent());
    }
    // At the pointer that opened it, as the framework last heard it, which is where the press
    // was: the target component alone would put a block's menu at the block's edge.
    if (place == Place::atPointer || component == nullptr)
    {
        const auto at = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
        // Must follow withTargetComponent, which sets the target area to the component's bounds;
        // this replaces it with one pixel at the pointer.
        options = options.withTargetScreenArea ({ at.x, at.y, 1, 1 });
    }
    juce::Component::SafePointer<juce::Component> alive (component);
    // The callback runs after this function has returned, so it owns the actions. watched tells a
    // component that has been deleted from one that was never given, as alive is null in both
    // cases.
    ui::showListAt (std::move (menu.menu), options,
                    [alive, watched = component != nullptr, actions = std::move (menu.actions)] (int result) {
                        if (watched && alive == nullptr)
                            return;
                        // Result 0 means dismissed. Result 1 runs actions[0], and an empty action
                        // is skipped because calling an empty std::function throws.
                        if (result < 1 || result > (int) actions.size() || ! actions[(size_t) result - 1])
                            return;
                        actions[(size_t) result - 1]();
                    });
}

void openBlockMenu (juce::AudioProcessorValueTreeState& tree, juce::Component* component, const juce::String& block)
{
    // The search starts at the component itself. With a null component the loop is skipped and the
    // menu opens at the pointer.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* opener = dynamic_cast<MenuOpener*> (c))
        {
            opener->openMenu (block);
            return;
        }
    show (blockMenu (tree, block), component);
}

void asBassAmount (GuardRail& rail, const juce::String& caption)
{
    // The rail hands its text the shown value, the amount times the display scale.
    rail.configure (
        caption, [] (float shown) { return juce::String (roundEven (shown)) + "%"; }, 100.0f, 0);
}

// The stored amount stays in 0 to 1; displayScale turns 0.35 into the 35 that valueText receives
// and rounds.
void asBassRail (GuardRail& rail)
{
    rail.gripColour = ui::theme::hot;
    rail.gripFont = 13.0f;
    rail.valueText = [] (float shown) { return juce::String (roundEven (shown)); };
    rail.decimals = 0;
    rail.displayScale = 100.0f;
}
} // namespace bass
