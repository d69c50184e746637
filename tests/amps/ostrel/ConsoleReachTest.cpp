// The console's panels and menus reached as a host opens the dashboard amps: createEditor on a
// prepared Tamsel, Ostrel or Kelbry amp over the test factory folder, the editor in a window on
// the private X server, presses sent through that window as the pointer sends them (whatever
// covers the point gets them), menus answered through the test hook as a real menu would
// answer them (the chosen item's action, then the callback), and each choice checked on the
// amp itself: the channel memory, the settings, what the playing amp draws.

#include "HostedDashboard.h"
#include "appkit/SettingsStore.h"
#include "face/Theme.h"
#include "face/console/Monitor.h"
#include "face/MidiPanel.h"
#include "face/console/CabPanel.h"
#include "processor/channels/Channels.h"
#include "processor/ConstantTables.h"
#include "processor/ProductEngine.h"
#include "processor/channels/Engine.h"
#include "processor/channels/UserIrList.h"
#include "products/Products.h"
#include "products/Skin.h"
#include "support/JuceFixtures.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/ui/MenuHook.h"
#include "support/ui/StandInProgram.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <set>

namespace
{
using namespace dashhost;

// The sample index is divided by 48000, so the pitch is right only for an amp running at 48 kHz;
// at 220 Hz one cycle lasts about 218 samples. The lambda copies both arguments, so it may outlive
// this call.
std::function<float (int)> sine (double hz, float amplitude)
{
    return [=] (int i) { return amplitude * (float) std::sin (2.0 * std::numbers::pi * hz * i / 48000.0); };
}

/** Pixels of two equal images further apart than the tolerance in any channel. */
int changedPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    // The size is taken from the first image alone, so the count means something only for two
    // shots of the same component at the same scale.
    int changed = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            changed += qmtest::near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 0 : 1;
    return changed;
}

// Each product gets a fresh host. The press goes in through the window, the hook records the menu,
// and choose() runs the picked item; the result is then read from both the channel memory and the
// legend, so that a pick which reaches only one of them fails.
TEST (ConsoleReach, ARightPressOnTheCabinetLegendOpensTheDrawnCabinetsAndAPickSwitchesItOn)
{
    for (const auto* product : dashboards)
    {
        SCOPED_TRACE (product->name);
        HostedConsole host (*product);
        ASSERT_NE (host.console, nullptr) << "the products' factory opens the dashboard editor";
        auto& c = *host.console;
        auto& memory = host.memory();
        // With fewer than two cabinets the pick below would land on the cabinet already drawn and
        // prove nothing.
        ASSERT_GE (memory.channelLineup().cabinets.size(), 2u);
        EXPECT_TRUE (c.cabinetLegend().isShowing());

        // Off first, so that the pick is seen to switch it on.
        memory.setCabOn (false);
        // The switch was made on the memory itself and not through the menu, so the legend is told
        // to show it before its text is read.
        c.showCabinetLegend();
        EXPECT_EQ (c.cabinetLegend().valueText(), "OFF");

        // The hook has to exist before the press that opens the menu. It keeps every menu in
        // order: menus holds the entries to inspect, shown is what choose() answers.
        qmtest::MenuHook hook;
        host.press (c.cabinetLegend(), true);
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u) << "one right press, one menu";
        const auto& entries = hook.menus[0];
        // Guards entries[0] and entries.back(), which may not be called on an empty list.
        ASSERT_FALSE (entries.empty());
        EXPECT_TRUE (entries[0].header);
        EXPECT_EQ (entries[0].text, "CABINET");
        EXPECT_TRUE (entries.back().ticked) << "CABINET OFF is ticked while the cabinet is off";
        EXPECT_EQ (entries.back().text, "CABINET OFF");

        // Wraps round at the end of the list: with two cabinets and the second one drawn, (1 + 1)
        // % 2 gives 0, so the pick differs from the current one wherever the amp starts.
        const int next = (memory.drawnCabinet() + 1) % (int) memory.channelLineup().cabinets.size();
        const auto name = memory.cabinetName (next);
        ASSERT_TRUE (choose (hook.shown[0], name)) << name;
        EXPECT_EQ (memory.drawnCabinet(), next);
        EXPECT_TRUE (memory.cabOn()) << "choosing a cabinet lets it be heard";
        // No call to showCabinetLegend() this time: the pick has to bring the legend up to date by
        // itself.
        EXPECT_EQ (c.cabinetLegend().valueText(), name);

        // The same press again shows the pick ticked; CABINET OFF switches it off.
        host.press (c.cabinetLegend(), true);
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 2u);
        int ticked = 0;
        // Checks both ways round: a ticked entry must be the chosen cabinet, and the count must
        // come to one, so neither a missing tick nor a leftover one on CABINET OFF gets through.
        for (const auto& e : hook.menus[1])
            if (e.ticked)
            {
                ++ticked;
                EXPECT_EQ (e.text, name);
            }
        EXPECT_EQ (ticked, 1);
        ASSERT_TRUE (choose (hook.shown[1], "CABINET OFF"));
        EXPECT_FALSE (memory.cabOn());
        EXPECT_EQ (c.cabinetLegend().valueText(), "OFF");
    }
}

