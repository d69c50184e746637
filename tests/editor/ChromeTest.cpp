// The chrome bar over a real VarnelAmp: its layout as numbers, the registers through clicks,
// menus and real drags, undo and redo, the preset menu with its loads, saves, prompts and
// refusals, and the product page link.

#include "../processor/BassProduct.h"
#include "appkit/Folders.h"
#include "appkit/ui/BuildFacts.h"
#include "face/Menus.h"
#include "capture/device/DeviceLibrary.h"
#include "editor/Chrome.h"
#include "face/sources/Links.h"
#include "face/Fonts.h"
#include "processor/AmpProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/Presets.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

// Pins the bar's geometry to literal pixels, so a change to any gap or size in layoutFor has to be
// repeated here on purpose. It needs no processor or window, because layoutFor works from the four
// numbers it is given.
TEST (ChromeLayout, TheWorkedExamplesAsNumbers)
{
    using R = juce::Rectangle<int>;
    const auto wide = Chrome::layoutFor (1000, 40, 200, 4);
    // The row runs left to right from the brand's right edge. Undo starts 13 px after it (200 + 13
    // = 213), and redo starts 6 px after undo ends (213 + 28 + 6 = 247).
    EXPECT_EQ (wide.brand, R (0, 0, 200, 40));
    EXPECT_EQ (wide.undo, R (213, 3, 28, 28));
    EXPECT_EQ (wide.redo, R (247, 3, 28, 28));
    ASSERT_EQ (wide.registers.size(), 4u);
    // Each register is 24 px wide with a 4 px gap, hence the step of 28. The last one ends at 378
    // + 24 = 402, and the preset cell starts 15 px further on.
    const int registerX[] = { 294, 322, 350, 378 };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (wide.registers[i], R (registerX[i], 3, 24, 28)) << i;
    // The preset cell takes the width left between the registers and the right-hand buttons: it
    // ends at 417 + 490 = 907, 17 px before the full-screen button. The gear ends at 996, 4 px
    // from the bar's edge.
    EXPECT_EQ (wide.preset, R (417, 2, 490, 30));
    EXPECT_EQ (wide.fullScreen, R (924, 2, 32, 30));
    EXPECT_EQ (wide.gear, R (964, 2, 32, 30));

    // A bar lower than the 34 px row centres it and lets it overhang.
    const auto low = Chrome::layoutFor (1000, 30, 200, 4);
    // In the 34 px row a 28 px button is inset by 3 and the 30 px preset cell by 2. A 30 px bar
    // moves the row up by (34 - 30) / 2 = 2, which leaves 1 and 0.
    EXPECT_EQ (low.undo.getY(), 1);
    EXPECT_EQ (low.preset.getY(), 0);
    EXPECT_EQ (low.brand.getHeight(), 30);

    // Narrower than 360 px: the brand gets nothing and the row starts left of the edge.
    const auto narrow = Chrome::layoutFor (300, 40, 200, 4);
    EXPECT_EQ (narrow.brand.getWidth(), 0);
    // The row starts at 300 - 360 = -60, and undo keeps its 13 px offset from there: -60 + 13 =
    // -47.
    EXPECT_EQ (narrow.undo.getX(), -47);

    // Whatever the width, nothing has a negative size and the last register takes the rest.
    for (const int w : { 0, 40, 120, 361, 640, 1921 })
    {
        // The widths lie on both sides of the 360 px limit. 361 is the tightest case above it,
        // with a single pixel over, and 0 is a bar that has not been sized yet.
        const auto l = Chrome::layoutFor (w, 40, 180, 4);
        for (const auto& r : { l.brand, l.undo, l.redo, l.gear, l.fullScreen, l.preset })
            EXPECT_GE (juce::jmin (r.getWidth(), r.getHeight()), 0) << w;
    }
}

// The path depends on the kind of amp (amps or bass-amps) and the medium on whether the link comes
// from the plugin or the app. Two products times two flags cover each pairing once.
TEST (ProductPage, WholeAddressesOnTheMakersSite)
{
    // The host part is taken from the build facts, so the table below fixes only what productPage
    // appends to it.
    const juce::String site = mirelka::appkit::buildFacts::makerSite;
    struct Case
    {
        const Product& product;
        bool app;
        const char* tail;
    };
    const Case cases[] = {
        { products::varnel(), false, "/mirelka/amps/varnelamp?utm_source=varnelamp&utm_medium=plugin" },
        { products::varnel(), true, "/mirelka/amps/varnelamp?utm_source=varnelamp&utm_medium=app" },
        { qmtest::bassProduct(), false, "/mirelka/bass-amps/testbass?utm_source=testbass&utm_medium=plugin" },
        { qmtest::bassProduct(), true, "/mirelka/bass-amps/testbass?utm_source=testbass&utm_medium=app" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (links::productPage (c.product, c.app), site + c.tail);
}

// A plain copy of what one menu item shows. Tests can still inspect the rows after the menu they
// came from has gone.
struct MenuRow
{
    int id;
    juce::String text;
    bool enabled, ticked, separator;
};

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    // The iterator stays on the top level by default, so the items of a submenu would not appear.
    // Separators do count as rows, which matters to tests that compare row counts and indices.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSeparator });
    }
    return rows;
}

