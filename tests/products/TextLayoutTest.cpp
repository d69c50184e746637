// No text on any product's face runs into another or is cut: each product's editor as a host
// opens it (createEditor on a prepared amp over the test factory folder that has played), at its
// design size and at the least and largest size it allows, on every channel, every monitor
// view and with every block panel shown, with its menus closed and each menu opened through
// the menu hook (the menu's own items drawn as the look draws them); then the panels every
// product shows: the factory-missing note, the load breakdown and the devices panel.

#include "amps/ostrel/OstrelEditor.h"
#include "chain/BlockTable.h"
#include "editor/AmpEditor.h"
#include "editor/FactoryMissingEditor.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "face/Fonts.h"
#include "face/sources/LoadBreakdown.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "products/Skin.h"

#include "processor/BassProduct.h"
#include "support/JuceFixtures.h"
#include "support/PlayingAmp.h"
#include "support/ui/MenuHook.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/TextRuns.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
/** A prepared amp of the product over the test factory folder, played for a moment, and its
    editor as the host asks for it. */
struct Opened
{
    explicit Opened (const Product& product) : played (product, 48000.0, 256, QM_TEST_FACTORY_DIR)
    {
        played.play (64, [] (int i) { return 0.3f * std::sin (0.05f * (float) i); });
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor.reset (played.processor->createEditor());
        EXPECT_NE (editor, nullptr);
    }

    ~Opened()
    {
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    AmpProcessor& processor() { return *played.processor; }

    qmtest::PlayingAmp played;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** The sizes an editor allows: its first size, the least and the largest. */
std::vector<juce::Point<int>> sizesOf (juce::AudioProcessorEditor& e, juce::Point<int> design)
{
    std::vector<juce::Point<int>> sizes { design };
    if (auto* limits = e.getConstrainer(); limits != nullptr && e.isResizable())
    {
        // A largest size beyond a 4K display is taken down to one, in proportion.
        const int w = limits->getMaximumWidth(), h = limits->getMaximumHeight();
        const double k = std::min ({ 1.0, 3840.0 / std::max (w, 1), 2160.0 / std::max (h, 1) });
        sizes.push_back ({ std::max (1, limits->getMinimumWidth()), std::max (1, limits->getMinimumHeight()) });
        sizes.push_back ({ (int) std::floor (w * k), (int) std::floor (h * k) });
    }
    return sizes;
}

juce::String sizeText (juce::Component& c) { return juce::String (c.getWidth()) + " x " + juce::String (c.getHeight()); }

/** A menu's items stacked as a popup lays them out, each at the look's ideal size: the items'
    texts must fit their rows. Sub-menus are drawn as menus of their own. */
class MenuPicture : public juce::Component
{
public:
    MenuPicture (const juce::PopupMenu& shown, juce::LookAndFeel& lookToUse) : menu (shown), look (lookToUse)
    {
        int width = 0, height = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            int w = 0, h = 0;
            if (item.isSectionHeader)
                look.getIdealPopupMenuItemSize (item.text, false, -1, w, h);
            else
                look.getIdealPopupMenuItemSize (item.text, item.isSeparator, -1, w, h);
            rows.push_back ({ item.text, item.shortcutKeyDescription, item.isSeparator, item.isSectionHeader,
                              item.isEnabled, item.isTicked, item.subMenu != nullptr, item.colour, height, h });
            width = std::max (width, w);
            height += h;
        }
        setSize (std::max (1, width + 24), std::max (1, height));
    }

    void paint (juce::Graphics& g) override
    {
        look.drawPopupMenuBackground (g, getWidth(), getHeight());
        for (const auto& r : rows)
        {
            const juce::Rectangle<int> area (0, r.y, getWidth(), r.h);
            if (r.header)
                look.drawPopupMenuSectionHeader (g, area, r.text);
            else
                look.drawPopupMenuItem (g, area, r.separator, r.enabled, false, r.ticked, r.sub, r.text, r.shortcut,
                                        nullptr, r.colour == juce::Colour() ? nullptr : &r.colour);
        }
    }

private:
    struct Row
    {
        juce::String text, shortcut;
        bool separator, header, enabled, ticked, sub;
        juce::Colour colour;
        int y, h;
    };
    juce::PopupMenu menu;
    juce::LookAndFeel& look;
    std::vector<Row> rows;
};

/** Every menu the hook saw (sub-menus too) is legible as drawn by the editor's look. */
void expectMenusLegible (const qmtest::MenuHook& hook, juce::Component& editor, const juce::String& name)
{
    std::function<void (const juce::PopupMenu&, const juce::String&)> check = [&] (const juce::PopupMenu& menu,
                                                                                   const juce::String& label) {
        MenuPicture picture (menu, editor.getLookAndFeel());
        EXPECT_TRUE (qmtest::legible (picture, label));
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (const auto* sub = it.getItem().subMenu.get())
                check (*sub, label + " > " + it.getItem().text);
    };
    for (const auto& menu : hook.shown)
        check (menu, name);
}

/** Opens each menu through the hook, dismissed: the editor with it open and the menu itself
    are legible. */
void expectMenusLegible (juce::Component& editor, const std::vector<std::pair<const char*, std::function<void()>>>& menus)
{
    for (const auto& [name, open] : menus)
    {
        SCOPED_TRACE (name);
        qmtest::MenuHook hook;
        open();
        EXPECT_FALSE (hook.shown.empty()) << "no menu for " << name;
        EXPECT_TRUE (qmtest::legible (editor, juce::String ("menu ") + name + " open"));
        expectMenusLegible (hook, editor, name);
        qmtest::settleMenus();
    }
}

class TextLayout : public ::testing::Test
{
protected:
    qmtest::ScopedDisplay screen;
    juce::ScopedJuceInitialiser_GUI gui;

