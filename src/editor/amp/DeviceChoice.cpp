// The amp block's device choice: the device menu, the per-device memory, the channel lever,
// the controls built for the loaded rig's selectors and tone switches, the EQ mode, and the
// nameplate refresh that brings all of them up to date.

#include "editor/amp/CapturedBlockPanel.h"

#include "editor/amp/Curves.h"
#include "editor/amp/DeviceMemory.h"
#include "editor/menus/BassMenus.h"
#include "editor/widgets/DevicePhoto.h"
#include "editor/widgets/OnFirst.h"
#include "editor/widgets/ToneColours.h"
#include "processor/AmpChannels.h"
#include "processor/AmpProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/PreampDevice.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
// Property holding a running number, kept on the memory root and stamped on a device's memory when
// that device is left.
const juce::Identifier turnId { "turn" };
const juce::String dot = juce::String::fromUTF8 ("   \xc2\xb7   ");

juce::String textOf (const std::string& s)
{
    return juce::String::fromUTF8 (s.c_str(), (int) s.size());
}

// False for a control without positions; one position with sections is enough. buildToneSwitches
// uses this to pick the controls that get a switch.
bool carriesPositionSections (const device::ToneControl& c)
{
    return std::any_of (c.positions.begin(), c.positions.end(), [] (const auto& p) { return ! p.sections.empty(); });
}

// Returns the first control with the gain role, or null. The pointer leads into the stage passed
// in, so it must not outlive that stage.
const device::RigControl* gainControlOf (const device::RigStage& stage)
{
    for (const auto& c : stage.captures.controls)
        if (c.role == device::RigControl::Role::gain)
            return &c;
    return nullptr;
}

// Separators are items to the iterator, so they are passed over; a submenu counts as a real item.
bool hasMenuItem (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return true;
    return false;
}
} // namespace

//==============================================================================
void CapturedBlockPanel::chooseDevice (int n)
{
    const auto& packs = captured.packs();
    // The unsigned comparison also rejects negative numbers, since −1 turns into the largest
    // unsigned value.
    if ((unsigned) n >= (unsigned) packs.size())
        return;
    const int cur = device::selectedDevice (processor);
    if (cur == n)
        return;

    // One choice is one undo step, however many parameters it moves.
    auto& workspace = processor.workspace();
    // The early returns all come before this call, which keeps it paired with the endEdit at the
    // end. A return added further down would leave the edit open.
    workspace.beginEdit();
    // A copy, not a reference, so its key and start settings stay usable after the block has
    // selected another device.
    const auto pack = packs[n];
    // The same ids serve to save the old device and to restore the new one.
    const auto ids = describePreamp (processor);
    auto root = ampmemory::memoryRoot (processor);
    // With no device selected before, there are no settings to remember. The save has to come
    // before the device parameter moves, while the parameters still hold the old device's values.
    if (cur >= 0)
    {
        auto child = ampmemory::memoryChild (root, device::deviceKey (packs.getReference (cur)), true);
        for (const auto& id : ids)
            child.setProperty (id, (double) parameterValueOf (processor, id), nullptr);
        // If the root holds 4, both the root and this child now get 5, so the child with the
        // highest number is the device left last.
        const int t = (int) root.getProperty (turnId, 0) + 1;
        root.setProperty (turnId, t, nullptr);
        child.setProperty (turnId, t, nullptr);
    }

    // The parameter moves first, and the block is told to select only if it does not already stand
    // on n afterwards.
    ampmemory::setParameterValue (processor, params::deviceId (prefix), n);
    if (n != captured.selectedIndex())
        captured.select (n);

    // An invalid child means this device has never been remembered, which leads to its start
    // settings below.
    const auto memory = ampmemory::memoryChild (root, device::deviceKey (pack), false);
    if (memory.isValid())
    {
        // An id missing from the memory is skipped, so that parameter keeps the value it had under
        // the previous device.
        for (const auto& id : ids)
            if (memory.hasProperty (id))
                ampmemory::setParameterValue (processor, id, (double) memory.getProperty (id));
    }
    else
    {
        // A first visit sets six knobs and two selectors from the pack and turns the boost off, so
        // none of these carries over from the device before.
        const auto start = pack.startSettings();
        for (int k = 0; k < 6; ++k)
            ampmemory::setParameterValue (processor, params::measId (prefix, k), start.knobs[(size_t) k]);
        for (int k = 0; k < 2; ++k)
            ampmemory::setParameterValue (processor, params::selectorId (prefix, k), start.selectors[(size_t) k]);
        ampmemory::setParameterValue (processor, juce::String (prefix) + "_boost", 0.0);
    }
    // Runs once all parameters are in place. The nameplate refresh follows because it reads the
    // selected device and the parameters back, and both still belong to the same edit.
    core::applyPreampDevice (processor);
    refreshNameplate();
    workspace.endEdit();
}

