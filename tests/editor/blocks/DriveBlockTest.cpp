// The DRIVE panel over a real VarnelAmp on the installed factory data: its layout from the body
// rectangle, the green pill and its menu, the level columns reading what processBlock played
// through the drive, the trained window shifted by the amp's input reference, the picture,
// and an XTEST drag on the OUT hand that moves the volume and the amp's output with it.

#include "editor/blocks/DriveBlock.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include "support/Fixtures.h"
#include "support/Gestures.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using qmtest::PlayingAmp;
namespace theme = ui::theme;

constexpr double rate = 48000.0;

/** The block's size for a body of w x h: the frame keeps 12 px at the sides, 23 above and 11 below. */
juce::Rectangle<int> blockFor (int w, int h)
{
    return { 0, 0, w + 24, h + 34 };
}

/** A 1 kHz sine of the amplitude, by sample index. */
std::function<float (int)> sine (float amplitude)
{
    return [amplitude] (int i) { return amplitude * (float) std::sin (2.0 * std::numbers::pi * 1000.0 * i / rate); };
}

/** The shown level a fresh tick gives, without the fall from the one before. */
float freshReading (LevelColumns& columns, int which)
{
    columns.shownDb[which] = -48.0f;
    columns.timerCallback();
    return columns.shownDb[which];
}