/** A VarnelAmp that plays, with a home of its own and the build's factory data. */
class ChromeOnAProcessor : public ::testing::Test
{
protected:
    /** Set by a derived fixture whose tests open real windows. */
    bool needsDisplay = false;
    // Null unless needsDisplay is set, so the tests that open no real window also run where there
    // is no display.
    std::unique_ptr<qmtest::ScopedDisplay> screen;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    // These two are plain members, so the private home and the factory folder variable are in
    // place before SetUp copies a device or builds a processor. They also outlive everything that
    // TearDown resets.
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };
    std::unique_ptr<AmpProcessor> processor;
    std::unique_ptr<Chrome> chrome;
    // Each alert the code raises lands here instead of on the screen, and alertAnswer is given
    // back as the zero-based index of the pressed button. With the buttons Delete and Cancel, 0
    // deletes and 1 cancels.
    std::vector<ui::Alert> alerts;
    int alertAnswer = 0;

    void SetUp() override
    {
        // The display comes first: the framework connects to it when its GUI starts.
        if (needsDisplay)
        {
            screen = std::make_unique<qmtest::ScopedDisplay>();
            QM_SKIP_WITHOUT_DISPLAY (*screen);
        }
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // The pack has to be in the Devices folder before the processor exists, so that the
        // processor's device list can include it.
        addUserDevice();
        processor = std::make_unique<AmpProcessor> (products::varnel());
        processor->setPlayConfigDetails (2, 2, 48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        play();
        chrome = std::make_unique<Chrome> (*processor);
        chrome->setSize (1000, 40);
        // The hook captures this fixture, so TearDown has to remove it before the fixture dies.
        ui::setAlertAnswerForTests ([this] (const ui::Alert& a) {
            alerts.push_back (a);
            return alertAnswer;
        });
    }

    // Takes things down in reverse order of need: the hooks that capture test state, the bar that
    // refers to the processor, the processor, the GUI framework and last the display it is
    // connected to. It also runs after a skipped SetUp, where resetting a null pointer does
    // nothing.
    void TearDown() override
    {
        ui::setAlertAnswerForTests ({});
        ui::setListAnswerForTests ({});
        chrome.reset();
        processor.reset();
        gui.reset();
        screen.reset();
    }

    /** A second device beside the factory one: a factory pack of another amp in the user's
        Devices folder. */
    static void addUserDevice()
    {
        const juce::File factory { QM_FACTORY_BUILD_DIR };
        const auto pack = factory.getChildFile ("guitar-butler-clean-527c.varnelrig.zip");
        const auto devices = device::DeviceLibrary::userDevicesFolder ("VarnelAmp");
        // A fresh home has no Devices folder, and copying a file does not create the missing
        // parent.
        devices.createDirectory();
        pack.copyFileTo (devices.getChildFile (pack.getFileName()));
    }

    /** A block of sound through the processor, so that the chain really runs. */
    void play()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        // A sine of 0.1 radian per sample at amplitude 0.3, about 764 Hz at 48 kHz. A new
        // AudioBuffer is not cleared, so the second channel has to be filled as well, here with a
        // copy of the first.
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.1f));
        buffer.copyFrom (1, 0, buffer, 0, 0, 256);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // Lets the message loop run for the given milliseconds. Tests need it after triggerClick,
    // which only posts the click: without a pump the assertions would run before the button's
    // handler.
    void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Moves a parameter (plain value) as the host would, then lets the history take it. */
    void turn (const juce::String& id, float plain)
    {
        // The id must name an existing parameter. The assertion leaves only this helper, not the
        // calling test, so a wrong id fails here while the test goes on.
        auto* p = processor->parameters().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
        // The commit closes the change as a history step of its own. Tests that call turn twice
        // rely on having something to undo after each call.
        processor->workspace().commit();
    }

    float valueOf (const juce::String& id) { return processor->parameters().getRawParameterValue (id)->load(); }

    /** Opens the preset menu, answers with the item of the text (0: dismiss), returns its rows. */
    std::vector<MenuRow> choosePreset (const juce::String& text)
    {
        std::vector<MenuRow> rows;
        // The first row with the same text wins. Presets are listed above the commands, so a test
        // preset named "Save" would be chosen instead of the command.
        ui::setListAnswerForTests ([&] (const juce::PopupMenu& m, const juce::PopupMenu::Options&) {
            rows = rowsOf (m);
            for (const auto& r : rows)
                if (r.text == text && text.isNotEmpty())
                    return r.id;
            // No match dismisses the menu. Empty text is never compared, since separators have
            // empty text too, so an empty argument simply reads the menu.
            return 0;
        });
        chrome->showPresetMenu();
        // The pump comes before the hook is removed, so the answer can be acted on while the hook
        // still stands. The hook refers to locals of this function and must be gone before it
        // returns.
        pump();
        ui::setListAnswerForTests ({});
        return rows;
    }

    juce::File presetsFolder() const
    {
        // The folder is named after the product, so two amps sharing one home keep separate
        // presets.
        return mirelka::appkit::PresetFolder { processor->product().name, presets::extension }.folder();
    }

    juce::File fileOf (const juce::String& name) const { return presetsFolder().getChildFile (name + presets::extension); }
};

