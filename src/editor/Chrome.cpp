/*
 * Lays out the bar across the top and turns clicks on it into calls on the processor and its
 * Workspace. A register or undo click changes the Workspace, whose change callback runs refresh,
 * and that re-reads selection, change marks, histories and preset name into the widgets. The
 * processor holds the preset name and the cell only shows it. A save under a new name passes from
 * the menu through a prompt, a name check and, for a name in use, a replace question before
 * anything is written. Menus and boxes answer later, so their callbacks hold a weak reference and
 * do nothing once the bar is gone.
 */
#include "editor/Chrome.h"

#include "face/Menus.h"
#include "face/TextPrompt.h"
#include "face/sources/Links.h"
#include "face/Fonts.h"
#include "face/MakerLogo.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"
#include "processor/Presets.h"

namespace
{
/** Ids of the preset menu's fixed items; the presets themselves count from 1. */
enum PresetItem
{
    // Starting at 10000 leaves the ids 1 to 9999 to the presets; save follows as 10001 and reset
    // ends at 10004. This first item is shown disabled, so the menu's callback has no branch for
    // it.
    noPresets = 10000,
    save,
    saveAs,
    deleteItem,
    reset
};

// Counts up from 'A', so index 0 gives "A" and index 3 gives "D".
juce::String letter (int index)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + index));
}

// Tells of a refusal and passes no callback, so nothing waits for the user's answer: callers
// return right after it.
void tellNot (const juce::String& verdict, const juce::String& why, juce::Component* target)
{
    ui::Alert alert;
    alert.title = verdict;
    alert.message = why;
    alert.warning = true;
    ui::showAlert (alert, target);
}
} // namespace

Chrome::Layout Chrome::layoutFor (int width, int height, int brandWidth, int registerCount)
{
    Layout layout;
    // At least 360 px stay free right of the brand. The gap, undo pair, gear, full screen, spacer
    // and registers take 10 + 76 + 40 + 40 + 6 + 124 = 296 of them, which leaves the preset cell
    // 64, or 50 after its margins.
    const auto b = juce::jmin (width - 360, brandWidth);
    layout.brand = { 0, 0, juce::jmax (b, 0), height };

    // The unclamped brand width places the row: a bar narrower than 360 px starts it left of
    // its edge rather than squeezing every item.
    auto r = juce::jmax (width - b, 0);
    const auto gap = juce::jmin (10, r);
    auto x = b + gap;
    r -= gap;
    // Zero for a bar of 34 px or more, so the row stays at the top of a taller one; a 30 px bar
    // gives -2 and the row overhangs by 2 px above and below.
    const auto y0 = (juce::jmin (height, 34) - 34) / 2;

    const auto cu = juce::jmin (r, 34);
    const auto cr = juce::jmin (r - cu, 34);
    layout.undo = { x + 3, y0 + 3, juce::jmax (cu - 6, 0), 28 };
    layout.redo = { x + cu + 3, y0 + 3, juce::jmax (cr - 6, 0), 28 };
    const auto pair = juce::jmin (r, 76);
    x += pair;
    r -= pair;

    // From here r is the width still free between x and the items already placed at the right.
    // With width 1000 and a brand of 200, x is 286 and r 714: the gear lands at 964, full screen
    // at 924, and r drops to 634.
    const auto cg = juce::jmin (r, 40);
    layout.gear = { width - cg + 4, y0 + 2, juce::jmax (cg - 8, 0), 30 };
    r -= cg;
    const auto cf = juce::jmin (r, 40);
    layout.fullScreen = { x + r - cf + 4, y0 + 2, juce::jmax (cf - 8, 0), 30 };
    r -= cf;

    r -= juce::jmin (r, 6);
    const auto rg = juce::jmin (r, 124);
    r -= rg;
    const juce::Rectangle<int> strip { x + 6, y0 + 3, juce::jmax (rg - 12, 0), 28 };
    // Keeps the division below from dividing by zero when there are no registers.
    const auto n = juce::jmax (registerCount, 1);
    const auto cell = strip.getWidth() / n;
    auto cellX = strip.getX();
    auto left = strip.getWidth();
    for (int i = 0; i < registerCount; ++i)
    {
        // The last register takes what the whole-number division left over: three registers in 112
        // px get 37, 37 and 38.
        const auto w = i < registerCount - 1 ? juce::jmin (cell, left) : left;
        layout.registers.push_back ({ cellX + 2, y0 + 3, juce::jmax (w - 4, 0), 28 });
        cellX += w;
        left -= w;
    }
    layout.preset = { x + rg + 7, y0 + 2, juce::jmax (r - 14, 0), 30 };
    return layout;
}

