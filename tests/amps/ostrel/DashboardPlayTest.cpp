// The three dashboards played as a musician plays them: each amp made as a host makes it over
// the factory folder the build writes, its editor in a window, the guitar DI recording played
// through it, and every control pressed, dragged and wheeled through the window.

#include "HostedDashboard.h"
#include "appkit/SettingsStore.h"
#include "face/Theme.h"
#include "face/console/Monitor.h"
#include "processor/channels/Channels.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/TextRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace
{
using namespace dashhost;

float plainOf (AmpProcessor& processor, const juce::String& id)
{
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter (id));
    return p == nullptr ? -1000.0f : p->convertFrom0to1 (p->getValue());
}

/** Steps a widget's timers until its glides settle, as the message loop would. */
template <typename Lever>
void settle (Lever& lever)
{
    for (int i = 0; i < 600 && lever.isTimerRunning(); ++i)
        lever.timerCallback();
}

TEST (DashboardPlay, TheInputAndOutputTrimsFollowADragAndAPressOnTheirTrack)
{
    forEachDashboard ([] (HostedConsole& host, OstrelEditor& c, const Product&) {
        for (auto [fader, id] : { std::pair { &c.inFader(), "in_trim" }, { &c.outFader(), "out_trim" } })
        {
            SCOPED_TRACE (id);
            ASSERT_TRUE (fader->isShowing());
            ASSERT_TRUE (fader->isHorizontal()) << "the trims lie along their wells";
            const float was = plainOf (host.processor(), id);
            const auto mid = fader->getLocalBounds().getCentre();
            auto* hit = c.getComponentAt (c.getLocalPoint (fader, mid));
            EXPECT_EQ (hit, fader) << "nothing covers the trim";

            // The handle dragged to the right raises the trim, to the left lowers it.
            const auto t = fader->travel();
            const int handle = juce::roundToInt ((float) fader->getWidth() - (t.end - (t.end - t.start) * fader->getValue()));
            host.dragAt (*fader, { handle, mid.y }, { { handle + 10, mid.y }, { handle + 40, mid.y } });
            const float up = plainOf (host.processor(), id);
            EXPECT_GT (up, was + 0.5f);
            host.dragAt (*fader, { handle + 40, mid.y }, { { handle + 20, mid.y }, { handle - 30, mid.y } });
            EXPECT_LT (plainOf (host.processor(), id), up - 0.5f);

            // A press on the track far from the handle takes it there; the wheel steps it.
            host.pressAt (*fader, { fader->getWidth() - 6, mid.y }, false);
            const float pressed = plainOf (host.processor(), id);
            EXPECT_GT (pressed, up);
            host.wheel (*fader, false);
            EXPECT_LT (plainOf (host.processor(), id), pressed - 0.5f);
        }
    });
}