    void SetUp() override
    {
        QM_SKIP_WITHOUT_DISPLAY (screen);
    }
};

TEST_F (TextLayout, VarnelAmpAtEverySizeWithEveryBlockPanelAndMenu)
{
    Opened opened (products::varnel());
    auto* e = dynamic_cast<AmpEditor*> (opened.editor.get());
    ASSERT_NE (e, nullptr);
    face::useLookAndFeel();
    // In a window, as a host shows it: the block panels open their menus only while showing.
    e->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e->setVisible (true);
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([e] { return e->getPeer() != nullptr && e->isShowing(); }));

    const auto atEverySize = [&] (const juce::String& state) {
        for (const auto size : sizesOf (*e, { e->minimumWidth() + 4, e->designHeight() }))
        {
            e->setSize (size.x, size.y);
            EXPECT_TRUE (qmtest::legible (*e, state + " at " + sizeText (*e)));
        }
    };
    e->setSize (e->minimumWidth() + 4, e->designHeight());
    juce::Image shot;
    qmtest::textRuns (*e, &shot);
    qmtest::saveShot (shot, "VarnelAmp-design");
    atEverySize ("as opened");

    // The trims move the columns' grips along their scales.
    for (const float trim : { -24.0f, -15.0f, -6.0f, 6.0f, 15.0f, 24.0f })
    {
        opened.played.set ("in_trim", trim);
        opened.played.set ("out_trim", trim);
        EXPECT_TRUE (qmtest::legible (*e, "trims at " + juce::String (trim)));
    }
    opened.played.set ("in_trim", 0.0f);
    opened.played.set ("out_trim", 0.0f);

    for (int b = 0; b < blocks::count; ++b)
        e->setPresent (b, true);
    e->applyPresence();
    atEverySize ("every block present");

    e->setSize (e->minimumWidth() + 4, e->designHeight());
    {
        juce::Image pageShot;
        qmtest::textRuns (*e, &pageShot);
        qmtest::saveShot (pageShot, "VarnelAmp-every-block");
    }
    expectMenusLegible (*e, {
                                { "tuner", [e] { e->showTunerMenu ({ 100, 100 }); } },
                                { "limiter", [e] { e->showLimiterMenu ({ 100, 100 }); } },
                                { "gate", [e] { e->showGateMenu ({ 100, 100 }); } },
                                { "limit block", [e] { e->showLimitBlockMenu ({ 100, 100 }); } },
                                { "checklist", [e] { e->showChecklist (e->chrome); } },
                                { "register A", [e] { e->chrome.showRegisterMenu (0); } },
                                { "preset", [e] { e->chrome.showPresetMenu(); } },
                                { "COMP", [e] { e->faceplate.openMenu ("COMP"); } },
                                { "AMP", [e] { e->faceplate.openMenu ("AMP"); } },
                                { "DELAY", [e] { e->faceplate.openMenu ("DELAY"); } },
                                { "REVERB", [e] { e->faceplate.openMenu ("REVERB"); } },
                                { "CAB IR", [e] { e->faceplate.openMenu ("CAB IR"); } },
                            });

