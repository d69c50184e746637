// The console's menus and what their choices do on the console.

#include "face/console/ConsoleMenus.h"

#include "face/Dialogs.h"
#include "face/Menus.h"
#include "face/PhaserMenu.h"
#include "face/Theme.h"
#include "face/console/Console.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Presets.h"
#include "standalone/inputs/InputMenus.h"
#include "standalone/inputs/Program.h"

#include <cmath>

namespace face
{
namespace
{
const juce::Colour itemColour { ui::theme::argb::accentLight };
// Whole decibels only: showGateMenu prints each entry through an int cast, so -42.5 would read
// "-42 dB" while the full value was set.
constexpr std::array<float, 15> gateThresholds { -80.0f, -75.0f, -70.0f, -65.0f, -60.0f, -55.0f, -50.0f, -45.0f,
                                                 -40.0f, -35.0f, -30.0f, -25.0f, -20.0f, -15.0f, -10.0f };
// Printed with one decimal, so two entries closer than 0.1 dB could look the same in the list.
constexpr std::array<float, 6> limiterCeilings { -0.1f, -0.3f, -0.5f, -1.0f, -2.0f, -3.0f };
// Whole steps, matched against the rounded parameter: 2.6 dB ticks "+3 dB", while 4 dB ticks
// nothing.
constexpr std::array<int, 5> boostLevels { -3, 0, 3, 6, 9 };

// Makes an item without an action of its own, so the menu's result callback has to turn the id
// back into a choice. Ids must start at 1, because 0 is the answer of a menu closed without a
// choice.
juce::PopupMenu::Item idItem (const juce::String& text, int id, bool ticked)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.isTicked = ticked;
    item.colour = itemColour;
    return item;
}

// Any number without a case of its own, 0 included, reads as "Needle".
juce::String displayName (int display)
{
    switch (display)
    {
        case 3: return "Auto";
        case 2: return "Poly";
        case 1: return "Strobe";
        default: return "Needle";
    }
}

// Counts from zero: register 0 is "A", register 2 is "C".
juce::String letter (int n) { return juce::String::charToString ((juce::juce_wchar) ('A' + n)); }

// Goes through fromUTF8 because juce::String's plain char constructor expects ASCII, and these
// bytes lie above that range.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
} // namespace

// ---- Items --------------------------------------------------------------------------------------

juce::PopupMenu::Item ConsoleMenus::choiceItem (const juce::String& text, int itemId, bool ticked,
                                                std::function<void (Console&)> action)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.isTicked = ticked;
    item.colour = ui::theme::accentLight;
    // The item keeps a weak reference because the menu is answered later, when the console may
    // already be deleted; the choice then does nothing. An empty action is allowed and is skipped
    // as well.
    item.action = [weak = juce::WeakReference<Console> (&console), act = std::move (action)] {
        if (auto* c = weak.get(); c != nullptr && act)
            act (*c);
    };
    return item;
}

// Appends a choice that does its own work, so the id only has to be non-zero and unique within
// this menu level. Submenus start again at 1, which is harmless because nobody reads their ids
// back.
void ConsoleMenus::addChoice (juce::PopupMenu& menu, const juce::String& text, bool ticked,
                              std::function<void (Console&)> action, bool enabled)
{
    // The next id is one more than the number of entries so far, separators left out. Section
    // headers and submenu titles do count: in tunerMenu the header "TUNER" makes "On" id 2 and
    // "Mute the amp" id 3.
    int id = 1;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            ++id;
    auto item = choiceItem (text, id, ticked, std::move (action));
    item.isEnabled = enabled;
    menu.addItem (std::move (item));
}

void ConsoleMenus::showAtMouse (juce::PopupMenu menu)
{
    // Every item carries its own action; the answer itself is not needed.
    ui::showListAt (std::move (menu), ui::atPointer (&console), {});
}

// Picks the menu by the part under the point. The point has to be in the coordinates of the parts'
// parent, as getBounds is. The parts are tested in order and the first hit wins; a point outside
// all four opens the settings.
void ConsoleMenus::showMenuFor (juce::Point<float> stagePoint)
{
    // Needed here although most menus below repeat it: the cabinet branch can go straight on to
    // Console::showCabs without another call on the way.
    console.finishGesture();
    const auto inside = [stagePoint] (const juce::Component& part) { return part.getBounds().toFloat().contains (stagePoint); };
    if (inside (console.cabinetLegend()))
        showCabinetMenu();
    else if (inside (console.inMeter()))
        showInputMenu();
    else if (inside (console.outMeter()))
        showOutputMenu();
    else if (inside (console.tunerFace()))
        showTunerMenu();
    else
        showSettingsMenu();
}