TEST (DashboardPlay, EveryChannelShowsItsToneKnobsAndAKnobDragChangesTheSound)
{
    forEachDashboard ([] (HostedConsole& host, OstrelEditor& c, const Product& product) {
        auto& memory = host.memory();
        const int channels = (int) memory.channelLineup().channels.size();
        for (int channel = 0; channel < channels; ++channel)
        {
            SCOPED_TRACE (channel);
            c.selectChannel (channel);
            const auto names = memory.knobNames (channel);
            ASSERT_GE (names.size(), 3) << "the channel's capture names its tone knobs";
            ASSERT_EQ ((int) c.toneModel().knobRows.size(), names.size());
            for (size_t k = 0; k < 6; ++k)
            {
                const bool placed = (int) k < names.size();
                EXPECT_EQ (c.toneKnobs()[k]->isShowing(), placed) << k;
                EXPECT_EQ (c.rings[k + 1]->isVisible(), placed) << k;
                if (placed)
                {
                    EXPECT_EQ (c.toneModel().knobRows[k].name, names[(int) k].toUpperCase());
                    auto* hit = c.getComponentAt (c.getLocalPoint (c.toneKnobs()[k].get(), c.toneKnobs()[k]->getLocalBounds().getCentre()));
                    EXPECT_EQ (hit, c.toneKnobs()[k].get()) << "nothing covers tone knob " << k;
                }
            }
            // The channel's boost is a selector of its capture: its key is shown.
            const auto selectors = memory.channelSelectors (channel);
            int shownKeys = 0;
            for (size_t k = 2; k < c.keys().size(); ++k)
                shownKeys += c.keys()[k]->isShowing() && ! c.reservedKeys()[k] ? 1 : 0;
            EXPECT_EQ (shownKeys > 0, ! selectors.empty());
            // No key on show lies over another: a selector key never under a searchlight key.
            for (size_t a = 0; a < c.keys().size(); ++a)
                for (size_t b = a + 1; b < c.keys().size(); ++b)
                    if (c.keys()[a]->isShowing() && c.keys()[b]->isShowing())
                    {
                        EXPECT_FALSE (c.keys()[a]->getBounds().intersects (c.keys()[b]->getBounds()))
                            << "key " << a << " " << c.keys()[a]->getBounds().toString() << " over key " << b << " "
                            << c.keys()[b]->getBounds().toString();
                    }
            host.shotOf (c, juce::String (product.name) + "-channel-" + juce::String (channel));
        }

        // The first knob (Bass) dragged from its lowest to its highest: the host hears the
        // parameter move, and the low notes of the amp come up.
        c.selectChannel (0);
        auto& knob = *c.toneKnobs()[0];
        const auto id = memory.toneParameterId (0, 0);
        ASSERT_TRUE (id.isNotEmpty());
        const auto centre = knob.getLocalBounds().getCentre();
        host.dragAt (knob, centre, { centre.translated (0, 40), centre.translated (0, 400) });
        EXPECT_NEAR (plainOf (host.processor(), id), 0.0f, 1e-3f);
        const auto lowLevel = [&] {
            const double hz = 55.0;
            std::complex<double> sum;
            int n = 0;
            // The amp's timer brings the knob to the capture, as the host's message thread does.
            for (int round = 0; round < 25; ++round)
            {
                host.played.play (8, [hz] (int i) { return 0.05f * (float) std::sin (2.0 * std::numbers::pi * hz * i / 48000.0); });
                host.processor().timerCallback();
            }
            juce::AudioBuffer<float> buffer (1, 256);
            juce::MidiBuffer midi;
            for (int b = 0; b < 100; ++b)
            {
                for (int i = 0; i < 256; ++i, ++n)
                    buffer.setSample (0, i, 0.05f * (float) std::sin (2.0 * std::numbers::pi * hz * n / 48000.0));
                host.processor().processBlock (buffer, midi);
                for (int i = 0; i < 256; ++i)
                    sum += (double) buffer.getSample (0, i) * std::polar (1.0, -2.0 * std::numbers::pi * hz * (n - 256 + i) / 48000.0);
            }
            return 20.0 * std::log10 (std::abs (sum) + 1e-12);
        };
        ASSERT_TRUE (host.captureLoaded()) << "the channel's capture plays";
        const double cut = lowLevel();
        host.dragAt (knob, centre, { centre.translated (0, -40), centre.translated (0, -400) });
        EXPECT_NEAR (plainOf (host.processor(), id), 1.0f, 1e-3f);
        ASSERT_TRUE (host.captureLoaded());
        const double boost = lowLevel();
        EXPECT_GT (boost - cut, 9.0) << "the bass knob's sweep is heard";
    });
}

TEST (DashboardPlay, TheGearLeverStandsInTheChannelsNotchAndAPressOnANotchChoosesIt)
{
    forEachDashboard ([] (HostedConsole& host, OstrelEditor& c, const Product& product) {
        auto& memory = host.memory();
        auto& lever = c.gearLever;
        const auto& l = *c.skin->layout;
        const int gears = (int) memory.channelLineup().channels.size() / 2;
        EXPECT_EQ (lever.count, gears);
        EXPECT_EQ ((int) l.notches.size(), gears) << "the drawn gate has one notch a gear";

        for (int gear = 0; gear < gears; ++gear)
        {
            SCOPED_TRACE (gear);
            c.selectChannel (2 * gear);
            settle (lever);
            EXPECT_EQ (lever.getDetent(), gear);
            const auto handle = lever.handleBounds();
            EXPECT_NEAR (handle.getBottom() - l.collarSink + l.leverBox.y, l.notches[(size_t) gear], 0.5f) << "the handle stands in its notch";
            EXPECT_EQ (c.navHeader.getGearName(), OstrelEditor::gearName (gear, gears));
            host.shotOf (lever, juce::String (product.name) + "-lever-" + juce::String (gear));
        }

        // From the last gear, a press on the top notch goes back to the first.
        const auto top = juce::Point<int> (juce::roundToInt (l.notchX - l.leverBox.x), juce::roundToInt (l.notches.front() - l.leverBox.y));
        host.pressAt (lever, top, false);
        settle (lever);
        EXPECT_EQ (memory.currentChannel(), 0);
        EXPECT_EQ (lever.getDetent(), 0);
        EXPECT_EQ (c.navHeader.getGearName(), OstrelEditor::gearName (0, gears));
    });
}