// Checks that the live children use the tested layout. The brand width passed in is the brand's
// own preferred width rounded to whole pixels, so the test does not depend on exact font metrics.
TEST_F (ChromeOnAProcessor, ChildrenSitWhereTheLayoutPutsThem)
{
    const auto expected = Chrome::layoutFor (1000, 40, juce::roundToInt (chrome->brand.preferredWidth()), 4);
    // Guards the comparison below: a brand that measured almost nothing would still match a layout
    // computed from the same tiny width.
    EXPECT_GT (chrome->brand.preferredWidth(), 100.0f);
    EXPECT_EQ (chrome->brand.getBounds(), expected.brand);
    EXPECT_EQ (chrome->undoButton.getBounds(), expected.undo);
    EXPECT_EQ (chrome->gearButton.getBounds(), expected.gear);
    EXPECT_EQ (chrome->presetCell->getBounds(), expected.preset);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (chrome->registerButtons[i]->getBounds(), expected.registers[i]);
    EXPECT_EQ (chrome->brand.link, links::productPage (products::varnel(), false));
    EXPECT_EQ (chrome->brand.name, juce::String ("VarnelAmp"));
    EXPECT_EQ (chrome->registerButtons[2]->getButtonText(), juce::String ("C"));
}

TEST_F (ChromeOnAProcessor, AClickSelectsARegisterAndItsMenuCopiesIt)
{
    auto& workspace = processor->workspace();
    chrome->registerButtons[1]->triggerClick();
    pump();
    EXPECT_EQ (workspace.active(), 1);
    EXPECT_TRUE (chrome->registerButtons[1]->getToggleState());
    EXPECT_FALSE (chrome->registerButtons[0]->getToggleState());

    // B gets a sound of its own, then copies it onto each other register through its menu.
    turn ("in_trim", 7.5f);
    // Reads the value back instead of reusing 7.5, so a parameter that snaps to steps would not
    // upset the comparison.
    const float bGain = valueOf ("in_trim");
    // Item ids are the target's index plus one. B is index 1, so id 2 is absent and the menu
    // offers 1, 3 and 4 for A, C and D.
    for (const auto& [id, target] : { std::pair { 1, 0 }, std::pair { 3, 2 }, std::pair { 4, 3 } })
    {
        std::vector<MenuRow> rows;
        // The init capture of id is needed because C++17 does not let a lambda capture a
        // structured binding directly.
        ui::setListAnswerForTests ([&, id = id] (const juce::PopupMenu& m, const juce::PopupMenu::Options& o) {
            rows = rowsOf (m);
            EXPECT_EQ (o.getTargetComponent(), chrome->registerButtons[1].get());
            return id;
        });
        chrome->showRegisterMenu (1);
        pump();
        ui::setListAnswerForTests ({});
        ASSERT_EQ (rows.size(), 3u);
        EXPECT_EQ (rows[0].text, juce::String ("Copy B to A"));
        EXPECT_EQ (rows[1].text, juce::String ("Copy B to C"));
        EXPECT_EQ (rows[2].text, juce::String ("Copy B to D"));
        for (const auto& r : rows)
            EXPECT_TRUE (r.enabled && ! r.ticked);
        // Selecting the target makes its stored sound live, which is how the copy is observed.
        // Going back to B afterwards gives the next round the same starting point.
        workspace.selectSnap (target);
        EXPECT_FLOAT_EQ (valueOf ("in_trim"), bGain) << "register " << target;
        workspace.selectSnap (1);
    }
}