// Two halves that build on each other: the menu sets the monitor to its envelope view, then the
// same view is photographed once silent and once playing. The monitor's timer is called by hand
// before each shot, so the picture shows the state at that moment.
TEST (ConsoleReach, TheScreenMenuChoosesAViewAndTheMonitorDrawsThePlayingAmp)
{
    for (const auto* product : dashboards)
    {
        SCOPED_TRACE (product->name);
        HostedConsole host (*product);
        ASSERT_NE (host.console, nullptr);
        auto& c = *host.console;
        auto& monitor = c.monitor;

        qmtest::MenuHook hook;
        host.press (monitor, true);
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u) << "a right press on the screen opens its menu once";
        EXPECT_EQ (hook.menus[0][0].text, "SCREEN");
        ASSERT_TRUE (choose (hook.shown[0], "Envelope"));
        EXPECT_EQ (monitor.getMode(), face::Monitor::envelope);
        // Reads the choice from the settings kept under the product's name as well as from the
        // monitor, since a view changed only on the component would not be remembered.
        EXPECT_EQ ((int) mirelka::appkit::SettingsStore::storeFor (juce::String (product->name)).get ("screen", 0),
                   (int) face::Monitor::envelope);
        EXPECT_TRUE (monitor.isShowing());
        EXPECT_TRUE (c.getLocalBounds().contains (c.getLocalArea (&monitor, monitor.getLocalBounds())));

        // Silence first: what the window shows over the screen with nothing played.
        monitor.timerCallback();
        // This shot is the baseline for the comparison at the end. It has to be taken before the
        // first note, or the trace would be in both pictures and cancel out.
        const auto quiet = host.shotOf (monitor);

        // Play until the amp's capture sounds, stepping the monitor's timer by hand.
        auto& out = host.processor().capturedBlock();
        bool sounded = false;
        // A limit of 30 seconds on the wall clock. The number of passes needed is not known
        // beforehand, and a capture that never sounds should fail the assertion below instead of
        // hanging the test.
        const auto until = juce::Time::getMillisecondCounterHiRes() + 30000.0;
        while (! sounded && juce::Time::getMillisecondCounterHiRes() < until)
        {
            host.played.play (8, sine (220.0, 0.3f));
            host.processor().timerCallback();
            // Gives the message thread two milliseconds per pass, so that work posted to it can
            // run while the loop keeps playing.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            float peak = 0.0f;
            for (const auto& v : out.deviceScope().scopeOut)
                peak = std::max (peak, std::abs (v.load()));
            // Both conditions are needed: a loaded player may still be silent, and a peak above
            // 0.001 does not by itself show that the capture is loaded.
            sounded = out.player().isLoaded() && peak > 1e-3f;
        }
        ASSERT_TRUE (sounded) << "the capture loaded and sounds at the scope";
        // Plays on past the first sound, so that the picture is of a steady note and not of its
        // first moment.
        host.played.play (16, sine (220.0, 0.3f));
        monitor.timerCallback();
        const auto loud = host.shotOf (monitor, juce::String (product->name) + "-monitor-envelope");
        // The envelope of a steady sine: a trace across the screen, a few rows high.
        EXPECT_GT (changedPixels (quiet, loud, 40), monitor.getWidth()) << "the trace is drawn where the window shows the screen";
    }
}