struct Drive
{
    explicit Drive (bool present = true)
    {
        amp.set ("drive_present", present ? 1.0f : 0.0f);
        amp.set ("drive_on", 1.0f);
        block = std::make_unique<DriveBlock> (*amp.processor);
        block->setBounds (blockFor (300, 120));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    PlayingAmp amp;
    std::unique_ptr<DriveBlock> block;
};

TEST (DriveBlock, LayoutFollowsTheBodyRectangle)
{
    Drive d;
    auto& b = *d.block;
    struct Case
    {
        int w, h;
        juce::Rectangle<int> columns, readout, gain, tone;
    };
    // Body at (12, 23); the readout kept 68 px from the panel's right edge.
    const Case cases[] {
        { 300, 120, { 286, 23, 26, 102 }, { 256, 127, 64, 16 }, { 12, 35, 134, 96 }, { 146, 35, 134, 96 } },
        { 300, 60, { 286, 23, 26, 42 }, { 256, 67, 64, 16 }, { 12, 23, 134, 60 }, { 146, 23, 134, 60 } },
        { 200, 140, { 186, 23, 26, 122 }, { 156, 147, 64, 16 }, { 12, 45, 84, 96 }, { 96, 45, 84, 96 } },
        { 20, 10, { 12, 23, 20, 0 }, { -24, 23, 64, 10 }, { 12, 23, 0, 10 }, { 12, 23, 0, 10 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        b.setBounds (blockFor (c.w, c.h));
        ASSERT_EQ (b.bodyArea(), juce::Rectangle<int> (12, 23, c.w, c.h));
        EXPECT_EQ (b.levelColumns().getBounds(), c.columns);
        EXPECT_EQ (b.volumeReadout().getBounds(), c.readout);
        EXPECT_EQ (b.gainKnob().getBounds(), c.gain);
        EXPECT_EQ (b.toneKnob().getBounds(), c.tone);
    }

    // The pill at the start of the header's free stretch, its bounds the outline's gap.
    b.setBounds (blockFor (300, 120));
    const auto slot = b.headerSlot();
    auto& pill = b.voicingSelector();
    EXPECT_EQ (pill.getBounds(), juce::Rectangle<int> (slot.getX(), 1, std::min (pill.preferredWidth(), slot.getWidth()), 22));
    EXPECT_EQ (b.headerGap, pill.getBounds());
    EXPECT_GT (pill.getWidth(), 20);
}

TEST (DriveBlock, GreenPillKnobsAndTheirBindings)
{
    Drive d;
    auto& b = *d.block;
    EXPECT_EQ (b.getTitle(), "DRIVE");
    auto& pill = b.voicingSelector();
    ASSERT_EQ (pill.getItems().size(), 1u);
    EXPECT_EQ (pill.getItems()[0].text, "TS");
    EXPECT_EQ (pill.shownColour(), theme::drive);
    EXPECT_FALSE (pill.boxed);

    struct Case
    {
        Knob& knob;
        const char* name;
        const char* id;
        const char* help;
    };
    for (const auto& c : { Case { b.gainKnob(), "GAIN", "drive_gain", "GAIN:   from a gentle push to the pedal's full drive" },
                           Case { b.toneKnob(), "TONE", "drive_tone", "TONE:   the treble after the clip, as his pedal's - right opens the air" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.knob.getName(), c.name);
        EXPECT_EQ (c.knob.getTooltip(), c.help);
        EXPECT_EQ (c.knob.getValueField().getTooltip(), c.help);
        EXPECT_EQ (c.knob.steps, 11);
        EXPECT_EQ (c.knob.colour, theme::drive);
        EXPECT_TRUE (c.knob.isValueShown());
        d.amp.set (c.id, 7.3f);
        EXPECT_NEAR (c.knob.getValue(), 7.3, 1e-5) << "the knob follows its parameter";
        c.knob.setValue (2.5, juce::sendNotificationSync);
        EXPECT_NEAR (d.amp.plain (c.id), 2.5f, 1e-4f) << "and sets it";
    }

    // The frame follows drive_on; the hand and the readout follow drive_volume.
    d.amp.set ("drive_on", 0.0f);
    EXPECT_FALSE (b.isOn());
    d.amp.set ("drive_on", 1.0f);
    EXPECT_TRUE (b.isOn());
    d.amp.set ("drive_volume", 6.0f);
    EXPECT_FLOAT_EQ (b.levelColumns().volumeDb(), 6.0f);
}

TEST (DriveBlock, OpeningThePillListsOnlyTs)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    Drive d;
    auto& pill = d.block->voicingSelector();
    qmtest::MenuHook hook (1);
    pill.mouseDown (qmtest::mouseAt (pill, { 10.0f, 10.0f }, qmtest::leftButton));
    qmtest::settleMenus();
    ASSERT_EQ (hook.menus.size(), 1u);
    std::vector<juce::String> voicings;
    for (const auto& entry : hook.menus[0])
        if (! entry.separator && entry.text != "ON")
            voicings.push_back (entry.text);
    EXPECT_EQ (voicings, std::vector<juce::String> { "TS" });
    EXPECT_EQ (hook.menus[0].front().text, "ON") << "a block's menus lead with its power";
    EXPECT_EQ (pill.getSelected(), 0);
}

TEST (DriveBlock, ColumnsReadWhatTheDrivePlayed)
{
    Drive d;
    auto& columns = d.block->levelColumns();
    auto& amp = d.amp;
    // The drive's fade-in and the volume's ramp settle first.
    amp.play (40, sine (0.1f));
    columns.timerCallback();
    EXPECT_NEAR (columns.shownDb[0], -20.0f, 0.5f) << "IN after one tick";

    // One loud block between two ticks shows at the next tick and not again.
    columns.timerCallback();
    amp.play (1, sine (0.9f));
    amp.play (2, sine (0.1f));
    columns.timerCallback();
    const float loud = columns.shownDb[0];
    EXPECT_NEAR (loud, 20.0f * std::log10 (0.9f), 0.5f);
    amp.play (3, sine (0.1f));
    columns.timerCallback();
    EXPECT_FLOAT_EQ (columns.shownDb[0], loud - 0.6666667f) << "the peak was taken once";
    amp.play (1, sine (0.1f));
    EXPECT_NEAR (freshReading (columns, 0), -20.0f, 0.5f);

    // The OUT hand at +12 dB: OUT reads 12 dB higher.
    amp.set ("drive_volume", 0.0f);
    amp.play (40, sine (0.1f));
    columns.timerCallback();
    amp.play (4, sine (0.1f));
    const float unity = freshReading (columns, 1);
    EXPECT_GT (unity, -40.0f);
    columns.mouseDown (qmtest::mouseAt (columns, { 18.0f, 60.0f }, qmtest::leftButton, { 18.0f, 60.0f }));
    columns.mouseDrag (qmtest::mouseAt (columns, { 18.0f, 0.0f }, qmtest::leftButton, { 18.0f, 60.0f }));
    columns.mouseUp (qmtest::mouseAt (columns, { 18.0f, 0.0f }, {}, { 18.0f, 60.0f }));
    ASSERT_FLOAT_EQ (amp.plain ("drive_volume"), 12.0f);
    amp.play (40, sine (0.1f));
    columns.timerCallback();
    amp.play (4, sine (0.1f));
    EXPECT_NEAR (freshReading (columns, 1) - unity, 12.0f, 0.5f);
}

// A rig pack in the user's Devices folder that states its stage's input level, playing a
// fixture capture; it has no gain control, so the processor's boost adds the pump's 6 dB.
void addStatedPack (const Product& product, double inputDb)
{
    const auto folder = device::DeviceLibrary::userDevicesFolder (product.name).getChildFile ("Stated");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (juce::File (qmtest::fixture ("nam/wavenet.nam").string()).copyFileTo (folder.getChildFile ("stated.nam")));
    folder.getChildFile ("rig.json")
        .replaceWithText (R"({"format":"varnelrig","rig_id":"stated","chain":[{"kind":"nam","input_db":)" + juce::String (inputDb)
                          + R"(,"files":[{"file":"stated.nam","settings":{}}]}]})");
}

TEST (DriveBlock, TheWindowMovesDownByTheInputReference)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // No capture at all: an empty factory folder and no devices.
    {
        qmtest::ScopedHome home;
        qmtest::TempDir empty;
        qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, empty.path().string());
        AmpProcessor processor (products::varnel());
        processor.timerCallback();
        DriveBlock block (processor);
        EXPECT_FLOAT_EQ (processor.inputReference(), 0.0f);
        EXPECT_EQ (block.levelColumns().band(), juce::Range<float> (-18.0f, -6.0f));
    }

    Drive d;
    auto& processor = *d.amp.processor;
    auto band = d.block->levelColumns().band;
    addStatedPack (processor.product(), -9.5);
    processor.rescanDevices();
    const int stated = processor.capturedBlock().indexOf ("Stated");
    ASSERT_GE (stated, 0);
    struct Case
    {
        const char* what;
        float boost, reference;
    };
    for (const auto& c : { Case { "the rig's stated level", 0.0f, -9.5f }, Case { "the boost's 6 dB on top", 1.0f, -3.5f },
                           Case { "boost off again", 0.0f, -9.5f } })
    {
        SCOPED_TRACE (c.what);
        d.amp.set ("preamp_device", (float) stated);
        d.amp.set ("preamp_boost", c.boost);
        processor.timerCallback();
        ASSERT_EQ (processor.capturedBlock().selectedName(), "Stated");
        EXPECT_FLOAT_EQ (processor.inputReference(), c.reference);
        EXPECT_EQ (band(), juce::Range<float> (-18.0f - c.reference, -6.0f - c.reference)) << "read at each call";
    }
}

TEST (DriveBlock, PictureOfTheGreenPanel)
{
    Drive d;
    auto& b = *d.block;
    b.levelColumns().shownDb[0] = -20.0f;
    b.levelColumns().shownDb[1] = -9.0f;
    const auto picture = qmtest::snapshot (b, "drive-block");

    // The window's marks on both columns: -18 at y 38, -6 at y 14 of the 102 px columns.
    const auto at = b.levelColumns().getPosition();
    for (const int y : { 38, 14 })
        for (const int x : { 4, 18 })
            EXPECT_TRUE (qmtest::colourNear (picture, at.x + x, at.y + y, theme::accentLight, 70)) << x << ", " << y;
    // The green outline runs along the header line up to the pill, which shows in green too.
    const auto gap = b.headerGap;
    const int line = gap.getCentreY();
    EXPECT_GT (qmtest::shareNear (picture, { gap.getRight() + 8, line - 1, 20, 3 }, theme::drive, 110), 0.1) << "the outline runs beside the pill";
    EXPECT_GT (qmtest::shareNear (picture, gap, theme::drive, 40), 0.01) << "the pill's own green";
    expectMatchesGolden (picture, "editor/blocks", "drive-block");
}

class DriveBlockOnScreen : public qmtest::ScreenTest
{
protected:
    void TearDown() override
    {
        if (window != nullptr)
            window->deleteAllChildren();
        qmtest::ScreenTest::TearDown();
        amp.reset();
    }
    std::unique_ptr<PlayingAmp> amp;
};

/** The RMS level of the amp's output over blocks of the sine, dB. */
double outputDb (PlayingAmp& amp, int blocks)
{
    juce::AudioBuffer<float> buffer (1, amp.blockSize);
    juce::MidiBuffer midi;
    const auto signal = sine (0.1f);
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < amp.blockSize; ++i)
            buffer.setSample (0, i, signal (amp.played++));
        amp.processor->processBlock (buffer, midi);
        for (int i = 0; i < amp.blockSize; ++i)
            sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    }
    return 10.0 * std::log10 (sum / (blocks * amp.blockSize));
}