TEST_F (ChromeOnAProcessor, UndoingEverythingTurnsUndoOffRedoOnAndTheMarkOff)
{
    auto& workspace = processor->workspace();
    EXPECT_FALSE (chrome->undoButton.isEnabled());
    EXPECT_FALSE (chrome->redoButton.isEnabled());
    turn ("in_trim", 3.0f);
    turn ("in_trim", 5.0f);
    EXPECT_TRUE (chrome->undoButton.isEnabled());
    // Both turns were made while A was active, so only A carries the stored mark.
    EXPECT_TRUE (chrome->registerButtons[0]->stored);
    EXPECT_FALSE (chrome->registerButtons[1]->stored);
    // The button's enabled state ends the loop, so the number of history steps need not be known.
    // The pump in each round delivers the click and lets the bar refresh that state.
    while (chrome->undoButton.isEnabled())
    {
        chrome->undoButton.triggerClick();
        pump (10);
    }
    EXPECT_FALSE (chrome->undoButton.isEnabled());
    EXPECT_TRUE (chrome->redoButton.isEnabled());
    EXPECT_FALSE (chrome->registerButtons[0]->stored);
    EXPECT_TRUE (workspace.slot (0).history.empty());
    chrome->redoButton.triggerClick();
    pump (10);
    EXPECT_TRUE (chrome->undoButton.isEnabled());
}

TEST_F (ChromeOnAProcessor, OnceTheBarIsGoneAWorkspaceChangeCallsNothing)
{
    // The bar has to take its callback out of the workspace when it is destroyed. Otherwise the
    // three operations below would call into a deleted object.
    chrome.reset();
    EXPECT_FALSE ((bool) processor->workspace().onChange);
    turn ("in_trim", 4.0f);
    processor->workspace().selectSnap (2);
    processor->workspace().undo();
}

TEST_F (ChromeOnAProcessor, TheGearPassesItsScreenBottomLeft)
{
    // The parent is never put on the desktop, so its bounds act as the screen position and the
    // test needs no display.
    juce::Component parent;
    parent.setBounds (100, 200, 1200, 300);
    parent.addAndMakeVisible (*chrome);
    chrome->setBounds (30, 40, 1000, 40);
    std::vector<juce::Point<int>> told;
    chrome->onGear = [&] (juce::Point<int> p) { told.push_back (p); };
    chrome->gearButton.triggerClick();
    pump();
    const auto gear = Chrome::layoutFor (1000, 40, juce::roundToInt (chrome->brand.preferredWidth()), 4).gear;
    ASSERT_EQ (told.size(), 1u);
    // The expected point adds both offsets to the gear's bottom-left corner. With the gear at
    // (964, 2, 32, 30), as in the worked layout, that is x = 100 + 30 + 964 = 1094 and y = 200 +
    // 40 + 32 = 272.
    EXPECT_EQ (told[0], juce::Point<int> (100 + 30 + gear.getX(), 200 + 40 + gear.getBottom()));
    // The parent is a local and dies at the end of the test, while the bar lives until TearDown,
    // so the bar leaves it first.
    parent.removeChildComponent (chrome.get());
}

TEST_F (ChromeOnAProcessor, TheMenuWithoutPresetsAndTheNaturalOrder)
{
    const auto rows = choosePreset ({});
    // An empty text stands for a separator, whose flag is then not compared. The ellipsis is
    // written as UTF-8 bytes and needs fromUTF8, because a plain juce::String literal is expected
    // to be ASCII.
    const std::vector<std::pair<juce::String, bool>> expected = {
        { "No presets yet", false },
        { "", true },
        { "Save", true },
        { juce::String::fromUTF8 ("Save as\xe2\x80\xa6"), true },
        { "", true },
        { "Delete", false },
        { "", true },
        { "Reset to default", true },
    };
    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].separator, expected[i].first.isEmpty()) << i;
        if (! rows[i].separator)
        {
            EXPECT_EQ (rows[i].text, expected[i].first);
            EXPECT_EQ (rows[i].enabled, expected[i].second) << rows[i].text;
        }
    }

    // Saved out of order, and with mixed case, so the listing has to sort them itself. A plain
    // character sort would give "Tone 1", "Tone 10", "tone 2"; the menu ignores case and compares
    // the numbers as numbers.
    for (const auto* name : { "Tone 10", "tone 2", "Tone 1" })
        ASSERT_TRUE (presets::save (*processor, name).ok);
    const auto listed = choosePreset ({});
    ASSERT_GE (listed.size(), 3u);
    EXPECT_EQ (listed[0].text, juce::String ("Tone 1"));
    EXPECT_EQ (listed[1].text, juce::String ("tone 2"));
    EXPECT_EQ (listed[2].text, juce::String ("Tone 10"));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE (listed[i].ticked) << "the sound is Default";
}

