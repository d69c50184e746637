// The console's parts bound to real Tamsel and Corvane processors: gestures a host hears,
// host changes, resets to the product's defaults, places that hide parts, lamps lit by a
// played block, the BPM legend, the spoken values, hover tags, sheets and the about box.

#include "face/console/Console.h"
#include "processor/EditorView.h"
#include "processor/ConstantTables.h"
#include "processor/ParameterIds.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/JuceFixtures.h"
#include "editor/widgets/ProcessorParameters.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/SampleConsole.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qmtest;
using face::Console;
using widgettest::parameterOf;

// Opens a console over a real processor and works its parts directly, by calling their mouse
// handlers, timer callbacks and stored callbacks instead of waiting for a real pointer or clock.
// Changes go two ways: a part sets its parameter inside a begin and end that ParameterRecorder
// counts, and a parameter set from outside moves the part without an echo. Faders, keys, knobs and
// short hints all speak through the one name tag, so many checks read its text after an action. In
// each test the JUCE initialiser comes first and the console after its rig, because they must be
// destroyed in the opposite order.
TEST (ConsoleBindings, DragsAreGesturesHostChangesMoveQuietlyResetsGoToTheProductDefault)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto* product : { &products::tamsel(), &products::corvane() })
    {
        SCOPED_TRACE (product->name);
        SampleRig rig (*product);
        auto console = rig.open();
        auto& processor = *rig.amp.processor;

        struct Bound
        {
            const char* id;
            juce::Component* widget;
            // The parts are of different classes, so their readings are wrapped in functions; the
            // table can then treat them alike and reads the value at the moment of the check.
            std::function<float()> shown;
            std::function<float()> resetTo;
        };
        const Bound bound[] = {
            { "out_trim", &console->outFader(), [&] { return console->outFader().getValue(); },
              [&] { return console->outFader().defaultValue; } },
            { "in_trim", &console->inFader(), [&] { return console->inFader().getValue(); },
              [&] { return console->inFader().defaultValue; } },
            { "reverb_mix", console->sliders()[0].get(), [&] { return console->sliders()[0]->getValue(); },
              [&] { return console->sliders()[0]->defaultValue; } },
            { "preamp_gain", &console->drive(), [&] { return console->drive().getValue(); },
              [&] { return console->drive().defaultValue; } },
        };
        for (const auto& b : bound)
        {
            SCOPED_TRACE (b.id);
            auto& p = parameterOf (processor, b.id);
            EXPECT_FLOAT_EQ (b.resetTo(), processor.defaultFor (p)) << "the reset value is the product's default";

            // A host change moves the widget and tells nobody back.
            ParameterRecorder host (p);
            // If the widget reported this change back, the recorder would hold two values or a
            // begun gesture instead of the single 0.25 set here.
            p.setValueNotifyingHost (0.25f);
            EXPECT_NEAR (b.shown(), p.getValue(), 1e-6f);
            EXPECT_EQ (host.values.size(), 1u) << "only the host's own change";
            EXPECT_EQ (host.begins, 0);

            // A drag: one gesture, values the parameter then holds.
            host.clear();
            auto& w = *b.widget;
            const auto centre = w.getLocalBounds().toFloat().getCentre();
            w.mouseDown (mouseAt (w, centre, leftButton, centre));
            w.mouseDrag (mouseAt (w, centre.translated (0.0f, -30.0f), leftButton, centre));
            // The path leaves the centre both upwards and to the left, so a part that follows just
            // one of the axes moves as well. Two moves between press and release must still make
            // one gesture.
            w.mouseDrag (mouseAt (w, centre.translated (-30.0f, -60.0f), leftButton, centre));
            w.mouseUp (mouseAt (w, centre.translated (-30.0f, -60.0f), leftButton, centre));
            EXPECT_EQ (host.begins, 1);
            EXPECT_EQ (host.ends, 1);
            ASSERT_FALSE (host.values.empty());
            EXPECT_NEAR (host.values.back(), p.getValue(), 1e-6f);
            EXPECT_NEAR (b.shown(), p.getValue(), 1e-3f);
            // Shows that the drag really moved the parameter away from the 0.25 set before;
            // without it a dead widget could pass the comparisons above.
            EXPECT_NE (p.getValue(), 0.25f);

            // A double click returns to the product's default as one gesture.
            host.clear();
            w.mouseDoubleClick (mouseAt (w, centre, leftButton, centre, 2));
            // The default is taken to the parameter's unit and back, which rounds it to a value
            // the parameter can hold. Comparing with the raw default could fail by part of a step.
            EXPECT_NEAR (p.getValue(), p.convertTo0to1 (p.convertFrom0to1 (processor.defaultFor (p))), 1e-4f);
            EXPECT_EQ (host.begins, 1);
            EXPECT_EQ (host.ends, 1);
        }

        // An unknown id binds nothing: the widget still moves and nothing fails.
        face::ColumnFader stray (nullptr);
        stray.setBounds (0, 0, 40, 300);
        // A null return tells the caller that nothing was attached; the fader must then keep its
        // own value when it is moved.
        EXPECT_EQ (console->attach (stray, "no_such_parameter"), nullptr);
        stray.setValue (0.7f, true);
        EXPECT_FLOAT_EQ (stray.getValue(), 0.7f);
        face::PushButton key ("X");
        // The callback stays empty, so a press on such a key has nothing to call.
        console->bindButton (key, "no_such_parameter");
        EXPECT_FALSE (static_cast<bool> (key.onToggle));
    }
}

