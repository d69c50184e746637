// The console in a program's window on a display: full screen takes the title bar, the
// "Options" button and the fixed aspect away and leaving brings them back and stores the
// window's place; the program's first run sets the stereo space once. The program side is a
// stand-in with settings of its own, installed as a program would install itself.

#include "products/Products.h"
#include "support/ui/SampleConsole.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/StandInProgram.h"

#include <gtest/gtest.h>

namespace
{
using namespace qmtest;

TEST (ConsoleWindow, FullScreenInAProgramsWindowAndBack)
{
    ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    juce::ScopedJuceInitialiser_GUI gui;
    StandInProgram program;
    // The processor is made as a program's own.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    SampleRig rig (products::tamsel());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (rig.amp.processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    auto console = rig.open();
    EXPECT_EQ (program.pickers, 1) << "the program's input picker is made";
    EXPECT_TRUE (program.store.getBoolValue ("stereoSpaceSet"));
    EXPECT_NEAR (console->parameterValue ("stereo_mode"), 2.0f, 1e-4f) << "the first run sets the stereo space";

    {
        ProgramWindow window;
        window.setContentNonOwned (console.get(), true);
        window.setTopLeftPosition (120, 80);
        window.addToDesktop();
        window.setVisible (true);
        const auto position = window.getPosition();

        auto* constrainer = console->getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_TRUE (console->keyPressed (juce::KeyPress ('F', juce::ModifierKeys::ctrlModifier, 'F')));
        EXPECT_TRUE (console->isFullScreen());
        EXPECT_EQ (window.getTitleBarHeight(), 0);
        EXPECT_FALSE (window.options.isVisible());
        EXPECT_EQ (constrainer->getFixedAspectRatio(), 0.0);
        EXPECT_EQ (constrainer->getMinimumWidth(), 960);
        EXPECT_GT (constrainer->getMaximumWidth(), 100000);

        // Escape with Shift held is not the console's; a plain Escape leaves full screen.
        EXPECT_FALSE (console->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_TRUE (console->isFullScreen());
        EXPECT_TRUE (console->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (console->isFullScreen());
        EXPECT_EQ (window.getTitleBarHeight(), 30);
        EXPECT_TRUE (window.options.isVisible());
        EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1672.0 / 941.0, 1e-9);
        EXPECT_EQ (constrainer->getMaximumWidth(), 2048);
        EXPECT_EQ (program.store.getIntValue ("windowX", -1), position.x);
        EXPECT_EQ (program.store.getIntValue ("windowY", -1), position.y);

        // F11 too; the console leaves full screen as it goes.
        EXPECT_TRUE (console->keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
        EXPECT_TRUE (console->isFullScreen());
        console.reset();
        EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
    }

    // The second run leaves the stereo mode as the user has it.
    console = rig.open();
    console->setParameter ("stereo_mode", 0.0f);
    console.reset();
    console = rig.open();
    EXPECT_NEAR (console->parameterValue ("stereo_mode"), 0.0f, 1e-4f);
}
} // namespace
