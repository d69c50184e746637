/*
 * Runs a table of XML texts through isReadableXmlText and readXmlText and checks that the two
 * agree on what is accepted. Each accepted text is also parsed by JUCE, and the two trees must
 * match, so the reader may refuse more than the framework but may not read anything differently. A
 * last test covers the size limit.
 */
#include "appkit/XmlText.h"

#include "support/EntityBomb.h"

#include <gtest/gtest.h>

#include <string>

namespace appkit = mirelka::appkit;

namespace
{
// Every level carries a quoted "<m>" in its attribute, so a depth count that took brackets inside
// quotes for tags would come out too high. Two levels give two opening tags followed by two
// closing ones.
std::string nested (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<n a=\"<m>\">";
    for (int i = 0; i < levels; ++i)
        text += "</n>";
    return text;
}

} // namespace

TEST (XmlText, ReadsWhatTheFrameworkReadsAndRefusesWhatItCannotTakeSafely)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool readable;
    };
    const Case cases[] = {
        { "a document with a prolog, comments and quoted brackets",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept -->\n<Workspace schema=\"1\" note=\"a > b &amp; <c/>\">"
          "<Live><PARAMETERS gain=\"3.5\"/></Live><![CDATA[<raw>]]></Workspace>",
          true },
        { "UTF-8 beyond ASCII", "<state name=\"B\xc3\xa4sse \xe2\x80\x94 Gr\xc3\xbcn\"/>", true },
        { "as deep as allowed", nested (appkit::maxXmlDepth), true },
        { "one level deeper", nested (appkit::maxXmlDepth + 1), false },
        { "a lead byte without its continuation", "<state a=\"\xc3(\"/>", false },
        { "a cut-off four-byte sequence", "<state a=\"\xf0\x9f\x8e\"/>", false },
        { "entities that expand without bound", qmtest::entityBomb ("<state a=\"&l9;\">&l9;</state>"), false },
        { "a document type without entities", "<!DOCTYPE state><state/>", false },
        { "a document type naming a file", "<!DOCTYPE state SYSTEM \"/etc/passwd\"><state>&x;</state>", false },
        { "white space before the declaration", "\n <?xml version=\"1.0\"?><state/>", true },
        { "an instruction inside an element, then text", "<state><?x?>text</state>", false },
        { "a second declaration", "<?xml version=\"1.0\"?><state/><?xml version=\"1.0\"?>", false },
        { "a document type after the element", "<state/><!DOCTYPE state>", false },
        { "empty", "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (appkit::isReadableXmlText (c.text.data(), c.text.size()), c.readable);
        const auto read = appkit::readXmlText (c.text.data(), c.text.size());
        if (! c.readable)
        {
            // A refused text has to give a null result, not a partial tree, and there is nothing
            // to compare with the framework.
            EXPECT_EQ (read, nullptr);
            continue;
        }
        const auto framework = juce::parseXML (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));
        ASSERT_NE (framework, nullptr);
        ASSERT_NE (read, nullptr);
        // The false keeps attribute order significant in the comparison.
        EXPECT_TRUE (read->isEquivalentTo (framework.get(), false));
    }
}

TEST (XmlText, TextLargerThanAnyDocumentIsRefusedUnread)
{
    // One byte over the limit is the smallest size that has to be refused.
    const std::string big (appkit::maxXmlBytes + 1, ' ');
    EXPECT_FALSE (appkit::isReadableXmlText (big.data(), big.size()));
}