// ---- Reverb and delay --------------------------------------------------------------------------

void ConsoleMenus::showReverbMenu()
{
    console.finishGesture();
    juce::PopupMenu menu;
    const int current = juce::roundToInt (console.parameterValue ("reverb_type"));
    // The id is the type's index plus one, which the callback takes off again: type 2 is shown as
    // id 3 and set as 2.0.
    for (int i = 0; i < choices::reverbType.size(); ++i)
        menu.addItem (idItem (choices::reverbType[i], i + 1, i == current));
    // The place section appears only when the processor has this parameter; without it the menu
    // holds just the types.
    if (auto* place = console.processor().parameters().getParameter ("reverb_place"))
    {
        menu.addSeparator();
        phasermenu::addPlace (menu, *place);
    }
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (&console.reverbLegend()),
                    [weak = juce::WeakReference<Console> (&console)] (int result) {
                        auto* c = weak.get();
                        if (c == nullptr || result <= 0)
                            return;
                        // The place gets the first look at the result, and only an id it does not
                        // take is read as a reverb type. In the other order a place's id would be
                        // set as a type. The parameter is looked up afresh rather than captured,
                        // so nothing is held while the menu is open.
                        if (auto* place = c->processor().parameters().getParameter ("reverb_place"))
                            if (phasermenu::applyPlace (result, *place))
                                return;
                        // A complete gesture tells the host of the begin, the change and the end
                        // together, so automation records one step.
                        if (c->reverbAttachment != nullptr)
                            c->reverbAttachment->setValueAsCompleteGesture ((float) (result - 1));
                    });
}

// Uses fixed ids from 1 instead of counting as addChoice does, so the menu passed in must not
// already use those ids. The caller hands the result minus one to chooseDelayDivision.
void ConsoleMenus::addDelayDivisions (juce::PopupMenu& menu)
{
    const int current = juce::roundToInt (console.parameterValue ("delay_div"));
    for (int i = 0; i < choices::delayDivisions.size(); ++i)
        menu.addItem (idItem (choices::delayDivisions[i], i + 1, i == current));
    // The tempo line is for a host only; as a program the list ends with the divisions, without a
    // trailing separator.
    if (console.isProgram())
        return;
    menu.addSeparator();
    // Read once as the menu is built, so an open menu does not follow the tempo. 120 reads "HOST
    // 120.0 BPM"; zero or less reads "HOST  (no tempo)".
    const float bpm = console.processor().hostTempo();
    juce::PopupMenu::Item host (bpm > 0.0f ? "HOST  " + juce::String (bpm, 1) + " BPM" : juce::String ("HOST  (no tempo)"));
    // A line to read, not to choose: it is disabled, and its id of -1 lies outside the divisions'
    // ids, so it could not pass for one of them.
    host.itemID = -1;
    host.isEnabled = false;
    menu.addItem (std::move (host));
}

void ConsoleMenus::showDelayMenu()
{
    console.finishGesture();
    juce::PopupMenu menu;
    addDelayDivisions (menu);
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (&console.divisionLegend()),
                    [weak = juce::WeakReference<Console> (&console)] (int result) {
                        // A menu closed without a choice answers 0, which arrives as index -1 and
                        // is turned away by the range check there.
                        if (auto* c = weak.get())
                            c->menus().chooseDelayDivision (result - 1);
                    });
}

void ConsoleMenus::chooseDelayDivision (int index)
{
    if (index >= 0 && index < choices::delayDivisions.size() && console.divisionAttachment != nullptr)
        console.divisionAttachment->setValueAsCompleteGesture ((float) index);
}

// ---- Tuner, gate, output and boost -------------------------------------------------------------

void ConsoleMenus::showTunerMenu()
{
    console.finishGesture();
    ui::showListAt (tunerMenu(), ui::atPointer (&console), {});
}

