// The faceplate inside VarnelAmp's editor as a host opens it: its rows keep their numbers at
// the design size and when the chain widens the editor, and a right click on the delay, sent
// through the editor's window as the pointer would, opens the delay's menu through the view.

#include "editor/AmpEditor.h"

#include "support/PlayingAmp.h"
#include "support/ui/MenuHook.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using Rect = juce::Rectangle<int>;

/** Runs the message loop until the condition holds or the (generous) deadline passes. */
bool pumpUntil (const std::function<bool()>& condition, int deadlineMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

/** A point where a press reaches the block itself rather than a control it holds. */
juce::Point<int> ownPoint (juce::Component& block)
{
    for (int y = 12; y < block.getHeight(); y += 3)
        for (int x = 4; x < block.getWidth(); x += 3)
            if (block.getComponentAt (x, y) == &block)
                return { x, y };
    ADD_FAILURE() << "no free point on the block";
    return {};
}

TEST (FaceplateInTheEditor, RowsAndTheDelaysRightClickAsAHostOpensIt)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp (products::varnel());
    std::unique_ptr<juce::AudioProcessorEditor> made (amp.processor->createEditorIfNeeded());
    auto* editor = dynamic_cast<AmpEditor*> (made.get());
    ASSERT_NE (editor, nullptr);
    editor->setSize (884, 540);
    qmtest::snapshot (*editor, "design-size");
    auto& view = editor->faceplate;
    const auto boundsOf = [&view] (faceplate::Slot s) { return view.blockAt (s)->getBounds(); };
    EXPECT_EQ (view.getBounds(), Rect (50, 70, 784, 416));
    EXPECT_EQ (boundsOf (faceplate::gate), Rect (0, 2, 80, 200));
    EXPECT_EQ (boundsOf (faceplate::amp), Rect (94, 2, 690, 200));
    EXPECT_EQ (boundsOf (faceplate::limiter), Rect (704, 214, 80, 200));
    EXPECT_EQ (boundsOf (faceplate::delay), Rect (0, 214, 220, 200));
    EXPECT_EQ (boundsOf (faceplate::reverb), Rect (234, 214, 221, 200));
    EXPECT_EQ (boundsOf (faceplate::cabinet), Rect (469, 214, 221, 200));

    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([editor] { return editor->getPeer() != nullptr && editor->isShowing(); }));
    {
        qmtest::MenuHook hook;
        auto& delay = *view.blockAt (faceplate::delay);
        const auto inPeer = editor->getLocalPoint (&delay, ownPoint (delay)).toFloat();
        auto* peer = editor->getPeer();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer,
                                juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys(), 0.0f, 0.0f,
                                time + 5);
        EXPECT_EQ (view.lastMenu, "DELAY");
        ASSERT_EQ (hook.menus.size(), 1u);
        qmtest::settleMenus();
    }

    // The compressor and the drive entering the chain widen the editor by what the view gives them.
    amp.set ("comp_present", 1.0f);
    amp.set ("drive_present", 1.0f);
    ASSERT_TRUE (pumpUntil ([&view] { return view.getWidth() == 1382; }));
    EXPECT_EQ (boundsOf (faceplate::comp), Rect (94, 2, 320, 200));
    EXPECT_EQ (boundsOf (faceplate::drive), Rect (428, 2, 250, 200));
    EXPECT_EQ (boundsOf (faceplate::amp), Rect (692, 2, 690, 200));
    editor->removeFromDesktop();
}
} // namespace
