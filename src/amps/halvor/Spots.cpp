#include "amps/halvor/Spots.h"

#include "amps/halvor/CabinLayers.h"
#include "amps/halvor/HalvorEditor.h"
#include "amps/halvor/Signs.h"
#include "amps/halvor/sky/Cockpit.h"

#include <algorithm>

namespace halvor
{
void Spot::mouseEnter (const juce::MouseEvent&)
{
    if (onHover)
        onHover (true);
}

void Spot::mouseExit (const juce::MouseEvent&)
{
    if (onHover)
        onHover (false);
}

void Spot::mouseUp (const juce::MouseEvent& event)
{
    // The right button opens menus elsewhere; a press dragged off the spot is taken back.
    if (! action || event.mods.isPopupMenu())
        return;
    const auto at = event.position;
    if (at.x < 0.0f || at.y < 0.0f || at.x >= (float) getWidth() || at.y >= (float) getHeight())
        return;
    // Run from a copy: the action may open a menu or replace this very spot.
    const auto run = action;
    run();
}

Hover::Hover (juce::Component& component, std::function<void (bool)> callback) : onHover (std::move (callback)), target (&component)
{
    component.addMouseListener (this, true);
}

Hover::~Hover()
{
    if (auto* c = target.getComponent())
        c->removeMouseListener (this);
}

void Hover::mouseEnter (const juce::MouseEvent&)
{
    if (onHover)
        onHover (true);
}

void Hover::mouseExit (const juce::MouseEvent&)
{
    if (onHover)
        onHover (false);
}

juce::Rectangle<float> transformedBounds (const juce::Component& component)
{
    // The framework's bounds in the parent are the box round the transformed area already,
    // but in whole units: the float box keeps a turn's fractions.
    const auto bounds = component.getBounds().toFloat();
    return component.isTransformed() ? bounds.transformedBy (component.getTransform()) : bounds;
}

// ---- The editor's spots and hover names ----------------------------------------------------

void HalvorEditor::showName (juce::Rectangle<float> area, const juce::String& name, bool entering)
{
    // 14 units above the middle of the area's top edge; an empty text hides the tag.
    nameTag().setText ({ area.getX() + area.getWidth() / 2.0f, area.getY() - 14.0f }, entering ? name : juce::String());
}

HalvorEditor::Spot& HalvorEditor::spot (juce::Rectangle<float> area, const juce::String& name, std::function<void()> action)
{
    spots.push_back (std::make_unique<Spot>());
    auto& s = *spots.back();
    s.name = name;
    s.setTitle (name);
    s.action = std::move (action);
    s.onHover = [this, &s] (bool entering) { showName (s.getBounds().toFloat(), s.name, entering); };
    s.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addOverlay (s);
    s.setBounds (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()), juce::roundToInt (area.getWidth()),
                 juce::roundToInt (area.getHeight()));
    return s;
}

void HalvorEditor::nameOnHover (juce::Component& component, const juce::String& name)
{
    auto* c = &component;
    hovers.push_back (std::make_unique<Hover> (component, [this, c, name] (bool entering) {
        auto area = transformedBounds (*c);
        // The tag lives on the stage: a part inside another is named from where it shows there.
        if (auto* parent = c->getParentComponent(); parent != nullptr && parent != &stage())
            area = stage().getLocalArea (parent, area);
        showName (area, name, entering);
    }));
}

