// Stored route texts, the menus' route texts, fitting a route to the active inputs and the
// routes a device gets the first time it is seen.

#include "standalone/inputs/Routes.h"

#include <gtest/gtest.h>

namespace
{
using standaloneInputs::Mode;
using standaloneInputs::Route;

// Gives the mode's number and both zero-based inputs, so the text "3+3" is described as "1:2:2".
std::string describe (const std::optional<Route>& route)
{
    if (! route)
        return "none";
    return std::to_string ((int) route->mode) + ":" + std::to_string (route->left) + ":" + std::to_string (route->right);
}

// Texts count inputs from 1, routes from 0. A bare number is single, "+" is both and "/" is
// stereo; the order is kept, so "5+2" has left 4 and right 1. "09" is accepted but "007" is not,
// and signs, spaces, a third input or a mix of separators give no route.
TEST (RouteTexts, StoredTextsReadAsTheirRoutesOrNone)
{
    const struct
    {
        const char* text;
        const char* route;
    } cases[] = {
        { "0", "none" },
        { "65", "none" },
        { "007", "none" },
        { "1+", "none" },
        { "+2", "none" },
        { "1/x", "none" },
        { "", "none" },
        { "x", "none" },
        { "-1", "none" },
        { " 1", "none" },
        { "1+2+3", "none" },
        { "1/2+3", "none" },
        { "1", "0:0:0" },
        { "64", "0:63:0" },
        { "09", "0:8:0" },
        { "3+3", "1:2:2" },
        { "1+2", "1:0:1" },
        { "5+2", "1:4:1" },
        { "1/2", "2:0:1" },
        { "64/64", "2:63:63" },
        { "2+3/4", "none" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describe (standaloneInputs::parseRoute (c.text)), c.route) << "text \"" << c.text << "\"";
}

TEST (RouteTexts, SettingsTextsReadBackAndMenuTextsNameOneBasedInputs)
{
    const struct
    {
        Route route;
        // The form written to the settings, which parseRoute must read back.
        const char* stored;
        const char* shown;
    } cases[] = {
        { { Mode::single, 2, 0 }, "3", "IN 3" },
        { { Mode::single, 63, 5 }, "64", "IN 64" },
        { { Mode::both, 0, 1 }, "1+2", "IN 1 + IN 2" },
        { { Mode::stereo, 6, 6 }, "7/7", "IN 7, IN 7" },
        { { Mode::stereo, 0, 63 }, "1/64", "IN 1, IN 64" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (standaloneInputs::settingsText (c.route), c.stored);
        EXPECT_EQ (standaloneInputs::routeText (c.route), c.shown);
        const auto back = standaloneInputs::parseRoute (c.stored);
        ASSERT_TRUE (back.has_value()) << c.stored;
        // sameAs has to ignore the right input of a single route: { single, 63, 5 } is stored as
        // "64" and reads back with right 0, yet counts as the same.
        EXPECT_TRUE (back->sameAs (c.route)) << c.stored;
    }
    EXPECT_EQ (standaloneInputs::routeKey ("Scarlett 18i20"), "inputOf Scarlett 18i20");
    // stereoName adds a suffix to the device name, which gives that name a key of its own.
    EXPECT_EQ (standaloneInputs::routeKey (standaloneInputs::stereoName ("")), "inputOf  (STEREO)");

    std::vector<std::pair<juce::String, juce::String>> stored;
    // The first function reads and the second writes. Only the writer is set here, so the read
    // further down has nothing to call.
    standaloneInputs::RouteStore store { {}, [&] (const juce::String& k, const juce::String& v) { stored.emplace_back (k, v); } };
    // One save makes one write, under routeKey's key and in the one-based stored form: inputs 1
    // and 3 become "2+4".
    store.save ("Dev", { Mode::both, 1, 3 });
    ASSERT_EQ (stored.size(), 1u);
    EXPECT_EQ (stored[0].first, "inputOf Dev");
    EXPECT_EQ (stored[0].second, "2+4");
    EXPECT_EQ (store.read ("inputOf Dev"), "") << "no getter reads empty";
    standaloneInputs::RouteStore {}.save ("Dev", {}); // no setter: nothing happens
}

// In a mask, bit j stands for device input j. Bits from 64 on do not fit and are dropped, not
// wrapped round to low inputs.
TEST (RouteTexts, MasksFromFrameworkBitSets)
{
    juce::BigInteger bits;
    bits.setBit (0);
    bits.setBit (5);
    bits.setBit (63);
    bits.setBit (70); // beyond the listed inputs
    EXPECT_EQ (standaloneInputs::maskOf (bits), (1ull << 0) | (1ull << 5) | (1ull << 63));
    EXPECT_EQ (standaloneInputs::maskOf ({}), 0u);
    EXPECT_EQ (standaloneInputs::firstInputs (0), 0u);
    EXPECT_EQ (standaloneInputs::firstInputs (3), 7u);
    // The full width is an edge of its own: shifting a 64-bit value by 64 is undefined in C++, so
    // a plain (1 << n) - 1 would not do.
    EXPECT_EQ (standaloneInputs::firstInputs (64), ~0ull);
}

TEST (RouteFit, KeepsActiveRoutesAndMovesOthersToTheLowestActiveInputs)
{
    const auto mask = [] (std::initializer_list<int> inputs) {
        std::uint64_t m = 0;
        // The 64-bit 1 is needed because the cases go up to input 63.
        for (int i : inputs)
            m |= 1ull << i;
        return m;
    };
    const struct
    {
        Route route;
        std::uint64_t active;
        // A route stays as it is when the inputs its mode uses are active. Otherwise it keeps its
        // mode and takes the lowest active inputs: both on 0 and 7 with 2, 4 and 6 active becomes
        // 2 and 4. With fewer than two active, a two-input route falls back to single.
        Route fitted;
    } cases[] = {
        { { Mode::single, 3, 9 }, mask ({ 3 }), { Mode::single, 3, 9 } }, // right plays no part
        { { Mode::both, 1, 2 }, mask ({ 1, 2 }), { Mode::both, 1, 2 } },
        { { Mode::stereo, 5, 5 }, mask ({ 5 }), { Mode::stereo, 5, 5 } },
        { { Mode::single, 7, 0 }, mask ({ 2, 4 }), { Mode::single, 2, 0 } },
        { { Mode::both, 0, 7 }, mask ({ 2, 4, 6 }), { Mode::both, 2, 4 } },
        { { Mode::stereo, 0, 9 }, mask ({ 0 }), { Mode::single, 0, 0 } }, // one active input
        { { Mode::stereo, 0, 1 }, 0, { Mode::single, 0, 0 } },            // none active
        { { Mode::single, 64, 0 }, ~0ull, { Mode::single, 0, 0 } },       // past the listed inputs
        { { Mode::stereo, 62, 63 }, mask ({ 62, 63 }), { Mode::stereo, 62, 63 } },
    };
    for (const auto& c : cases)
    {
        const auto got = standaloneInputs::fitRoute (c.route, c.active);
        // Compares the fields and not sameAs, which would overlook a changed right input in a
        // single route: { single, 3, 9 } must keep its 9.
        EXPECT_TRUE (got.mode == c.fitted.mode && got.left == c.fitted.left && got.right == c.fitted.right)
            << describe (c.route) << " fitted to " << describe (got) << ", expected " << describe (c.fitted);
    }
}

// For the mono route, choice 0 takes the lowest active input, 1 the second lowest and 2 the sum of
// both: with inputs 1 and 3 active that is "2", "4" and "2+4". The stereo route is the same for
// each choice.
TEST (RouteFit, FirstSightDefaultsFollowTheActiveInputsAndTheInputChoice)
{
    const struct
    {
        std::uint64_t active;
        int choice;
        // With a single active input, choice 2 has nothing to sum and gives that input alone,
        // while stereo uses it on both sides, "3/3". With none active the routes still name the
        // first inputs, "1" and "1/2".
        const char* mono;
        const char* stereo;
    } cases[] = {
        { 0, 0, "1", "1/2" },
        { 0b100, 2, "3", "3/3" },
        { 0b1010, 0, "2", "2/4" },
        { 0b1010, 1, "4", "2/4" },
        { 0b1010, 2, "2+4", "2/4" },
        { ~0ull, 2, "1+2", "1/2" },
    };
    for (const auto& c : cases)
    {
        const auto routes = standaloneInputs::firstSightRoutes (c.active, c.choice);
        EXPECT_EQ (standaloneInputs::settingsText (routes.mono), c.mono) << "mask " << c.active << " choice " << c.choice;
        EXPECT_EQ (standaloneInputs::settingsText (routes.stereo), c.stereo) << "mask " << c.active << " choice " << c.choice;
    }
}
} // namespace