TEST (ConsoleBindings, FilterKeysLightWithTheirParametersAndToggleAsOneGesture)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& processor = *rig.amp.processor;
    for (const auto& [k, id] : { std::pair<size_t, const char*> { 0, "cab_hpf_on" }, { 1, "cab_lpf_on" } })
    {
        SCOPED_TRACE (id);
        auto& p = parameterOf (processor, id);
        auto& key = *console->keys()[k];
        p.setValueNotifyingHost (1.0f);
        EXPECT_TRUE (key.isOn());
        // Starting from a lit key, the exact middle must put it out: on begins above 0.5, not at
        // it.
        p.setValueNotifyingHost (0.5f);
        EXPECT_FALSE (key.isOn()) << "0.5 is off";
        ParameterRecorder host (p);
        ASSERT_TRUE (static_cast<bool> (key.onToggle));
        // Called directly, as a click would call it, so that the check covers the binding and not
        // the mouse handling.
        key.onToggle (true);
        EXPECT_EQ (p.getValue(), 1.0f);
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
    }
}

TEST (ConsoleBindings, PlacesThatHideOrMoveParts)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto& processor = *rig.amp.processor;

    // The places are altered before the console opens, since they are handed to it at that moment
    // and decide which parts are shown and bound.
    auto places = factoryart::samplePlaces();
    places.effectsShown = false;
    places.filterKeysShown = false;
    places.keyRects[3] = places.keyRects[3].withWidth (0.0f);
    // With the key's own rectangle empty, the square is centred on this hole: 700 - 22 = 678 and
    // 500 - 22 = 478, with a side of 44.
    places.holes[3] = { 700.0f, 500.0f };
    places.holeKeySize = 44.0f;
    auto console = rig.open (places);

    for (auto& slider : console->sliders())
        EXPECT_FALSE (slider->isVisible());
    for (auto* legend : { &console->reverbLegend(), &console->cabinetLegend(), &console->tempoLegend(),
                          &console->divisionLegend(), &console->bpmLegend() })
        EXPECT_FALSE (legend->isVisible());
    // The mixes are not bound, though the reverb type still names itself.
    const float mix = console->sliders()[0]->getValue();
    // The slider must keep its earlier value, which shows that hiding the effects leaves out the
    // binding and not just the drawing.
    parameterOf (processor, "reverb_mix").setValueNotifyingHost (0.9f);
    EXPECT_FLOAT_EQ (console->sliders()[0]->getValue(), mix);
    // The normalised value 1.0 stands for the last entry of the choice list, whatever the list's
    // length.
    parameterOf (processor, "reverb_type").setValueNotifyingHost (1.0f);
    EXPECT_EQ (console->reverbLegend().labelText(), "REVERB");
    EXPECT_EQ (console->reverbLegend().valueText(), choices::reverbType[choices::reverbType.size() - 1]);
    // The BPM legend's binding exists all the same.
    ASSERT_TRUE (static_cast<bool> (console->bpmLegend().onDoubleClick));
    // The legend is hidden, yet its callback still sets the tempo to the default of 120.
    console->bpmLegend().onDoubleClick();
    EXPECT_NEAR (console->parameterValue ("delay_bpm"), 120.0f, 1e-3f);

    // No filter keys: hidden and not bound.
    EXPECT_FALSE (console->keys()[0]->isVisible());
    EXPECT_FALSE (console->keys()[1]->isVisible());
    parameterOf (processor, "cab_hpf_on").setValueNotifyingHost (1.0f);
    EXPECT_FALSE (console->keys()[0]->isOn());

    // Register B's rectangle has no width: a 44-unit square on its hole.
    EXPECT_EQ (console->registerKeys()[1]->getBounds(), juce::Rectangle<int> (678, 478, 44, 44));

    // The emblem: the outline's box grown by 6 on every side, in whole units.
    juce::Rectangle<float> box (places.emblemFace.front(), places.emblemFace.front());
    for (auto point : places.emblemFace)
        box = box.getUnion ({ point, point });
    const auto grown = box.expanded (6.0f);
    // Left and top round down while right and bottom round up, so the whole-unit bounds enclose
    // the grown box. Edges at 94.3 and 206.2, for instance, become 94 and 207, a width of 113.
    EXPECT_EQ (console->emblem().getBounds(),
               juce::Rectangle<int> ((int) std::floor (grown.getX()), (int) std::floor (grown.getY()),
                                     (int) std::ceil (grown.getRight()) - (int) std::floor (grown.getX()),
                                     (int) std::ceil (grown.getBottom()) - (int) std::floor (grown.getY())));

    // The cabinet slider has a step per cabinet of the lineup, and never fewer than two.
    const int cabinets = (int) console->channels()->channelLineup().cabinets.size();
    // A lineup with one cabinet, or none, still gives the slider two steps.
    EXPECT_EQ (console->sliders()[2]->getStepCount(), std::max (2, cabinets));
}