void HalvorEditor::layToneSpots()
{
    // The console lays its tone model again on every channel sync (an undo step, a cabinet
    // that finishes drawing): the same spots stay, so a name shown under a resting pointer
    // is not taken away by a rebuild that changed nothing.
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> wanted;
    for (const auto& [label, area] : cabinLayers.labelAreas())
        if (signs::kindOf (label).has_value())
            wanted.emplace_back (label, area.toNearestInt());
    const bool same = wanted.size() == toneSpots.size()
                      && std::equal (wanted.begin(), wanted.end(), toneSpots.begin(), [] (const auto& w, const auto& s) {
                             return s->getComponentID() == "sign-" + w.first.toLowerCase() && s->getBounds() == w.second;
                         });
    if (same)
        return;

    bool hovered = false;
    for (const auto& s : toneSpots)
        hovered = hovered || s->isMouseOver (false);
    toneSpots.clear();
    if (hovered)
        nameTag().setText ({ 0.0f, -14.0f }, {});

    for (const auto& [label, area] : wanted)
    {
        toneSpots.push_back (std::make_unique<Spot>());
        auto& s = *toneSpots.back();
        s.name = label.toUpperCase();
        s.setTitle (s.name);
        s.onHover = [this, &s] (bool entering) { showName (s.getBounds().toFloat(), s.name, entering); };
        addOverlay (s);
        s.setBounds (area);
        s.setComponentID ("sign-" + label.toLowerCase());
    }
}

void HalvorEditor::layoutToneModel (const ToneModel& model)
{
    cabinLayers.setSockets (model);
    layToneSpots();
}

void HalvorEditor::placeSpots()
{
    // The keys and the gain knob are the console's; the rest are this editor's.
    nameOnHover (undoKey(), "UNDO");
    nameOnHover (redoKey(), "REDO");
    for (size_t k = 0; k < registerKeys().size(); ++k)
        nameOnHover (*registerKeys()[k], "REGISTER " + juce::String::charToString ((juce::juce_wchar) ('A' + k)));
    nameOnHover (Console::drive(), "GAIN");
    nameOnHover (compKnob, "COMP");
    nameOnHover (lever, "TELEGRAPH");
    nameOnHover (cabinetScreen, "CABINET");

    const char* const stops[] = { "PARK", "CLEAN", "DIRTY" };
    for (int j = 0; j < 3; ++j)
    {
        const auto mark = signs::leverMarkArea (j);
        const juce::Rectangle<float> area (mark.getX() - 3.0f, mark.getY() - 3.0f, std::max (0.0f, mark.getWidth() + 6.0f),
                                           std::max (0.0f, mark.getHeight() + 6.0f));
        spot (area, stops[j], [this, j] { moveLever (j, true, true); })
            .setComponentID ("sign-" + juce::String (stops[j]).toLowerCase());
    }

    spot ({ 66, 896, 66, 22 }, "GATE", [this] { menus().showGateMenu(); }).setComponentID ("gate");
    spot ({ 1562, 896, 66, 22 }, "LIMITER", [this] { menus().showOutputMenu(); }).setComponentID ("limiter");
    const char* const plates[] = { "DELAY", "PHASER", "REVERB" };
    const Effect effects[] = { Effect::delay, Effect::phaser, Effect::reverb };
    for (int i = 0; i < 3; ++i)
    {
        const float cx = 1082.0f + 40.0f * (float) i;
        std::function<void()> menu;
        // An amp without a phaser has no menu behind its plate.
        if (effects[i] != Effect::phaser || hasPhaser())
            menu = [this, e = effects[i]] { showEffectMenu (e); };
        spot ({ cx - 18.666666f, 763.0f, 37.333332f, 20.0f }, plates[i], std::move (menu))
            .setComponentID (juce::String (plates[i]).toLowerCase() + "-plate");
    }
    spot ({ 316.66666f, 763.0f, 94.0f, 20.0f }, "COMP", {}).setComponentID ("sign-comp");
    spot ({ 429.3333f, 763.0f, 112.0f, 20.0f }, "GAIN", {}).setComponentID ("sign-gain");
    for (const auto& band : places::bands)
    {
        if (juce::String (band.id) == "band_reverb")
            continue;
        const juce::String label (band.label);
        const juce::Rectangle<float> area ((float) (band.centre.x - band.width / 2), (float) (band.centre.y - band.height / 2),
                                           (float) band.width, (float) band.height);
        spot (area, label.toUpperCase(), {}).setComponentID ("sign-" + label.toLowerCase());
    }

    layToneSpots();
}
} // namespace halvor