// Builds the menu without showing it; showTunerMenu does that.
juce::PopupMenu ConsoleMenus::tunerMenu()
{
    // Both states are captured as the menu is built, and each choice sets the opposite of what its
    // tick showed. If the parameter changes while the menu is open, the choice still does what the
    // user saw offered. Muting can be chosen only while the tuner is on.
    const bool on = console.parameterValue ("tuner_on") > 0.5f, muted = console.parameterValue ("tuner_mute") > 0.5f;
    juce::PopupMenu menu;
    menu.addSectionHeader ("TUNER");
    addChoice (menu, "On", on, [on] (Console& c) { c.setParameter ("tuner_on", on ? 0.0f : 1.0f); });
    addChoice (
        menu, "Mute the amp", muted, [muted] (Console& c) { c.setParameter ("tuner_mute", muted ? 0.0f : 1.0f); }, on);

    const auto& product = console.processor().product();
    // A stored pitch between the allowed ones shows as the nearest of them.
    const int reference = prefs::humtune::nearestReferenceHz (*prefs::humtune::tunerReferenceHz (product));
    juce::PopupMenu references;
    // Reference and display are written to the product's preferences, whereas On and Mute set
    // parameters.
    for (const int hz : prefs::humtune::referenceHz)
        addChoice (references, juce::String (hz) + " Hz", hz == reference,
                   [hz] (Console& c) { prefs::humtune::setTunerReferenceHz (c.processor().product(), hz); });
    menu.addSubMenu ("Reference  A = " + juce::String (reference) + " Hz", references);

    // Poly and Auto are chosen elsewhere; here they only name themselves in the title.
    const int display = *prefs::humtune::tunerDisplay (product);
    juce::PopupMenu displays;
    // With display 2 or 3 stored, neither entry is ticked, and the title alone tells it, as in
    // "Display  Poly".
    for (const int d : { 0, 1 })
        addChoice (displays, displayName (d), d == display,
                   [d] (Console& c) { prefs::humtune::setTunerDisplay (c.processor().product(), d); });
    menu.addSubMenu ("Display  " + displayName (display), displays);
    return menu;
}

void ConsoleMenus::showGateMenu()
{
    console.finishGesture();
    const bool on = console.parameterValue ("gate_on") > 0.5f;
    juce::PopupMenu menu;
    menu.addSectionHeader ("GATE");
    // The hum learner is cancelled before the gate learner starts, so that the two do not listen
    // at once. The same choice in showSettingsMenu keeps this order too.
    addChoice (menu, "Learn", console.gateLearner().active(), [] (Console& c) {
        c.humLearner().cancel();
        c.gateLearner().start();
    });
    addChoice (menu, "On", on, [on] (Console& c) { c.setParameter ("gate_on", on ? 0.0f : 1.0f); });

    const float threshold = console.parameterValue ("gate_threshold");
    juce::PopupMenu thresholds;
    for (const float v : gateThresholds)
        addChoice (thresholds, juce::String ((int) v) + " dB", Console::thresholdTicked (v, threshold),
                   [v] (Console& c) { c.setParameter ("gate_threshold", v); });
    // With the gate off the submenu is greyed, but its title still tells the stored threshold.
    menu.addSubMenu ("Threshold  " + juce::String (Console::wholeDecibels (threshold)) + " dB", thresholds, on);

    // The closing and the muting point: a submenu of the choice's names, titled by the current one.
    const auto addNames = [this, &menu, on] (const char* id, const juce::String& title, const juce::StringArray& names) {
        // The actions below copy the pointer `id`, not its text, and run after this function has
        // returned. Pass string literals only; the characters of a temporary string would be gone
        // by then.
        const int current = juce::roundToInt (console.parameterValue (id));
        juce::PopupMenu sub;
        for (int i = 0; i < names.size(); ++i)
            addChoice (sub, names[i], i == current, [id, i] (Console& c) { c.setParameter (id, (float) i); });
        // An index outside the names leaves the title without a name instead of reading past the
        // list.
        menu.addSubMenu (title + (juce::isPositiveAndBelow (current, names.size()) ? names[current] : juce::String()), sub, on);
    };
    addNames ("gate_decay", "Closes  ", choices::gateDecay);
    addNames ("gate_pos", "Mutes at  ", choices::gateMuteAt);
    ui::showListAt (menu, ui::atPointer (&console), {});
}

