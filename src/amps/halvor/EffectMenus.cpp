// The Corvane editor's effect menus and its phaser fader, one control over "phaser_mix" and
// "phaser_on".

#include "amps/halvor/HalvorEditor.h"

#include "face/Menus.h"
#include "face/PhaserMenu.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"

#include <algorithm>

namespace halvor
{
namespace
{
constexpr juce::uint32 reverbItemColour = ::ui::theme::argb::accentLight;

// An empty menu counts too, since the loop then finds nothing to reject.
bool onlySeparators (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return false;
    return true;
}
} // namespace

// Gives the fader that an effect's menu is attached to; delay takes the path after the switch, so
// the function returns a fader for every value.
face::ColumnFader& HalvorEditor::effectFader (Effect e) noexcept
{
    switch (e)
    {
        case Effect::phaser: return phaserFader;
        case Effect::reverb: return reverbFader;
        case Effect::delay: break;
    }
    return delayFader;
}

juce::PopupMenu HalvorEditor::buildEffectMenu (Effect e)
{
    juce::PopupMenu menu;
    auto& tree = processor().parameters();
    if (e == Effect::phaser)
    {
        phasermenu::add (menu, tree);
        return menu;
    }
    if (e == Effect::delay)
        menus().addDelayDivisions (menu);
    else
    {
        // The parameter holds the choice's index as a float, so it is rounded before being
        // compared for the tick.
        const int current = juce::roundToInt (parameterValue ("reverb_type"));
        for (int i = 0; i < choices::reverbType.size(); ++i)
        {
            juce::PopupMenu::Item item (choices::reverbType[i]);
            // Ids start at 1 because a popup menu reports 0 when dismissed. Index 2 gets id 3, and
            // applyEffectChoice subtracts the 1 again.
            item.setID (i + 1).setTicked (i == current).setColour (juce::Colour (reverbItemColour));
            menu.addItem (std::move (item));
        }
    }
    if (auto* place = tree.getParameter (e == Effect::delay ? "delay_place" : "reverb_place"))
    {
        // Avoids a separator at the very top when no entries come before the place items.
        if (! onlySeparators (menu))
            menu.addSeparator();
        phasermenu::addPlace (menu, *place);
    }
    return menu;
}

// The choice arrives in a callback after this method has returned, so the lambda holds a weak
// reference and the effect by value instead of relying on the editor still being there.
void HalvorEditor::showEffectMenu (Effect e)
{
    auto menu = buildEffectMenu (e);
    if (onlySeparators (menu))
        return;
    ui::showListAt (std::move (menu), juce::PopupMenu::Options().withTargetComponent (&effectFader (e)),
                    [weak = juce::WeakReference<HalvorEditor> (this), e] (int id) {
                        // Dismissed, an item that acted itself, or an editor closed meanwhile.
                        if (auto* editor = weak.get(); editor != nullptr && id > 0)
                            editor->applyEffectChoice (e, id);
                    });
}

void HalvorEditor::applyEffectChoice (Effect e, int id)
{
    // Ids from the phaser's menu are not handled here.
    if (e == Effect::phaser)
        return;
    // The place items share the menu's one result id with the divisions or reverb types, so they
    // get the first look; an id they accept must not go on to be read as a list index.
    if (auto* place = processor().parameters().getParameter (e == Effect::delay ? "delay_place" : "reverb_place"))
        if (phasermenu::applyPlace (id, *place))
            return;
    if (e == Effect::delay)
        menus().chooseDelayDivision (id - 1);
    else if (id >= 1 && id <= choices::reverbType.size())
        setParameter ("reverb_type", (float) (id - 1));
}

// ---- The phaser fader ----------------------------------------------------------------------

void HalvorEditor::wirePhaser()
{
    // Both parameters lead to the same sync, so the fader follows a change of either one, whether
    // it comes from the fader or from elsewhere.
    phaserOn = attach ("phaser_on", [this] (float) { syncPhaserFader(); });
    phaserMix = attach ("phaser_mix", [this] (float) { syncPhaserFader(); });
    auto& fader = phaserFader;
    // Opens a gesture on both parameters because a single drag may write either, depending on
    // whether it touches the bottom. onEnd closes the same two.
    fader.onBegin = [this] {
        phaserOn->beginGesture();
        phaserMix->beginGesture();
    };
    // At the bottom the phaser goes off and its mix stays where it was, for the next lift.
    fader.onChange = [this] (float x) {
        // The fader runs 0 to 1 and the mix in percent: 0.35 writes a mix of 35 and switches the
        // phaser on.
        if (x > 0.0f)
        {
            phaserMix->setValueAsPartOfGesture (x * 100.0f);
            phaserOn->setValueAsPartOfGesture (1.0f);
        }
        else
            phaserOn->setValueAsPartOfGesture (0.0f);
    };
    fader.onEnd = [this] {
        phaserMix->endGesture();
        phaserOn->endGesture();
    };
    fader.onRightClick = [this] { showEffectMenu (Effect::phaser); };
    fader.defaultValue = 0.0f;
    syncPhaserFader();
    sayLeverAs (fader, "PHASER", [this] { return phaserText(); });
    nameOnHover (fader, "PHASER");
}

void HalvorEditor::syncPhaserFader()
{
    // Off shows as 0 whatever the stored mix is; on with a mix of 35 shows 0.35.
    const float f = std::clamp (parameterValue ("phaser_on") > 0.5f ? parameterValue ("phaser_mix") / 100.0f : 0.0f, 0.0f, 1.0f);
    // Skips differences too small to see, which also spares a repaint when the parameters merely
    // echo the fader's own move.
    if (std::abs (f - phaserFader.getValue()) >= 1e-6f)
    {
        phaserFader.setValue (f, false);
        phaserFader.repaint();
    }
}

juce::String HalvorEditor::phaserText() const
{
    // The switch decides before the mix does: off with a stored mix of 35 reads OFF, while on with
    // a mix of 0 reads 0%.
    if (parameterValue ("phaser_on") <= 0.5f)
        return "OFF";
    return juce::String (juce::roundToInt (parameterValue ("phaser_mix"))) + "%";
}
} // namespace halvor