TEST (ConsoleBindings, LampsLightFromAPlayedBlockHoldAndFade)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    // The lamps read this variable as their clock, so time stands still until the test moves it
    // and the fade can be checked at exact moments.
    double now = 1000.0;
    for (auto& lamp : console->lamps())
        lamp->clock = [&] { return now; };
    auto& meters = EditorView (*rig.amp.processor).meters();

    // A block at +3 dBFS clips the input.
    rig.amp.play (1, [] (int i) { return (i % 2 == 0 ? 1.0f : -1.0f) * std::sqrt (2.0f); });
    ASSERT_TRUE (meters.inputClip.load());
    auto& clip = *console->lamps()[0];
    // This look finds the flag set, clears it and starts the hold at 1000. Because the flag is
    // cleared, later looks see no new clip and the lamp can fade.
    clip.timerCallback();
    EXPECT_FALSE (meters.inputClip.load()) << "the lamp's look clears the flag";
    EXPECT_FLOAT_EQ (clip.shownLevel(), 1.0f);
    struct Step
    {
        double at;
        float level;
    };
    // The hold of 1000 ms ends at 2000 and the fade takes 500 ms more. At 1999 the lamp is still
    // full, at 2250 it is halfway, (2500 - 2250) / 500 = 0.5, and at 2500 it is dark.
    for (const auto& s : { Step { 1999.0, 1.0f }, Step { 2250.0, 0.5f }, Step { 2500.0, 0.0f } })
    {
        now = s.at;
        clip.timerCallback();
        EXPECT_NEAR (clip.shownLevel(), s.level, 0.01f) << s.at;
    }
    EXPECT_EQ (clip.holdTime(), 1000.0);

    // The gate lamp is the reduction over 20 dB, the limiter's over 3 dB.
    meters.gateGainDb.store (-10.0f);
    meters.limiterReductionDb.store (-1.5f);
    console->lamps()[2]->timerCallback();
    console->lamps()[3]->timerCallback();
    EXPECT_NEAR (console->lamps()[2]->shownLevel(), 0.5f, 1e-6f);
    EXPECT_NEAR (console->lamps()[3]->shownLevel(), 0.5f, 1e-6f);
}