void ConsoleMenus::showOutputMenu()
{
    console.finishGesture();
    const bool on = console.parameterValue ("limiter_on") > 0.5f;
    const float ceiling = console.parameterValue ("limiter_ceiling");
    juce::PopupMenu menu;
    menu.addSectionHeader ("LIMITER");
    addChoice (menu, "On", on, [on] (Console& c) { c.setParameter ("limiter_on", on ? 0.0f : 1.0f); });
    menu.addSectionHeader ("CEILING");
    // With the limiter off the ceilings cannot be chosen, yet the current one keeps its tick.
    for (const float e : limiterCeilings)
        addChoice (
            menu, juce::String (e, 1) + " dB", Console::ceilingTicked (e, ceiling),
            [e] (Console& c) { c.setParameter ("limiter_ceiling", e); }, on);
    ui::showListAt (menu, ui::atPointer (&console), {});
}

void ConsoleMenus::addBoostLevels (juce::PopupMenu& menu)
{
    menu.addSectionHeader ("TURBO OUTPUT");
    const int current = juce::roundToInt (console.parameterValue ("out_boost"));
    // Only positive levels need a sign added: the list reads "-3 dB", "0 dB", "+3 dB" and so on.
    for (const int v : boostLevels)
        addChoice (menu, (v > 0 ? "+" : "") + juce::String (v) + " dB", v == current,
                   [v] (Console& c) { c.setParameter ("out_boost", (float) v); });
}

void ConsoleMenus::showBoostMenu()
{
    console.finishGesture();
    juce::PopupMenu menu;
    addBoostLevels (menu);
    ui::showListAt (menu, ui::atPointer (&console), {});
}

// ---- Settings, input and drive -----------------------------------------------------------------

bool ConsoleMenus::addInputLines (juce::PopupMenu& menu, bool withHeader)
{
    // The answer tells whether there are lines to show: on false, showInputMenu opens the settings
    // instead and showSettingsMenu leaves out its "IN" submenu.
    return standaloneInputs::addConsoleInputLines (menu, withHeader, console.processor());
}

juce::String ConsoleMenus::inputSummary() const { return standaloneInputs::consoleInputSummary (console.processor()); }

void ConsoleMenus::showInputMenu()
{
    console.finishGesture();
    juce::PopupMenu menu;
    // The menu begun here is dropped, and showSettingsMenu builds its own from the start.
    if (! addInputLines (menu, true))
        return showSettingsMenu();
    showAtMouse (std::move (menu));
}

void ConsoleMenus::showSettingsMenu()
{
    console.finishGesture();
    juce::PopupMenu menu;
    // The window's sections come first, so they stand on top; the ids addChoice gives afterwards
    // count on from whatever was added here.
    console.addWindowSections (menu);

    menu.addSectionHeader ("INPUT");
    // Filled apart from the main menu, so that the submenu is attached only when there is
    // something in it.
    juce::PopupMenu lines;
    if (addInputLines (lines, false))
        menu.addSubMenu ("IN  " + inputSummary(), lines, true);
    // Entry 0 of driveSteps is turning without snapping, entry 1 with it; the title and the ticks
    // both rely on that order.
    const bool snaps = console.driveSnaps();
    juce::PopupMenu turns;
    addChoice (turns, ::choices::driveSteps[0], ! snaps, [] (Console& c) { c.setDriveSnaps (false); });
    addChoice (turns, ::choices::driveSteps[1], snaps, [] (Console& c) { c.setDriveSnaps (true); });
    menu.addSubMenu ("DRIVE turns  " + ::choices::driveSteps[snaps ? 1 : 0], turns, true);

    menu.addSectionHeader ("OUTPUT");
    const int stereo = (int) std::lround (console.parameterValue ("stereo_mode"));
    for (int i = 0; i < ::choices::stereoMode.size(); ++i)
        addChoice (menu, ::choices::stereoMode[i], stereo == i, [i] (Console& c) { c.setParameter ("stereo_mode", (float) i); });

    menu.addSectionHeader ("GATE");
    addChoice (menu, "Learn", console.gateLearner().active(), [] (Console& c) {
        c.humLearner().cancel();
        c.gateLearner().start();
    });
    const bool gateOn = console.parameterValue ("gate_on") > 0.5f;
    addChoice (menu, "On", gateOn, [gateOn] (Console& c) { c.setParameter ("gate_on", gateOn ? 0.0f : 1.0f); });

    // Both conditions are needed: the console must run as a program, and the program object must
    // exist.
    if (console.isProgram() && standaloneInputs::program() != nullptr)
    {
        menu.addSeparator();
        addChoice (menu, "MIDI...", false, [] (Console& c) { c.showMidiPanel(); });
    }

    auto& processor = console.processor();
    const bool bass = processor.product().kind == ProductKind::bass;
    // Without tracks for this kind of amp the whole section is left out, its header included.
    if (::demo::tracksAvailable (bass))
    {
        menu.addSectionHeader ("DEMO");
        addChoice (menu, "Play", processor.chain().demo().isPlaying(), [] (Console& c) { c.playDemo(); });
        const auto& titles = ::demo::trackTitles (bass).titles;
        // A negative index counts as the first track, so one title is ticked even then.
        const int chosen = std::max (0, processor.demoIndex());
        for (int i = 0; i < titles.size(); ++i)
            addChoice (menu, titles[i], i == chosen, [i] (Console& c) { c.selectDemoTrack (i); });
    }
    showAtMouse (std::move (menu));
}

