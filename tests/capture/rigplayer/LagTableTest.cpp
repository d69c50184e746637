// The stage lag table: lags stated or derived from input lags, clean matches, and the delays
// it gives at another rate.

#include "capture/rigplayer/LagTable.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using mirelka::rigplayer::LagTable;

// Every field except the name defaults to empty, so a case writes only what its file states and
// skips earlier fields with {}.
struct FileSpec
{
    const char* name;
    std::optional<int> lag {};
    std::optional<int> inputLag {};
    std::optional<int> polarity {};
    std::optional<device::CleanMatchSpec> match {};
};

device::CaptureSet captures (const std::vector<FileSpec>& specs)
{
    device::CaptureSet set;
    for (const auto& s : specs)
    {
        device::RigFile f;
        f.file = s.name;
        f.lag_samples = s.lag;
        f.input_lag_samples = s.inputLag;
        f.polarity = s.polarity;
        f.clean_match = s.match;
        set.files.push_back (f);
    }
    return set;
}

device::CleanMatchSpec match (int lag, int polarity, std::vector<double> allpass = {})
{
    return { lag, polarity, std::move (allpass) };
}

// Stated lags are used as they are when every named file has one. Otherwise, if every file has an
// input lag, each lag is its input lag minus that of the first file: with B first at 130, A at 100
// gets -30. In that case a lag stated by only some files is discarded, and with neither set
// complete the table stays at its defaults.
TEST (LagTable, Build)
{
    using Lags = std::map<std::string, int>;
    struct Case
    {
        const char* what;
        std::vector<FileSpec> files;
        Lags lags;
        Lags inputLags;
        bool relative;
        std::string reference;
    };
    const Case cases[] = {
        { "stated lags", { { "A", 0 }, { "B", 12 } }, { { "A", 0 }, { "B", 12 } }, {}, false, "A" },
        { "input lags relative to the first file", { { "B", {}, 130 }, { "A", {}, 100 } }, { { "A", -30 }, { "B", 0 } }, { { "A", 100 }, { "B", 130 } }, true, "B" },
        { "mixed lags", { { "A", 0 }, { "B" } }, {}, {}, false, "" },
        { "mixed lags with every input lag", { { "A", 0, 10 }, { "B", {}, 25 } }, { { "A", 0 }, { "B", 15 } }, { { "A", 10 }, { "B", 25 } }, true, "A" },
        { "unnamed files are ignored", { { "", 5 }, { "A", 3 } }, { { "A", 3 } }, {}, false, "A" },
        { "a stage stating nothing gives a default table", { { "A" }, { "B" } }, {}, {}, false, "" },
        { "no files", {}, {}, {}, false, "" },
    };
    for (const auto& c : cases)
    {
        const auto table = LagTable::build (captures (c.files));
        EXPECT_EQ (table.lags, c.lags) << c.what;
        EXPECT_EQ (table.inputLags, c.inputLags) << c.what;
        EXPECT_EQ (table.relative, c.relative) << c.what;
        EXPECT_EQ (table.reference, c.reference) << c.what;
        // build leaves the rate at 0, meaning the table has none of its own, and lagOf then scales
        // by the model rate it is given.
        EXPECT_EQ (table.rate, 0.0) << c.what;
    }

    const auto stated = LagTable::build (captures ({ { "A", 0 }, { "B", 12 } }));
    // The spread is the distance to the largest lag in the table, here 12 - 0; an unknown name
    // gives 0.
    EXPECT_EQ (stated.spreadOf ("A"), 12);
    EXPECT_EQ (stated.spreadOf ("B"), 0);
    EXPECT_EQ (stated.spreadOf ("C"), 0);

    const auto derived = LagTable::build (captures ({ { "A", {}, 100 }, { "B", {}, 130 } }));
    EXPECT_EQ (derived.lags, (Lags { { "A", 0 }, { "B", 30 } }));
    // Padding holds a file back until it lines up with the one that has the largest input lag: 130
    // - 100 = 30 samples. An unknown name or a running rate of 0 gives no padding.
    EXPECT_DOUBLE_EQ (derived.paddingFor ("A", 48000.0, {}), 30.0);
    EXPECT_DOUBLE_EQ (derived.paddingFor ("B", 48000.0, {}), 0.0);
    EXPECT_DOUBLE_EQ (derived.paddingFor ("C", 48000.0, {}), 0.0);
    EXPECT_DOUBLE_EQ (derived.paddingFor ("A", 0.0, {}), 0.0);
    // B's 130 samples at 96 kHz are 65 at 48 kHz, so A (100 at 48 kHz) lies behind and pads
    // nothing while B pads (100/48000 - 130/96000) s.
    const auto rateOf = [] (const std::string& name) { return name == "B" ? 96000.0 : 0.0; };
    EXPECT_DOUBLE_EQ (derived.paddingFor ("A", 48000.0, rateOf), 0.0);
    // The result is counted in samples at the running rate, 100 - 65 = 35, and not at B's own 96
    // kHz, where it would be 70.
    EXPECT_NEAR (derived.paddingFor ("B", 48000.0, rateOf), 35.0, 1e-9);
}