// Builds the menu from the device tree and sends the pick to chooseDevice. Each entry stands for a
// whole device, and picking it chooses the pack that lastUsedOf names for it.
void CapturedBlockPanel::showDeviceMenu()
{
    // The ticks compare the addresses of entries in this tree with current, so the tree must not
    // be rebuilt until the menu is complete.
    deviceGroups = device::DeviceLibrary::buildTree (captured.packs());
    const auto& packs = captured.packs();
    const auto* current = deviceGroups.entryHolding (device::selectedDevice (processor));
    std::vector<int> ids;

    const auto addEntry = [&] (juce::PopupMenu& target, const device::DeviceLibrary::Device& entry) {
        const int p = device::lastUsedOf (processor, entry);
        juce::PopupMenu::Item item (entry.title);
        // Item ids start at 1 because JUCE reports 0 for a menu closed without a choice. The third
        // entry gets id 3 and is found again at ids[2].
        item.itemID = (int) ids.size() + 1;
        // An index outside the packs only loses the colour here; chooseDevice turns it away if the
        // entry is picked.
        if (juce::isPositiveAndBelow (p, packs.size()))
            item.colour = ui::levelColour (packs.getReference (p).toneType);
        item.isTicked = &entry == current;
        ids.push_back (p);
        target.addItem (std::move (item));
    };

    juce::PopupMenu menu;
    for (const auto* list : { &deviceGroups.factory, &deviceGroups.user })
    {
        // The line is drawn only between two groups that both have entries, so the menu never
        // opens with a separator.
        if (! list->empty() && hasMenuItem (menu))
            menu.addSeparator();
        for (const auto& entry : *list)
            addEntry (menu, entry);
    }
    if (! deviceGroups.folders.empty() && hasMenuItem (menu))
        menu.addSeparator();
    // A named std::function, declared before it is assigned, lets the lambda call itself for
    // nested folders.
    std::function<bool (juce::PopupMenu&, const device::DeviceLibrary::Folder&)> addFolder;
    addFolder = [&] (juce::PopupMenu& parent, const device::DeviceLibrary::Folder& folder) {
        bool ticked = false;
        juce::PopupMenu sub;
        for (const auto& entry : folder.devices)
        {
            ticked = ticked || &entry == current;
            addEntry (sub, entry);
        }
        // The recursive call stands before the "or": the other way round, a folder already ticked
        // would short-circuit and its remaining subfolders would never be added.
        for (const auto& inner : folder.folders)
            ticked = addFolder (sub, inner) || ticked;
        // The tick passes up through the return value, so each folder on the way to the current
        // device is ticked, however deep it lies.
        parent.addSubMenu (folder.name, sub, true, nullptr, ticked);
        return ticked;
    };
    for (const auto& folder : deviceGroups.folders)
        addFolder (menu, folder);

    if (! hasMenuItem (menu))
        return;
    // The callback holds a weak reference and its own copy of ids, so it depends neither on the
    // panel still existing nor on this call's locals.
    juce::WeakReference<CapturedBlockPanel> self (this);
    onfirst::show (menu, this, juce::PopupMenu::Options().withTargetComponent (&deviceBox), [self, ids] (int r) {
        if (auto* panel = self.get(); panel != nullptr && r >= 1 && r <= (int) ids.size())
            panel->chooseDevice (ids[(size_t) r - 1]);
    });
}