// The same right press as in the drawn cabinets' test, but on an amp whose cabinets are files,
// where it must open a sheet and no menu. The steps run on one open panel in order: a row, bypass
// twice, then OK, which removes the panel and so has to come last.
TEST (ConsoleReach, OverFilesTheCabinetLegendOpensThePanelWhoseRowsAndKeysActOnTheAmp)
{
    HostedConsole host (fileModeTamsel());
    ASSERT_NE (host.console, nullptr);
    auto& c = *host.console;
    auto& memory = host.memory();
    // An index below 0 means that no file is chosen yet. The choice arrives while the message loop
    // runs, so it is awaited before anything is compared with it.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return memory.userIrIndex() >= 0; }));
    ASSERT_GE (memory.userIrPaths().size(), 2);

    qmtest::MenuHook hook;
    host.press (c.cabinetLegend(), true);
    qmtest::settleMenus();
    EXPECT_TRUE (hook.menus.empty()) << "files open the panel, not a menu";
    // Asserted, not expected, because the next line goes through the pointer.
    ASSERT_NE (c.sheet(), nullptr);
    auto* panel = dynamic_cast<face::CabPanel*> (c.sheet()->content());
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isShowing());
    EXPECT_TRUE (c.getLocalBounds().contains (c.getLocalArea (panel, panel->getLocalBounds())));
    EXPECT_EQ (panel->currentEntry(), memory.userIrIndex());
    host.shotOf (*panel, "TamselAmp-files-cabinet-panel");

    // A row in view, pressed through the window, becomes the amp's cabinet.
    auto& lists = panel->lists();
    const int was = memory.userIrIndex();
    // Takes the first row that is not the current one and lies wholly inside both the scrolled
    // view and the console. The press travels through the window, so a row scrolled out of sight
    // would hand it to whatever is drawn there. The loop stops once target leaves -1.
    int target = -1;
    for (int k = 0; k < memory.userIrPaths().size() && target < 0; ++k)
        if (k != was
            && panel->viewport().getViewArea().contains (lists.rowBounds (k))
            && c.getLocalBounds().contains (c.getLocalArea (&lists, lists.rowBounds (k))))
            target = k;
    ASSERT_GE (target, 0) << "some other row is in view";
    // The row's rectangle is in the coordinates of the lists, so the lists are the component
    // passed along with its centre.
    host.pressAt (lists, lists.rowBounds (target).getCentre(), false);
    // The new file becomes current through the message loop; the panel and the legend are compared
    // only after that.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return memory.userIrIndex() == target; }));
    EXPECT_EQ (panel->currentEntry(), target);
    EXPECT_EQ (c.cabinetLegend().valueText(), channels::displayName (memory.userIrPaths()[target]));

    // Bypass switches the cabinet off and back on; OK closes the sheet.
    host.press (panel->key (face::CabPanel::bypass), false);
    // Bypass is pressed twice, and the cabinet was on when the panel opened: the first press must
    // turn it off and the second must bring it back.
    EXPECT_FALSE (memory.cabOn());
    EXPECT_EQ (c.cabinetLegend().valueText(), "OFF");
    host.press (panel->key (face::CabPanel::bypass), false);
    EXPECT_TRUE (memory.cabOn());
    host.press (panel->key (face::CabPanel::ok), false);
    // The sheet goes away while the message loop runs, so its end is awaited. The panel pointer
    // must not be used from here on.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return c.sheet() == nullptr; }));
}

// The program change enters through processBlock as a host would send it, and the console follows
// on its pulse, which is stepped by hand here. The second half opens the MIDI panel directly and
// checks that it lies inside the console with nothing over it.
TEST (ConsoleReach, AProgramChangeThroughTheHostPicksTheChannelTheLeverShowsAndTheMidiPanelOpens)
{
    for (const auto* product : dashboards)
    {
        SCOPED_TRACE (product->name);
        HostedConsole host (*product);
        ASSERT_NE (host.console, nullptr);
        auto& c = *host.console;
        auto& memory = host.memory();
        const int channels = (int) memory.channelLineup().channels.size();
        ASSERT_GE (channels, 4);
        // The last channel: the top gear's turbo member, unlike the one an amp starts on.
        const int wanted = channels - 1;
        // If the amp already stood on this channel, the checks below would pass without the
        // message having done anything.
        ASSERT_NE (memory.currentChannel(), wanted);

        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        // The MIDI channel counts from 1 but the program number from 0, so wanted goes in
        // unchanged as the channel index.
        midi.addEvent (juce::MidiMessage::programChange (1, wanted), 0);
        host.processor().processBlock (buffer, midi);
        ASSERT_TRUE (c.pulse().action != nullptr);
        c.pulse().timerCallback();
        EXPECT_EQ (memory.currentChannel(), wanted);
        // Channels go in pairs, two to a gear, the odd one with turbo. With six channels wanted is
        // 5: 5 / 2 puts the lever on detent 2, and the turbo key is lit.
        EXPECT_EQ (c.gearLever.getDetent(), wanted / 2);
        EXPECT_TRUE (c.turboKey.isOn());

        c.showMidiPanel();
        ASSERT_NE (c.sheet(), nullptr);
        auto* panel = c.sheet()->content();
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (panel->isShowing());
        const auto area = c.getLocalArea (panel, panel->getLocalBounds());
        EXPECT_TRUE (c.getLocalBounds().contains (area)) << area.toString();
        // getComponentAt returns the topmost component at that point, which may be a child of the
        // panel, so either the panel or something inside it will do.
        auto* hit = c.getComponentAt (area.getCentre());
        EXPECT_TRUE (hit == panel || panel->isParentOf (hit)) << "nothing covers the panel";
    }
}