    // The setup panel on each of its pages and sub-pages (the input menu offers nothing to a
    // plug-in with one input, so it is not among the menus).
    e->setupPanel.open();
    for (int p = 0; p < (int) e->setupPanel.pages().size(); ++p)
    {
        e->setupPanel.selectPage (p);
        EXPECT_TRUE (qmtest::legible (*e, "setup page " + e->setupPanel.pages()[(size_t) p].title));
        for (int s = 0; s < (int) e->setupPanel.subPages().size(); ++s)
        {
            e->setupPanel.selectSubPage (s);
            EXPECT_TRUE (qmtest::legible (*e, "setup page " + e->setupPanel.pages()[(size_t) p].title + " sub-page "
                                                  + e->setupPanel.subPages()[(size_t) s].title));
        }
    }
    {
        juce::Image pageShot;
        e->setupPanel.selectPage ((int) e->setupPanel.pages().size() - 1);
        qmtest::textRuns (*e, &pageShot);
        qmtest::saveShot (pageShot, "VarnelAmp-setup");
    }
    e->setupPanel.setVisible (false);

    // The devices panel over the editor.
    e->disclaimer.setVisible (true);
    e->disclaimer.toFront (false);
    EXPECT_TRUE (qmtest::legible (*e, "devices panel"));
}

/** The flagship as a bass amp, with the bass families and filters its bass face binds. */
const Product& bassVarnel()
{
    static const Product p = [] {
        Product b = products::varnel();
        b.name = "BassVarnel";
        b.kind = ProductKind::bass;
        b.addParameters = [] (const Product& product, juce::AudioProcessorValueTreeState::ParameterLayout& layout) {
            products::varnel().addParameters (product, layout);
            qmtest::addBassFamilies (layout);
            qmtest::addBassPanelBindings (layout);
        };
        return b;
    }();
    return p;
}

TEST_F (TextLayout, VarnelAmpAsABassAmpWithEachStringCountAndPlayingStyle)
{
    Opened opened (bassVarnel());
    auto* e = dynamic_cast<AmpEditor*> (opened.editor.get());
    ASSERT_NE (e, nullptr);
    face::useLookAndFeel();
    e->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e->setVisible (true);
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([e] { return e->getPeer() != nullptr && e->isShowing(); }));
    for (int b = 0; b < blocks::count; ++b)
        e->setPresent (b, true);
    e->applyPresence();

    // The EQ section in its bass standard, its filter columns showing the string count and the
    // playing style in the slope combos.
    auto& amp = e->faceplate.ampBlock();
    auto& eq = amp.eq;
    ASSERT_EQ (eq.standard, params::EqStandard::bass);
    const auto eqShot = [&] (const juce::String& name) {
        juce::Image shot;
        qmtest::textRuns (*e, &shot);
        qmtest::saveShot (shot.getClippedImage (e->getLocalArea (&amp, amp.getLocalBounds())), name);
    };
    for (const auto size : sizesOf (*e, { e->minimumWidth() + 4, e->designHeight() }))
    {
        e->setSize (size.x, size.y);
        EXPECT_TRUE (eq.hpfSlope.isShowing() && eq.lpfSlope.isShowing()) << sizeText (*e);
        for (const int strings : { 0, 1 })
            for (const int style : { 0, 1 })
            {
                opened.played.set ("bass_hpf", (float) strings);
                opened.played.set ("bass_lpf", (float) style);
                e->repaint();
                EXPECT_TRUE (qmtest::legible (*e, "bass " + eq.hpfSlope.textOverride() + " " + eq.lpfSlope.textOverride()
                                                      + " at " + sizeText (*e)));
            }
    }
    e->setSize (e->minimumWidth() + 4, e->designHeight());
    opened.played.set ("bass_hpf", 0.0f);
    opened.played.set ("bass_lpf", 0.0f);
    eqShot ("VarnelAmp-bass-5-str-fingers");
    opened.played.set ("bass_hpf", 1.0f);
    opened.played.set ("bass_lpf", 1.0f);
    eqShot ("VarnelAmp-bass-4-str-slap");
}