TEST (ConsoleBindings, TheBpmLegendDragsInThirdsWithinItsRange)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& bpm = parameterOf (*rig.amp.processor, "delay_bpm");
    auto& legend = console->bpmLegend();

    // Set before the recorder is attached, so this change is not counted with the drag's gesture.
    console->setParameter ("delay_bpm", 100.0f);
    ParameterRecorder host (bpm);
    legend.onBegin();
    // Three units of drag make one BPM. These two change nothing yet but are kept, so the single
    // unit that follows completes the step: 2 + 1 = 3, and 100 becomes 101.
    legend.onDrag (2.0f);
    EXPECT_NEAR (console->parameterValue ("delay_bpm"), 100.0f, 1e-3f) << "two units are not a step";
    legend.onDrag (1.0f);
    EXPECT_NEAR (console->parameterValue ("delay_bpm"), 101.0f, 1e-3f);
    legend.onEnd();
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);

    console->setParameter ("delay_bpm", 45.0f);
    legend.onBegin();
    // 300 units down would be 100 BPM less, from 45 to -55; the value stops at the lower end, 40.
    legend.onDrag (-300.0f);
    legend.onEnd();
    EXPECT_NEAR (console->parameterValue ("delay_bpm"), 40.0f, 1e-3f);

    host.clear();
    legend.onDoubleClick();
    EXPECT_NEAR (console->parameterValue ("delay_bpm"), 120.0f, 1e-3f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
}

TEST (ConsoleSpeech, DecibelTextsAndTheFadersSpeech)
{
    struct Case
    {
        float db;
        const char* text;
    };
    // The sign follows the rounded number. -0.03 and 0.04 both round to zero and carry no sign,
    // while 0.06 rounds up to 0.1 and gets its plus.
    for (const auto& c : { Case { -0.03f, "0.0 dB" }, Case { 0.04f, "0.0 dB" }, Case { 0.06f, "+0.1 dB" },
                           Case { -6.0f, "-6.0 dB" }, Case { 1.5f, "+1.5 dB" } })
        EXPECT_EQ (Console::decibelText (c.db), c.text) << c.db;

    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& fader = console->outFader();
    const auto bounds = fader.getBounds().toFloat();
    const auto centre = fader.getLocalBounds().toFloat().getCentre();

    // Pressed without moving: spoken 24 above the fader, silent at the release.
    fader.mouseDown (mouseAt (fader, centre, leftButton, centre));
    EXPECT_TRUE (console->nameTag().text().startsWith ("OUTPUT  ")) << console->nameTag().text();
    EXPECT_TRUE (console->nameTag().text().endsWith (" dB"));
    // The tag keeps whole inside the stage, so beside the edge it only moves inwards.
    const auto tag = console->nameTag().getBounds().toFloat();
    // The tag is centred on the fader unless its right edge would pass 1672. A tag 120 wide could
    // have its centre no further right than 1612.
    EXPECT_NEAR (tag.getCentreX(), juce::jmin (bounds.getCentreX(), 1672.0f - tag.getWidth() / 2.0f), 1.0f);
    EXPECT_NEAR (tag.getCentreY(), bounds.getY() - 24.0f, 1.0f);
    fader.mouseUp (mouseAt (fader, centre, leftButton, centre));
    EXPECT_TRUE (console->nameTag().text().isEmpty());

    // A double click speaks the default, then falls silent.
    std::vector<juce::String> heard;
    // The capture copies the console's own handler before it is replaced, and the new one calls
    // that copy first, so the tag already speaks when it is read. This is needed because the tag
    // is silent again once the double click returns.
    fader.onChange = [&, spoken = fader.onChange] (float v) {
        spoken (v);
        heard.push_back (console->nameTag().text());
    };
    // Moves the fader off its default, so that the double click has a change to announce.
    console->setParameter ("out_trim", -12.0f);
    fader.mouseDoubleClick (mouseAt (fader, centre, leftButton, centre, 2));
    ASSERT_FALSE (heard.empty());
    EXPECT_EQ (heard.back(), "OUTPUT  " + Console::decibelText (console->parameterValue ("out_trim")));
    EXPECT_TRUE (console->nameTag().text().isEmpty());
}

