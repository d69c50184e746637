/*
 * Ties a layout strip to the processor's parameters, and works out the editor's row heights and
 * window proportions. A click on the strip is written to a parameter, whose attachment then
 * updates the strip; presence and place changes instead wait for an async update that rereads the
 * processor. Strip entries and block table rows share the block number as their index, so the two
 * must stay in the same order. The binding holds processor and strip by reference and must be
 * destroyed before either.
 */
#include "editor/EditorStrip.h"

#include "face/Menus.h"
#include "chain/BlockTable.h"
#include "face/PlainValue.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"

#include <cmath>
#include <utility>

namespace ampeditor
{
namespace
{
// Gives null for a null id or one the parameter tree doesn't know, which callers take to mean the
// block has no such switch.
juce::RangedAudioParameter* parameterOf (AmpProcessor& processor, const char* id)
{
    return id != nullptr ? processor.parameters().getParameter (id) : nullptr;
}

bool isOn (AmpProcessor& processor, const char* id)
{
    const auto* value = id != nullptr ? processor.parameters().getRawParameterValue (id) : nullptr;
    return value != nullptr && value->load() > 0.5f;
}

// Rounds to the nearest whole number; in the default rounding mode a half goes to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int even (double v)
{
    return (int) std::nearbyint (v);
}
} // namespace

std::vector<LayoutStrip::Entry> stripEntries (const AmpProcessor& processor)
{
    std::vector<LayoutStrip::Entry> entries;
    for (int n = 0; n < blocks::count; ++n)
    {
        const auto& row = blockTable[(size_t) n];
        LayoutStrip::Entry entry;
        entry.name = row.label;
        // DRIVE is tested before the core flag, so it keeps its own colour whatever that flag
        // says.
        entry.colour = n == blocks::drive ? ui::theme::argb::drive : row.core != 0 ? ui::theme::argb::hot
                                                                                   : ui::theme::argb::accent;
        // A starting value: the binding overwrites it for rows whose switch parameter exists, and
        // the others stay on.
        entry.on = true;
        entry.shown = row.onParameter != nullptr && n != blocks::tuner && processor.hasBlock (n) && processor.blockPresent (n);
        entries.push_back (entry);
    }
    return entries;
}

std::vector<int> stripOrder (bool delayAfterCabinet, bool reverbAfterCabinet)
{
    std::vector<int> order;
    for (int n = 0; n < blocks::count; ++n)
        if (! (n == blocks::delay && delayAfterCabinet) && ! (n == blocks::reverb && reverbAfterCabinet))
            order.push_back (n);
    // The loop leaves out only DELAY and REVERB, so the cabinet is still there to be found. An
    // insert can invalidate iterators, so the next position comes from the one it returns; with
    // both moved the order runs cabinet, DELAY, REVERB.
    auto at = std::find (order.begin(), order.end(), (int) blocks::cabinet) + 1;
    if (delayAfterCabinet)
        at = order.insert (at, blocks::delay) + 1;
    if (reverbAfterCabinet)
        order.insert (at, blocks::reverb);
    return order;
}

void showChecklist (AmpProcessor& processor, juce::Component& at)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("IN THE STRIP");
    std::vector<std::pair<int, bool>> shown;
    for (int n = 0; n < blocks::count; ++n)
        if (processor.hasPresenceSwitch (n))
        {
            shown.emplace_back (n, isOn (processor, blockTable[(size_t) n].presentParameter));
            // Ids are positions in the list plus one, because a menu reports 0 when it is
            // dismissed.
            menu.addItem ((int) shown.size(), blockTable[(size_t) n].label, true, shown.back().second);
        }
    // The component may be deleted while the menu is open; the pointer then turns null and the
    // choice is dropped before the processor is touched.
    juce::Component::SafePointer<juce::Component> target (&at);
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (&at), [&processor, target, shown] (int chosen) {
        // The item flips what the menu showed, whatever moved while it was open.
        if (target != nullptr && chosen >= 1 && chosen <= (int) shown.size())
            setPresent (processor, shown[(size_t) chosen - 1].first, ! shown[(size_t) chosen - 1].second);
    });
}

void setPresent (AmpProcessor& processor, int block, bool on)
{
    if (block < 0 || block >= blocks::count || ! processor.hasBlock (block))
        return;
    if (auto* parameter = parameterOf (processor, blockTable[(size_t) block].presentParameter))
    {
        // A workspace gesture, not a batch: a batch folds its change into the step before,
        // and the user undoes this choice on its own.
        auto& workspace = processor.workspace();
        workspace.beginEdit();
        setPlainValue (*parameter, on ? 1.0f : 0.0f);
        workspace.endEdit();
    }
}