// Lets the lever switch between the packs of one device. Two or more names show it, with current
// as the confirmed position; fewer take it away, unless a selector owns it.
void CapturedBlockPanel::showChannels (const juce::StringArray& names, int current)
{
    if (names.size() <= 1 && leverSelector >= 0)
        return;
    if (names.size() >= 2)
    {
        // The detent count is fixed when a lever is built, so another number of names needs a new
        // one. With the same number the lever is kept, and its handle can glide to the new
        // position.
        if (channelLever == nullptr || channelLever->count != names.size())
        {
            if (channelLever != nullptr)
                removeChildComponent (channelLever.get());
            channelLever = std::make_unique<ChannelLever> (names.size());
            addChildComponent (*channelLever);
        }
        // The entry is looked up at each call, since refreshNameplate rebuilds the tree and would
        // leave a stored pointer dangling. chooseDevice ends in that refresh, which calls
        // setChannels and so confirms the move before onChange returns.
        channelLever->onChange = [this] (int k) {
            const auto* entry = deviceGroups.entryHolding (device::selectedDevice (processor));
            if (entry != nullptr && k >= 0 && k < entry->packs.size())
                chooseDevice (entry->packs[k]);
        };
        channelLever->setChannels (names, current);
        channelLever->setTooltip (("CHANNEL: " + names.joinIntoString (dot)).toUpperCase());
        return;
    }
    if (channelLever != nullptr)
    {
        removeChildComponent (channelLever.get());
        channelLever.reset();
    }
}