TEST (ConsoleSpeech, AMomentaryHintOutlivesAnEarlierOnesTimer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    // The one timer that hides momentary hints; later hints reuse it, which is why an earlier
    // hint's end could reach a newer one.
    auto& hide = console->sayHide();
    console->sayForAMoment ({ 300.0f, 300.0f }, "FIRST");
    EXPECT_EQ (console->nameTag().text(), "FIRST");
    ASSERT_TRUE (hide.isTimerRunning());
    EXPECT_EQ (hide.getTimerInterval(), 1500);
    // What the first hint's time runs when it is up, kept to be run after the second came.
    const auto firstRunsOut = hide.action;
    // The first hint's time partly gone: the second one must start its own whole 1500 ms.
    hide.startTimer (700);
    // The interval must go from the shortened 700 back to 1500; keeping the remainder would cut
    // the second hint short.
    console->sayForAMoment ({ 400.0f, 300.0f }, "SECOND");
    EXPECT_EQ (console->nameTag().text(), "SECOND");
    EXPECT_TRUE (hide.isTimerRunning());
    EXPECT_EQ (hide.getTimerInterval(), 1500) << "the newest hint's time starts afresh";
    // Calling an empty std::function would throw, so this is settled first.
    ASSERT_TRUE (firstRunsOut != nullptr);
    // Plays the case where the first hint's end arrives late. The action belongs to a hint that
    // has been replaced, so it must leave the tag alone.
    firstRunsOut();
    EXPECT_EQ (console->nameTag().text(), "SECOND") << "the earlier hint's time hid the newer one";
    // The second one's own time hides it, once.
    hide.timerCallback();
    EXPECT_TRUE (console->nameTag().text().isEmpty());
    // A timer left running would go on firing with no hint to hide.
    EXPECT_FALSE (hide.isTimerRunning());

    // A hint after the tag fell silent is shown and timed again.
    console->sayForAMoment ({ 300.0f, 300.0f }, "THIRD");
    EXPECT_EQ (console->nameTag().text(), "THIRD");
    EXPECT_TRUE (hide.isTimerRunning());
    hide.timerCallback();
    EXPECT_TRUE (console->nameTag().text().isEmpty());
}

TEST (ConsoleChoices, ItemIdsCountWhatIsNotASeparatorAndTheActionRunsOnTheConsole)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    juce::PopupMenu menu;
    menu.addSectionHeader ("TUNER");
    int ran = 0;
    // Adds 1 for the right console and 100 for any other, so the final count of 1 proves both that
    // the action ran once and that it was given this console.
    console->menus().addChoice (menu, "ONE", false, [&] (Console& c) { ran += &c == console.get() ? 1 : 100; });
    console->menus().addChoice (
        menu, "TWO", true, [] (Console&) {}, false);
    menu.addSeparator();
    console->menus().addChoice (menu, "THREE", false, [] (Console&) {});
    const auto entries = entriesOf (menu);
    std::vector<int> ids;
    for (const auto& e : entries)
        if (! e.separator && ! e.header)
            ids.push_back (e.id);
    // The section header takes number 1, so the choices begin at 2. The separator takes none, and
    // THREE follows TWO directly with 4.
    EXPECT_EQ (ids, (std::vector<int> { 2, 3, 4 }));
    // Index 0 is the section header, so ONE is at 1 and TWO at 2.
    EXPECT_EQ (entries[1].colour, juce::Colour (0xffb9a6ff));
    EXPECT_TRUE (entries[2].ticked);
    EXPECT_FALSE (entries[2].enabled);
    // Runs the stored action straight from the menu item, without showing the menu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "ONE")
            it.getItem().action();
    EXPECT_EQ (ran, 1);
}

