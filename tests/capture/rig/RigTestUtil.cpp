/*
 * Builds small rig documents as text and runs tables of them through the JSON reader. The builders
 * nest: `nam` wraps its members in a one-stage chain and hands that to `rig`, which adds the
 * format word. `runTable` reads each row twice, with and without a flag, checks what the outcome
 * demands and then runs the row's own pins.
 */
#include "RigTestUtil.h"

#include <gtest/gtest.h>

namespace rigtest
{
std::string rig (const std::string& members)
{
    return R"({"format":"varnelrig")" + (members.empty() ? std::string {} : "," + members) + "}";
}

std::string nam (const std::string& members)
{
    return rig (R"("chain":[{"kind":"nam")" + (members.empty() ? std::string {} : "," + members) + "}]");
}

void runTable (const std::vector<Row>& rows)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Starts as the opposite of what is expected, so a reader that never writes the flag fails
        // the row.
        bool valid = ! (row.outcome == Outcome::accepted);
        const auto result = device::readRigJson (row.json, &valid);
        const auto unflagged = device::readRigJson (row.json, nullptr);
        EXPECT_EQ (unflagged.chain.size(), result.chain.size());
        EXPECT_EQ (unflagged.rig_id, result.rig_id);

        EXPECT_EQ (valid, row.outcome == Outcome::accepted);
        if (row.outcome == Outcome::rejected)
        {
            EXPECT_TRUE (result.rig_id.empty() && result.name.empty() && result.modeled_by.empty()
                         && result.family_id.empty() && result.picture.empty() && result.url.empty());
        }
        // Both failing outcomes leave the chain empty, but only a rejected rig must lose its texts
        // too.
        if (row.outcome != Outcome::accepted)
        {
            EXPECT_TRUE (result.chain.empty());
        }
        if (row.pins)
            row.pins (result);
    }
}

const device::RigStage& firstStage (const device::Rig& rig)
{
    // Static, because the returned reference must outlive the call when the chain is empty.
    static const device::RigStage none;
    EXPECT_FALSE (rig.chain.empty());
    return rig.chain.empty() ? none : rig.chain.front();
}
} // namespace rigtest