TEST (DashboardPlay, TheChosenRegisterIsLitAndTheUndoMarkLightsOnceThereIsSomethingToUndo)
{
    forEachDashboard ([] (HostedConsole& host, OstrelEditor& c, const Product& product) {
        const auto& l = *c.skin->layout;
        auto& picture = *c.picture();
        const auto markBox = [&] (int hole) {
            const auto centre = l.holes[(size_t) hole].translated (-l.markOffset, 0.0f);
            return c.getLocalArea (&c.stage(), juce::Rectangle<float> (30.0f, 26.0f).withCentre (centre).toNearestInt());
        };
        const auto windowShot = [&] (juce::Rectangle<int> area) {
            // What the window would show now: the picture repaints only what it was told to.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
            return c.createComponentSnapshot (area, true, 1.0f);
        };
        const juce::Colour state (c.skin->state);

        host.press (*c.registerKeys()[1], false);
        EXPECT_EQ (host.processor().workspace().active(), 1);
        EXPECT_TRUE (c.registerKeys()[1]->isOn());
        EXPECT_FALSE (c.registerKeys()[0]->isOn());
        EXPECT_EQ (picture.activeRegister, 1);
        EXPECT_TRUE (picture.historyArea().toFloat().contains (c.stage().getLocalArea (&c, markBox (3)).toFloat()))
            << "the letters repaint where they are drawn";
        EXPECT_LT (qmtest::shareNear (windowShot (markBox (2)), { 0, 0, markBox (2).getWidth(), markBox (2).getHeight() }, state, 40), 0.01);
        EXPECT_GT (qmtest::shareNear (windowShot (markBox (3)), { 0, 0, markBox (3).getWidth(), markBox (3).getHeight() }, state, 40), 0.02);

        // A change to undo, made with the pointer: the undo mark brightens in the window.
        const auto before = windowShot (markBox (0));
        auto& slider = *c.sliders()[0];
        const auto mid = slider.getLocalBounds().getCentre();
        host.dragAt (slider, mid, { mid.translated (10, 0), mid.translated (40, 0) });
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return picture.canUndo; }));
        const auto after = windowShot (markBox (0));
        EXPECT_FALSE (qmtest::sameWithin (before, after, { 8, 0.0 })) << "the undo mark shows undo is possible";
        host.shotOf (c, juce::String (product.name) + "-register-b-undoable");
    });
}

