// The shell's small functions: number texts, plain parameter values and the popup list call.

#include "face/Menus.h"
#include "face/PhaserMenu.h"
#include "face/PlainValue.h"
#include "face/Text.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/ui/ParameterRecorder.h"
#include "support/JuceFixtures.h"
#include "support/ui/MenuHook.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST (ShellTexts, PercentAndRateTexts)
{
    struct Case
    {
        float x;
        const char* percent;
        const char* rate;
    };
    for (const auto& c : { Case { 1.0f, "100 %", "1 Hz" }, Case { 0.125f, "12 %", "0.12 Hz" }, Case { 0.5f, "50 %", "0.5 Hz" },
                           Case { 0.25f, "25 %", "0.25 Hz" }, Case { 1.5f, "150 %", "1.5 Hz" }, Case { 2.0f, "200 %", "2 Hz" },
                           Case { 10.0f, "1000 %", "10 Hz" }, Case { 0.375f, "38 %", "0.38 Hz" }, Case { 0.0f, "0 %", "0 Hz" } })
    {
        EXPECT_EQ (face::percentText (c.x), c.percent) << c.x;
        EXPECT_EQ (phasermenu::numberText (c.x), c.rate) << c.x;
    }
}

TEST (ShellParameters, SetPlainValueSnapsInsideOneGesture)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    int stepped = 0;
    for (auto* base : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (p == nullptr)
            continue;
        const auto range = p->getNormalisableRange();
        if (range.interval <= 0.0f || range.end - range.start < 3 * range.interval)
            continue;
        SCOPED_TRACE (p->getParameterID().toStdString());
        ++stepped;
        // Between two steps, nearer the upper one: the upper one is taken.
        const float target = range.start + 2 * range.interval;
        qmtest::ParameterRecorder heard (*p);
        setPlainValue (*p, range.start + 1.6f * range.interval);
        const auto events = heard.events;
        EXPECT_FLOAT_EQ (plainValue (*p), target);
        ASSERT_EQ (events.size(), 3u);
        EXPECT_EQ (events.front(), "begin");
        EXPECT_EQ (events.back(), "end");
        EXPECT_EQ (events[1], juce::String ("value ") + juce::String (range.convertTo0to1 (target), 4));
        // Beyond the range: the end of the range.
        setPlainValue (*p, range.end + 10 * range.interval);
        EXPECT_FLOAT_EQ (plainValue (*p), range.end);
    }
    EXPECT_GT (stepped, 0) << "the flagship has stepped parameters";
}

TEST (ShowListAt, TestAnswerReadsTheMenuAndAnswersLater)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::PopupMenu menu;
    menu.addItem (1, "Slow");
    menu.addItem (2, "Fast");
    int itemsSeen = 0, chosen = -1;
    ui::setListAnswerForTests ([&] (const juce::PopupMenu& m, const juce::PopupMenu::Options&) {
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            ++itemsSeen;
        return 2;
    });
    ui::showListAt (menu, {}, [&] (int id) { chosen = id; });
    EXPECT_EQ (chosen, -1) << "answered on a later turn, as a real menu is";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ui::setListAnswerForTests ({});
    EXPECT_EQ (itemsSeen, 2);
    EXPECT_EQ (chosen, 2);
}

// Alerts go through the same seam: the test answer arrives on a later turn, with the index of
// the button, and never once the target component is gone.
TEST (ShowAlert, TestAnswerComesLaterAndNeverForAGoneTarget)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<ui::Alert> seen;
    ui::setAlertAnswerForTests ([&] (const ui::Alert& a) {
        seen.push_back (a);
        return 1;
    });
    std::vector<int> answers;
    ui::Alert ask;
    ask.title = "Replace preset";
    ask.message = "Replace it?";
    ask.buttons = { "Replace", "Cancel" };
    ui::showAlert (ask, nullptr, [&] (int button) { answers.push_back (button); });
    EXPECT_TRUE (answers.empty());
    auto target = std::make_unique<juce::Component>();
    ui::showAlert (ask, target.get(), [&] (int button) { answers.push_back (10 + button); });
    target.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ui::setAlertAnswerForTests ({});
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0].title, juce::String ("Replace preset"));
    EXPECT_EQ (seen[0].buttons, juce::StringArray ({ "Replace", "Cancel" }));
    EXPECT_EQ (answers, std::vector<int> { 1 });
}

// A real box on a private display: its first button answers 0, the last (also Escape) 1.
TEST (ShowAlert, ARealBoxAnswersTheIndexOfItsButton)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    auto* mm = juce::MessageManager::getInstance();
    for (const auto& [frameworkResult, expected] : { std::pair { 1, 0 }, std::pair { 0, 1 } })
    {
        std::vector<int> answers;
        ui::Alert ask;
        ask.title = "Delete preset";
        ask.buttons = { "Delete", "Cancel" };
        ui::showAlert (ask, nullptr, [&] (int button) { answers.push_back (button); });
        juce::AlertWindow* box = nullptr;
        for (int i = 0; i < 100 && box == nullptr; ++i)
        {
            mm->runDispatchLoopUntil (10);
            box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        }
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), juce::String ("Delete preset"));
        box->exitModalState (frameworkResult);
        mm->runDispatchLoopUntil (50);
        EXPECT_EQ (answers, std::vector<int> { expected });
    }
}

