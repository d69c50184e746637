// Consoles opened and closed over one processor while a learn runs, the delayed focus grab
// is pending and a host's change is on its way: nothing may reach a console that is gone
// (run under AddressSanitizer too).

#include "processor/channels/Engine.h"
#include "products/Products.h"
#include "support/ui/SampleConsole.h"

#include <gtest/gtest.h>

namespace
{
using namespace qmtest;

TEST (ConsoleLifetime, FiftyOpenAndCloseCyclesWithALearnAndAFocusGrabPending)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto* product : { &products::tamsel(), &products::vintry() })
    {
        SCOPED_TRACE (product->name);
        SampleRig rig (*product);
        auto& processor = *rig.amp.processor;
        auto* engine = dynamic_cast<channels::Engine*> (processor.productEngine());
        ASSERT_NE (engine, nullptr);
        for (int cycle = 0; cycle < 25; ++cycle)
        {
            auto console = rig.open();
            if (cycle % 2 == 0)
                console->gateLearner().start();
            else
                console->humLearner().start();
            // A host's change that the console would hear after it went.
            processor.parameters().getParameter ("gate_on")->setValueNotifyingHost (cycle % 2 == 0 ? 1.0f : 0.0f);
            console.reset();
            EXPECT_FALSE (static_cast<bool> (processor.workspace().onChange));
            EXPECT_FALSE (static_cast<bool> (engine->onChannelFollowed));
        }
        // Past the 300 ms focus grab every console had pending: nothing of them is left to run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
        // The engine still steps and the workspace still changes with no console listening.
        engine->followChannel();
        processor.workspace().commit();
    }
}
} // namespace