TEST_F (ChromeOnAProcessor, ALoadGoesIntoTheActiveRegisterAsOneStepAndNamesTheSound)
{
    turn ("in_trim", 6.0f);
    ASSERT_TRUE (presets::save (*processor, "Clean").ok);
    // Moves away from the saved value, so that reading 6 after the load can only come from the
    // file.
    turn ("in_trim", -6.0f);
    auto& workspace = processor->workspace();
    workspace.selectSnap (2);
    // The history sizes of the inactive registers are taken before the load, to show afterwards
    // that it touched register C alone.
    const auto otherHistories = std::pair { workspace.slot (0).history.size(), workspace.slot (1).history.size() };
    const auto before = workspace.slot (2).history.size();

    const auto rows = choosePreset ("Clean");
    ASSERT_FALSE (rows.empty());
    EXPECT_FLOAT_EQ (valueOf ("in_trim"), 6.0f);
    EXPECT_EQ (workspace.active(), 2);
    ASSERT_EQ (workspace.slot (2).history.size(), before + 1);
    EXPECT_EQ (workspace.slot (2).history.back().label, juce::String ("Load Clean"));
    EXPECT_EQ (std::pair (workspace.slot (0).history.size(), workspace.slot (1).history.size()), otherHistories);
    EXPECT_EQ (chrome->presetName(), juce::String ("Clean"));
    EXPECT_EQ (chrome->presetCell->name, juce::String ("Clean"));
    EXPECT_TRUE (alerts.empty());
    EXPECT_TRUE (choosePreset ({})[0].ticked) << "the loaded preset is ticked";
}

TEST_F (ChromeOnAProcessor, APresetOfABassAmpIsRefusedAndChangesNothing)
{
    {
        // The bass amp saves into its own product's folder, and the file is then copied into
        // VarnelAmp's. Without the copy the menu would not list it and the refusal could not be
        // reached.
        AmpProcessor bassAmp (qmtest::bassProduct());
        ASSERT_TRUE (presets::save (bassAmp, "Low").ok);
        const auto written = mirelka::appkit::PresetFolder { bassAmp.product().name, presets::extension }.folder().getChildFile (
            juce::String ("Low") + presets::extension);
        presetsFolder().createDirectory();
        ASSERT_TRUE (written.copyFileTo (fileOf ("Low")));
    }
    turn ("in_trim", 2.0f);
    // The sound: every parameter's value (the tree's other properties follow the timer's loads).
    const auto sound = [this] {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    };
    // Compared exactly, not within a tolerance: a refused load may not write even a rounded value
    // back to a parameter.
    const auto before = sound();
    const auto history = processor->workspace().slot (0).history.size();
    choosePreset ("Low");
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, juce::String ("Not loaded"));
    EXPECT_TRUE (alerts[0].message.startsWith ("Low\n\nThis preset is another amp's: "));
    EXPECT_TRUE (alerts[0].message.endsWith ("a bass amp's."));
    EXPECT_EQ (sound(), before);
    EXPECT_EQ (processor->workspace().slot (0).history.size(), history);
    EXPECT_EQ (chrome->presetName(), juce::String ("Default"));
}

TEST_F (ChromeOnAProcessor, ALoadTheWorkspaceRefusesLeavesTheNameAsItWas)
{
    ASSERT_TRUE (presets::save (*processor, "Clean").ok);
    // Inside a workspace operation the workspace is busy and stores nothing.
    auto& workspace = processor->workspace();
    // The callback runs while selectSnap is still at work, which is what makes the load arrive at
    // a busy workspace.
    workspace.onHistory = [this] (Workspace::Kind) { chrome->loadPreset ("Clean"); };
    workspace.selectSnap (1);
    // Removed at once, so that no later workspace operation tries the load again.
    workspace.onHistory = nullptr;
    EXPECT_EQ (chrome->presetName(), juce::String ("Default"));
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, juce::String ("Not loaded"));
}

TEST_F (ChromeOnAProcessor, SaveOverwritesTheLoadedPresetWithoutAsking)
{
    turn ("in_trim", 6.0f);
    ASSERT_TRUE (presets::save (*processor, "Clean").ok);
    // The load gives the sound its name. Save then has a file to overwrite; a sound still called
    // Default would bring up the name prompt instead.
    chrome->loadPreset ("Clean");
    turn ("in_trim", 9.0f);
    choosePreset ("Save");
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no prompt";
    juce::String why;
    juce::MemoryBlock bytes;
    ASSERT_TRUE (fileOf ("Clean").loadFileAsData (bytes));
    const auto tree = presets::parse (bytes.getData(), bytes.getSize(), why);
    ASSERT_TRUE (tree.isValid()) << why;
    // A second processor reads the file, so the 9 can come only from what was written and not from
    // the live parameters.
    AmpProcessor reader (products::varnel());
    ASSERT_TRUE (presets::loadTree (reader, tree, "Clean").ok);
    EXPECT_FLOAT_EQ (reader.parameters().getRawParameterValue ("in_trim")->load(), 9.0f);
    EXPECT_TRUE (alerts.empty());
}

