/*
 * Holds the container readers to exact results: which byte sequences they refuse, what document,
 * weights, text and tags they return for the rest, and how much memory they take before refusing.
 * Small helpers describe a container, alter it before or after it is written to bytes, and a table
 * of such cases is run through the parts reader, the text converter and the tag reader, with
 * separate expectations for each. Other tests cover truncation, half-precision widening, text
 * round trips, nesting depth and the walk over weight references. Decoded weights are compared as
 * bit patterns, so a changed sign of zero is a failure.
 */
#include "NamzWriter.h"

#include "capture/namz/Container.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

namespace
{
using namztest::Encoding;
using namztest::RawContainer;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using Tags = std::map<std::string, std::string>;

// Copies the bytes instead of converting the value, so 1.0f gives 0x3F800000. Bit patterns tell
// -0.0 from 0.0 and let a NaN equal itself, neither of which float comparison does.
std::uint32_t bitsOf (float f)
{
    std::uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

float floatOf (std::uint32_t u)
{
    float f;
    std::memcpy (&f, &u, sizeof f);
    return f;
}

std::vector<std::uint32_t> bitsOf (const std::vector<float>& v)
{
    std::vector<std::uint32_t> out;
    for (const float f : v)
        out.push_back (bitsOf (f));
    return out;
}

/** A version-1 f32 container of a config text and 32-bit blocks. */
RawContainer plain (std::string config, const std::vector<std::vector<float>>& blocks = {})
{
    RawContainer c;
    c.config = std::move (config);
    // The blocks go into one run of weights and only the lengths tell where each ends: blocks of
    // two and one weights give lengths 2 and 1 and twelve bytes of data.
    std::vector<float> all;
    for (const auto& b : blocks)
    {
        c.blockLengths.push_back (static_cast<std::uint32_t> (b.size()));
        all.insert (all.end(), b.begin(), b.end());
    }
    c.weightData = namztest::encodeWeights (all, Encoding::f32, false);
    return c;
}

/** A container with one block of raw 16-bit patterns referenced by "weights". */
RawContainer halves (const std::vector<std::uint16_t>& patterns, bool bytePlanes = false)
{
    RawContainer c;
    // Encoding 1 is the 16-bit one. The patterns are stored as given, so infinities and NaNs can
    // be put in.
    c.encoding = 1;
    // Bit 0 of the flags selects byte planes; it must agree with the order the data is encoded in
    // below.
    c.flags = bytePlanes ? 1 : 0;
    c.config = R"({"weights":0})";
    c.blockLengths = { static_cast<std::uint32_t> (patterns.size()) };
    c.weightData = namztest::encodeHalfBits (patterns, bytePlanes);
    return c;
}

/** A container with one block of raw 32-bit patterns referenced by "weights". */
RawContainer singles (const std::vector<std::uint32_t>& patterns)
{
    std::vector<float> weights;
    for (const auto p : patterns)
        weights.push_back (floatOf (p));
    return plain (R"({"weights":0})", { weights });
}

// Changes the description before it is written, so the writer still lays out the container around
// the new field. The container is taken by value, so the caller's one stays as it was.
RawContainer with (RawContainer c, const std::function<void (RawContainer&)>& change)
{
    change (c);
    return c;
}

// Changes the bytes after writing, so the length fields keep what they said before. That is how a
// case gets a container whose lengths and data disagree.
Bytes edited (RawContainer c, const std::function<void (Bytes&)>& change)
{
    auto bytes = namztest::write (c);
    change (bytes);
    return bytes;
}

std::string nested (int depth, const std::string& inner = "1")
{
    std::string text;
    // Even levels are arrays and odd ones objects, so both kinds count towards the depth: nested
    // (3) gives [{"k":[1]}]. There is no spare whitespace, so the text converter must return the
    // same text.
    for (int i = 0; i < depth; ++i)
        text += i % 2 == 0 ? "[" : "{\"k\":";
    text += inner;
    for (int i = depth - 1; i >= 0; --i)
        text += i % 2 == 0 ? "]" : "}";
    return text;
}

/** What one reader must make of a container: nothing (refused), or a result; an unset
    expectation skips that reader. */
struct Expected
{
    bool refused = false;
    std::optional<json> document;                      // parts reader: document
    // Looked at only when document is set; the number of blocks must then match too, so leaving
    // this empty expects a container without blocks.
    std::vector<std::vector<std::uint32_t>> blockBits; // parts reader: weight bit patterns
    std::optional<std::string> text;                   // text converter: exact text
};

struct Case
{
    const char* name;
    // Builds the bytes only when the case runs, so the containers of tens of megabytes are not all
    // held at once.
    std::function<Bytes()> make;
    std::optional<Expected> parts = std::nullopt;
    std::optional<Expected> text = std::nullopt;
    std::optional<Tags> tags = std::nullopt;
    // Applies to the parts reader only; expectText passes kLoadTextLimit instead.
    std::uint64_t weightLimit = namz::kLoadWeightLimit;
};

Expected refused()
{
    Expected e;
    e.refused = true;
    return e;
}

Expected partsOf (const std::string& document, std::vector<std::vector<std::uint32_t>> blockBits = {})
{
    Expected e;
    // Parsing the expected document makes the comparison one of JSON values, so key order and
    // whitespace do not matter. Weight references stay block indices in it.
    e.document = json::parse (document);
    e.blockBits = std::move (blockBits);
    return e;
}

Expected textOf (std::string text)
{
    // This text is matched byte for byte: keys come out sorted, whitespace is dropped and a whole
    // float keeps its fraction, as in 1.0.
    Expected e;
    e.text = std::move (text);
    return e;
}

std::vector<Case> edgeCases()
{
    const std::vector<std::vector<float>> twoBlocks { { 1.0f, -2.5f }, { 0.125f } };
    // The reference to block 1 comes before the one to block 0, so a reader that hands out blocks
    // in order of appearance instead of by index would fail.
    const std::string twoRefs = R"({"a":{"weights":1},"weights":0})";
    // A string tag loses its quotes, other scalars become text, with 1.5 as 1.500000, and an array
    // or object is given as compact JSON.
    const Tags tagTable { { "a", "x" }, { "b", "true" }, { "c", "-3" }, { "d", "1.500000" }, { "e", "null" }, { "f", "[1,2]" } };
    const std::string tagText = R"({"a":"x","b":true,"c":-3,"d":1.5,"e":null,"f":[1,2]})";
    // The six bytes before the value and the two after it make up the rest: 67108856 + 8 =
    // 67108864.
    const std::string longString (67108856, 'x'); // {"a":"..."} is exactly the text limit

    // A row gives the name, the builder, what the parts reader, text converter and tag reader must
    // make of it, and last the weight limit. The builders run after this function has returned, so
    // they must capture the locals by value; a reference would dangle. In a version 1 container
    // the config length starts at byte 8, and with no blocks the last four bytes are the block
    // count; the byte edits below rely on both. Four bytes of f32 data are one whole weight, so
    // only the sum of the block lengths can show them added or cut.
    return {
        { "version 1, no blocks, no references",
          [] { return namztest::write (plain (R"({ "version": "0.5.4", "b": [1, 2] })")); },
          partsOf (R"({"version":"0.5.4","b":[1,2]})"), textOf (R"({"b":[1,2],"version":"0.5.4"})"), Tags {} },
        { "two blocks, references resolved in order",
          [=] { return namztest::write (plain (twoRefs, twoBlocks)); },
          partsOf (twoRefs, { { bitsOf (1.0f), bitsOf (-2.5f) }, { bitsOf (0.125f) } }),
          textOf (R"({"a":{"weights":[0.125]},"weights":[1.0,-2.5]})") },
        { "a block referenced by nothing is still read",
          [=] { return namztest::write (plain (R"({"weights":1})", twoBlocks)); },
          partsOf (R"({"weights":1})", { { bitsOf (1.0f), bitsOf (-2.5f) }, { bitsOf (0.125f) } }),
          textOf (R"({"weights":[0.125]})") },
        { "one byte after the weight data",
          [=] { return edited (plain (twoRefs, twoBlocks), [] (Bytes& b) { b.push_back (0); }); },
          refused(), refused() },
        { "one byte of the weight data missing",
          [=] { return edited (plain (twoRefs, twoBlocks), [] (Bytes& b) { b.pop_back(); }); },
          refused(), refused() },
        { "a whole weight missing (block lengths sum beyond the data)",
          [=] { return edited (plain (twoRefs, twoBlocks), [] (Bytes& b) { b.erase (b.end() - 4, b.end()); }); },
          refused(), refused() },
        { "block lengths sum short of the data",
          [=] { return edited (plain (twoRefs, twoBlocks), [] (Bytes& b) { b.insert (b.end(), 4, 0); }); },
          refused(), refused() },
        { "reserved byte 1", [=] { return namztest::write (with (plain (twoRefs, twoBlocks), [] (auto& c) { c.reserved = 1; })); },
          refused(), refused() },
        { "weight encoding 2", [=] { return namztest::write (with (plain (twoRefs, twoBlocks), [] (auto& c) { c.encoding = 2; })); },
          refused(), refused() },
        { "version 0", [=] { return namztest::write (with (plain (twoRefs, twoBlocks), [] (auto& c) { c.version = 0; })); },
          refused(), refused(), Tags {} },
        { "version 3 with tags: decoders refuse, tags are read",
          [=] { return namztest::write (with (plain (twoRefs, twoBlocks), [=] (auto& c) { c.version = 3; c.tags = tagText; })); },
          refused(), refused(), tagTable },
        { "flags 0xFE read as plain order",
          [=] { return namztest::write (with (plain (twoRefs, twoBlocks), [] (auto& c) { c.flags = 0xFE; })); },
          partsOf (twoRefs, { { bitsOf (1.0f), bitsOf (-2.5f) }, { bitsOf (0.125f) } }),
          textOf (R"({"a":{"weights":[0.125]},"weights":[1.0,-2.5]})") },
        { "32-bit byte planes",
          [] {
              // Made by hand because plain() encodes its blocks in plain order. Lengths, flag and
              // data are all set here and must agree.
              RawContainer c = plain (R"({"a":{"weights":1},"weights":0})");
              c.flags = 1;
              c.blockLengths = { 2, 1 };
              // The three weights are encoded as one run, across the border between the two
              // blocks.
              c.weightData = namztest::encodeWeights ({ 1.0f, -2.5f, 0.125f }, Encoding::f32, true);
              return namztest::write (c);
          },
          partsOf (twoRefs, { { bitsOf (1.0f), bitsOf (-2.5f) }, { bitsOf (0.125f) } }),
          textOf (R"({"a":{"weights":[0.125]},"weights":[1.0,-2.5]})") },
        { "version 2 with no tags", [=] { return namztest::write (with (plain (twoRefs, twoBlocks), [] (auto& c) { c.version = 2; })); },
          partsOf (twoRefs, { { bitsOf (1.0f), bitsOf (-2.5f) }, { bitsOf (0.125f) } }),
          textOf (R"({"a":{"weights":[0.125]},"weights":[1.0,-2.5]})"), Tags {} },
        { "version 2 with tags: decoders skip them",
          [=] { return namztest::write (with (plain (twoRefs, twoBlocks), [=] (auto& c) { c.version = 2; c.tags = tagText; })); },
          partsOf (twoRefs, { { bitsOf (1.0f), bitsOf (-2.5f) }, { bitsOf (0.125f) } }),
          textOf (R"({"a":{"weights":[0.125]},"weights":[1.0,-2.5]})"), tagTable },
        { "16-bit subnormal, negative zero and one",
          [] { return namztest::write (halves ({ 0x0001, 0x8000, 0x3C00 })); },
          partsOf (R"({"weights":0})", { { bitsOf (std::ldexp (1.0f, -24)), 0x80000000u, bitsOf (1.0f) } }),
          textOf (R"({"weights":[5.960464477539063e-08,-0.0,1.0]})") },
        { "16-bit byte planes",
          [] { return namztest::write (halves ({ 0x0001, 0xC500, 0x3C00 }, true)); },
          partsOf (R"({"weights":0})", { { bitsOf (std::ldexp (1.0f, -24)), bitsOf (-5.0f), bitsOf (1.0f) } }),
          textOf (R"({"weights":[5.960464477539063e-08,-5.0,1.0]})") },
        { "16-bit infinity", [] { return namztest::write (halves ({ 0x3C00, 0x7C00 })); }, refused(), refused() },
        { "16-bit NaN", [] { return namztest::write (halves ({ 0x7E00 })); }, refused(), refused() },
        { "16-bit negative NaN in byte planes", [] { return namztest::write (halves ({ 0, 0xFC01 }, true)); }, refused(), refused() },
        { "32-bit infinity", [] { return namztest::write (singles ({ 0x7F800000u })); }, refused(), refused() },
        { "32-bit NaN", [] { return namztest::write (singles ({ 0x3F800000u, 0xFFC00001u })); }, refused(), refused() },
        { "largest finite 32-bit weight", [] { return namztest::write (singles ({ 0x7F7FFFFFu })); },
          partsOf (R"({"weights":0})", { { 0x7F7FFFFFu } }), textOf (R"({"weights":[3.4028234663852886e+38]})") },
        { "nesting 128 read", [] { return namztest::write (plain (nested (128))); },
          partsOf (nested (128)), textOf (nested (128)) },
        { "nesting 129 refused", [] { return namztest::write (plain (nested (129))); }, refused(), refused() },
        { "brackets inside strings, after an escaped quote, do not count",
          [] { return namztest::write (plain (nested (128, R"("\"[[[{{{\\")"))); },
          partsOf (nested (128, R"("\"[[[{{{\\")")), textOf (nested (128, R"("\"[[[{{{\\")")) },
        { "a config text that is not JSON", [] { return namztest::write (plain (R"({"a":1,})")); }, refused(), refused() },
        { "a config text with a comment", [] { return namztest::write (plain ("{\"a\":1 /* no */}")); }, refused(), refused() },
        { "reference to block M", [=] { return namztest::write (plain (R"({"weights":2})", twoBlocks)); }, refused(), refused() },
        { "reference -1", [=] { return namztest::write (plain (R"({"x":[{"weights":-1}]})", twoBlocks)); }, refused(), refused() },
        { "a huge reference", [=] { return namztest::write (plain (R"({"weights":18446744073709551615})", twoBlocks)); },
          refused(), refused() },
        { "inline weights and a float \"weights\" are no references",
          [] { return namztest::write (plain (R"({"a":{"weights":[0.5,2]},"weights":1.0})")); },
          partsOf (R"({"a":{"weights":[0.5,2]},"weights":1.0})"), textOf (R"({"a":{"weights":[0.5,2]},"weights":1.0})") },
        { "a key that only starts with \"weights\" is no reference",
          [] { return namztest::write (plain (R"({"weights_x":5})")); },
          partsOf (R"({"weights_x":5})"), textOf (R"({"weights_x":5})") },
        { "non-ASCII text comes out as UTF-8",
          [] { return namztest::write (plain ("{\"name\":\"Bl\xc3\xa4ser \\u00e9\"}")); },
          partsOf ("{\"name\":\"Bl\xc3\xa4ser \xc3\xa9\"}"), textOf ("{\"name\":\"Bl\xc3\xa4ser \xc3\xa9\"}") },
        { "invalid UTF-8 in the config text", [] { return namztest::write (plain ("{\"a\":\"\xff\"}")); }, refused(), refused() },
        { "shorter than the magic", [] { return Bytes { 'N', 'A', 'M' }; }, refused(), refused(), Tags {} },
        { "the magic and nothing else", [] { return Bytes { 'N', 'A', 'M', 'Z' }; }, refused(), refused(), Tags {} },
        { "wrong magic", [=] { return edited (plain (twoRefs, twoBlocks), [] (Bytes& b) { b[3] = 'X'; }); }, refused(), refused() },
        { "tag length beyond the input",
          [] { return edited (with (plain ("{}"), [] (auto& c) { c.version = 2; c.tags = "{}"; }), [] (Bytes& b) { b.erase (b.begin() + 11, b.end()); }); },
          refused(), refused(), Tags {} },
        { "config length beyond the input",
          [] { return edited (plain ("{}"), [] (Bytes& b) { b[8] = 0xFF; b[9] = 0xFF; }); }, refused(), refused() },
        { "no block count after the config text",
          [] { return edited (plain ("{}"), [] (Bytes& b) { b.erase (b.end() - 4, b.end()); }); }, refused(), refused() },
        { "block count beyond the input",
          [] { return edited (plain ("{}"), [] (Bytes& b) { b.back() = 0x40; }); }, refused(), refused() },
        { "version 1 never has tags", [] { return namztest::write (plain (R"({"a":"b"})")); }, std::nullopt, std::nullopt, Tags {} },
        { "tags that are not an object",
          [] { return namztest::write (with (plain ("{}"), [] (auto& c) { c.version = 2; c.tags = "[1]"; })); },
          partsOf ("{}"), textOf ("{}"), Tags {} },
        { "tags that are not JSON",
          [] { return namztest::write (with (plain ("{}"), [] (auto& c) { c.version = 2; c.tags = R"({"a":)"; })); },
          partsOf ("{}"), textOf ("{}"), Tags {} },
        { "tags nested 129 deep",
          [] { return namztest::write (with (plain ("{}"), [] (auto& c) { c.version = 2; c.tags = "{\"a\":" + nested (128) + "}"; })); },
          partsOf ("{}"), textOf ("{}"), Tags {} },
        { "tags with numbers beyond 32 bits",
          [] { return namztest::write (with (plain ("{}"), [] (auto& c) { c.version = 2; c.tags = R"({"u":18446744073709551615,"s":-9223372036854775808,"o":{"z":1,"a":"\u00e9"}})"; })); },
          partsOf ("{}"), textOf ("{}"),
          Tags { { "u", "18446744073709551615" }, { "s", "-9223372036854775808" }, { "o", "{\"a\":\"\xc3\xa9\",\"z\":1}" } } },
        { "weight limit: 16777216 weights read",
          [] { return namztest::write (halves (std::vector<std::uint16_t> (16777216, 0x3C00))); },
          Expected {}, std::nullopt },
        { "weight limit: 16777217 weights refused",
          [] { return namztest::write (halves (std::vector<std::uint16_t> (16777217, 0x3C00))); },
          refused(), std::nullopt },
        { "weight limit counts every reference: two to one block of 10000000",
          [] {
              // 10000000 stored weights are below the limit of 16777216, but both references
              // count: 2 * 10000000 = 20000000, which is above it.
              auto c = halves (std::vector<std::uint16_t> (10000000, 0x3C00));
              c.config = R"({"a":{"weights":0},"weights":0})";
              return namztest::write (c);
          },
          refused(), std::nullopt },
        { "a small weight limit",
          [=] { return namztest::write (plain (twoRefs, twoBlocks)); }, refused(), std::nullopt, std::nullopt, 2 },
        { "text limit: exactly 67108864 bytes returned",
          [=] { return namztest::write (plain (R"({"a":")" + longString + R"("})")); }, std::nullopt,
          textOf (R"({"a":")" + longString + R"("})") },
        { "text limit: one byte more refused",
          [=] { return namztest::write (plain (R"({"a":")" + longString + R"(x"})")); }, std::nullopt, refused() },
    };
}

void expectParts (const Expected& expected, const Bytes& bytes, std::uint64_t weightLimit)
{
    const auto parts = namz::decodeNamzParts (bytes.data(), bytes.size(), weightLimit);
    if (expected.refused)
    {
        EXPECT_FALSE (parts.has_value());
        return;
    }
    ASSERT_TRUE (parts.has_value());
    // Without a document only success is checked, as for the row that sits exactly at the weight
    // limit.
    if (expected.document)
    {
        EXPECT_EQ (parts->document, *expected.document);
        ASSERT_EQ (parts->blocks.size(), expected.blockBits.size());
        for (std::size_t i = 0; i < parts->blocks.size(); ++i)
            EXPECT_EQ (bitsOf (parts->blocks[i]), expected.blockBits[i]) << "block " << i;
    }
}

void expectText (const Expected& expected, const Bytes& bytes)
{
    const auto text = namz::decodeNamz (bytes.data(), bytes.size(), namz::kLoadTextLimit);
    // The converter has no separate error result: an empty text is the refusal, so a successful
    // conversion must have bytes.
    if (expected.refused)
    {
        EXPECT_TRUE (text.empty());
        return;
    }
    ASSERT_FALSE (text.empty());
    if (expected.text)
    {
        const std::string got (text.begin(), text.end());
        // Under 1000 bytes gtest prints both texts on a mismatch. Longer ones, such as those at
        // the text limit, report only their sizes, so a failure does not print them whole.
        if (got.size() < 1000)
            EXPECT_EQ (got, *expected.text);
        else
            EXPECT_TRUE (got == *expected.text) << "a long text differs; sizes " << got.size() << " and " << expected.text->size();
    }
}

TEST (NamzLoader, EdgeCases)
{
    for (const auto& c : edgeCases())
    {
        SCOPED_TRACE (c.name);
        const Bytes bytes = c.make();
        // isNamz answers for the magic alone, so it is true even for containers the decoders
        // refuse. The size is checked before memcmp because one case has only three bytes.
        EXPECT_TRUE (namz::isNamz (bytes.data(), bytes.size()) == (bytes.size() >= 4 && std::memcmp (bytes.data(), "NAMZ", 4) == 0));
        if (c.parts)
            expectParts (*c.parts, bytes, c.weightLimit);
        if (c.text)
            expectText (*c.text, bytes);
        // The tag reader is judged apart from the decoders: a version 3 container is refused by
        // them and still gives its tags, while version 2 containers with broken tags decode and
        // give none.
        if (c.tags)
        {
            EXPECT_EQ (namz::readTags (bytes.data(), bytes.size()), *c.tags);
        }
    }
}

// The inputs are built outside the guarded scopes, so that work is not measured. A refusal has to
// come from the counted references and lengths, before memory is taken for weights or text.
TEST (NamzLoader, RefusesOversizedContainersBeforeTakingMemoryForThem)
{
    // Two references to one block of 10 million 16-bit weights: 20 MB of input, but 80 MB
    // of floats were it read.
    auto c = halves (std::vector<std::uint16_t> (10000000, 0x3C00));
    c.config = R"({"a":{"weights":0},"weights":0})";
    const auto doubled = namztest::write (c);

    // A block table that claims 2^32 - 1 weights in a container of a few bytes.
    RawContainer claims = plain (R"({"weights":0})");
    // 4294967295 weights would need almost 16 GiB as floats, while the data below holds four
    // bytes, or one weight. The length must be checked against the input before a buffer is sized
    // from it.
    claims.blockLengths = { 0xFFFFFFFFu };
    claims.weightData = { 0, 0, 0, 0 };
    const auto lying = namztest::write (claims);

    // A text converter input longer than the text limit allows.
    const auto longText = namztest::write (plain (R"({"a":")" + std::string (70000, 'x') + R"("})"));

    {
        qmtest::AllocationGuard guard;
        EXPECT_FALSE (namz::decodeNamzParts (doubled.data(), doubled.size(), namz::kLoadWeightLimit));
        EXPECT_FALSE (namz::decodeNamzParts (lying.data(), lying.size(), namz::kLoadWeightLimit));
        EXPECT_TRUE (namz::decodeNamz (lying.data(), lying.size(), namz::kLoadTextLimit).empty());
        EXPECT_TRUE (namz::decodeNamz (longText.data(), longText.size(), 65536).empty());
        // The bound is 1 MiB, so neither a copy of the 20 MB input nor a buffer for its floats
        // fits under it.
        EXPECT_LT (guard.largestAllocation(), std::size_t { 1 } << 20);
    }
    {
        // The limit drops from 65536 to 61440 while the config text has 70008 bytes. At this lower
        // limit the refusal must not allocate at all, where the scope above accepts allocations
        // under 1 MiB.
        qmtest::AllocationGuard guard;
        EXPECT_TRUE (namz::decodeNamz (longText.data(), longText.size(), 65536 - 4096).empty());
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.frees(), 0u);
    }
}

TEST (NamzLoader, EveryTruncationOfAContainerIsRefused)
{
    json doc = { { "version", "0.5.4" }, { "architecture", "X" }, { "config", { { "a", { { "weights", { 0.5, -1.0, 2.0 } } } } } }, { "weights", { 1.0, 2.0, 3.0, 4.0 } } };
    for (const auto encoding : { Encoding::f32, Encoding::f16 })
    {
        for (const std::uint8_t version : { 1, 2 })
        {
            // Byte planes and tags go with version 2, so four containers are cut: both encodings
            // in both versions.
            const auto bytes = namztest::fromDocument (doc, { encoding, version == 2, version, version == 2 ? R"({"t":"v"})" : "" });
            // The whole container must decode, otherwise the refusals below could have some other
            // cause than the cut.
            ASSERT_TRUE (namz::decodeNamzParts (bytes.data(), bytes.size(), namz::kLoadWeightLimit));
            for (std::size_t size = 0; size < bytes.size(); ++size)
            {
                SCOPED_TRACE (size);
                EXPECT_FALSE (namz::decodeNamzParts (bytes.data(), size, namz::kLoadWeightLimit));
                EXPECT_TRUE (namz::decodeNamz (bytes.data(), size, namz::kLoadTextLimit).empty());
            }
        }
    }
    // A null pointer is refused even with a nonzero size.
    EXPECT_FALSE (namz::decodeNamzParts (nullptr, 100, namz::kLoadWeightLimit));
    EXPECT_TRUE (namz::decodeNamz (nullptr, 100, namz::kLoadTextLimit).empty());
    EXPECT_TRUE (namz::readTags (nullptr, 100).empty());
    EXPECT_FALSE (namz::isNamz (nullptr, 4));
}

TEST (NamzContainer, EveryHalfPatternWidensAsTheCompilersHalfType)
{
    // The 65536 patterns in plain order, two bytes each with the low byte first: 0x3C00 is stored
    // as 00 3C.
    std::vector<std::uint8_t> plainData (2 * 65536);
    for (std::uint32_t h = 0; h < 65536; ++h)
    {
        plainData[2 * h] = static_cast<std::uint8_t> (h);
        plainData[2 * h + 1] = static_cast<std::uint8_t> (h >> 8);
    }
    // The same patterns as byte planes: first the low bytes, then the high bytes. Pattern 0x3C00
    // has its low byte at 15360 and its high byte at 65536 + 15360.
    std::vector<std::uint8_t> planeData (2 * 65536);
    for (std::uint32_t h = 0; h < 65536; ++h)
    {
        planeData[h] = static_cast<std::uint8_t> (h);
        planeData[65536 + h] = static_cast<std::uint8_t> (h >> 8);
    }

    std::vector<float> plainOut (65536), planeOut (65536);
    // The arguments after the data are the length of the whole run, the first weight and the
    // number to convert. With byte planes the run length tells where the high bytes start, so the
    // window further down still passes 65536 although it wants only 100 weights.
    namz::halfToFloat (plainData.data(), 65536, 0, 65536, false, plainOut.data());
    namz::halfToFloat (planeData.data(), 65536, 0, 65536, true, planeOut.data());

    int mismatches = 0;
    for (std::uint32_t h = 0; h < 65536; ++h)
    {
        const auto pattern = static_cast<std::uint16_t> (h);
        _Float16 half;
        // Copying the bits makes a half of the pattern itself; a cast from the integer would
        // convert its value.
        std::memcpy (&half, &pattern, sizeof half);
        const std::uint32_t reference = bitsOf (static_cast<float> (half));
        const std::uint32_t got = bitsOf (plainOut[h]);
        const bool nan = (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0;
        // The compiler's conversion quiets a signalling NaN; the container's widening keeps
        // the payload exactly (mantissa << 13). Either way these weights refuse a container.
        const std::uint32_t mask = nan ? ~0x00400000u : ~0u;
        // For 0x7C01 the widening gives 0x7F802000 and a quieting conversion 0x7FC02000. The mask
        // drops bit 22, where they differ, and the second test then requires the exact payload
        // 0x2000, so a widening that sets bit 22 by itself still fails.
        if ((got & mask) != (reference & mask) || (nan && (got & 0x7FFFFFu) != ((h & 0x3FFu) << 13)))
            ++mismatches, ADD_FAILURE() << std::hex << "half 0x" << h << ": 0x" << got << ", compiler 0x" << reference;
        if (bitsOf (planeOut[h]) != got)
            ++mismatches, ADD_FAILURE() << std::hex << "half 0x" << h << " differs in byte planes";
        if (mismatches > 10)
            break;
    }

    // A window from the middle reads the same weights as the whole run.
    std::vector<float> window (100);
    namz::halfToFloat (planeData.data(), 65536, 30000, 100, true, window.data());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (bitsOf (window[static_cast<std::size_t> (i)]), bitsOf (plainOut[30000 + static_cast<std::size_t> (i)]));
}

TEST (NamzContainer, TextConverterRestoresEveryWeightBitForBit)
{
    std::mt19937 random (7);
    std::vector<float> weights;
    while (weights.size() < 20000)
    {
        // Random bit patterns rather than random values, so very small and very large magnitudes
        // turn up. Infinities and NaNs are skipped, as they would make the container refused.
        const float w = floatOf (static_cast<std::uint32_t> (random()));
        if (std::isfinite (w))
            weights.push_back (w);
    }
    // Values that are easy to lose in text: both zeros, the smallest subnormal (1e-45f rounds to
    // it as well), the negative subnormal next to the normal range, and 16777217.0f, which a float
    // holds as 16777216.
    weights.insert (weights.end(), { 0.0f, -0.0f, floatOf (1), floatOf (0x807FFFFFu), 0.1f, 1e-45f, 16777217.0f });

    for (const auto encoding : { Encoding::f32, Encoding::f16 })
    {
        for (const bool planes : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "encoding " << int (encoding) << ", planes " << planes);
            std::vector<float> stored;
            for (const float w : weights)
            {
                // For f16 the weights are rounded first, so what is stored is exact in 16 bits and
                // can be demanded back. 0.1f becomes 0.0999755859375; 16777217.0f overflows to
                // infinity and is left out below.
                const float s = encoding == Encoding::f16 ? static_cast<float> (static_cast<_Float16> (w)) : w;
                if (std::isfinite (s))
                    stored.push_back (s);
            }
            RawContainer c = plain (R"({"weights":0})");
            c.encoding = static_cast<std::uint8_t> (encoding);
            c.flags = planes ? 1 : 0;
            c.blockLengths = { static_cast<std::uint32_t> (stored.size()) };
            c.weightData = namztest::encodeWeights (stored, encoding, planes);
            const auto bytes = namztest::write (c);

            const auto text = namz::decodeNamz (bytes.data(), bytes.size(), namz::kLoadTextLimit);
            ASSERT_FALSE (text.empty());
            const auto document = json::parse (text.begin(), text.end());
            ASSERT_EQ (document["weights"].size(), stored.size());
            // The text must carry enough digits of each weight that reading it as a float gives
            // the same bits again, including the sign of -0.0.
            std::vector<float> readBack;
            for (const auto& w : document["weights"])
                readBack.push_back (w.get<float>());
            EXPECT_EQ (bitsOf (readBack), bitsOf (stored));

            const auto parts = namz::decodeNamzParts (bytes.data(), bytes.size(), namz::kLoadWeightLimit);
            ASSERT_TRUE (parts.has_value());
            ASSERT_EQ (parts->blocks.size(), 1u);
            EXPECT_EQ (bitsOf (parts->blocks[0]), bitsOf (stored));
        }
    }
}

TEST (NamzContainer, NestingTest)
{
    struct Row
    {
        std::string text;
        int limit;
        bool within;
    };
    // The depth counts brackets and braces alike and drops on closing: [[]] reaches 2 and passes
    // limit 2, while [[[]]] reaches 3 and fails it. [][][][] never gets past 1. With ]]]][[[ the
    // four closings stay at zero, so the three openings reach 3.
    const std::vector<Row> rows {
        { "", 0, true },
        { "[", 0, false },
        { "[[]]", 2, true },
        { "[[[]]]", 2, false },
        { "[][][][]", 1, true },
        { "]]]][[", 2, true }, // closing never goes below zero
        { "]]]][[[", 2, false },
        { R"("[[[[" [)", 1, true }, // brackets in a string do not count
        { R"("\"[[" [)", 1, true }, // nor after an escaped quote
        { R"("\\" [[)", 1, false }, // an escaped backslash ends nothing early
        { R"("[[[)", 1, true },     // an unterminated string ends the scan
        { "\"\\", 0, true },        // a backslash with nothing after it
        { "{[{[", 4, true },
        { "{[{[{", 4, false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (namz::nestingWithin (row.text.data(), row.text.data() + row.text.size(), row.limit), row.within) << row.text;
}

TEST (NamzContainer, WeightReferenceWalks)
{
    // Block 0 has 3 weights and block 1 has 5. The second row refers to 1, 1 and 0, so its total
    // is 5 + 5 + 3 = 13. The check needs only these lengths, not the weights.
    const std::uint32_t lengths[] { 3, 5 };
    struct Row
    {
        const char* document;
        std::uint64_t limit;
        bool valid;
        std::uint64_t total; // when valid
    };
    // Only an integer under the exact key "weights" is a reference. Arrays, 1.0 and the keys
    // "Weights" and "weights " add nothing and are no error. The limit is inclusive: 5 + 5 = 10
    // passes 10 and fails 9.
    const Row rows[] {
        { R"({"weights":0})", 100, true, 3 },
        { R"({"weights":1,"x":[{"weights":1},{"weights":0}]})", 100, true, 13 },
        { R"({"weights":1,"x":[{"weights":1}]})", 10, true, 10 }, // exactly the limit
        { R"({"weights":1,"x":[{"weights":1}]})", 9, false, 0 },
        { R"({"weights":2})", 100, false, 0 },
        { R"({"weights":-1})", 100, false, 0 },
        { R"({"weights":[0,1],"w":{"weights":1.0}})", 100, true, 0 },
        { R"([{"a":{"b":{"weights":1}}}])", 100, true, 5 },
        { R"({"Weights":0,"weights ":1})", 100, true, 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.document);
        std::uint64_t total = 0;
        EXPECT_EQ (namz::checkWeightRefs (json::parse (row.document), lengths, 2, row.limit, total), row.valid);
        if (row.valid)
        {
            EXPECT_EQ (total, row.total);
        }
    }

    // Resolving keeps going past a bad reference but reports it.
    const std::vector<std::vector<float>> blocks { { 1.5f }, { -2.0f, 4.0f } };
    // Index 5 has no block and stays the number 5, while indices 1 and 0 are replaced by arrays.
    auto document = json::parse (R"({"a":{"weights":5},"b":[{"weights":1}],"weights":0})");
    // Starts true, so the false expected afterwards must come from the walk.
    bool ok = true;
    namz::resolveWeightRefs (document, blocks, ok);
    EXPECT_FALSE (ok);
    EXPECT_EQ (document, json::parse (R"({"a":{"weights":5},"b":[{"weights":[-2.0,4.0]}],"weights":[1.5]})"));
}
} // namespace
