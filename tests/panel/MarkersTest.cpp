// The microphone markers drawn on a recording surface, checked call by call against numbers
// computed here from the drawing rules.

#include "Recorder.h"
#include "panel/Markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using cabtest::Call;
using cabtest::callIs;
using cabtest::centred;
using cabtest::Recorder;
using CabSetup = pallon::Panel::Setup;

const auto& bass = pallon::Panel::bassSetup();
// This relies on bass being initialised first, which the order of declaration within the file
// ensures. The name must exist in the catalogue, because -1 cast to size_t would be a huge
// subscript.
const auto& classic4x10 = bass.cabinets[(size_t) bass.indexOf ("4x10-classic")];

// Colours are packed as alpha, red, green, blue from the top byte down. Microphone a draws in
// accent and b in violetLight, which lets the tests tell their icons apart.
constexpr std::uint32_t accent = 0xffff8a3d, violetLight = 0xffb9a6ff;

std::vector<Call> iconCalls (const Recorder& r)
{
    std::vector<Call> out;
    for (const auto& c : r.calls)
        if (c.op == "drawIcon")
            out.push_back (c);
    return out;
}

TEST (MicMarkers, DistanceShareRunsLogarithmicallyFromOneCentimetre)
{
    struct Case
    {
        float metres;
        double share;
    };
    // The share is ln(d / 0.01) / ln(30), which reaches 1 at 0.3 m for this catalogue; 0.03 m
    // gives 1.0986 / 3.4012, about 0.323. Values outside the scale are held at 0 or 1, so zero and
    // negative distances never show up as a logarithm's infinity or NaN.
    const Case cases[] { { 0.0f, 0.0 }, { 0.005f, 0.0 }, { 0.01f, 0.0 }, { 0.03f, std::log (3.0) / std::log (30.0) }, { 0.1f, std::log (10.0) / std::log (30.0) }, { 0.3f, 1.0 }, { 2.0f, 1.0 }, { -1.0f, 0.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (pallon::ui::distanceShare (c.metres, bass), c.share, 1e-6) << c.metres;
}

TEST (MicMarkers, TheFartherMicIsDrawnFirst)
{
    struct Case
    {
        float a, b;
        std::uint32_t first;
    };
    // The third case is the tie: at equal distances a is drawn before b.
    for (const auto& c : { Case { 0.3f, 0.1f, violetLight }, Case { 0.1f, 0.3f, accent }, Case { 0.2f, 0.2f, accent } })
    {
        CabSetup setup;
        setup.bOn = true;
        setup.a.distance = c.a;
        setup.b.distance = c.b;
        Recorder r;
        // The last argument, -1, highlights neither microphone, so the icons keep the plain
        // colours compared below.
        pallon::ui::drawMics (r, bass, classic4x10, setup, { 100, 100 }, 50, 1, -1);
        const auto icons = iconCalls (r);
        ASSERT_EQ (icons.size(), 2u);
        // Argument 4 of drawIcon is the colour, after the four numbers of the rectangle. A double
        // holds all 32 bits exactly, so the cast back loses nothing.
        EXPECT_EQ ((std::uint32_t) icons[0].args[4], c.first) << c.a << " " << c.b;
        EXPECT_NE ((std::uint32_t) icons[1].args[4], c.first);
    }
    CabSetup neither;
    // b is off by default, so switching a off leaves nothing to draw, even though index 0 asks for
    // a highlight.
    neither.aOn = false;
    Recorder r;
    pallon::ui::drawMics (r, bass, classic4x10, neither, { 100, 100 }, 50, 1, 0);
    EXPECT_TRUE (r.calls.empty());
}

// What one microphone draws, from the rules: shadow, point, ring when highlighted, picture.
std::vector<Call> expectedMic (double t, double u, double share, double f, std::uint32_t colour, double angle,
                               const std::string& model, bool highlighted)
{
    // The picture is 30 units high at share 0 and 100 at share 1, times f, with its width kept at
    // 36/96 of the height.
    const double v = (share * 70 + 30) * f, w = v * 36 / 96;
    // The shadow fades as the share grows, from an alpha of 0.55 to 0.2.
    const double shade = std::nearbyint ((0.55 - share * 0.35) * 255);
    const double sw = (share * 26 + 6) * f;
    // Order matters, since the calls are compared one by one. The shadow moves away from the point
    // as the share grows and lies centred under it at share 0. The point keeps its size of 5
    // whatever f is.
    std::vector<Call> calls {
        { "setColour", { (double) ((std::uint32_t) shade << 24) } },
        { "fillEllipse", centred (t + 10 * share * f, u + 8 * share * f, sw, 0.6 * sw) },
        { "setColour", { (double) ((colour & 0xffffffu) | 0xe6000000u) } },
        { "fillEllipse", centred (t, u, 5, 5) },
    };
    if (highlighted)
    {
        // The ring has its own alpha, 0xd9 against the point's 0xe6, so the colour has to be set
        // again before it is drawn.
        calls.push_back ({ "setColour", { (double) ((colour & 0xffffffu) | 0xd9000000u) } });
        auto ring = centred (t, u, 16, 16);
        ring.push_back (1.2);
        calls.push_back ({ "drawEllipse", ring });
    }
    // The picture is centred across the point, with 94% of its height above it. It turns about the
    // point itself, passed as the pivot, so its place on the cone stays put at any angle.
    calls.push_back ({ "drawIcon", { t - w / 2, u - 0.94 * v, w, v, (double) colour, angle, t, u }, model });
    return calls;
}

TEST (MicMarkers, EachMicHangsAtItsPlaceSizedByItsDistance)
{
    const double deg30 = std::numbers::pi / 6;
    // The highlight lightens each channel c to 255 − (255 − c) × 0.7692308, cut to an integer.
    const auto lit = [] (std::uint32_t c) {
        std::uint32_t out = c & 0xff000000u;
        for (int shift : { 16, 8, 0 })
            out |= (std::uint32_t) (int) (255 - (255 - (double) ((c >> shift) & 0xff)) * 0.7692308) << shift;
        // Cutting instead of rounding shows in the result: green 138 gives 255 − 117 × 0.7692308 =
        // 164.999996, which becomes 164 (a4), not 165.
        return out;
    };
    EXPECT_EQ (lit (accent), 0xffffa469u);
    struct Case
    {
        const char* what;
        float x, y, distance, angle;
        std::string model;
        int highlighted;
        double t, u, share;
        std::uint32_t colour;
        double turn;
        std::string drawn;
    };
    const double f = 2;
    // Positions come from the centre 100 and the scale 50, with y pointing up: x 0.4 and y −0.2
    // give 120 and 110. The factor f = 2 enlarges the drawing but does not move it. The angle
    // changes sign for negative x and keeps it at x = 0. An empty model draws this cabinet's own
    // "md421".
    const Case cases[] {
        { "5 mm counts as 1 cm", 0.4f, -0.2f, 0.005f, 30, "", -1, 120, 110, 0, accent, deg30, "md421" },
        { "beyond the scale", 0.4f, 0.2f, 0.5f, 30, "u47", -1, 120, 90, 1, accent, deg30, "u47" },
        { "left of the origin turns the other way", -0.4f, 0, 0.1f, 30, "", -1, 80, 100, std::log (10.0) / std::log (30.0), accent, -deg30, "md421" },
        { "highlighted", 0, 0.5f, 0.05f, -10, "re20", 0, 100, 75, std::log (5.0) / std::log (30.0), lit (accent), -deg30 / 3, "re20" },
        { "highlighting the other mic", 0, 0.5f, 0.05f, -10, "re20", 1, 100, 75, std::log (5.0) / std::log (30.0), accent, -deg30 / 3, "re20" },
    };
    for (const auto& c : cases)
    {
        CabSetup setup;
        setup.a = { c.x, c.y, c.distance, true, c.model, c.angle, 0.0f };
        Recorder r;
        pallon::ui::drawMics (r, bass, classic4x10, setup, { 100, 100 }, 50, (float) f, c.highlighted);
        const auto expected = expectedMic (c.t, c.u, c.share, f, c.colour, c.turn, c.drawn, c.highlighted == 0);
        // A wrong count has to end the test here, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ (r.calls.size(), expected.size()) << c.what;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE (callIs (r.calls[i], expected[i], 1e-5)) << c.what << " call " << i;
    }
    // The figures the rules give at both ends of the scale.
    const auto near = expectedMic (0, 0, 0, 1, accent, 0, "", false), far = expectedMic (0, 0, 1, 1, accent, 0, "", false);
    EXPECT_EQ (near[0].args[0], (double) 0x8c000000u); // 140
    EXPECT_EQ (far[0].args[0], (double) 0x33000000u);  // 51
    EXPECT_DOUBLE_EQ (near[1].args[2], 6);
    EXPECT_DOUBLE_EQ (far[1].args[2], 32);
    EXPECT_DOUBLE_EQ (near.back().args[3], 30);
    EXPECT_DOUBLE_EQ (far.back().args[3], 100);
}

TEST (MicMarkers, MicBDrawsInTheLightAccent)
{
    CabSetup setup;
    setup.aOn = false;
    setup.bOn = true;
    Recorder r;
    // Index 1 highlights b, and the model is its default "u87". Green a6 is 166 and gives 255 − 89
    // × 0.7692308 = 186.5, cut to 186.
    pallon::ui::drawMics (r, bass, classic4x10, setup, { 0, 0 }, 10, 1, 1);
    const auto icons = iconCalls (r);
    ASSERT_EQ (icons.size(), 1u);
    EXPECT_EQ (icons[0].text, "u87");
    EXPECT_EQ ((std::uint32_t) icons[0].args[4], 0xffc9baffu); // b9 a6 ff lightened: 201, 186, 255
}

TEST (MicMarkers, HeadDrawsItsSixStepsAtTheOpacity)
{
    const auto ring = [] (double d, double t) {
        auto r = centred (50, 40, d, d);
        r.push_back (t);
        return r;
    };
    struct Case
    {
        std::uint32_t surface;
        std::uint32_t expectedShade;
    };
    // 255 × 0.5 = 127.5 goes up to 128, 253 × 0.5 = 126.5 down to 126: halves to even.
    for (const auto& c : { Case { 0xff15151f, 0x8015151f }, Case { 0xfd15151f, 0x7e15151f } })
    {
        auto& look = pallon::ui::look();
        // look() returns shared state that this test changes. The old surface goes back before the
        // first check, because a failing ASSERT_EQ leaves the test at once and would otherwise
        // pass the altered colour on to later tests.
        const auto kept = look.surface;
        look.surface = c.surface;
        Recorder r;
        pallon::ui::drawMicHead (r, { 50, 40 }, 10, 0.5f);
        look.surface = kept;
        // The opacity halves the alpha of the first disc, while the small disc near the end takes
        // the surface's alpha in full: fd15151f gives 7e and later fd. One setColour serves the
        // three thin rings, so another colour change between them would fail the count.
        const std::vector<Call> expected {
            { "setColour", { (double) c.expectedShade } },
            { "fillEllipse", centred (50, 40, 21.2, 21.2) },
            { "setGradient", { (double) 0x80111119u, 50, 40, (double) 0x80050509u, 60, 40, 1 } },
            { "fillEllipse", centred (50, 40, 20, 20) },
            { "setColour", { (double) 0xcc9778ffu } },
            { "drawEllipse", ring (20, 1.2) },
            { "setColour", { (double) 0x2e9778ffu } },
            { "drawEllipse", ring (9, 0.8) },
            { "drawEllipse", ring (14, 0.8) },
            { "drawEllipse", ring (17.6, 0.8) },
            // 15 15 1f lightened by 0.86956525: 255 − 234 × k = 51.5, 255 − 224 × k = 60.2.
            { "setColour", { (double) (((c.surface >> 24) << 24) | 0x33333cu) } },
            { "fillEllipse", centred (50, 40, 5, 5) },
            { "setColour", { (double) 0x999778ffu } },
            { "drawEllipse", ring (5, 1) },
        };
        ASSERT_EQ (r.calls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE (callIs (r.calls[i], expected[i], 1e-5)) << i;
    }
}
} // namespace
