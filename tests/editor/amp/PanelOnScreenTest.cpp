// The amp block panel in a real window, driven with the pointer through XTEST: a click in the
// view steps it and the stored view; a click on the device box opens the device menu, whose
// answer moves the block to the chosen pack before the processor's next tick.

#include "editor/amp/CapturedBlockPanel.h"

#include "AmpRig.h"
#include "processor/AmpChannels.h"

#include "support/ui/MenuHook.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
class PanelOnScreen : public qmtest::ScreenTest
{
protected:
    std::unique_ptr<qmtest::AmpRig> rig;
    CapturedBlockPanel* panel = nullptr;

    void SetUp() override
    {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        rig = std::make_unique<qmtest::AmpRig>();
        ASSERT_TRUE (rig->playUntilLoaded());
        const auto list = mirelka::appkit::factoryFolder().getChildFile ("sets").getChildFile ("VarnelAmp.txt");
        ASSERT_TRUE (list.appendText ("\nv4-copper-4ae0.varnelrig.zip\n"));
        auto& p = rig->processor();
        p.rescanDevices();
        auto made = std::make_unique<CapturedBlockPanel> (p, p.capturedBlock(), "Amp", "preamp", 0,
                                                          p.chain().tap (chain::ChainCore::Tap::ampEq),
                                                          p.chain().tap (chain::ChainCore::Tap::ampOutput));
        made->setBounds (40, 40, 724, 334);
        panel = made.get();
        window = std::move (made);
        showWindow();
    }

    void TearDown() override
    {
        // The panel goes before the processor it reads.
        window.reset();
        ScreenTest::TearDown();
        rig.reset();
    }

    /** Runs the loop until the condition holds; false when ten seconds pass first. */
    bool until (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            pump (20);
        return condition();
    }

    void click (juce::Point<int> local)
    {
        movePointer (panel->localPointToGlobal (local), 60);
        pressButton (1, true, 30);
        pressButton (1, false, 120);
    }
};

TEST_F (PanelOnScreen, ClicksStepTheViewAndChooseADevice)
{
    auto& processor = rig->processor();
    // On the EQ view the click lands on the curve, which reports a single click 400 ms after
    // the release; on the scopes (which take no clicks) it reaches the panel at once.
    ASSERT_EQ (panel->viz, 7);
    click (panel->vizArea.getCentre());
    EXPECT_TRUE (until ([this] { return panel->viz == 0; }));
    click (panel->vizArea.getCentre());
    EXPECT_TRUE (until ([this] { return panel->viz == 1; }));
    panel->setViz (0);
    EXPECT_EQ ((int) processor.parameters().state.getProperty (device::vizKey ("preamp")), 0);

    // The factory list comes first, sorted by title: the V4 Copper stand-in is item 1.
    const int copper = processor.capturedBlock().indexOf ("v4-copper-4ae0");
    ASSERT_GE (copper, 0);
    {
        qmtest::MenuHook hook (1);
        click (panel->deviceBox.getBounds().getCentre());
        EXPECT_TRUE (until ([&] { return processor.capturedBlock().selectedIndex() == copper; }));
        ASSERT_EQ (hook.menus.size(), 1u);
    }
    EXPECT_EQ (processor.capturedBlock().selectedName(), "v4-copper-4ae0") << "before the processor's next tick";
    EXPECT_EQ (panel->plateLines[0], "V4-COPPER-4AE0");
    EXPECT_EQ (panel->boostSelector, 0) << "its Boost selector drives the key";
    EXPECT_TRUE (panel->boostKey.isVisible());
    pump (100);
    const auto shot = qmtest::snapshot (*panel, "after-choice");
    EXPECT_EQ (shot.getWidth(), 724);
}
} // namespace