// A table drives the menus: each row names the part to press, the button, the expected header, the
// item to choose and the parameter value it should leave. The tuner and the tapped tempo follow,
// as they act without a menu.
TEST (ConsoleReach, TheEffectAndLimiterMenusOpenFromTheirPartsAndTheTunerAndTapsSetTheAmp)
{
    for (const auto* product : dashboards)
    {
        SCOPED_TRACE (product->name);
        HostedConsole host (*product);
        ASSERT_NE (host.console, nullptr);
        auto& c = *host.console;
        auto& parameters = host.processor().parameters();
        // Gives the parameter in its own units and not as 0 to 1, so the fourth delay division
        // reads 3. An unknown id gives -1, which matches none of the expected values.
        const auto value = [&] (const char* id) {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id));
            return p == nullptr ? -1.0f : p->convertFrom0to1 (p->getValue());
        };
        // All expected values are worked out before the first press. Choosing On flips the
        // limiter: if it starts at 0, the meter's row expects 1 and the legend's row expects 0
        // again. The last row therefore counts on the meter's row having run before it.
        const struct
        {
            juce::Component& part;
            bool right;
            juce::String header, choice;
            const char* id;
            float expected;
        } cases[] = {
            { c.reverbLegend(), false, choices::reverbType[0], choices::reverbType[1], "reverb_type", 1.0f },
            { c.divisionLegend(), false, choices::delayDivisions[0], choices::delayDivisions[3], "delay_div", 3.0f },
            { c.outMeter(), true, "LIMITER", "On", "limiter_on", value ("limiter_on") > 0.5f ? 0.0f : 1.0f },
            { c.limiterLegend(), false, "LIMITER", "On", "limiter_on", value ("limiter_on") > 0.5f ? 1.0f : 0.0f },
        };
        std::set<juce::String> reached;
        for (const auto& k : cases)
        {
            const auto centre = c.getLocalPoint (&k.part, k.part.getLocalBounds().getCentre());
            // Used only in the trace, to tell from a failure which component would have taken the
            // press.
            auto* hit = c.getComponentAt (centre);
            SCOPED_TRACE (juce::String (k.id) + " from " + k.part.getName() + " at " + centre.toString() + ", hit "
                          + (hit == nullptr ? juce::String ("nothing") : juce::String (typeid (*hit).name()) + " " + hit->getName()));
            // A face places only some of the console's parts; the others stand empty.
            if (! k.part.isShowing() || k.part.getBounds().isEmpty())
                continue;
            reached.insert (k.header);
            // The answer is set up before the press and lasts for one row, so the menus it counts
            // belong to this press alone.
            ChooseByText pick (k.choice);
            host.press (k.part, k.right);
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return std::abs (value (k.id) - k.expected) < 1e-3f; }, 5000));
            ASSERT_EQ (pick.menus.size(), 1u) << "one press, one menu";
            ASSERT_FALSE (pick.menus[0].empty());
            EXPECT_EQ (pick.menus[0][0].text, k.header);
            EXPECT_EQ (value (k.id), k.expected);
        }

        // Each menu opens from at least one part of every face.
        EXPECT_EQ (reached.count ("LIMITER"), 1u);
        // Four rows but three headers: the meter and the legend both open LIMITER, which the set
        // keeps once. A face may leave out one of these two, but not the reverb or the delay part.
        EXPECT_EQ (reached.size(), 3u);

        // The dashboards' tuner sits on the screen: a left press on it switches the tuner.
        ASSERT_TRUE (c.tunerFace().isShowing());
        const float tunerWas = value ("tuner_on");
        host.press (c.tunerFace(), false);
        // Compares with the state before the press, so it holds whether the tuner started on or
        // off.
        EXPECT_EQ (value ("tuner_on") > 0.5f, tunerWas < 0.5f);

        // Three taps half a second apart on the tempo legend: 120 beats a minute, one undo step.
        double now = 1000.0;
        // The clock reads now by reference, so the test sets the time of each tap: 1000, 1500 and
        // 2000. Gaps of 500 ms give 60000 / 500 = 120 beats a minute, however slowly the test
        // runs.
        c.setTapClock ([&now] { return now; });
        EXPECT_TRUE (c.followsOwnTempo()) << "no host tempo here";
        EXPECT_FALSE (c.tempoLegend().getBounds().isEmpty());
        if (c.tempoLegend().isShowing() && c.followsOwnTempo())
        {
            for (int tap = 0; tap < 3; ++tap, now += 500.0)
                host.press (c.tempoLegend(), false);
            EXPECT_NEAR (value ("delay_bpm"), 120.0f, 0.5f);
        }
    }
}

