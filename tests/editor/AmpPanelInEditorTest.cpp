// The amp block inside VarnelAmp's editor as a host opens it (createEditor on a prepared
// processor that plays its default capture), driven with the pointer through XTEST: the block
// is the captured-amp panel reading the playing device; a click in its view steps the stored
// view; a click on its device box opens the device menu, whose answer moves the amp to the
// chosen pack before the processor's next tick.

#include "editor/AmpEditor.h"
#include "editor/amp/CapturedBlockPanel.h"

#include "processor/AmpChannels.h"
#include "support/PlayingAmp.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
class AmpPanelInEditor : public qmtest::ScreenTest
{
protected:
    std::unique_ptr<qmtest::PlayingAmp> amp;
    AmpEditor* editor = nullptr;

    void SetUp() override
    {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        amp = std::make_unique<qmtest::PlayingAmp>();
        const auto list = mirelka::appkit::factoryFolder().getChildFile ("sets").getChildFile ("VarnelAmp.txt");
        ASSERT_TRUE (list.appendText ("\nv4-copper-4ae0.varnelrig.zip\n"));
        auto& p = *amp->processor;
        p.rescanDevices();
        ASSERT_TRUE (until ([&] {
            amp->play (4, [] (int) { return 0.0f; });
            p.timerCallback();
            return p.capturedBlock().selectedName() == "Varnel Crunch" && p.capturedBlock().player().isLoaded();
        }));
        auto* made = p.createEditorIfNeeded();
        editor = dynamic_cast<AmpEditor*> (made);
        ASSERT_NE (editor, nullptr);
        window.reset (made);
        showWindow();
    }

    void TearDown() override
    {
        // The editor goes before the processor it shows.
        window.reset();
        ScreenTest::TearDown();
        amp.reset();
    }

    /** Runs the loop until the condition holds; false when twenty seconds pass first. */
    bool until (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            pump (20);
        return condition();
    }

    void click (juce::Component& c, juce::Point<int> local)
    {
        movePointer (c.localPointToGlobal (local), 60);
        pressButton (1, true, 30);
        pressButton (1, false, 120);
    }
};

TEST_F (AmpPanelInEditor, TheAmpBlockIsThePanelAndTakesClicks)
{
    auto& processor = *amp->processor;
    auto& panel = editor->faceplate.ampBlock();
    ASSERT_TRUE (panel.isShowing());
    EXPECT_EQ (panel.plateLines[0], "VARNEL CRUNCH");

    const int before = panel.viz;
    click (panel, panel.vizArea.getCentre());
    const int next = panel.nextViz (before);
    EXPECT_TRUE (until ([&] { return panel.viz == next; })) << before;
    EXPECT_EQ ((int) processor.parameters().state.getProperty (device::vizKey ("preamp")), next);

    // The factory list comes first, sorted by title: the V4 Copper stand-in is item 1.
    const int copper = processor.capturedBlock().indexOf ("v4-copper-4ae0");
    ASSERT_GE (copper, 0);
    {
        qmtest::MenuHook hook (1);
        click (panel.deviceBox, panel.deviceBox.getLocalBounds().getCentre());
        EXPECT_TRUE (until ([&] { return processor.capturedBlock().selectedIndex() == copper; }));
        ASSERT_EQ (hook.menus.size(), 1u);
    }
    EXPECT_EQ (processor.capturedBlock().selectedName(), "v4-copper-4ae0");
    EXPECT_EQ (panel.plateLines[0], "V4-COPPER-4AE0");
    EXPECT_EQ (panel.boostSelector, 0) << "its Boost selector drives the key";
    EXPECT_TRUE (panel.boostKey.isVisible());
    pump (100);
    qmtest::snapshot (*editor, "editor-after-choice");
}
} // namespace