/** A window of the test's own on the private display, in front and, within a bound, with the
    program in the foreground: a menu closes itself while no window of the program has the focus. */
struct FrontWindow : juce::Component
{
    explicit FrontWindow (juce::Rectangle<int> area)
    {
        setBounds (area);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        toFront (true);
        qmtest::runMessageLoopUntil ([] { return juce::Process::isForegroundProcess(); }, 10000);
    }
    ~FrontWindow() override { removeFromDesktop(); }
};

// A real menu on a private display: dismissed, it answers 0; once its target is deleted
// it answers nothing, since the callback's owner went with it.
TEST (ShowListAt, NoCallbackOnceTheTargetIsGone)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    auto* mm = juce::MessageManager::getInstance();

    FrontWindow window ({ 100, 100, 300, 200 });
    // Menus are windows of their own on the desktop, beside this one.
    const auto menusOpen = [] { return juce::Desktop::getInstance().getNumComponents() - 1; };
    mm->runDispatchLoopUntil (200);

    for (bool deleteTarget : { false, true })
    {
        SCOPED_TRACE (deleteTarget ? "target deleted" : "menu dismissed");
        auto target = std::make_unique<juce::Component>();
        window.addAndMakeVisible (*target);
        target->setBounds (10, 10, 80, 30);
        juce::PopupMenu menu;
        menu.addItem (1, "One");
        std::vector<int> answers;
        ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (target.get()),
                        [&answers] (int id) { answers.push_back (id); });
        mm->runDispatchLoopUntil (200);
        ASSERT_EQ (menusOpen(), 1) << answers.size() << " answers; desktop " << juce::Desktop::getInstance().getNumComponents();
        if (deleteTarget)
        {
            target.reset();
            mm->runDispatchLoopUntil (300);
        }
        // Whether or not the framework has closed it already, the menu answers 0 now.
        juce::PopupMenu::dismissAllActiveMenus();
        for (int i = 0; i < 20 && menusOpen() > 0; ++i)
            mm->runDispatchLoopUntil (50);
        mm->runDispatchLoopUntil (50);
        EXPECT_EQ (menusOpen(), 0);
        EXPECT_EQ (answers, deleteTarget ? std::vector<int> {} : std::vector<int> { 0 });
    }
}

// The hook's picture of a menu is what its real window shows: the same menu shown on a
// private display, its window painted by the framework, matches the picture in size and pixels.
TEST (MenuPicture, MatchesTheMenuWindowTheFrameworkShows)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    auto* mm = juce::MessageManager::getInstance();

    FrontWindow window ({ 40, 40, 200, 100 });

    juce::PopupMenu sub;
    sub.addItem (20, "Inner");
    juce::PopupMenu menu;
    menu.addSectionHeader ("SECTION");
    menu.addItem (1, "Plain item");
    menu.addItem (2, "Ticked", true, true);
    menu.addItem (3, "Not offered", false);
    menu.addSeparator();
    juce::PopupMenu::Item coloured ("Coloured");
    coloured.itemID = 4;
    coloured.colour = juce::Colour (0xffb9a6ff);
    menu.addItem (coloured);
    menu.addSubMenu ("More", sub);

    const auto options = juce::PopupMenu::Options().withTargetComponent (&window);
    const auto picture = qmtest::pictureOf (menu, options);
    qmtest::saveShot (picture, "picture");

    menu.showMenuAsync (options);
    juce::Component* shown = nullptr;
    qmtest::runMessageLoopUntil (
        [&] {
            for (int c = 0; c < juce::Desktop::getInstance().getNumComponents(); ++c)
                if (auto* w = juce::Desktop::getInstance().getComponent (c); w != &window && w->isShowing())
                    shown = w;
            return shown != nullptr;
        },
        10000);
    ASSERT_NE (shown, nullptr) << "the menu's window";
    const auto real = shown->createComponentSnapshot (shown->getLocalBounds(), true, 1.0f);
    qmtest::saveShot (real, "window");
    juce::PopupMenu::dismissAllActiveMenus();
    for (int i = 0; i < 20 && juce::Desktop::getInstance().getNumComponents() > 1; ++i)
        mm->runDispatchLoopUntil (50);

    EXPECT_EQ (picture.getBounds(), real.getBounds());
    if (picture.getBounds() == real.getBounds())
    {
        juce::Image difference;
        EXPECT_TRUE (qmtest::sameWithin (picture, real, { 24, 0.01 }, &difference));
        if (difference.isValid())
            qmtest::saveShot (difference, "difference");
    }
}
} // namespace