Chrome::Chrome (AmpProcessor& owner) : processor (owner)
{
    theme.background = ui::theme::buttonFill;
    theme.hover = juce::Colours::transparentBlack;
    theme.accent = ui::theme::accent;
    theme.hot = ui::theme::hot;
    theme.text = ui::theme::text;
    theme.mutedText = ui::theme::textMuted;
    theme.bright = juce::Colours::white;
    theme.typeface = mirelka::appkit::chrome::brandTypeface();
    theme.tracking = 0.06f;

    const auto& product = processor.product();
    brand.name = product.name;
    brand.byline = "by Quillmoor";
    brand.nameHeight = 26.0f;
    brand.bylineHeight = 16.0f;
    brand.bandHeight = 34;
    // The brand gets a copy of its own, so the shared logo stays untouched.
    if (const auto* logo = mirelka::appkit::makerLogo())
        brand.logo = logo->createCopy();
    brand.typeface = face::typeface();
    brand.bass = product.kind == ProductKind::bass;
    brand.link = links::productPage (product, processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone);
    addAndMakeVisible (brand);

    for (auto* button : { &undoButton, &redoButton, &gearButton })
    {
        button->iconColour = ui::theme::textMuted;
        button->frameFill = ui::theme::buttonFill;
        addAndMakeVisible (*button);
    }
    auto& workspace = processor.workspace();
    // The handlers refer to the processor's Workspace itself, not to this constructor's local
    // name, and so rely on it outliving the bar.
    undoButton.onClick = [&workspace] { workspace.undo(); };
    redoButton.onClick = [&workspace] { workspace.redo(); };
    gearButton.onClick = [this] { gearAction(); };
    fullScreenButton.onClick = [this] {
        // Tested at the click, because the editor can only set the callback after this constructor
        // has run.
        if (onFullScreen)
            onFullScreen();
    };
    fullScreenButton.colour = ui::theme::textMuted;
    fullScreenButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (fullScreenButton);

    for (int i = 0; i < workspace.config().registers; ++i)
    {
        auto button = std::make_unique<mirelka::appkit::chrome::RegisterButton>();
        // The cast picks out the button's theme part, so the assignment copies the colours and
        // type settings and nothing else. It is a copy: a later change to theme would not reach
        // the button.
        static_cast<mirelka::appkit::chrome::ChromeTheme&> (*button) = theme;
        button->setButtonText (letter (i));
        button->index = i;
        button->fontHeight = 14.5f;
        button->onClick = [&workspace, i] { workspace.selectSnap (i); };
        button->onMenu = [this, i] { showRegisterMenu (i); };
        button->onDrop = [&workspace] (int from, int to) { workspace.placeSnap (from, to); };
        addAndMakeVisible (*button);
        registerButtons.push_back (std::move (button));
    }

    presetCell = std::make_unique<mirelka::appkit::chrome::PresetCell> (theme);
    presetCell->onClick = [this] { showPresetMenu(); };
    presetCell->setText (processor.presetName());
    addAndMakeVisible (*presetCell);

    // Installed last, since refresh uses the register buttons and the preset cell, which must
    // exist by then. The direct call after it shows the state the Workspace already has.
    workspace.onChange = [this] { refresh(); };
    refresh();
}