TEST_F (ChromeOnAProcessor, DeleteAsksFirstAndCancelKeepsTheFile)
{
    ASSERT_TRUE (presets::save (*processor, "Clean").ok);
    chrome->loadPreset ("Clean");
    juce::MemoryBlock original;
    ASSERT_TRUE (fileOf ("Clean").loadFileAsData (original));

    alertAnswer = 1; // Cancel
    choosePreset ("Delete");
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].buttons, juce::StringArray ({ "Delete", "Cancel" }));
    EXPECT_TRUE (alerts[0].message.contains ("\"Clean\""));
    juce::MemoryBlock after;
    ASSERT_TRUE (fileOf ("Clean").loadFileAsData (after));
    EXPECT_EQ (after, original);
    EXPECT_EQ (chrome->presetName(), juce::String ("Clean"));

    alertAnswer = 0; // Delete
    choosePreset ("Delete");
    // Deleting the loaded preset also drops its name: the sound is called Default again, both in
    // presetName and in the cell on the bar.
    EXPECT_FALSE (fileOf ("Clean").exists());
    EXPECT_EQ (chrome->presetName(), juce::String ("Default"));
    EXPECT_EQ (chrome->presetCell->name, juce::String ("Default"));
}

TEST_F (ChromeOnAProcessor, ResetToDefaultNamesTheSoundDefault)
{
    ASSERT_TRUE (presets::save (*processor, "Clean").ok);
    turn ("in_trim", 6.0f);
    // Gives the sound a name other than Default first, since otherwise the name check after the
    // reset would pass without any change.
    chrome->loadPreset ("Clean");
    choosePreset ("Reset to default");
    EXPECT_EQ (chrome->presetName(), juce::String ("Default"));
    EXPECT_EQ (processor->workspace().slot (0).history.back().label, juce::String ("Reset to default"));
}

// A device chosen and saved before any timer tick is in the file by name.
TEST_F (ChromeOnAProcessor, ADeviceChosenJustBeforeASaveIsInTheFileByName)
{
    // Looks for the pack by its origin instead of a fixed index, because its place in the list
    // depends on the other packs found.
    const auto& packs = processor->capturedBlock().packs();
    int second = -1;
    for (int i = 0; i < packs.size(); ++i)
        if (! packs[i].isFactory)
            second = i;
    ASSERT_GE (second, 0) << "the user's device is listed";
    // Choosing the device already selected would prove nothing about a late change.
    ASSERT_NE (second, processor->capturedBlock().selectedIndex());
    const auto deviceId = params::deviceId (params::preampPrefix);
    auto* device = processor->parameters().getParameter (deviceId);
    // The device parameter's plain value is the index in the pack list. No message loop runs
    // between here and the save, so the name in the file has to be worked out from the parameter
    // at save time.
    device->setValueNotifyingHost (device->convertTo0to1 ((float) second));
    chrome->storePreset ("Picked");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (fileOf ("Picked").loadFileAsData (bytes));
    juce::String why;
    const auto tree = presets::parse (bytes.getData(), bytes.getSize(), why);
    ASSERT_TRUE (tree.isValid()) << why;
    EXPECT_EQ (tree.getProperty (deviceId + "_dev").toString(), packs[second].name);
    EXPECT_EQ (tree.getProperty ("product").toString(), juce::String ("VarnelAmp"));
    EXPECT_EQ (tree.getProperty ("chain").toString(), juce::String ("guitar"));
}

/** The text prompt is a real window: these run on a display. */
class ChromeWithPrompt : public ChromeOnAProcessor
{
protected:
    void SetUp() override
    {
        // The base SetUp reads this flag, so it has to be set before the call.
        needsDisplay = true;
        ChromeOnAProcessor::SetUp();
    }