void ConsoleMenus::showDriveMenu()
{
    console.finishGesture();
    const bool snaps = console.driveSnaps();
    juce::PopupMenu menu;
    menu.addSectionHeader ("DRIVE TURNS");
    // The ids are set by hand here, which is fine as long as they differ: the actions do the work
    // and no result is read.
    menu.addItem (choiceItem (::choices::driveSteps[0], 1, ! snaps, [] (Console& c) { c.setDriveSnaps (false); }));
    menu.addItem (choiceItem (::choices::driveSteps[1], 2, snaps, [] (Console& c) { c.setDriveSnaps (true); }));
    menu.addSeparator();
    // Only the wording follows the snapping; both texts lead to the same saveCapture.
    menu.addItem (choiceItem (snaps ? "Save the current sound as .nam..." : "Save the nearest capture as .nam...", 3, false,
                              [] (Console& c) { c.saveCapture(); }));
    showAtMouse (std::move (menu));
}

// ---- Registers and presets ---------------------------------------------------------------------

void ConsoleMenus::showRegisterMenu (int n)
{
    const int count = console.processor().workspace().config().registers;
    const auto& keys = console.registerKeys();
    // Checked against the keys as well as the register count, because the menu is anchored to
    // keys[n] below.
    if (n < 0 || n >= count || n >= (int) keys.size())
        return;
    juce::PopupMenu menu;
    // The id stays tied to the target even though n is left out. With four registers and n = 1 the
    // ids are 1, 3 and 4; "Copy B to D" is 4 and becomes copyRegister (1, 3).
    for (int i = 0; i < count; ++i)
        if (i != n)
            menu.addItem (i + 1, "Copy " + letter (n) + " to " + letter (i));
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (keys[(size_t) n].get()),
                    [weak = juce::WeakReference<Console> (&console), n] (int chosen) {
                        // The register count may have changed since the menu opened; copyRegister
                        // checks both indices again and drops the copy while the workspace is
                        // busy.
                        if (auto* c = weak.get(); c != nullptr && chosen > 0)
                            c->copyRegister (n, chosen - 1);
                    });
}

void ConsoleMenus::showPresetMenu()
{
    auto* presets = console.presets();
    if (presets == nullptr)
        return;
    const auto names = presets->list();
    const auto current = presets->current();
    // Whether the current name stands for a stored preset. Rename and Delete need one, and
    // choosePreset uses it to decide if "Save" has to ask for a name.
    const bool known = presets->exists (current);

    juce::PopupMenu menu;
    menu.addSectionHeader (current.isEmpty() ? juce::String ("No preset") : presets->changed() ? current + "  (changed)"
                                                                                               : current);
    // Presets count from 100 to stay clear of the commands 1 to 5: the third name is 102, and 102
    // - 100 gives index 2 again.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (100 + i, names[i], true, names[i] == current);
    menu.addSeparator();
    menu.addItem (1, "Save");
    menu.addItem (2, "Save as" + ellipsis);
    menu.addItem (3, "Rename" + ellipsis, known);
    menu.addItem (4, "Delete", known);
    menu.addSeparator();
    menu.addItem (5, "Init");
    // The list, the current name and `known` travel with the callback as copies, so a result is
    // read against the menu the user saw, even if the presets have changed since.
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (&console.presetLegend()),
                    [weak = juce::WeakReference<Console> (&console), names, current, known] (int chosen) {
                        if (auto* c = weak.get())
                            c->menus().choosePreset (chosen, names, current, known);
                    });
}