// Gives each of the rig's first two selectors one control: the boost key, the lever, or a switch
// of its own. The roles are settled first, then each slot is emptied and wired to its parameter.
// refreshNameplate has to rebuild the device tree before this runs, because the lever's role
// depends on it.
void CapturedBlockPanel::buildSelectors()
{
    const auto sels = captured.selectors();
    const bool bass = bassKnobs != nullptr;
    boostSelector = -1;
    // The first selector named "boost" wins, whatever its case or surrounding spaces.
    for (int i = 0; i < std::min (2, sels.size()); ++i)
        if (sels.getReference (i).name.trim().equalsIgnoreCase ("boost"))
        {
            boostSelector = i;
            break;
        }
    leverSelector = -1;
    if (bass)
    {
        // A device with two or more packs already uses the lever for its channels, so a selector
        // gets it only otherwise. It takes the first one with 2 to 4 values that is not the boost:
        // one with 3 qualifies, one with 6 gets a toggle.
        const auto* entry = deviceGroups.entryHolding (device::selectedDevice (processor));
        if (entry == nullptr || entry->packs.size() < 2)
            for (int j = 0; j < std::min (2, sels.size()); ++j)
            {
                const int count = sels.getReference (j).values.size();
                if (j != boostSelector && count >= 2 && count <= 4)
                {
                    leverSelector = j;
                    break;
                }
            }
    }

    // Dropped before the roles are wired again, so that the boost parameter and a boost selector
    // never both drive the key.
    boostAttachment.reset();
    // Bass panels never show the key; the others show it for a boost selector or for any selected
    // device with a name.
    boostShown = ! bass && (boostSelector >= 0 || captured.selectedName().isNotEmpty());
    const auto lightBoost = [this] (bool lit) {
        if (lit != boostKey.on)
        {
            boostKey.on = lit;
            boostKey.repaint();
        }
    };
    // Without a boost selector the key follows the block's own boost parameter, lit above 0.5.
    // With one, the loop below wires it to that selector's parameter.
    if (boostSelector < 0 && boostShown)
    {
        boostKey.setTooltip ("BOOST:   two captures up the GAIN dial, past its top 3 dB harder a step");
        boostAttachment = attach (juce::String (prefix) + "_boost", [lightBoost] (float v) { lightBoost (v > 0.5f); });
        if (boostAttachment != nullptr)
            boostAttachment->sendInitialUpdate();
    }

    for (int a = 0; a < 2; ++a)
    {
        auto& slot = selectorSlots[(size_t) a];
        // The attachment goes first because its callback writes to the controls released after it.
        slot.attachment.reset();
        slot.vswitch.reset();
        slot.toggle.reset();
        slot.labelArea = {};
        slot.positions.clear();
        slot.caption.clear();
        slot.onOff = false;
        // The slot has been emptied by now, so nothing of an earlier rig stays behind when this
        // one has fewer selectors.
        if (a >= sels.size())
            continue;
        const auto& sel = sels.getReference (a);
        for (const auto& v : sel.values)
            slot.positions.add (v.toUpperCase());
        slot.caption = sel.name.toUpperCase();
        // Only this order counts as on/off: a selector listing ON before OFF is treated as two
        // ordinary positions.
        slot.onOff = slot.positions.size() == 2 && slot.positions[0] == "OFF" && slot.positions[1] == "ON";
        const auto tip = slot.caption + ":   " + slot.positions.joinIntoString (dot);
        const auto id = params::selectorId (prefix, a);
        const int count = slot.positions.size();
        // Looks the attachment up by slot number when the user acts, since it is created only
        // after this handler is handed to the control. The value sent is the position's index.
        const auto setComplete = [this, a] (int k) {
            if (auto& att = selectorSlots[(size_t) a].attachment)
                att->setValueAsCompleteGesture ((float) k);
        };

        if (a == boostSelector)
        {
            boostKey.setTooltip (tip);
            // Any position above the first lights the key, so a boost with three positions is lit
            // at 1 and at 2.
            slot.attachment = attach (id, [lightBoost] (float v) { lightBoost (juce::roundToInt (v) > 0); });
        }
        else if (a == leverSelector)
        {
            if (channelLever != nullptr)
                removeChildComponent (channelLever.get());
            channelLever = std::make_unique<ChannelLever> (std::max (1, count));
            channelLever->onChange = setComplete;
            // Position 0 is only a start; the initial update at the end of the loop brings the
            // parameter's own position.
            channelLever->setChannels (slot.positions, 0);
            channelLever->setTooltip (tip);
            addChildComponent (*channelLever);
            // This is the confirming half of the lever's contract: a choice goes out through
            // setComplete to the parameter, and the parameter's value comes back here into
            // setChannels.
            slot.attachment = attach (id, [this, a] (float v) {
                const auto& names = selectorSlots[(size_t) a].positions;
                // The inner max keeps the upper bound at 0 for an empty list; std::clamp needs its
                // bounds in order.
                const int k = std::clamp (juce::roundToInt (v), 0, std::max (names.size() - 1, 0));
                if (channelLever != nullptr)
                    channelLever->setChannels (names, k);
            });
        }
        else
        {
            if (bass)
            {
                slot.toggle = std::make_unique<ToggleSwitch>();
                slot.toggle->captionBeside = true;
                slot.toggle->sliding = true;
                slot.toggle->setContent (slot.caption, slot.positions, 0);
                slot.toggle->setTooltip (tip);
                slot.toggle->onChange = setComplete;
                addAndMakeVisible (*slot.toggle);
            }
            else
            {
                slot.vswitch = std::make_unique<VSwitch>();
                slot.vswitch->colour = ui::theme::hot;
                slot.vswitch->horizontal = true;
                slot.vswitch->showLabels = false;
                slot.vswitch->labels = slot.positions;
                slot.vswitch->position = 0;
                slot.vswitch->setTooltip (tip);
                slot.vswitch->onChange = setComplete;
                addAndMakeVisible (*slot.vswitch);
            }
            slot.attachment = attach (id, [this, a] (float v) {
                auto& s = selectorSlots[(size_t) a];
                const int k = std::clamp (juce::roundToInt (v), 0, std::max (s.positions.size() - 1, 0));
                if (s.vswitch != nullptr)
                {
                    // The position is clamped once more to the switch's own labels, which are what
                    // it draws from. Writing the field directly does not call onChange, so a
                    // parameter update is not sent back as a user's choice.
                    const int own = std::clamp (k, 0, std::max (s.vswitch->labels.size() - 1, 0));
                    if (own != s.vswitch->position)
                    {
                        s.vswitch->position = own;
                        s.vswitch->repaint();
                    }
                }
                if (s.toggle != nullptr)
                {
                    const int own = std::clamp (k, 0, std::max (s.toggle->labels.size() - 1, 0));
                    if (own != s.toggle->position)
                    {
                        s.toggle->setPosition (own, false);
                        s.toggle->repaint();
                    }
                }
                repaint();
            });
        }
        // Sent last, when the control and its attachment both stand in the slot, so the control
        // starts at the parameter's present value.
        if (slot.attachment != nullptr)
            slot.attachment->sendInitialUpdate();
    }
}