    /** The open prompt: checks its title and first text, types the answer and presses OK. */
    void answerPrompt (const juce::String& expectedText, const juce::String& typed)
    {
        juce::AlertWindow* prompt = nullptr;
        // The prompt opens from the message loop, so it is polled for up to 100 rounds of 10 ms,
        // about a second. The cast of a null modal component is null and simply goes round again.
        for (int i = 0; i < 100 && prompt == nullptr; ++i)
        {
            pump (10);
            prompt = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        }
        ASSERT_NE (prompt, nullptr) << "a prompt opened";
        EXPECT_EQ (prompt->getName(), juce::String ("Save preset"));
        auto* field = prompt->getTextEditor ("v");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), expectedText);
        field->setText (typed);
        // Ends the prompt with the result of its OK button. The pump that follows lets the code
        // waiting on that result save the preset or raise its alert.
        prompt->exitModalState (1);
        pump (50);
    }

    std::vector<fs::path> filesAround() const
    {
        std::vector<fs::path> files;
        // Starts two levels above the presets folder, so a name such as "../x" that escaped into
        // the parent would show up as a new entry.
        const fs::path top = presetsFolder().getParentDirectory().getParentDirectory().getFullPathName().toStdString();
        for (const auto& entry : fs::recursive_directory_iterator (top))
            files.push_back (entry.path());
        // Directory iteration has no fixed order, so the list is sorted before two of them are
        // compared.
        std::sort (files.begin(), files.end());
        return files;
    }
};

TEST_F (ChromeWithPrompt, SaveAtStartAsksForANameAndWritesTheTrimmedOne)
{
    turn ("in_trim", 4.5f);
    choosePreset ("Save");
    // The first save has no preset to overwrite, so it prompts, offering the current name. The
    // spaces around the answer test the trimming: the file and the name on the bar are both plain
    // "Clean".
    answerPrompt ("Default", "  Clean  ");
    ASSERT_TRUE (fileOf ("Clean").existsAsFile());
    EXPECT_EQ (chrome->presetName(), juce::String ("Clean"));
    EXPECT_EQ (chrome->presetCell->name, juce::String ("Clean"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (fileOf ("Clean").loadFileAsData (bytes));
    juce::String why;
    const auto tree = presets::parse (bytes.getData(), bytes.getSize(), why);
    EXPECT_EQ (tree.getProperty ("product").toString(), juce::String ("VarnelAmp"));
    EXPECT_EQ (tree.getProperty ("chain").toString(), juce::String ("guitar"));
    AmpProcessor reader (products::varnel());
    ASSERT_TRUE (presets::loadTree (reader, tree, "Clean").ok);
    EXPECT_FLOAT_EQ (reader.parameters().getRawParameterValue ("in_trim")->load(), 4.5f);
    // Equal counts mean that nothing has changed since the last save.
    EXPECT_EQ (processor->workspace().cleanChangeCount, processor->workspace().changeCount) << "saved";
}

TEST_F (ChromeWithPrompt, SaveAsOverAnExistingPresetAsksAndCancelKeepsItsBytes)
{
    turn ("in_trim", 1.0f);
    ASSERT_TRUE (presets::save (*processor, "Crunch").ok);
    juce::MemoryBlock original;
    ASSERT_TRUE (fileOf ("Crunch").loadFileAsData (original));
    // The live sound now differs from the file, so a replaced file must have different bytes and a
    // kept one identical bytes.
    turn ("in_trim", 8.0f);

    alertAnswer = 1; // Cancel
    choosePreset (juce::String::fromUTF8 ("Save as\xe2\x80\xa6"));
    answerPrompt ("Default", "Crunch");
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].buttons, juce::StringArray ({ "Replace", "Cancel" }));
    juce::MemoryBlock after;
    ASSERT_TRUE (fileOf ("Crunch").loadFileAsData (after));
    EXPECT_EQ (after, original);
    EXPECT_EQ (chrome->presetName(), juce::String ("Default"));

    alertAnswer = 0; // Replace
    choosePreset (juce::String::fromUTF8 ("Save as\xe2\x80\xa6"));
    // The prompt offers "Default" once more, because the cancelled attempt left the sound's name
    // alone.
    answerPrompt ("Default", "Crunch");
    pump();
    ASSERT_TRUE (fileOf ("Crunch").loadFileAsData (after));
    EXPECT_NE (after, original);
    EXPECT_EQ (chrome->presetName(), juce::String ("Crunch"));
}

// A folder holding a file where the preset should be: the write cannot replace it, whoever
// runs the test.
TEST_F (ChromeWithPrompt, AFailedWriteSaysNotSavedAndKeepsTheName)
{
    ASSERT_TRUE (presets::save (*processor, "Clean").ok);
    chrome->loadPreset ("Clean");
    // Not empty, so nothing may remove it to make room.
    ASSERT_TRUE (fileOf ("Stuck").getChildFile ("keep").create());
    choosePreset (juce::String::fromUTF8 ("Save as\xe2\x80\xa6"));
    // The prompt starts from the loaded preset's name, and that name must survive the failed
    // write.
    answerPrompt ("Clean", "Stuck");
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, juce::String ("Not saved"));
    EXPECT_TRUE (alerts[0].message.contains ("Stuck")) << alerts[0].message;
    EXPECT_TRUE (fileOf ("Stuck").isDirectory());
    EXPECT_EQ (chrome->presetName(), juce::String ("Clean"));
}