TEST (ConsoleLifetime, AChoiceMadeAfterTheConsoleWentDoesNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    juce::PopupMenu menu;
    bool ran = false;
    // The flag becomes true whatever the console answers. The call is there so that the action
    // uses the console it is given, and would touch freed memory if it ran too late.
    console->menus().addChoice (menu, "LATE", false, [&] (Console& c) { ran = c.isFullScreen() || true; });
    // Leaves a hide of 1500 ms pending when the console is destroyed; the message loop at the end
    // runs for 1700 ms, long enough for it to have come due.
    console->sayForAMoment ({ 10.0f, 10.0f }, "GONE SOON");
    console.reset();
    // The menu outlives the console and its items keep their actions, so the action itself has to
    // notice that the console is gone.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        it.getItem().action();
    EXPECT_FALSE (ran);
    // The momentary hint's hide went with the console.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1700);
}

TEST (ConsoleHover, KeysSayTheirStateAndKnobsTheirName)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& key = *console->keys()[0];
    ASSERT_TRUE (static_cast<bool> (key.onHover));

    key.setEnabled (false);
    key.onHover (true);
    EXPECT_TRUE (console->nameTag().text().isEmpty()) << "a disabled key says nothing";
    key.setEnabled (true);
    // Fixes the starting state, so that the spoken text and the change after the click are both
    // known.
    console->setParameter ("cab_hpf_on", 0.0f);
    key.onHover (true);
    EXPECT_EQ (console->nameTag().text(), "HIGHPASS  OFF");
    const auto b = key.getBounds().toFloat();
    // The tag's centre stands 40 above the key's centre; the tolerance of 1 covers rounding to
    // whole units.
    EXPECT_NEAR ((float) console->nameTag().getBounds().getCentreY(), b.getCentreY() - 40.0f, 1.0f);
    // The parameter follows a click; the open hint follows the parameter.
    key.onToggle (true);
    // The pointer has not left the key, so the text must be renewed in place without a new hover.
    EXPECT_EQ (console->nameTag().text(), "HIGHPASS  ON");
    key.onHover (false);
    EXPECT_TRUE (console->nameTag().text().isEmpty());

    // A tone knob names itself 26 above its name box's centre; an index past the model says nothing.
    face::ToneModel model;
    face::ToneModel::Knob knob;
    knob.name = "BASS";
    // The box starts at 400 and is 28 high, so its centre is at 414 and the tag belongs at 414 -
    // 26 = 388.
    knob.label = { 300.0f, 400.0f, 100.0f, 28.0f };
    // The model gets a single knob, which makes index 1, used below, the first one past its end.
    model.knobRows.push_back (knob);
    console->showToneModel (model);
    console->toneKnobs()[0]->onHover (true);
    EXPECT_EQ (console->nameTag().text(), "BASS");
    EXPECT_NEAR ((float) console->nameTag().getBounds().getCentreY(), 414.0f - 26.0f, 1.0f);
    // The spot exists even though the model has no knob for it. Hovering there must clear the
    // earlier name instead of reading beyond the row.
    console->toneSpots()[1]->onHover (true);
    EXPECT_TRUE (console->nameTag().text().isEmpty());
}