Chrome::~Chrome()
{
    // The Workspace outlives the editor: it must not call into a bar that is going.
    processor.workspace().onChange = nullptr;
}

void Chrome::resized()
{
    // The brand holds the whole bar while its preferred width is asked, and gets its final place
    // from the layout afterwards.
    brand.setBounds (getLocalBounds());
    // Passing the number of buttons gives the layout exactly one rectangle for each, which the
    // indexing below relies on.
    const auto layout = layoutFor (getWidth(), getHeight(), juce::roundToInt (brand.preferredWidth()), (int) registerButtons.size());
    brand.setBounds (layout.brand);
    undoButton.setBounds (layout.undo);
    redoButton.setBounds (layout.redo);
    gearButton.setBounds (layout.gear);
    fullScreenButton.setBounds (layout.fullScreen);
    for (size_t i = 0; i < registerButtons.size(); ++i)
        registerButtons[i]->setBounds (layout.registers[i]);
    presetCell->setBounds (layout.preset);
}

void Chrome::refresh()
{
    const auto& workspace = processor.workspace();
    for (size_t i = 0; i < registerButtons.size(); ++i)
    {
        auto& button = *registerButtons[i];
        // Without a notification the button does not act as if clicked, which would select the
        // register again from inside the Workspace's own change callback.
        button.setToggleState ((int) i == workspace.active(), juce::dontSendNotification);
        const auto changed = workspace.hasChanges ((int) i);
        // Repaints only when the mark really changed, as this runs on every Workspace change.
        if (button.stored != changed)
        {
            button.stored = changed;
            button.repaint();
        }
    }
    // Each register has its own history, so undo and redo are enabled by the active one alone.
    const auto& active = workspace.slot (workspace.active());
    undoButton.setEnabled (! active.history.empty());
    redoButton.setEnabled (! active.redo.empty());
    // A restored state brings the name of its preset.
    if (presetCell->name != processor.presetName())
        presetCell->setText (processor.presetName());
}

void Chrome::showRegisterMenu (int n)
{
    if (n < 0 || n >= (int) registerButtons.size())
        return;
    juce::PopupMenu menu;
    // Ids are the register index plus one, because 0 means the menu was dismissed. Register n is
    // skipped without renumbering: the menu of B holds ids 1, 3 and 4, and choosing 3 copies
    // register 1 onto register 2.
    for (int i = 0; i < (int) registerButtons.size(); ++i)
        if (i != n)
            menu.addItem (i + 1, "Copy " + letter (n) + " to " + letter (i));
    juce::WeakReference<Chrome> self (this);
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (registerButtons[(size_t) n].get()), [self, n] (int chosen) {
        if (self != nullptr && chosen > 0)
            self->processor.workspace().placeSnap (n, chosen - 1);
    });
}

void Chrome::gearAction()
{
    if (onGear)
        onGear (gearButton.getScreenBounds().getBottomLeft());
}

const juce::String& Chrome::presetName() const
{
    return processor.presetName();
}

void Chrome::setPresetName (const juce::String& name)
{
    processor.setPresetName (name);
    // Reads the name back from the processor, so the cell shows what is held there.
    presetCell->setText (processor.presetName());
}

void Chrome::showPresetMenu()
{
    const auto names = mirelka::appkit::presetNames (processor.product());
    juce::PopupMenu menu;
    if (names.isEmpty())
        menu.addItem (noPresets, "No presets yet", false);
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i], true, names[i] == presetName());
    menu.addSeparator();
    menu.addItem (save, "Save");
    menu.addItem (saveAs, juce::String::fromUTF8 ("Save as\xe2\x80\xa6"));
    menu.addSeparator();
    // Greyed unless the current name is among the stored presets, so there is a file to delete.
    menu.addItem (deleteItem, "Delete", names.contains (presetName()));
    menu.addSeparator();
    menu.addItem (reset, "Reset to default");

    juce::WeakReference<Chrome> self (this);
    // The list of names travels with the callback, so the chosen number is looked up in the list
    // the user saw even if the stored presets change meanwhile.
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (&presetCell->item), [self, names] (int chosen) {
        if (self == nullptr || chosen == 0)
            return;
        if (chosen >= 1 && chosen <= names.size())
            self->loadPreset (names[chosen - 1]);
        else if (chosen == save)
            self->savePreset (false);
        else if (chosen == saveAs)
            self->savePreset (true);
        else if (chosen == deleteItem)
            self->deleteCurrentPreset();
        else if (chosen == reset)
        {
            self->processor.resetToDefaults();
            self->setPresetName ("Default");
        }
    });
}