TEST (DashboardPlay, DriveAndSmallSlidersSayTheirValueAndTheTunerMenuAndOutputMeterAreReached)
{
    forEachDashboard ([] (HostedConsole& host, OstrelEditor& c, const Product& product) {
        // While the drive turns it says its value; released, the hint goes.
        auto& drive = c.drive();
        const auto centre = drive.getLocalBounds().getCentre();
        auto* peer = host.editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = [&] (juce::Component& part, juce::Point<int> p) { return host.editor->getLocalPoint (&part, p).toFloat(); };
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at (drive, centre), qmtest::leftButton, 0, 0, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at (drive, centre.translated (0, -30)), qmtest::leftButton, 0, 0,
                                time + 20);
        EXPECT_TRUE (c.nameTag().text().startsWith (c.skin->driveLabel)) << c.nameTag().text();
        EXPECT_TRUE (c.nameTag().text().containsAnyOf ("0123456789")) << c.nameTag().text();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at (drive, centre.translated (0, -30)), {}, 0, 0, time + 40);
        EXPECT_TRUE (c.nameTag().text().isEmpty());

        for (size_t s = 0; s < c.sliders().size(); ++s)
        {
            auto& slider = *c.sliders()[s];
            if (! slider.isShowing())
                continue;
            SCOPED_TRACE (s);
            const auto mid = slider.getLocalBounds().getCentre();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at (slider, mid), qmtest::leftButton, 0, 0, time + 100);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at (slider, mid.translated (30, 0)), qmtest::leftButton, 0,
                                    0, time + 120);
            EXPECT_TRUE (c.nameTag().text().isNotEmpty()) << "the slider says where it stands";
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at (slider, mid.translated (30, 0)), {}, 0, 0, time + 140);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 1.0f, 1.0f }, {}, 0, 0, time + 800);
        }

        // The output meter is on the dashboard and moves with the DI.
        ASSERT_TRUE (c.outMeter().isShowing());
        EXPECT_FALSE (c.outMeter().getBounds().isEmpty());
        const auto quiet = host.shotOf (c.outMeter());
        ASSERT_TRUE (host.captureLoaded());
        host.playDi (400);
        c.timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        const auto loud = host.shotOf (c.outMeter(), juce::String (product.name) + "-output-meter");
        EXPECT_FALSE (qmtest::sameWithin (quiet, loud, { 20, 0.0 })) << "the output meter lights with the DI";

        // The tuner reads out on the screen: a right press there opens the screen's menu, whose
        // TUNER sub-menu is the tuner's own, and its items act on the amp.
        const float tunerWas = plainOf (host.processor(), "tuner_on");
        {
            qmtest::MenuHook hook;
            host.press (c.monitor, true);
            qmtest::settleMenus();
            ASSERT_EQ (hook.menus.size(), 1u);
            EXPECT_EQ (hook.menus[0][0].text, "SCREEN");
            const juce::PopupMenu* tuner = nullptr;
            for (juce::PopupMenu::MenuItemIterator it (hook.shown[0]); it.next();)
                if (it.getItem().text == "TUNER" && it.getItem().subMenu != nullptr)
                    tuner = it.getItem().subMenu.get();
            ASSERT_NE (tuner, nullptr) << "the screen menu leads to the tuner's";
            const auto entries = qmtest::entriesOf (*tuner);
            ASSERT_FALSE (entries.empty());
            EXPECT_TRUE (entries[0].header);
            EXPECT_EQ (entries[0].text, "TUNER");
            ASSERT_TRUE (choose (*tuner, "On"));
        }
        EXPECT_EQ (plainOf (host.processor(), "tuner_on") > 0.5f, tunerWas < 0.5f) << "the tuner's On item switches it";
    });
}

TEST (DashboardPlay, EscapeLeavesFullScreenMenusOpenAtThePointerAndTheStillHidesTheSpeed)
{
    for (const auto* product : dashboards)
    {
        SCOPED_TRACE (product->name);
        // Full screen asks the display for its area: a server of the test's own.
        qmtest::ScopedDisplay screen;
        QM_SKIP_WITHOUT_DISPLAY (screen);
        juce::ScopedJuceInitialiser_GUI gui;
        qmtest::ScopedHome home;
        auto program = HostedConsole::standIn();
        qmtest::PlayingAmp played (*product, 48000.0, 256, QM_FACTORY_BUILD_DIR);
        qmtest::ProgramWindow window;
        auto* editor = played.processor->createEditor();
        auto* c = dynamic_cast<OstrelEditor*> (editor);
        ASSERT_NE (c, nullptr);
        window.setContentOwned (editor, true);
        window.setBounds (0, 0, 1024, 606);
        window.addToDesktop();
        window.setVisible (true);
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return editor->isShowing(); }));

        // Full screen, then Escape with the focus on the glass, and with the focus left on
        // the window as a menu's item leaves it.
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        for (const bool glassFocused : { true, false })
        {
            SCOPED_TRACE (glassFocused ? "glass focused" : "nothing focused");
            c->setFullScreen (true);
            ASSERT_TRUE (c->isFullScreen());
            if (glassFocused)
                c->windscreen->grabKeyboardFocus();
            else
                juce::Component::unfocusAllComponents();
            peer = window.getPeer();
            ASSERT_NE (peer, nullptr);
            EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return ! c->isFullScreen(); }, 5000)) << "Escape leaves full screen";
        }

        // A right press on the stage: the menu opens with its corner at the pointer.
        std::vector<juce::PopupMenu::Options> options;
        ui::setListAnswerForTests ([&] (const juce::PopupMenu&, const juce::PopupMenu::Options& o) {
            options.push_back (o);
            return 0;
        });
        // The peer takes points in its window's frame.
        const auto point = window.getLocalPoint (&c->monitor, c->monitor.getLocalBounds().getCentre());
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, point.toFloat(), qmtest::rightButton, 0, 0, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, point.toFloat(), {}, 0, 0, time + 5);
        qmtest::settleMenus();
        ui::setListAnswerForTests ({});
        ASSERT_EQ (options.size(), 1u);
        const auto area = options[0].getTargetScreenArea();
        EXPECT_FALSE (area.isEmpty()) << "an empty area opens the menu as a sub-menu, away from the pointer";
        EXPECT_EQ (area.getTopLeft(), window.localPointToGlobal (point));

        // The still view, chosen from the glass's menu, has no speed to show; the world's has.
        const auto rightPressOnGlass = [&] {
            const auto glass = window.getLocalPoint (c->windscreen.get(), c->windscreen->getLocalBounds().getCentre()).toFloat();
            const auto now = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, glass, qmtest::rightButton, 0, 0, now);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, glass, {}, 0, 0, now + 5);
        };
        const bool hud = ! c->skin->layout->speedHud.isEmpty();
        for (const auto& [view, text] : { std::pair { scenery::View::still, "Still" }, { scenery::View::cpu1993, "1993 (CPU)" } })
        {
            SCOPED_TRACE (text);
            ChooseByText pick (text);
            rightPressOnGlass();
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return c->windscreen->messageSide.view == view; }, 5000));
            const bool moving = view != scenery::View::still;
            EXPECT_EQ (c->speedHud.isVisible(), hud && moving);
            EXPECT_EQ (c->navHeader.showsSpeed, ! hud && moving);
        }
        window.clearContentComponent();
    }
}