// Carries out a result of showPresetMenu: 100 and up loads a name, 1 to 5 are the commands, and
// anything below 1 is a closed menu. The other arguments must be those the menu was built from.
void ConsoleMenus::choosePreset (int result, const juce::StringArray& names, const juce::String& current, bool known)
{
    auto* presets = console.presets();
    if (result < 1 || presets == nullptr)
        return;
    console.finishGesture();
    const juce::WeakReference<Console> weak (&console);
    // Brings the console up to date after a dialog's answer, which may come when the call at the
    // end of this function has long been made.
    const auto afterwards = [weak] {
        if (auto* c = weak.get())
            c->timerCallback();
    };

    if (result >= 100 && result - 100 < names.size())
    {
        const auto& name = names[result - 100];
        if (! presets->load (name))
            dialogs::refuse ("Not loaded", name + "\n\nThis preset is another amp's, or no preset at all.", &console);
    }
    else if (result == 1 && known)
    {
        console.savePresetAs (current);
    }
    else if (result == 1 || result == 2)
    {
        // "Save as" comes here, and so does "Save" when the current name is not a stored preset.
        // savePresetAs reports a refusal itself.
        dialogs::prompt ("Save preset", current, &console, [weak, afterwards] (juce::String typed) {
            if (auto* c = weak.get())
                c->savePresetAs (typed);
            afterwards();
        });
    }
    else if (result == 3)
    {
        dialogs::prompt ("Rename preset", current, &console, [weak, afterwards] (juce::String typed) {
            auto* c = weak.get();
            if (c == nullptr || c->presets() == nullptr)
                return;
            // A failed rename stays silent when the typed name, trimmed, is the one the preset
            // already has: confirming the dialog unchanged is no error.
            if (const auto done = c->presets()->rename (typed); ! done.ok && typed.trim() != c->presets()->current())
                dialogs::refuse ("Not renamed", done.message, c);
            afterwards();
        });
    }
    else if (result == 4)
    {
        ui::Alert ask;
        ask.title = "Delete preset";
        ask.message = "Delete \"" + current + "\"? Its file is removed for good.";
        ask.buttons = { "Delete", "Cancel" };
        ask.question = true;
        // Another preset may have been loaded while the question stood open, and remove() takes no
        // name, so the current one is compared with the captured name first. Button 0 is "Delete",
        // the first in the list above.
        dialogs::alert (std::move (ask), &console, [weak, current, afterwards] (int button) {
            auto* c = weak.get();
            // Only the preset asked about goes, and only on "Delete".
            if (c != nullptr && button == 0 && c->presets() != nullptr && c->presets()->current() == current)
                c->presets()->remove();
            afterwards();
        });
    }
    else if (result == 5)
    {
        presets->init();
    }
    // Covers the choices that finish at once, such as loading and "Init"; the dialogs refresh
    // again through `afterwards`.
    console.timerCallback();
}

// ---- Cabinets ----------------------------------------------------------------------------------

void ConsoleMenus::showCabinetMenu()
{
    // Drawn cabinets are offered as a plain menu here; otherwise the console shows its own cabinet
    // view.
    if (console.drawnCabinets())
        showDrawnCabs();
    else
        console.showCabs();
}

void ConsoleMenus::showDrawnCabs()
{
    console.finishGesture();
    auto* channels = console.channels();
    if (channels == nullptr)
        return;
    const bool on = channels->cabOn();
    const int current = channels->drawnCabinet();
    juce::PopupMenu menu;
    menu.addSectionHeader ("CABINET");
    const int count = (int) channels->channelLineup().cabinets.size();
    // The loop index is the cabinet's number in the lineup and is what selectCabinet gets. While
    // the cabinet is off no name is ticked, only "CABINET OFF", although a current one is still
    // set.
    for (int i = 0; i < count; ++i)
        addChoice (menu, channels->cabinetName (i), on && i == current, [i] (Console& c) {
            // Choosing a name also switches the cabinet on. It is selected first, so the one
            // switched on is already the new one, and the face is synced last, once both changes
            // are made.
            c.channels()->selectCabinet (i);
            c.channels()->setCabOn (true);
            c.syncToChannel();
        });
    menu.addSeparator();
    addChoice (menu, "CABINET OFF", ! on, [] (Console& c) { c.switchCabinet(); });
    ui::showListAt (menu, ui::atPointer (&console), [] (int) {});
}
} // namespace face
