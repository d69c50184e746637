#pragma once

#include "appkit/ui/Brand.h"
#include "appkit/ui/Chrome.h"
#include "appkit/ui/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AmpProcessor;

/** The strip across the top of the flagship editor: the brand, undo and redo, the registers A
    to D, the preset cell with its menu, the full-screen icon and the gear. It works on the
    processor's Workspace directly and follows it through the Workspace's change callback,
    which it installs when built and removes first when destroyed. Message thread. */
class Chrome : public juce::Component, public juce::DragAndDropContainer
{
public:
    /** Every child's place, in pixels of the bar. */
    struct Layout
    {
        juce::Rectangle<int> brand, undo, redo, gear, fullScreen, preset;
        std::vector<juce::Rectangle<int>> registers;
    };

    /** The bar's layout for its size, the width the brand asks for and the register count:
        the brand at the left, the undo pair after a 10 px gap, gear and full screen from the
        right, the registers and the preset cell in between, all in a row 34 px high centred
        (and overhanging) in a lower bar. */
    static Layout layoutFor (int width, int height, int brandWidth, int registerCount);

    explicit Chrome (AmpProcessor& processor);
    ~Chrome() override;

    /** Called with the gear's bottom-left corner in screen coordinates; set by the editor. */
    std::function<void (juce::Point<int>)> onGear;
    /** Called by the full-screen icon; set by the editor. */
    std::function<void()> onFullScreen;

    /** Places the children by layoutFor. */
    void resized() override;

    /** Brings the registers' selection and change marks and undo and redo up to the Workspace. */
    void refresh();
    /** Register n's menu: copy it onto each other register. */
    void showRegisterMenu (int n);

    /** The preset cell's menu: the presets, Save, Save as…, Delete and Reset to default. */
    void showPresetMenu();
    /** Loads a preset into the active register as one undo step; a refusal is told in a box. */
    void loadPreset (const juce::String& name);
    /** Saves under the current preset's name, or asks for a name (always for Save as…). */
    void savePreset (bool saveAs);
    /** Writes the current sound as the named preset; a refusal is told in a box. */
    void storePreset (const juce::String& name);
    /** Asks, then deletes the current preset's file. */
    void deleteCurrentPreset();

    /** The current preset's name, "Default" at start; shown in the preset cell. */
    const juce::String& presetName() const;

    /** The bar's widgets. */
    mirelka::appkit::TwoLineBrand brand;
    mirelka::appkit::IconButton undoButton { 2 }, redoButton { 3 }, gearButton { 4 };
    mirelka::appkit::FullScreenIcon fullScreenButton;
    std::vector<std::unique_ptr<mirelka::appkit::chrome::RegisterButton>> registerButtons;
    std::unique_ptr<mirelka::appkit::chrome::PresetCell> presetCell;

private:
    void setPresetName (const juce::String& name);
    void askName (const juce::String& initialText);
    void saveTyped (const juce::String& name);
    void gearAction();

    AmpProcessor& processor;
    mirelka::appkit::chrome::ChromeTheme theme;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Chrome)
    JUCE_DECLARE_NON_COPYABLE (Chrome)
};