TEST (DashboardPlay, EveryPlaceOfTheDashboardIsFilledAndReachedWithThePointer)
{
    forEachDashboard ([] (HostedConsole& host, OstrelEditor& c, const Product& product) {
        const juce::String name (product.name);
        ASSERT_TRUE (host.captureLoaded());

        // The header names the gear; the speed shows on the glass's display or on the header.
        EXPECT_TRUE (c.navHeader.isShowing());
        EXPECT_TRUE (c.navHeader.getGearName().isNotEmpty());
        EXPECT_TRUE (c.skin->layout->speedHud.isEmpty() ? c.navHeader.showsSpeed : c.speedHud.isShowing());

        // Each of the monitor's five views, chosen from its menu, draws the DI as it plays.
        auto& monitor = c.monitor;
        for (int view = 1; view <= 5; ++view)
        {
            const auto text = face::Monitor::viewNames()[view];
            SCOPED_TRACE (text);
            {
                ChooseByText pick (text);
                host.press (monitor, true);
                EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return monitor.getMode() == view; }, 5000));
            }
            host.playDi (8);
            for (int tick = 0; tick < 8; ++tick)
            {
                host.played.play (2, [] (int) { return 0.0f; });
                monitor.timerCallback();
            }
            const auto quiet = host.shotOf (monitor);
            // The spectrum fades its trace in over 30 ms of the clock: the ticks take their time.
            for (int tick = 0; tick < 30; ++tick)
            {
                host.playDi (8);
                monitor.timerCallback();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }
            const auto live = host.shotOf (monitor, name + "-monitor-" + text);
            EXPECT_FALSE (qmtest::sameWithin (quiet, live, { 30, 0.002 })) << "the view's trace moves with the DI";
        }

        // The gate's menu from a right press on its fader.
        {
            qmtest::MenuHook hook;
            host.press (c.gateFader, true);
            qmtest::settleMenus();
            ASSERT_EQ (hook.menus.size(), 1u);
            EXPECT_EQ (hook.menus[0][0].text, "GATE");
        }

        // The learn key shows the learn glass over the screen.
        if (c.learnGateKey.isShowing())
        {
            host.press (c.learnGateKey, false);
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return c.learnGlass().isShowing(); }, 5000));
            host.playDi (16);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            host.shotOf (c.learnGlass(), name + "-learn-glass");
            c.gateLearner().cancel();
        }

        // The cabinet slider dragged one way and the other steps the drawn cabinet.
        auto& memory = host.memory();
        auto& cabinet = *c.sliders()[2];
        const int was = memory.drawnCabinet();
        const auto mid = cabinet.getLocalBounds().getCentre();
        host.dragAt (cabinet, mid, { mid.translated (20, 0), mid.translated (cabinet.getWidth(), 0) });
        const int right = memory.drawnCabinet();
        host.dragAt (cabinet, mid, { mid.translated (-20, 0), mid.translated (-cabinet.getWidth(), 0) });
        EXPECT_NE (memory.drawnCabinet(), right) << "the slider moves through the cabinets, from " << was;
        host.shotOf (c, name + "-dashboard-playing");
    });
}