TEST_F (DriveBlockOnScreen, AnXtestDragOnTheHandMovesTheVolumeAndTheOutput)
{
    amp = std::make_unique<PlayingAmp>();
    // Nothing after the drive that bends the level: the amp, the cabinet and the limiter off.
    for (const char* id : { "preamp_on", "cab_on", "limiter_on" })
        amp->set (id, 0.0f);
    amp->set ("drive_present", 1.0f);
    amp->set ("drive_volume", 0.0f);
    auto* block = new DriveBlock (*amp->processor);
    window = std::make_unique<juce::Component>();
    window->setBounds (200, 150, 340, 170);
    window->addAndMakeVisible (block);
    block->setBounds (blockFor (300, 120));
    showWindow();
    if (HasFatalFailure())
        return;

    outputDb (*amp, 60);
    const double before = outputDb (*amp, 40);
    auto& columns = block->levelColumns();
    qmtest::Gestures gestures (*amp->processor);
    const auto hand = columns.localPointToGlobal (juce::Point<int> (18, (int) std::lround (columns.handY() + 2.0f)));
    movePointer (hand, 30);
    pressButton (1, true, 30);
    movePointer (hand + juce::Point<int> (0, -12), 30);
    movePointer (hand + juce::Point<int> (0, -23), 60);
    EXPECT_TRUE (columns.isDragging());
    qmtest::saveShot (window->createComponentSnapshot (window->getLocalBounds()), "dragging");
    pressButton (1, false, 60);
    EXPECT_FALSE (columns.isDragging());

    // 23 px on a 102 px column: 23 / ((98 - 6) / 24) = 6 dB.
    const float volume = amp->plain ("drive_volume");
    EXPECT_NEAR (volume, 6.0f, 0.05f);
    EXPECT_EQ (gestures.whole["drive_volume"], 1);
    outputDb (*amp, 60);
    EXPECT_NEAR (outputDb (*amp, 40) - before, volume, 0.5);
}
} // namespace