// Only A and B keep their clean match. The others are dropped whole, not repaired: C for polarity
// 0, D for three allpass values, E for a lag of 48001 and F for its lone allpass value of 0.5.
TEST (LagTable, PolarityAndCleanMatches)
{
    const auto table = LagTable::build (captures ({
        { "A", {}, {}, -1, match (10, 1, { 100.0, 2000.0 }) },
        { "B", {}, {}, 1, match (20, -1) },
        { "C", {}, {}, {}, match (5, 0) },
        { "D", {}, {}, {}, match (5, 1, { 100.0, 200.0, 300.0 }) },
        { "E", {}, {}, {}, match (48001, 1) },
        { "F", {}, {}, {}, match (5, 1, { 0.5 }) },
    }));
    // Only files with polarity -1 are listed, so B, which states 1, and the files stating nothing
    // are both absent.
    EXPECT_EQ (table.inverted, (std::map<std::string, bool> { { "A", true } }));
    ASSERT_EQ (table.cleanMatches.size(), 2u);
    const auto& a = table.cleanMatches.at ("A");
    EXPECT_EQ (a.lag, 10);
    EXPECT_FALSE (a.invert);
    EXPECT_EQ (a.allpassA, 100.0);
    EXPECT_EQ (a.allpassB, 2000.0);
    EXPECT_EQ (a.rate, 0.0);
    const auto& b = table.cleanMatches.at ("B");
    EXPECT_EQ (b.lag, 20);
    EXPECT_TRUE (b.invert);
    // A match without allpass values is valid and leaves both at 0.
    EXPECT_EQ (b.allpassA, 0.0);
    EXPECT_EQ (b.allpassB, 0.0);
    EXPECT_TRUE (table.lags.empty());
    // No file states a lag, yet the first file is still the reference, because polarities and
    // matches are enough to make the table more than a default one.
    EXPECT_EQ (table.reference, "A");
}

// For a stated lag, the lag, extra and offset are summed, scaled by running over model rate and
// then rounded: (7 + 3 + 2) * 2 = 24. Input lags and clean matches leave the extra out.
TEST (LagTable, LagOf)
{
    LagTable table;
    table.lags = { { "A", 7 } };
    table.inputLags = { { "I", 100 } };
    // M carries its own rate of 44100, so its lag scales by that while the offset still scales by
    // the model rate. R has rate 0 and falls back to the model rate for both.
    table.cleanMatches["M"] = { 10, false, 0.0, 0.0, 44100.0 };
    table.cleanMatches["R"] = { 10, false, 0.0, 0.0, 0.0 };
    constexpr auto maxInt = std::numeric_limits<std::int32_t>::max();
    constexpr auto minInt = std::numeric_limits<std::int32_t>::min();

    const struct
    {
        const char* what;
        const char* name;
        double running, model;
        int extra, offset;
        std::int32_t lag;
    } cases[] = {
        { "a stated lag plus extra, same rate", "A", 48000, 48000, 3, 0, 10 },
        { "a stated lag doubled", "A", 96000, 48000, 3, 2, 24 },
        { "an input lag ignores the extra lag", "I", 48000, 48000, 50, 0, 100 },
        { "an unknown name: offset and extra", "X", 48000, 48000, 4, 1, 5 },
        { "no usable rates: scale 1", "A", 0, 0, 0, 1, 8 },
        { "a match of 10 at 44100 Hz, run at 88200 Hz", "M", 88200, 48000, 99, 3, 26 }, // 20 + 3 * 88200/48000
        { "a match of 10 at the table's rate", "R", 96000, 48000, 0, 1, 22 },
        { "halves round away from zero", "A", 48000, 96000, 0, 0, 4 },            // 3.5
        { "negative halves round away from zero", "X", 48000, 96000, -7, 0, -4 }, // -3.5
        { "saturates high", "A", 1e9, 1.0, 0, 0, maxInt },
        { "saturates low", "X", 1e9, 1.0, minInt, 0, minInt },
        { "a match saturates too", "M", 1e15, 48000, 0, 0, maxInt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (table.lagOf (c.name, c.running, c.model, c.extra, c.offset), c.lag) << c.what;

    LagTable rated = table;
    rated.rate = 96000.0;
    // (7 + 1) * 48000 / 96000 = 4, whereas the model rate of 44100 would give 9.
    EXPECT_EQ (rated.lagOf ("A", 48000, 44100, 1, 0), 4) << "the table's own rate wins over the model's";
}
} // namespace