// Gives up to two of the rig's stepped tone controls a toggle on bass panels. These parameters run
// from 0 to 1, unlike the selectors, whose value is the position's index.
void CapturedBlockPanel::buildToneSwitches()
{
    for (auto& t : toneSwitches)
    {
        // The attachment's callback holds a bare pointer to the toggle, so it has to be gone
        // before the toggle is.
        t.attachment.reset();
        t.toggle.reset();
    }
    if (bassKnobs == nullptr)
        return;
    const auto controls = captured.player().controls();
    size_t made = 0;
    for (int i = 0; i < 6 && i < (int) controls.size() && made < 2; ++i)
    {
        const auto& control = controls[(size_t) i];
        // Skipped controls still advance i, which names the parameter: if controls 1 and 4
        // qualify, the two toggles drive the parameters of 1 and 4, not of 0 and 1.
        if (control.sweep > 0 || ! carriesPositionSections (control))
            continue;
        auto& entry = toneSwitches[made++];
        juce::StringArray names;
        for (const auto& p : control.positions)
            names.add (ampmemory::positionName (p).toUpperCase());
        const int count = names.size();
        entry.toggle = std::make_unique<ToggleSwitch>();
        entry.toggle->captionBeside = true;
        entry.toggle->sliding = true;
        entry.toggle->setContent (textOf (control.name).toUpperCase(), names, 0);
        entry.toggle->setTooltip (ampmemory::toneSwitchText (textOf (control.name), control));
        // Points at the place that holds the attachment, which is still empty here and is filled
        // further down. The handler reads it at the time of a click.
        auto* attachment = &entry.attachment;
        // Three positions send 0, 0.5 and 1. A single position sends 0, which avoids dividing by
        // zero.
        entry.toggle->onChange = [attachment, count] (int k) {
            if (*attachment != nullptr)
                (*attachment)->setValueAsCompleteGesture (count < 2 ? 0.0f : (float) k / (float) (count - 1));
        };
        addAndMakeVisible (*entry.toggle);
        auto* toggle = entry.toggle.get();
        entry.attachment = attach (params::measId (prefix, i), [toggle, count] (float v) {
            // The way back from value to position: with three positions, 0.5 gives 1, and 0.6
            // gives 1.2, which rounds to 1 as well.
            const int k = std::clamp (juce::roundToInt ((float) (count - 1) * v), 0, std::max (count - 1, 0));
            const int own = std::clamp (k, 0, std::max (toggle->labels.size() - 1, 0));
            if (own != toggle->position)
            {
                toggle->setPosition (own, false);
                toggle->repaint();
            }
        });
        if (entry.attachment != nullptr)
            entry.attachment->sendInitialUpdate();
    }
}