/** The items' texts, one line: what tells two menus apart. */
juce::String textsOf (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& entry : qmtest::entriesOf (menu))
        texts.add (entry.separator ? "-" : entry.text);
    return texts.joinIntoString ("|");
}

/** The menu and its sub-menus, each pictured once under a name made of its first item. */
void pictureMenu (const juce::PopupMenu& menu, const juce::String& prefix, juce::StringArray& seen)
{
    const auto key = textsOf (menu);
    if (seen.contains (key))
        return;
    seen.add (key);
    const auto entries = qmtest::entriesOf (menu);
    const auto first = entries.empty() ? juce::String ("empty") : entries.front().text;
    const auto picture = qmtest::pictureOf (menu);
    // Every item drawn: the picture holds the ink of each row, not a blank sheet.
    EXPECT_GT (qmtest::inkBounds (picture, picture.getPixelAt (1, 1), 40).getHeight(), picture.getHeight() / 2) << key;
    qmtest::saveShot (picture, prefix + "-menu-" + juce::String (seen.size()) + "-"
                                   + first.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            pictureMenu (*it.getItem().subMenu, prefix, seen);
}

TEST (DashboardPlay, EveryMenuARightPressOpensIsPictured)
{
    forEachDashboard ([] (HostedConsole& host, OstrelEditor& c, const Product& product) {
        // A right press at the middle of every part on show, as the pointer sends it: whatever
        // covers the point answers, so each menu the dashboard offers is met at least once.
        std::vector<juce::Component*> parts;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
                if (child->isShowing() && ! child->getBounds().isEmpty())
                {
                    parts.push_back (child);
                    collect (*child);
                }
        };
        collect (c);
        qmtest::MenuHook hook;
        juce::StringArray seen;
        for (auto* part : parts)
        {
            const auto shown = hook.shown.size();
            host.press (*part, true);
            qmtest::settleMenus();
            if (c.sheet() != nullptr)
                c.closeSheet();
            for (size_t m = shown; m < hook.shown.size(); ++m)
                pictureMenu (hook.shown[m], juce::String (product.name), seen);
        }
        // The screen's, the gate's, the drive's and the settings' menus at least.
        for (const auto* header : { "SCREEN", "GATE", "DRIVE TURNS" })
            EXPECT_TRUE (std::any_of (seen.begin(), seen.end(), [&] (const juce::String& key) { return key.startsWith (header); }))
                << header << " among " << seen.joinIntoString ("\n");
    });
}

TEST (DashboardPlay, TheSliderLegendsAndTheTunerScaleStayLegibleOnEveryChannel)
{
    forEachDashboard ([] (HostedConsole& host, OstrelEditor& c, const Product& product) {
        ASSERT_TRUE (host.captureLoaded());
        for (int channel = 0; channel < (int) host.memory().channelLineup().channels.size(); ++channel)
        {
            SCOPED_TRACE (channel);
            c.selectChannel (channel);
            host.playDi (64);
            c.timerCallback();
            // No two of the small legends' places overlap.
            std::vector<const face::Legend*> shown;
            for (const auto* legend : { &c.reverbLegend(), &c.tempoLegend(), &c.divisionLegend(), &c.bpmLegend(), &c.cabinetLegend() })
                if (legend->isShowing() && ! legend->getBounds().isEmpty())
                    shown.push_back (legend);
            for (size_t i = 0; i < shown.size(); ++i)
            {
                const auto& a = *shown[i];
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE (a.getBounds().intersects (shown[j]->getBounds())) << a.valueText() << " over " << shown[j]->valueText();
            }
            // And every text the playing dashboard paints, the tuner's scale among them.
            EXPECT_TRUE (qmtest::legible (c, juce::String (product.name) + " channel " + juce::String (channel)));
        }
        host.shotOf (c, juce::String (product.name) + "-legends-and-tuner");
    });
}
} // namespace