TEST_F (ChromeWithPrompt, ARefusedNameSaysWhyAndWritesNothing)
{
    // The folder is created before the first listing. The listing would throw on a missing
    // directory, and a folder made later would look like something the refused save had written.
    presetsFolder().createDirectory();
    const auto before = filesAround();
    for (const auto* typed : { "../x", "a/b", ".." })
    {
        SCOPED_TRACE (typed);
        // Cleared in each round, so the count of one below belongs to this name alone.
        alerts.clear();
        choosePreset ("Save");
        answerPrompt ("Default", typed);
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0].title, juce::String ("Not saved"));
        EXPECT_EQ (alerts[0].message, presets::whyNotAName (typed));
        EXPECT_EQ (filesAround(), before);
        EXPECT_EQ (chrome->presetName(), juce::String ("Default"));
    }
}

/** Register drags through real pointer events. */
class ChromeDrags : public qmtest::ScreenTest
{
protected:
    std::unique_ptr<qmtest::ScopedHome> home;
    std::unique_ptr<AmpProcessor> processor;
    // Points at the bar that window owns. It is valid from SetUp until TearDown resets window.
    Chrome* chrome = nullptr;

    void SetUp() override
    {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        home = std::make_unique<qmtest::ScopedHome>();
        processor = std::make_unique<AmpProcessor> (products::varnel());
        processor->prepareToPlay (48000.0, 256);
        auto bar = std::make_unique<Chrome> (*processor);
        chrome = bar.get();
        window = std::move (bar);
        window->setBounds (60, 60, 1000, 40);
        showWindow();
    }

    void TearDown() override
    {
        // The bar goes before the processor it refers to, and the home goes last because the
        // processor may still use its folders.
        ScreenTest::TearDown();
        window.reset();
        processor.reset();
        home.reset();
    }

    void drag (int from, int to)
    {
        const auto start = chrome->registerButtons[(size_t) from]->getScreenBounds().getCentre();
        const auto end = chrome->registerButtons[(size_t) to]->getScreenBounds().getCentre();
        movePointer (start, 80);
        pressButton (1, true, 80);
        // Eight moves stand in for a hand's motion. From C to A the centres lie 56 px apart, so
        // each step covers 7 px. The 2 px dip in every step but the last makes the pointer move
        // even when both ends are the same register, and the last step lands exactly on the
        // centre.
        for (int step = 1; step <= 8; ++step)
            movePointer (start + (end - start) * step / 8 + juce::Point<int> (0, step == 8 ? 0 : 2), 40);
        pressButton (1, false, 200);
    }
};

TEST_F (ChromeDrags, CDraggedOntoACopiesItAndADropOnItselfIsRefused)
{
    auto& workspace = processor->workspace();
    workspace.selectSnap (2);
    auto* gain = processor->parameters().getParameter ("in_trim");
    gain->setValueNotifyingHost (gain->convertTo0to1 (9.0f));
    workspace.commit();
    workspace.selectSnap (0);
    const auto aBefore = processor->parameters().getRawParameterValue ("in_trim")->load();
    // A must start with another value, or neither half of the test could tell a copy from no copy.
    ASSERT_NE (aBefore, 9.0f);

    drag (2, 2);
    // Leaving A and coming back reloads it from its register, so a value wrongly copied into the
    // stored A would show as well.
    workspace.selectSnap (2);
    workspace.selectSnap (0);
    EXPECT_FLOAT_EQ (processor->parameters().getRawParameterValue ("in_trim")->load(), aBefore) << "nothing copied";

    drag (2, 0);
    // Read without changing register: a copy onto the active register has to reach the live
    // parameters at once.
    EXPECT_FLOAT_EQ (processor->parameters().getRawParameterValue ("in_trim")->load(), 9.0f) << "C copied into the live A";
}

TEST_F (ChromeOnAProcessor, GoldenOfTheBar)
{
    // Puts a stored mark on A, and the next line makes B active, so one image shows both register
    // states.
    turn ("in_trim", 3.0f);
    processor->workspace().selectSnap (1);
    chrome->setSize (1000, 40);
    const auto image = qmtest::snapshot (*chrome, "bar");
    // The bar is laid over an opaque dark colour, so its see-through areas are compared as they
    // look on a panel. The golden comparison uses this composite, not the bare snapshot.
    juce::Image onPanel (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (onPanel);
        g.fillAll (juce::Colour (0xff111119));
        g.drawImageAt (image, 0, 0);
    }
    qmtest::saveShot (onPanel, "bar-on-panel");
    expectMatchesGolden (onPanel, "editor", "chrome-bar");
}
} // namespace