TEST (ConsoleSheets, TheLoadReportCoversTheEditorAndEscapeClosesIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    // A size chosen so that the sheet can be compared with the whole editor and not just with the
    // stage inside it.
    console->setSize (2048, 1000);
    ASSERT_TRUE (static_cast<bool> (console->loadLegend().onClick));
    console->loadLegend().onClick();
    ASSERT_NE (console->sheet(), nullptr);
    auto* report = dynamic_cast<LoadBreakdown*> (console->sheet()->content());
    ASSERT_NE (report, nullptr);
    EXPECT_EQ (report->getWidth(), 360);
    // A fixed 164 plus 22 for each listed slot; five slots would make 274.
    EXPECT_EQ (report->getHeight(), 164 + 22 * (int) report->listedSlots().size());
    EXPECT_EQ (report->rowColour, juce::Colour (0xd9c9b8f5));
    EXPECT_EQ (report->dimColour, juce::Colour (0x73c9b8f5));
    EXPECT_EQ (console->sheet()->getBounds(), console->getLocalBounds()) << "bars and all";
    // In JUCE a higher child index lies further in front, so the sheet has to come after the stage
    // to cover it.
    EXPECT_GT (console->getIndexOfChildComponent (console->sheet()), console->getIndexOfChildComponent (&console->stage()));
    // Resized with the sheet open, which must follow the editor's new bounds.
    console->setSize (1024, 800);
    EXPECT_EQ (console->sheet()->getBounds(), juce::Rectangle<int> (0, 0, 1024, 800));
    saveShot (snapshot (*console, "console-load-sheet"), "console-load-sheet");

    // A second sheet replaces the first without its close callback.
    bool firstClosed = false;
    // Replaces the sheet's own callback with one that reports a dismissal; showing another sheet
    // is not a dismissal and must not trigger it.
    console->sheet()->onDismiss = [&] { firstClosed = true; };
    console->showSheet (std::make_unique<juce::Label> ("other", "OTHER"));
    EXPECT_FALSE (firstClosed);
    ASSERT_NE (dynamic_cast<juce::Label*> (console->sheet()->content()), nullptr);

    // Escape asks to close; the sheet goes on the next turn of the message loop.
    EXPECT_TRUE (console->sheet()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The sheet is still handling the key press here, so removing it at once would destroy an
    // object in the middle of its own call. The removal waits for the message loop.
    EXPECT_NE (console->sheet(), nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return console->sheet() == nullptr; }));
    // Keys reach the console again.
    EXPECT_TRUE (console->keyPressed (juce::KeyPress ('b', {}, 'b')));
    // The key B picks the second slot, index 1. With a sheet still holding the keys the slot would
    // not have changed.
    EXPECT_EQ (rig.amp.processor->workspace().active(), 1);
}

TEST (ConsoleAbout, TheProductsNameAndMark)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    const auto& product = products::tamsel();
    std::unique_ptr<mirelka::appkit::VersionBadge::Config> first;
    // Held by pointer so that it can be destroyed midway, while a copy of it is still in use.
    first = std::make_unique<mirelka::appkit::VersionBadge::Config> (face::aboutTheProduct (product, rig.art.mark, false));
    EXPECT_EQ (first->product, "TamselAmp");
    for (const auto* text : { &first->disclaimer, &first->updateNote, &first->byline })
        EXPECT_FALSE (text->contains ("VarnelAmp")) << *text;
    // The campaign source is the product's name in lower case.
    EXPECT_TRUE (first->makerPage.contains ("utm_source=tamselamp&utm_medium=plugin"));
    ASSERT_TRUE (static_cast<bool> (first->productArt));

    // The mark inks inside the square it is given, and a copy draws on after the first is gone.
    const auto copy = *first;
    first.reset();
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    {
        juce::Graphics g (image);
        // Centre and size are given, so the mark should fill at most the square from 60 to 140.
        // The check below allows one pixel more on each side for smoothed edges.
        copy.productArt (g, 100.0f, 100.0f, 80.0f);
    }
    const auto ink = inkBounds (image, juce::Colours::transparentBlack, 8);
    EXPECT_FALSE (ink.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (59, 59, 82, 82).contains (ink)) << ink.toString();

    // Artwork that cannot be parsed leaves the drawing function empty, so whoever uses it has to
    // test it before calling.
    const auto unreadable = face::aboutTheProduct (product, "<svg broken", true);
    EXPECT_FALSE (static_cast<bool> (unreadable.productArt));
}
} // namespace
