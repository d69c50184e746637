/*
 * Builds two processors for one product and one for another while an environment variable points
 * the update checker at a loopback server, then reads back each checker's configuration and
 * settings store. The server and the variable are set up before the processors and outlive them,
 * so a request sent there at construction, from the message loop or at destruction would still be
 * counted by the last check.
 */
#include "BassProduct.h"
#include "appkit/SettingsStore.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace
{
using mirelka::appkit::UpdateChecker;

TEST (ProcessorUpdates, EachProductGetsItsCheckerAndStoreAndNothingIsAsked)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::LoopbackServer server;
    const qmtest::ScopedEnv api (UpdateChecker::apiBaseVariable, server.base());
    {
        AmpProcessor guitar (products::varnel());
        AmpProcessor again (products::varnel());
        AmpProcessor bassAmp (qmtest::bassProduct());

        // Only the tag prefix and the product name differ between the rows; repository, keys and
        // timings are expected to be the same.
        struct Case
        {
            AmpProcessor* processor;
            const char* prefix;
        };
        for (const auto& c : { Case { &guitar, "" }, Case { &bassAmp, "bass-" } })
        {
            const auto& config = c.processor->updateChecker().config();
            const juce::String name (c.processor->product().name);
            SCOPED_TRACE (name);
            EXPECT_EQ (config.repository, "quillmoor/varnel-amp");
            EXPECT_EQ (config.tagPrefix, c.prefix);
            EXPECT_EQ (config.product, name);
            EXPECT_EQ (config.version, "0.13.0");
            EXPECT_EQ (config.lastSeenKey, "updateLastSeenLatest");
            EXPECT_EQ (config.lastCheckKey, "updateLastCheckEpoch");
            EXPECT_EQ (config.autoCheckKey, "updateAutoCheck");
            EXPECT_EQ (config.intervalMs, 86400000);
            EXPECT_EQ (config.timeoutMs, 5000);
            EXPECT_EQ (config.apiBase, juce::String (server.base()));

            auto* store = config.store();
            ASSERT_NE (store, nullptr);
            EXPECT_EQ (store->getFile(), mirelka::appkit::SettingsStore::storeFor (name).file().getSiblingFile ("update.settings"));
            EXPECT_FALSE (c.processor->updateChecker().isThreadRunning());
        }
        // Processors of one product share one store.
        EXPECT_EQ (guitar.updateChecker().config().store(), again.updateChecker().config().store());
        EXPECT_NE (guitar.updateChecker().config().store(), bassAmp.updateChecker().config().store());

        // Runs the message loop for about 300 ms (30 turns of 10 ms), so queued messages and due
        // timers get their chance to send a request.
        for (int i = 0; i < 30; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    EXPECT_TRUE (server.requests().empty());
}
} // namespace
