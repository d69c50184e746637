#include "panel/Panel.h"

#include "support/RunTogether.h"

#include <gtest/gtest.h>

// CTest runs every test in a process of its own, so the catalogues' first use happens here.
TEST (PanelCatalogueConcurrency, BothCataloguesBuiltOnceUnderConcurrentFirstUse)
{
    constexpr int threads = 8;
    const pallon::Panel::Catalogue* seen[threads][3] = {};
    qmtest::runTogether (threads, [&] (int t) {
        // Alternate the order so both first uses race from both sides.
        if (t % 2 == 0)
        {
            seen[t][0] = &pallon::Panel::bassSetup();
            seen[t][1] = &pallon::Panel::guitarSetup();
        }
        else
        {
            seen[t][1] = &pallon::Panel::guitarSetup();
            seen[t][0] = &pallon::Panel::bassSetup();
        }
        seen[t][2] = &pallon::Panel::catalogueFor (t % 3);
        // Read the contents, so a half-built record would show.
        EXPECT_EQ (seen[t][0]->cabinets.size(), 28u);
        EXPECT_EQ (seen[t][1]->cabinets.size(), 7u);
        EXPECT_EQ (pallon::Panel::ownBack (*seen[t][1], std::string ("2x12-vertical")), 3);
    });
    for (int t = 0; t < threads; ++t)
    {
        EXPECT_EQ (seen[t][0], seen[0][0]);
        EXPECT_EQ (seen[t][1], seen[0][1]);
        EXPECT_EQ (seen[t][2], t % 3 == 2 ? seen[0][1] : seen[0][0]);
    }
}