// Describes the rig's swept controls as bands for the EQ display, in the rig's own order. An empty
// result, as for a block with no rig loaded, makes applyEqMode use the standard bands on panels
// other than bass.
std::vector<EqSection::Band> CapturedBlockPanel::nativeBands() const
{
    std::vector<EqSection::Band> bands;
    if (! captured.player().isLoaded())
        return bands;
    const auto controls = captured.player().controls();
    for (int i = 0; i < 6 && i < (int) controls.size(); ++i)
    {
        const auto c = controls[(size_t) i];
        if (c.sweep < 1)
            continue;
        const bool sections = ! c.sections.empty();
        const auto& r = c.trusted;
        // Applies only to controls without sections that have more than one level. A range left
        // wholly at zero counts as not given and passes; a reversed one, such as indices 5 to 3,
        // drops the control. The frequencies are compared only when the upper one is positive.
        if (! sections && r.levels > 1 && (r.lo_hz > 0.0 || r.hi_hz > 0.0 || r.lo_index != 0 || r.hi_index != 0))
            if (r.hi_index < r.lo_index || (r.hi_hz > 0.0 && ! (r.lo_hz < r.hi_hz)))
                continue;

        EqSection::Band band;
        band.name = textOf (c.name).toUpperCase();
        // Counts the bands kept so far, so skipped controls use up no colour; a sixth band takes
        // the first colour again.
        band.colour = EqSection::bandColours()[bands.size() % 5];
        // Uses the control's index and not the band's, so a skipped control does not shift the
        // parameters of those after it.
        band.parameterId = params::measId (prefix, i);
        band.steps = (int) c.positions.size();
        band.isGain = false;
        // The text function keeps its own copy of the control, as it outlives this loop. With a
        // sweep of 10, a value of 0.37 becomes 3.7, rounds to 4, and "4" is looked up; a failed
        // lookup gives an empty text.
        if (! c.positions.empty() && ! sections && c.positions.front().hz > 0.0)
            band.pairText = [c] (double v) {
                const int n = juce::roundToInt ((double) c.sweep * std::clamp (v, 0.0, 1.0));
                double hz = 0.0, q = 0.0;
                if (! c.valueAt (std::to_string (n), hz, q))
                    return juce::String();
                return frequencyText ((float) hz);
            };
        // With full curves at both ends of the travel, the band is placed where turning the dial
        // changes the level most. Both curves must have exactly as many points as the grid,
        // because one index runs through them.
        const int points = c.grid.points;
        if (c.positions.size() > 1 && points > 1 && (int) c.positions.front().db.size() == points
            && (int) c.positions.back().db.size() == points)
        {
            const auto& first = c.positions.front().db;
            const auto& last = c.positions.back().db;
            int b = 0;
            // Only a larger difference replaces the last one, so the lowest of equal peaks wins,
            // and two identical curves leave the band at f_lo.
            double most = 0.0;
            for (int k = 0; k < points; ++k)
                if (const double d = std::abs (last[(size_t) k] - first[(size_t) k]); d > most)
                {
                    most = d;
                    b = k;
                }
            // Turns the index into a frequency on a logarithmic grid: from 20 to 20000 Hz with 4
            // points, index 1 is 20 · 1000^(1/3), or 200 Hz.
            band.frequency = c.grid.f_lo * std::pow (c.grid.f_hi / c.grid.f_lo, (double) b / (double) (points - 1));
        }
        else if (sections)
        {
            // Without such curves, the section with the widest range in dB places the band, the
            // earlier one on a tie. If its frequency is not positive, the band keeps its default.
            const device::SweptSection* widest = nullptr;
            for (const auto& s : c.sections)
                if (widest == nullptr || std::abs (s.range_db[1] - s.range_db[0]) > std::abs (widest->range_db[1] - widest->range_db[0]))
                    widest = &s;
            if (widest != nullptr && widest->hz > 0.0)
                band.frequency = widest->hz;
        }
        bands.push_back (std::move (band));
    }
    return bands;
}

void CapturedBlockPanel::applyEqMode()
{
    auto bands = nativeBands();
    const int m = juce::roundToInt (parameterValueOf (processor, params::eqModeId (prefix)));
    const bool bass = eq.standard == params::EqStandard::bass;
    // Bass goes native whenever the rig has a tone model, whatever the mode parameter says. The
    // others need at least one native band and a mode that rounds to 0.
    const bool native = bass ? captured.hasToneModel() : (! bands.empty() && m == 0);
    // Must come before setBands below, which moves the bands away and would leave nothing to test.
    eq.setMode (native ? 0 : 1, ! bands.empty() && ! bass);
    if (native)
    {
        eq.setBands (std::move (bands));
        // Evaluates the captured block anew for each frequency asked, so the curve follows the
        // rig's present state and not a snapshot.
        eq.setNativeResponse ([this] (double hz) { return ampcurves::rigCurveDb (captured, hz); });
    }
    else
    {
        eq.setBands (eq.standardBands());
        eq.setNativeResponse ({});
    }
}

