// The Corvane editor's effect menus and its phaser fader, on a real prepared CorvaneAmp over
// the built test factory folder: one fader over the phaser's mix and switch as a host hears
// them, and the delay, phaser and reverb menus through the test hook.

#include "EditorRig.h"

#include "processor/ConstantTables.h"
#include "processor/ParameterLayout.h"
#include "products/Lineups.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using Effect = halvor::HalvorEditor::Effect;
using qmtest::CorvaneRig;

const qmtest::MenuEntry* entryOf (const std::vector<qmtest::MenuEntry>& entries, const juce::String& text)
{
    for (const auto& e : entries)
        if (e.text == text)
            return &e;
    return nullptr;
}

void rightPress (face::ColumnFader& fader)
{
    fader.mouseDown (qmtest::mouseAt (fader, { 20.0f, 50.0f }, qmtest::rightButton, { 20.0f, 50.0f }));
}

TEST (CorvaneEffectMenus, ThePhaserFaderIsOneControlForMixAndSwitch)
{
    CorvaneRig rig;
    auto& editor = rig.open();
    auto& fader = editor.phaserFader;
    auto& on = rig.parameter ("phaser_on");
    auto& mix = rig.parameter ("phaser_mix");

    // Off at a mix of 60: the fader at 0 saying "OFF"; switched on, it stands at 0.6 unmoved.
    mix.setValueNotifyingHost (mix.convertTo0to1 (60.0f));
    on.setValueNotifyingHost (0.0f);
    EXPECT_FLOAT_EQ (fader.getValue(), 0.0f);
    EXPECT_EQ (editor.phaserText(), "OFF");
    on.setValueNotifyingHost (1.0f);
    EXPECT_NEAR (fader.getValue(), 0.6f, 1e-5f);
    EXPECT_EQ (editor.phaserText(), "60%");

    // Down to the bottom: off, the mix kept; lifted again: on at the new mix.
    fader.onBegin();
    fader.setValue (0.3f, true);
    fader.setValue (0.0f, true);
    EXPECT_LT (on.getValue(), 0.5f);
    EXPECT_NEAR (rig.played.plain ("phaser_mix"), 30.0f, 0.05f);
    EXPECT_EQ (editor.nameTag().text(), "PHASER  OFF");
    fader.setValue (0.45f, true);
    fader.onEnd();
    EXPECT_GT (on.getValue(), 0.5f);
    EXPECT_NEAR (rig.played.plain ("phaser_mix"), 45.0f, 0.05f);
    EXPECT_NEAR (fader.getValue(), 0.45f, 1e-5f);

    // A double click switches it off between a gesture's start and end on both.
    EXPECT_FLOAT_EQ (fader.defaultValue, 0.0f);
    qmtest::ParameterRecorder heard ({ &on, &mix });
    fader.mouseDoubleClick (qmtest::mouseAt (fader, { 20.0f, 50.0f }, qmtest::leftButton, { 20.0f, 50.0f }, 2));
    const std::vector<juce::String> expected { "phaser_on begin", "phaser_mix begin", "phaser_on value 0.0000",
                                               "phaser_mix end", "phaser_on end" };
    EXPECT_EQ (heard.events, expected);
    EXPECT_NEAR (rig.played.plain ("phaser_mix"), 45.0f, 0.05f);
    EXPECT_FLOAT_EQ (fader.getValue(), 0.0f);
}