// The second argument hosts the amp as the standalone program, which the wrapper type confirms.
// Each choice has its own block, so that one ChooseByText is gone before the next is made and each
// counts only its own menu.
TEST (ConsoleReach, InTheProgramTheSettingsMenuOpensTheMidiPanelAndTheDriveMenuSetsTheTurns)
{
    for (const auto* product : dashboards)
    {
        SCOPED_TRACE (product->name);
        HostedConsole host (*product, true);
        ASSERT_NE (host.console, nullptr);
        auto& c = *host.console;
        ASSERT_EQ (host.processor().wrapperType, juce::AudioProcessor::wrapperType_Standalone);

        // A point of the bare stage, away from the screen and its header: the settings menu's.
        const auto& l = *c.skin->layout;
        std::optional<juce::Point<int>> bare;
        // Tries a grid of points 20 pixels apart, starting at 10, 10, and stops at the first that
        // fits. The stage itself must be topmost there, since a press on a child would go to that
        // child.
        for (int y = 10; y < c.getHeight() && ! bare; y += 20)
            for (int x = 10; x < c.getWidth() && ! bare; x += 20)
            {
                const juce::Point<int> at (x, y);
                // The layout's header and picture rectangles are in the stage's coordinates, so
                // the point is converted before it is tested against them.
                const auto onStage = c.stage().getLocalPoint (&c, at).toFloat();
                if (c.getComponentAt (at) == &c.stage() && ! l.header.contains (onStage) && ! l.picture.contains (onStage))
                    bare = at;
            }
        ASSERT_TRUE (bare.has_value());

        // Makes sure the wait below cannot succeed before the menu has been answered.
        ASSERT_NE (std::lround (c.parameterValue ("stereo_mode")), 1);
        {
            ChooseByText pick (::choices::stereoMode[1]);
            host.pressAt (c, *bare, true);
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return std::lround (c.parameterValue ("stereo_mode")) == 1; }, 5000));
            ASSERT_EQ (pick.menus.size(), 1u) << "one press, one menu";
        }
        {
            ChooseByText pick ("MIDI...");
            host.pressAt (c, *bare, true);
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return c.sheet() != nullptr; }, 5000)) << "the program's menu has MIDI...";
            ASSERT_NE (c.sheet(), nullptr);
            auto* panel = dynamic_cast<face::MidiPanel*> (c.sheet()->content());
            ASSERT_NE (panel, nullptr);
            EXPECT_TRUE (panel->isShowing());
            EXPECT_TRUE (c.getLocalBounds().contains (c.getLocalArea (panel, panel->getLocalBounds())));
            host.shotOf (*c.sheet(), juce::String (product->name) + "-midi-panel");
            // The sheet must not lie over the drive, which is pressed next through the same
            // window.
            c.closeSheet();
        }
        {
            // The snap has to be off at the start, or the wait would end at once whatever the menu
            // did.
            ASSERT_FALSE (c.driveSnaps());
            ChooseByText pick (::choices::driveSteps[1]);
            host.press (c.drive(), true);
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return c.driveSnaps(); }, 5000));
            ASSERT_EQ (pick.menus.size(), 1u);
            EXPECT_EQ (pick.menus[0][0].text, "DRIVE TURNS");
        }
    }
}
} // namespace