juce::Image CapturedBlockPanel::pictureOf (int pack)
{
    const auto& packs = captured.packs();
    if (! juce::isPositiveAndBelow (pack, packs.size()))
        return {};
    const auto& p = packs.getReference (pack);
    // The key joins path, picture name and modification stamp, so a file with a new stamp is read
    // again rather than served from the cache.
    const auto key = p.file.getFullPathName() + "|" + textOf (p.rig.picture) + "|" + juce::String (p.modified);
    const auto found = pictures.find (key);
    if (found != pictures.end())
        return found->second;
    // An empty result is stored too, so a pack without a readable picture is not read again at
    // each refresh. JUCE images share their pixels, which keeps the copies cheap.
    auto image = devicephoto::read (p);
    pictures.emplace (key, image);
    return image;
}

// Brings the panel in line with the selected device. The order matters: the device tree first,
// because the lever and the selectors look entries up in it, then the plate, then the controls,
// and the layout last.
void CapturedBlockPanel::refreshNameplate()
{
    const double rate = processor.preparedRate() > 0.0 ? processor.preparedRate() : 48000.0;
    for (auto& s : scopes)
        s->setSampleRate (rate);
    const auto labels = nameplate::dialLabels (captured);

    // Replacing the tree invalidates pointers into the old one, so the entry is fetched only
    // afterwards.
    deviceGroups = device::DeviceLibrary::buildTree (captured.packs());
    const auto& packs = captured.packs();
    const int i = device::selectedDevice (processor);
    const auto* entry = deviceGroups.entryHolding (i);
    std::vector<VoicingSelector::Entry> items;
    if (entry != nullptr)
        items.push_back ({ entry->title, packs.getReference (i).toneType, false });
    deviceBox.setItems (std::move (items));
    deviceBox.setSelected (0);

    // One confirmed position per pack: the index of the selected pack within its device. A device
    // with a single pack passes no names, which leaves the lever to the selectors.
    if (entry != nullptr && entry->packs.size() > 1)
        showChannels (entry->labels, entry->packs.indexOf (i));
    else
        showChannels ({}, -1);

    gearName = nameplate::gearName (captured);
    plateCircuit = scope::parseCircuit (nameplate::circuitText (captured));

    const int n = packs.size();
    // The stored value may lie beyond the present list and is clamped to it. With no packs d would
    // be 0, so compose gets −1 instead, which it passes over.
    const int d = std::clamp (juce::roundToInt (parameterValueOf (processor, params::deviceId (prefix))), 0, std::max (n - 1, 0));
    // compose only appends, so without clearing, the previous device's lines would stay on the
    // plate.
    plateLines.clear();
    plateDetails.clear();
    nameplate::compose (captured, n > 0 ? d : -1, plateLines, plateDetails);
    const auto picture = n > 0 ? pictureOf (d) : juce::Image();

    for (auto& s : scopes)
    {
        s->setCircuit (plateCircuit);
        s->setPlateLines (plateLines);
        s->setPlateDetails (plateDetails);
        s->setPlatePicture (picture);
    }
    if (! hasPhoto() && viz == DeviceScope::photo)
        setViz (DeviceScope::device);

    // One step per label of the gain dial; without a gain control there are no labels and the
    // steps become 0.
    const int detents = std::max (labels.size(), 0);
    if (gain.steps != detents)
    {
        gain.steps = detents;
        gain.repaint();
    }
    const auto dial = textOf (captured.player().gainControlName());
    gain.setCaption (dial.isEmpty() ? juce::String ("GAIN") : dial.toUpperCase());

    for (auto& c : controlSlots)
        c = {};

    // These create controls that have no bounds yet, so resized has to follow them.
    buildSelectors();
    buildToneSwitches();
    applyEqMode();
    resized();
    repaint();
}