TEST (CorvaneEffectMenus, DelayPhaserAndReverbMenusAndWhatTheirChoicesDo)
{
    CorvaneRig rig;
    auto& editor = rig.open();
    auto& type = rig.parameter ("reverb_type");
    const struct
    {
        float value;
        const char* ticked;
    } ticks[] = { { 1.4f, "Room" }, { 1.6f, "Hall" }, { 0.0f, "Ambience" }, { 5.0f, "Modulated" } };
    for (const auto& t : ticks)
    {
        type.setValueNotifyingHost (t.value / (float) (choices::reverbType.size() - 1));
        qmtest::MenuHook hook;
        rightPress (editor.reverbFader);
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u) << t.value;
        const auto& entries = hook.menus[0];
        for (int i = 0; i < choices::reverbType.size(); ++i)
        {
            const auto* item = entryOf (entries, choices::reverbType[i]);
            ASSERT_NE (item, nullptr) << choices::reverbType[i];
            EXPECT_EQ (item->id, i + 1);
            EXPECT_EQ (item->ticked, choices::reverbType[i] == juce::String (t.ticked)) << t.value << " " << item->text;
            EXPECT_EQ (item->colour, juce::Colour (0xffb9a6ff));
        }
        EXPECT_NE (entryOf (entries, "PLACE"), nullptr);
    }

    // The reverb's type is sent without a gesture; its place, as the delay's, in one.
    {
        qmtest::ParameterRecorder heard (type);
        editor.applyEffectChoice (Effect::reverb, 3);
        EXPECT_EQ (juce::roundToInt (rig.played.plain ("reverb_type")), 2);
        EXPECT_EQ (heard.begins, 0);
        editor.applyEffectChoice (Effect::reverb, 7);
        EXPECT_EQ (juce::roundToInt (rig.played.plain ("reverb_type")), 2);
    }
    for (const auto& [effect, placeId] : { std::pair { Effect::delay, "delay_place" }, std::pair { Effect::reverb, "reverb_place" } })
    {
        auto& place = rig.parameter (placeId);
        for (const auto& [answer, value] : { std::pair { 9002, 1.0f }, std::pair { 9001, 0.0f } })
        {
            qmtest::ParameterRecorder heard (place);
            qmtest::MenuHook hook (answer);
            rightPress (editor.effectFader (effect));
            qmtest::settleMenus();
            ASSERT_EQ (hook.menus.size(), 1u);
            EXPECT_FLOAT_EQ (rig.played.plain (placeId), value) << placeId << " " << answer;
            EXPECT_EQ (heard.begins, 1);
            EXPECT_EQ (heard.ends, 1);
            const auto* post = entryOf (hook.menus[0], "POST, after the cabinet");
            ASSERT_NE (post, nullptr);
            EXPECT_EQ (post->id, 9002);
        }
    }

    // The delay's divisions, a choice setting one as one gesture.
    {
        auto& division = rig.parameter ("delay_div");
        qmtest::ParameterRecorder heard (division);
        qmtest::MenuHook hook (5);
        rightPress (editor.delayFader);
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto& entries = hook.menus[0];
        for (int i = 0; i < choices::delayDivisions.size(); ++i)
            EXPECT_EQ (entries[(size_t) i].id, i + 1) << i;
        EXPECT_EQ (juce::roundToInt (rig.played.plain ("delay_div")), 4);
        EXPECT_EQ (heard.begins, 1);
        EXPECT_EQ (heard.ends, 1);
        editor.applyEffectChoice (Effect::delay, 14);
        EXPECT_EQ (juce::roundToInt (rig.played.plain ("delay_div")), 4);
    }

    // The phaser's menu is the whole phaser menu; its items act themselves.
    {
        qmtest::MenuHook hook;
        rightPress (editor.phaserFader);
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        EXPECT_NE (entryOf (hook.menus[0], "RATE"), nullptr);
    }
}

TEST (CorvaneEffectMenus, AResultAfterTheEditorClosedIsDropped)
{
    CorvaneRig rig;
    auto& editor = rig.open();
    const float before = rig.played.plain ("delay_place");
    qmtest::MenuHook hook (before > 0.5f ? 9001 : 9002);
    rightPress (editor.delayFader);
    ASSERT_EQ (hook.menus.size(), 1u);
    rig.editor.reset();
    qmtest::settleMenus();
    EXPECT_FLOAT_EQ (rig.played.plain ("delay_place"), before);
}

/** A Corvane whose phaser has its mix and switch but none of the settings its menu offers. */
const Product& bareSwitchPhaser()
{
    static const Product p = [] {
        Product b = products::corvane();
        b.addParameters = [] (const Product&, juce::AudioProcessorValueTreeState::ParameterLayout& layout) {
            channels::corvaneLineup().addChannelParameter (layout);
            ChannelDefaults defaults;
            channels::corvaneLineup().fillDefaults (defaults);
            params::addCompressor (layout, defaults);
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "phaser_on", 1 }, "Phaser", false));
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "phaser_mix", 1 }, "Phaser Mix",
                                                                     juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 50.0f));
        };
        return b;
    }();
    return p;
}

TEST (CorvaneEffectMenus, AMenuWithNothingToChooseIsNotShown)
{
    CorvaneRig rig (bareSwitchPhaser());
    auto& editor = rig.open();
    ASSERT_TRUE (editor.hasPhaser());
    EXPECT_EQ (editor.buildEffectMenu (Effect::phaser).getNumItems(), 0);
    qmtest::MenuHook hook;
    rightPress (editor.phaserFader);
    qmtest::settleMenus();
    EXPECT_TRUE (hook.menus.empty());
    // The fader itself still works both parameters.
    editor.phaserFader.onBegin();
    editor.phaserFader.setValue (0.7f, true);
    editor.phaserFader.onEnd();
    EXPECT_GT (rig.parameter ("phaser_on").getValue(), 0.5f);
    EXPECT_NEAR (rig.played.plain ("phaser_mix"), 70.0f, 0.05f);
}
} // namespace