StripBinding::StripBinding (AmpProcessor& owner, LayoutStrip& layoutStrip) : processor (owner), strip (layoutStrip)
{
    strip.entries = stripEntries (processor);
    bool anyPresence = false;
    for (int n = 0; n < blocks::count; ++n)
    {
        const auto& row = blockTable[(size_t) n];
        if (auto* on = parameterOf (processor, row.onParameter))
        {
            // No initial update is requested from the attachments, so the starting state is read
            // by hand.
            strip.entries[(size_t) n].on = on->getValue() > 0.5f;
            attachments.push_back (std::make_unique<juce::ParameterAttachment> (*on, [this, n] (float value) {
                strip.entries[(size_t) n].on = value > 0.5f;
                strip.repaint();
            }));
        }
        if (auto* present = parameterOf (processor, row.presentParameter))
        {
            anyPresence = anyPresence || processor.hasPresenceSwitch (n);
            attachments.push_back (std::make_unique<juce::ParameterAttachment> (*present, [this] (float) {
                // Marks the coming async pass as more than a change of order; a place change
                // triggers the same pass without the flag.
                presenceMoved = true;
                triggerAsyncUpdate();
            }));
        }
    }
    for (const auto* id : { "delay_place", "reverb_place" })
        if (auto* place = parameterOf (processor, id))
            attachments.push_back (std::make_unique<juce::ParameterAttachment> (*place, [this] (float) { triggerAsyncUpdate(); }));
    refreshOrder();

    strip.onToggle = [this] (int n, bool state) {
        if (auto* on = parameterOf (processor, blockTable[(size_t) n].onParameter))
            setPlainValue (*on, state ? 1.0f : 0.0f);
    };
    if (anyPresence)
        strip.setChecklist ([this] (juce::Component& button) { showChecklist (processor, button); });
}

StripBinding::~StripBinding()
{
    // A pending update and the strip's callbacks all lead back to this object, so they are cut
    // before it goes.
    cancelPendingUpdate();
    strip.onToggle = nullptr;
    if (strip.checklistButton != nullptr)
        strip.setChecklist ({});
}

void StripBinding::handleAsyncUpdate()
{
    refreshOrder();
    // The flag is cleared before the callback runs, so a presence change made inside it gets a
    // pass of its own.
    if (! std::exchange (presenceMoved, false))
        return;
    refreshShown();
    if (onPresenceChanged)
        onPresenceChanged();
}

void StripBinding::refreshShown()
{
    const auto fresh = stripEntries (processor);
    // Copies only the shown flag: fresh entries are all marked on, and taking them whole would
    // reset the chevrons.
    for (size_t n = 0; n < fresh.size(); ++n)
        strip.entries[n].shown = fresh[n].shown;
    strip.repaint();
}

void StripBinding::refreshOrder()
{
    auto order = stripOrder (isOn (processor, "delay_place"), isOn (processor, "reverb_place"));
    // An unchanged order causes neither a repaint nor a callback, so a presence change alone
    // doesn't report a new order.
    if (order != strip.order)
    {
        strip.order = std::move (order);
        strip.repaint();
        if (onOrderChanged)
            onOrderChanged();
    }
}

int rowsHeight (const RowFlags& rows)
{
    const auto anyMiddle = rows.middle[0] || rows.middle[1] || rows.middle[2];
    if (rows.allExpanded)
        return 588;
    // Tested before the fifth row, which therefore adds height only beside an open first or middle
    // row. First plus any middle row gives 416, the first alone 204.
    if (! rows.first && ! anyMiddle)
        return 4;
    if (rows.fifth)
        return 416;
    if (rows.first && anyMiddle)
        return 416;
    return 204;
}

void AspectRange::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                               bool top, bool left, bool bottom, bool right)
{
    // The inherited size limits go first, so the aspect correction below has the last word on the
    // bounds.
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);
    const auto h = (double) juce::jmax (bounds.getHeight(), 1);
    if ((top || bottom) && ! (left || right))
    {
        const auto w = (double) bounds.getWidth();
        // The widest aspect sets the least height. At width 1000 with aspects 1 to 2 the height is
        // held between 500 and 1000, so a drag to 400 ends at 500.
        const auto lowest = even (w / maxAspect);
        auto height = bounds.getHeight() < lowest ? lowest : juce::jmin (bounds.getHeight(), even (w / minAspect));
        height = juce::jmax (height, 0);
        if (top)
            bounds.setTop (bounds.getBottom() - height);
        else
            bounds.setHeight (height);
        return;
    }
    const auto narrowest = even (minAspect * h);
    // At height 500 with the same aspects, the width is held between 500 and 1000. The inner
    // maximum keeps the upper bound from falling below the lower one.
    auto width = bounds.getWidth() < narrowest ? narrowest : juce::jmin (bounds.getWidth(), juce::jmax (even (maxAspect * h), narrowest));
    width = juce::jmax (width, 0);
    if (left)
        bounds.setLeft (bounds.getRight() - width);
    else
        bounds.setWidth (width);
}
} // namespace ampeditor
