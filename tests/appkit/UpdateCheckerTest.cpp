#include "appkit/UpdateChecker.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using mirelka::appkit::UpdateChecker;
using Version = UpdateChecker::Version;

Version parse (const std::string& text)
{
    return UpdateChecker::parseVersion (text.data(), text.size());
}

TEST (UpdateCheckerVersion, ParsesReleaseTags)
{
    struct Case
    {
        std::string text;
        Version expected;
    };
    const Case cases[] = {
        { "v1.2.3", { 1, 2, 3 } },
        { "V1.2.3", { 1, 2, 3 } },
        { "1.2.3", { 1, 2, 3 } },
        { "0.13.0", { 0, 13, 0 } },
        { "1.2", { 1, 2, 0 } },
        { "10", { 10, 0, 0 } },
        { "v", { 0, 0, 0 } },
        { "", { 0, 0, 0 } },
        { "1.2.3.4", { 1, 2, 3 } },
        { "1.2.3-beta", { 1, 2, 3 } },
        { "1.2.3 ", { 1, 2, 3 } },
        { "1.2-rc1", { 1, 2, 0 } },
        { "x1.2.3", { 0, 0, 0 } },
        { "1..3", { 1, 0, 3 } },
        { "999999.1.1", { 999999, 1, 1 } },
        { "1234567.1.1", { 0, 0, 0 } },
        { "1.1.1000000", { 0, 0, 0 } },
        { "vv1.2.3", { 0, 0, 0 } },
        { "1.", { 1, 0, 0 } },
        { "000001.2.3", { 1, 2, 3 } },
        { "0000001.2.3", { 0, 0, 0 } },
        { "1.2.3.4567890", { 1, 2, 3 } },
    };
    for (const auto& c : cases)
    {
        const auto v = parse (c.text);
        EXPECT_EQ (v, c.expected) << '"' << c.text << "\" gave " << v.major << '.' << v.minor << '.' << v.patch;
    }
}

TEST (UpdateCheckerVersion, ReadsOnlyTheGivenBytes)
{
    // The text need not end in a terminator: bytes past the length are never read.
    const char bytes[] = { '1', '.', '2', '.', '3', '4' };
    EXPECT_EQ (UpdateChecker::parseVersion (bytes, 5), (Version { 1, 2, 3 }));
    EXPECT_EQ (UpdateChecker::parseVersion (bytes, 3), (Version { 1, 2, 0 }));
    EXPECT_EQ (UpdateChecker::parseVersion (bytes, 0), (Version {}));
    EXPECT_EQ (UpdateChecker::parseVersion (nullptr, 0), (Version {}));
}
} // namespace