//==============================================================================
namespace nameplate
{
// The texts of the gain control's positions, empty when no rig is loaded or it has no gain
// control. The control's labels are preferred, and its raw values stand in when it has none.
juce::StringArray dialLabels (const core::CapturedBlock& block)
{
    juce::StringArray labels;
    if (! block.player().isLoaded())
        return labels;
    if (const auto* control = gainControlOf (block.player().loadedStage()))
        for (const auto& text : control->labels.empty() ? control->values : control->labels)
            labels.add (textOf (text));
    return labels;
}

juce::String circuitText (const core::CapturedBlock& block)
{
    return block.player().isLoaded() ? textOf (block.player().loadedStage().circuit) : juce::String();
}

juce::String gearName (const core::CapturedBlock& block)
{
    if (! block.player().isLoaded())
        return {};
    const auto& stage = block.player().loadedStage();
    const auto make = textOf (stage.make), model = textOf (stage.model);
    return make.isNotEmpty() ? make + " " + model : model;
}

// Finds how many captures the gain dial can step through with all other settings held. Files are
// grouped by those other settings and the largest group is the answer.
int capturesOnDial (const core::CapturedBlock& block)
{
    if (! block.player().isLoaded())
        return 0;
    const auto& stage = block.player().loadedStage();
    const auto* control = gainControlOf (stage);
    // The dial is told from the other settings by its name, so a control without one cannot be
    // counted.
    if (control == nullptr || control->name.empty())
        return 0;
    // Gains 1, 2 and 3 with bright=on and gains 1 and 2 with bright=off make the keys "bright=on;"
    // with 3 files and "bright=off;" with 2, so the result is 3.
    std::map<std::string, int> counts;
    int most = 0;
    for (const auto& file : stage.captures.files)
    {
        std::string key;
        for (const auto& [name, value] : file.settings)
            if (name != control->name)
                key += name + "=" + value + ";";
        most = std::max (most, ++counts[key]);
    }
    return most;
}

// Appends the plate's text: the name, maker, circuit and capture count go to lines, the origin and
// credits to details. The part about the pack follows d, while the circuit and the count come from
// the rig that is loaded.
void compose (const core::CapturedBlock& block, int d, juce::StringArray& lines, juce::StringArray& details)
{
    const auto& packs = block.packs();
    if (juce::isPositiveAndBelow (d, packs.size()))
    {
        const auto& pack = packs.getReference (d);
        lines.add (pack.displayName().toUpperCase());
        const auto& chain = pack.rig.chain;
        // The first stage of one of these three kinds stands for the whole chain; maker, year,
        // serial number and origin all come from it.
        const auto gear = std::find_if (chain.begin(), chain.end(), [] (const device::RigStage& s) {
            return s.kind == device::RigStage::Kind::nam || s.kind == device::RigStage::Kind::ir
                   || s.kind == device::RigStage::Kind::eq;
        });
        if (gear != chain.end())
        {
            const auto make = textOf (gear->make).trim();
            if (make.isNotEmpty())
                lines.add (make.toUpperCase());
            // Year and serial number share one line, as in "1972 · S/N A12". Either one alone
            // appears without the dot, and with neither there is no line.
            juce::StringArray yearSerial;
            if (gear->year > 0)
                yearSerial.add (juce::String (gear->year));
            const auto serial = textOf (gear->serial_number).trim().toUpperCase();
            if (serial.isNotEmpty())
                yearSerial.add ("S/N " + serial);
            if (! yearSerial.isEmpty())
                details.add (yearSerial.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 ")));
            const auto designed = textOf (gear->designed_in).trim().toUpperCase();
            const auto made = textOf (gear->made_in).trim().toUpperCase();
            // Both places are already trimmed and upper-cased, so "Usa" and "USA" count as equal
            // and give just "MADE IN USA".
            if (made.isNotEmpty())
                details.add (designed.isNotEmpty() && designed != made
                                 ? "DESIGNED IN " + designed + juce::String::fromUTF8 (" \xc2\xb7 ") + "MADE IN " + made
                                 : "MADE IN " + made);
            else if (designed.isNotEmpty())
                details.add ("DESIGNED IN " + designed);
        }
        const auto by = textOf (pack.rig.modeled_by).trim();
        if (by.isNotEmpty())
            details.add ("CAPTURED BY " + by.toUpperCase());
    }
    // Stands outside the check on d, so a loaded rig shows its circuit even when no pack is
    // chosen. Commas become dots: "a,b" reads "A · B".
    const auto circuit = circuitText (block).trim();
    if (circuit.isNotEmpty())
        lines.add (circuit.toUpperCase().replace (",", juce::String::fromUTF8 (" \xc2\xb7 ")));
    if (const int e = capturesOnDial (block); e > 0)
        lines.add (juce::String (e) + (e == 1 ? " CAPTURE" : " CAPTURES") + " ON THE DIAL");
}
} // namespace nameplate