void Chrome::loadPreset (const juce::String& name)
{
    const auto result = presets::load (processor, name);
    // Only a preset that really arrived names the sound; a refusal says why instead.
    if (! result.ok)
    {
        tellNot ("Not loaded", result.message, this);
        return;
    }
    setPresetName (name);
}

void Chrome::savePreset (bool saveAs)
{
    // Save overwrites without a question only when the current name belongs to a stored preset.
    // Otherwise, and for Save as, the prompt opens with the current name filled in.
    if (! saveAs && mirelka::appkit::presetNames (processor.product()).indexOf (presetName()) >= 0)
    {
        storePreset (presetName());
        return;
    }
    askName (presetName());
}

void Chrome::askName (const juce::String& initialText)
{
    juce::WeakReference<Chrome> self (this);
    mirelka::appkit::textPrompt ("Save preset", initialText, [self] (juce::String typed) {
        // Trimmed before the check, so " Lead " is checked and stored as "Lead".
        if (self != nullptr)
            self->saveTyped (typed.trim());
    });
}

void Chrome::saveTyped (const juce::String& name)
{
    // An empty reason means the name is acceptable. This comes before the name is used to find a
    // file.
    if (const auto why = presets::whyNotAName (name); why.isNotEmpty())
    {
        tellNot ("Not saved", why, this);
        return;
    }
    if (! presets::fileFor (processor.product(), name).existsAsFile())
    {
        storePreset (name);
        return;
    }
    // Another preset of that name would be lost for good: ask first.
    ui::Alert ask;
    ask.title = "Replace preset";
    ask.message = "A preset named \"" + name + "\" exists already. Replace it with the current sound?";
    ask.buttons = { "Replace", "Cancel" };
    juce::WeakReference<Chrome> self (this);
    // Button 0 is the first in the list, "Replace"; any other answer writes nothing.
    ui::showAlert (ask, this, [self, name] (int button) {
        if (self != nullptr && button == 0)
            self->storePreset (name);
    });
}

// Every save ends here. The name changes only after a successful write, so a refusal leaves the
// old one in the cell.
void Chrome::storePreset (const juce::String& name)
{
    if (name.isEmpty())
        return;
    const auto result = presets::save (processor, name);
    if (! result.ok)
    {
        tellNot ("Not saved", result.message, this);
        return;
    }
    setPresetName (name);
}

void Chrome::deleteCurrentPreset()
{
    const auto name = presetName();
    // Fixed before the question is asked, so the answer applies to the preset named in the box.
    const auto file = presets::fileFor (processor.product(), name);
    // The file is deleted outright, so the user confirms first.
    ui::Alert ask;
    ask.title = "Delete preset";
    ask.message = "Delete the preset \"" + name + "\"? It cannot be brought back.";
    ask.buttons = { "Delete", "Cancel" };
    juce::WeakReference<Chrome> self (this);
    ui::showAlert (ask, this, [self, file] (int button) {
        if (self == nullptr || button != 0)
            return;
        // A file that is already gone counts as deleted and raises no message.
        if (file != juce::File() && file.existsAsFile() && ! file.deleteFile())
        {
            tellNot ("Not deleted", "The preset file could not be deleted.", self.get());
            return;
        }
        // Only the name goes back to "Default"; the current sound is left as it is.
        self->setPresetName ("Default");
    });
}
