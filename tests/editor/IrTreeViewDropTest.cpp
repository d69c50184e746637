// The impulse-response page closed right after a row was dropped: the drop's image fades out in
// a window of the framework's animator, and the page ends that fade when it goes, so that no
// window is left for the framework's shutdown to remove after the display connection closed.

#include "editor/IrTreeView.h"

#include "support/Fixtures.h"
#include "support/ui/ScreenTest.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class IrTreeViewDrop : public qmtest::ScreenTest
{
protected:
    static IrTreeItem* itemFor (IrTreeView& view, const juce::File& file)
    {
        std::function<IrTreeItem*(juce::TreeViewItem&)> find = [&] (juce::TreeViewItem& parent) -> IrTreeItem* {
            for (int i = 0; i < parent.getNumSubItems(); ++i)
            {
                auto* item = dynamic_cast<IrTreeItem*> (parent.getSubItem (i));
                if (item == nullptr)
                    continue;
                if (item->node.file == file)
                    return item;
                if (auto* found = find (*item))
                    return found;
            }
            return nullptr;
        };
        return view.rootItem() == nullptr ? nullptr : find (*view.rootItem());
    }

    static juce::Point<int> centreOf (IrTreeView& view, const juce::File& file)
    {
        auto* component = view.tree.getItemComponent (itemFor (view, file));
        return component == nullptr ? juce::Point<int>() : component->getScreenPosition() + juce::Point<int> (60, 12);
    }

    qmtest::ScopedHome home;
};

TEST_F (IrTreeViewDrop, ClosingRightAfterADropEndsTheImagesFade)
{
    if (IsSkipped() || HasFailure())
        return;
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (int round = 0; round < 5; ++round)
    {
        auto view = std::make_unique<IrTreeView> ("IRs");
        const auto root = view->rootFolder();
        const auto file = root.getChildFile ("d" + juce::String (round) + ".wav");
        ASSERT_TRUE (root.getChildFile ("Cabs").createDirectory().wasOk());
        ASSERT_TRUE (file.create().wasOk());
        view->refresh();
        auto& page = *view;
        window = std::move (view);
        window->setBounds (80, 80, 400, 240);
        showWindow();
        pump (50);

        const auto from = centreOf (page, file), to = centreOf (page, root.getChildFile ("Cabs"));
        ASSERT_NE (from, juce::Point<int>());
        ASSERT_NE (to, juce::Point<int>());
        movePointer (from, 60);
        pressButton (1, true, 60);
        for (int step = 1; step <= 8; ++step)
            movePointer (from + (to - from) * step / 8, 40);
        // Released, and the page closed as soon as the framework has taken the drop.
        pressButton (1, false, 0);
        EXPECT_TRUE (root.getChildFile ("Cabs").getChildFile (file.getFileName()).existsAsFile()) << "dropped, round " << round;
        window.reset();
        EXPECT_FALSE (animator.isAnimating()) << "a fade outlived the page, round " << round;
    }
}
} // namespace
