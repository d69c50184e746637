/*
 * Checks how a Reader looks up keys in a parsed Table and which diagnostics it leaves. read hands
 * a Reader for the root to a callback and returns the list gathered during and after it. Keys the
 * callback never asked for end up there as Unread, carrying the tolerance passed to read, and a
 * diagnostic with tolerated 0 means the read failed. Child readers add to the same list, so its
 * order follows the order of calls.
 */
#include "synth/tml/Reader.h"

#include "TmlTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace pallon::tml;

// Falls back to an empty table on a parse error, so the caller's own checks fail instead of
// std::get throwing.
Table tableOf (const std::string& text)
{
    auto result = tmltest::parseText (text);
    EXPECT_TRUE (std::holds_alternative<Table> (result)) << text;
    return std::holds_alternative<Table> (result) ? std::move (std::get<Table> (result)) : Table();
}

bool accepted (const std::vector<Diagnostic>& list)
{
    for (const auto& d : list)
        if (d.tolerated == 0)
            return false;
    return true;
}

// The expected positions below are lines and columns of this text, so inserting a line shifts
// them.
const char* document = "name = \"Room\"\n"
                       "lit = \"yes\"\n"
                       "\"a.b\" = 1\n"
                       "\"with space\" = 2\n"
                       "[box]\n"
                       "open = true\n"
                       "\"odd key\" = 3\n";

TEST (TmlReader, MarksWhatItFindsAndReportsEachFaultOnce)
{
    const auto root = tableOf (document);
    std::string name;
    bool lit = false, open = false;
    const auto list = read (
        root, [&] (Reader& r) {
            EXPECT_TRUE (r.getString ("name", name, false));
            EXPECT_NE (r.find ("name", false), nullptr);
            // Asking with the wrong type still marks the key as read: lit gets a WrongType entry
            // and no Unread one.
            EXPECT_FALSE (r.getBool ("lit", lit));
            EXPECT_EQ (r.find ("missing", true), nullptr);
            bool untouched = true;
            EXPECT_FALSE (r.getBool ("absent", untouched));
            EXPECT_TRUE (untouched);
            const auto* box = r.find ("box", false);
            // This only returns from the lambda; the test body continues after read.
            ASSERT_NE (box, nullptr);
            auto child = r.child (box->asTable(), "box");
            EXPECT_TRUE (child.getBool ("open", open));
            std::string colour;
            EXPECT_FALSE (child.getString ("colour", colour, false));
            child.reportUnread();
            // The second call must add nothing, as the expected list has the odd key once.
            child.reportUnread();
        },
        1);
    EXPECT_EQ (name, "Room");
    EXPECT_TRUE (open);
    EXPECT_FALSE (lit);

    struct Expected
    {
        DiagnosticKind kind;
        int32_t tolerated;
        std::string path;
        Position position;
    };
    // The box entries precede the root's because the child reports inside the callback, while read
    // reports the root's unread keys after it. A missing key has no place of its own, so it gets
    // that of its table, 5:1.
    const Expected expected[] = {
        { DiagnosticKind::WrongType, 0, "lit", { 2, 7 } },
        { DiagnosticKind::Missing, 0, "box.colour", { 5, 1 } },
        { DiagnosticKind::Unread, 1, "box.\"odd key\"", { 7, 1 } },
        { DiagnosticKind::Unread, 1, "\"a.b\"", { 3, 1 } },
        { DiagnosticKind::Unread, 1, "\"with space\"", { 4, 1 } },
    };
    ASSERT_EQ (list.size(), std::size (expected));
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].kind, expected[i].kind) << i;
        EXPECT_EQ (list[i].tolerated, expected[i].tolerated) << i;
        EXPECT_EQ (list[i].path, expected[i].path) << i;
        EXPECT_EQ (list[i].position, expected[i].position) << i;
    }
    EXPECT_FALSE (accepted (list));
}

// The same callback leaves b unread twice, and only the last argument of read turns that from
// accepted into failed.
TEST (TmlReader, ToleranceDecidesWhetherUnreadKeysFailTheRead)
{
    const auto root = tableOf ("a = 1\nb = 2\n");
    const auto readA = [] (Reader& r) { EXPECT_NE (r.find ("a", false), nullptr); };
    const auto tolerant = read (root, readA, 1);
    ASSERT_EQ (tolerant.size(), 1u);
    EXPECT_EQ (tolerant[0].path, "b");
    EXPECT_TRUE (accepted (tolerant));
    const auto strict = read (root, readA, 0);
    ASSERT_EQ (strict.size(), 1u);
    EXPECT_EQ (strict[0].tolerated, 0);
    EXPECT_FALSE (accepted (strict));

    const auto everything = read (
        root, [] (Reader& r) {
            r.find ("a", false);
            r.find ("b", false);
            // Both keys have been found, so even at tolerance 0 the reported OutOfRange stands
            // alone.
            r.report (DiagnosticKind::OutOfRange, r.pathOf ("b"), r.find ("b", false)->position);
        },
        0);
    ASSERT_EQ (everything.size(), 1u);
    EXPECT_EQ (everything[0].kind, DiagnosticKind::OutOfRange);
    EXPECT_EQ (everything[0].position, (Position { 2, 5 }));
}
} // namespace
