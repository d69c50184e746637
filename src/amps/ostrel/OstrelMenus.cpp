// The Ostrel editor's own menus: the glass's view, frame rate and light, and the screen's view.

#include "amps/ostrel/OstrelEditor.h"
#include "appkit/SettingsStore.h"
#include "face/Menus.h"
#include "processor/AmpProcessor.h"
#include "appkit/Prefs.h"

namespace ostrel
{
void OstrelEditor::addWindowSections (juce::PopupMenu& menu)
{
    // The console's own window section (full screen in a program's window) comes first.
    Console::addWindowSections (menu);

    menu.addSectionHeader ("LANDSCAPE");
    const bool gpuFailed = windscreen->stats().failed;
    for (int i = 0; i < skin->views.size(); ++i)
        menus().addChoice (
            menu, skin->views[i], windscreen->messageSide.view == static_cast<scenery::View> (i),
            [i] (Console& c) { static_cast<OstrelEditor&> (c).chooseView (static_cast<scenery::View> (i)); },
            i != 0 || ! gpuFailed);

    const bool still = windscreen->messageSide.view == scenery::View::still;
    for (const int fps : { 60, 30 })
        menus().addChoice (
            menu, juce::String (fps) + " frames a second", windscreen->messageSide.frameRate == fps,
            [fps] (Console& c) {
                auto& self = static_cast<OstrelEditor&> (c);
                mirelka::appkit::SettingsStore::storeFor (juce::String (self.processor().product().name)).set ("landscape_fps", fps);
                self.windscreen->messageSide.frameRate = frameRateFor (fps);
            },
            ! still);

    const bool lit = litByGuitar != nullptr && litByGuitar->load();
    menus().addChoice (menu, "Lit by the guitar", lit, [] (Console& c) {
        auto& self = static_cast<OstrelEditor&> (c);
        const bool on = ! (self.litByGuitar != nullptr && self.litByGuitar->load());
        // The cell first: the render thread reads it every frame, never the file.
        if (self.litByGuitar != nullptr)
            self.litByGuitar->store (on);
        mirelka::appkit::SettingsStore::storeFor (juce::String (self.processor().product().name)).set (prefs::keys::viewLitByGuitar, on);
    });
}

void OstrelEditor::addScreenViews (juce::PopupMenu& menu)
{
    menu.addSectionHeader ("SCREEN");
    const auto& names = face::Monitor::viewNames();
    for (int i = 1; i <= 5 && i < names.size(); ++i)
        menus().addChoice (menu, names[i], monitor.getMode() == i, [i] (Console& c) {
            auto& self = static_cast<OstrelEditor&> (c);
            mirelka::appkit::SettingsStore::storeFor (juce::String (self.processor().product().name)).set ("screen", i);
            self.monitor.setMode (i);
        });
}

void OstrelEditor::showScreenMenu()
{
    finishGesture();
    juce::PopupMenu menu;
    addScreenViews (menu);
    // The tuner reads out on this screen: its menu is reached from here.
    menu.addSeparator();
    menu.addSubMenu ("TUNER", menus().tunerMenu());
    ui::showListAt (menu, ui::atPointer (this), [] (int) {});
}

void OstrelEditor::showWindowMenu()
{
    finishGesture();
    juce::PopupMenu menu;
    addWindowSections (menu);
    // Each item runs its own action; the chosen number carries nothing more.
    ui::showListAt (menu, ui::atPointer (this), [] (int) {});
}
} // namespace ostrel