TEST_F (TextLayout, DashboardsAtEverySizeChannelViewAndMenu)
{
    // The products are made here, not at start-up: a skin reads its art folder once, when made.
    for (const auto* product : { &products::tamsel(), &products::ostrel(), &products::kelbry() })
    {
        SCOPED_TRACE (product->name);
        Opened opened (*product);
        auto* e = dynamic_cast<ostrel::OstrelEditor*> (opened.editor.get());
        ASSERT_NE (e, nullptr);
        e->setSize (face::Console::stageWidth, face::Console::stageHeight);
        juce::Image shot;
        qmtest::textRuns (*e, &shot);
        qmtest::saveShot (shot, juce::String (product->name) + "-design");

        const int channels = (int) e->skin->lineup->channels.size();
        for (const auto size : sizesOf (*e, { face::Console::stageWidth, face::Console::stageHeight }))
        {
            e->setSize (size.x, size.y);
            for (int c = 0; c < channels; ++c)
            {
                e->selectChannel (c);
                EXPECT_TRUE (qmtest::legible (*e, "channel " + juce::String (c) + " at " + sizeText (*e)));
            }
            e->selectChannel (0);
            for (int view = 1; view < face::Monitor::viewNames().size(); ++view)
            {
                e->monitor.setMode (view);
                EXPECT_TRUE (qmtest::legible (*e, "view " + face::Monitor::viewNames()[view] + " at " + sizeText (*e)));
            }
            e->monitor.setMode (face::Monitor::none);
        }

        e->setSize (face::Console::stageWidth, face::Console::stageHeight);
        expectMenusLegible (*e, {
                                    { "screen", [e] { e->showScreenMenu(); } },
                                    { "window", [e] { e->showWindowMenu(); } },
                                    { "settings", [e] { e->menus().showSettingsMenu(); } },
                                    { "input", [e] { e->menus().showInputMenu(); } },
                                    { "tuner", [e] { e->menus().showTunerMenu(); } },
                                    { "gate", [e] { e->menus().showGateMenu(); } },
                                    { "output", [e] { e->menus().showOutputMenu(); } },
                                    { "boost", [e] { e->menus().showBoostMenu(); } },
                                    { "reverb", [e] { e->menus().showReverbMenu(); } },
                                    { "delay", [e] { e->menus().showDelayMenu(); } },
                                    { "cabinet", [e] { e->menus().showCabinetMenu(); } },
                                    { "preset", [e] { e->menus().showPresetMenu(); } },
                                    { "drive", [e] { e->menus().showDriveMenu(); } },
                                    { "register A", [e] { e->menus().showRegisterMenu (0); } },
                                });
        e->showLoadReport();
        EXPECT_TRUE (qmtest::legible (*e, "load report sheet"));
    }
}

TEST_F (TextLayout, CorvaneAndVintryAsTheyStand)
{
    for (const auto* product : { &products::corvane(), &products::vintry() })
    {
        SCOPED_TRACE (product->name);
        Opened opened (*product);
        auto& e = *opened.editor;
        for (const auto size : sizesOf (e, { e.getWidth(), e.getHeight() }))
        {
            e.setSize (size.x, size.y);
            EXPECT_TRUE (qmtest::legible (e, "at " + sizeText (e)));
        }
    }
}

TEST_F (TextLayout, TheFactoryMissingNoteTheLoadBreakdownAndTheDevicesPanel)
{
    Opened opened (products::ostrel());
    face::useLookAndFeel();
    for (const auto* product : { &products::ostrel(), &products::corvane(), &products::vintry() })
    {
        ui::FactoryMissingEditor note (opened.processor(), *product, juce::File ("/opt/Quillmoor/Factory/x/dashboard.webp"));
        EXPECT_TRUE (qmtest::legible (note, product->name));
        ui::FactoryMissingEditor bare (opened.processor(), *product);
        EXPECT_TRUE (qmtest::legible (bare, product->name + juce::String (" without a file")));
    }

    LoadBreakdown load (opened.processor());
    if (load.getWidth() == 0)
        load.setSize (420, 360);
    EXPECT_TRUE (qmtest::legible (load, "load breakdown"));
}
} // namespace
