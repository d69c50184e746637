// Icon buttons measured on their pictures: the ink of each icon against its design-square
// geometry, the stroke's alpha per state, and a golden sheet of every kind and state.

#include "Widgets.h"
#include "appkit/ui/IconButton.h"

#include <gtest/gtest.h>

namespace
{
using mirelka::appkit::FullScreenIcon;
using mirelka::appkit::IconButton;
using namespace chrometest;

struct Look
{
    int side;
    bool framed;
};

enum class State
{
    rest,
    hover,
    disabled
};

juce::Image picture (int kind, Look look, State state, juce::Colour colour = juce::Colour (0xffc0c0c8), bool withBackdrop = true)
{
    IconButton button (kind);
    button.setSize (look.side, look.side);
    button.framed = look.framed;
    button.iconColour = colour;
    if (state == State::disabled)
        button.setEnabled (false);
    if (state == State::hover)
        button.setState (juce::Button::buttonOver);
    const auto name = "kind" + juce::String (kind) + "-" + juce::String (look.side) + (look.framed ? "-framed" : "");
    if (withBackdrop)
        return onBackdrop (button, name);
    face::useLookAndFeel();
    return button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
}

// Ink of each kind in its 24 × 24 design square, worked by hand from the geometry: the
// outermost points, plus half the 2-unit stroke where the edge is stroked.
struct DesignInk
{
    int kind;
    float left, top, right, bottom;
};
const DesignInk designInk[] = {
    { 0, 4, 3, 20, 22 },              // tray 5..19 × ..21, arrow tip at y 4
    { 1, 4, 3, 20, 22 },              // tray as kind 0, shaft from y 4
    { 2, 4.4f, 2.85f, 19.6f, 19.6f }, // kind 3 mirrored about x 12, which keeps its box
    { 3, 4.4f, 2.85f, 19.6f, 19.6f }, // arc of radius 6.6 ± 1; the head's far corner at y 2.85
    { 4, 1.5f, 1.5f, 22.5f, 22.5f },  // filled teeth of radius 10.5, not stroked
    { 5, 3, 3.5f, 21, 22 },           // lid 4..20, handle top 4.5, body bottom 21
    { 6, 3, 3, 21, 21 },              // outline 4..20 both ways
    { 7, 3, 3, 21, 21 },
};

TEST (IconButton, InkMatchesTheDesignSquareScaledIntoTheIconArea)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const Look look : { Look { 24, false }, Look { 24, true }, Look { 48, false }, Look { 48, true } })
        for (const auto& ink : designInk)
        {
            SCOPED_TRACE ("kind " + std::to_string (ink.kind) + ", side " + std::to_string (look.side) + (look.framed ? ", framed" : ""));
            const auto image = picture (ink.kind, look, State::rest);
            const float side = (float) look.side;
            const float inset = (look.framed ? 0.28f : 0.2f) * side, scale = (side - 2.0f * inset) / 24.0f;
            // Inside the frame's outline, the frame's fill is the background.
            const auto background = image.getPixelAt (2, look.side / 2);
            const auto found = qmtest::inkBounds (image, background, 40, { 2, 2, look.side - 4, look.side - 4 });
            ASSERT_FALSE (found.isEmpty());
            EXPECT_NEAR (found.getX(), inset + ink.left * scale, 1.0);
            EXPECT_NEAR (found.getY(), inset + ink.top * scale, 1.0);
            EXPECT_NEAR (found.getRight(), inset + ink.right * scale, 1.0);
            EXPECT_NEAR (found.getBottom(), inset + ink.bottom * scale, 1.0);
        }
}

TEST (IconButton, KindsNotListedDrawTheDownloadIcon)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const Look look : { Look { 24, false }, Look { 48, true } })
    {
        const auto download = picture (1, look, State::rest);
        for (int kind : { 9, -1 })
        {
            SCOPED_TRACE (kind);
            EXPECT_TRUE (qmtest::sameWithin (picture (kind, look, State::rest), download, { 0, 0.0 }));
        }
        EXPECT_FALSE (qmtest::sameWithin (picture (0, look, State::rest), download, { 0, 0.0 })) << "upload differs";
    }
}

// The gear is a solid fill, so its peak alpha on a clear picture is the icon colour's alpha
// scaled by the state; hovered, the wash lies under it and the icon reaches full alpha.
TEST (IconButton, IconAlphaFollowsTheState)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        State state;
        juce::uint8 colourAlpha;
        int expectedPeak;
    };
    const Case cases[] = {
        { State::rest, 255, 209 },    // 0.82
        { State::disabled, 255, 89 }, // 0.35
        { State::hover, 255, 255 },   // 1.0
        { State::rest, 128, 105 },    // 0.82 of 128
        { State::disabled, 128, 45 }, // 0.35 of 128
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        const auto image = picture (4, { 48, false }, c.state, juce::Colours::white.withAlpha (c.colourAlpha), false);
        EXPECT_NEAR (qmtest::peakAlpha (image), c.expectedPeak, 1);
    }
}

TEST (IconButton, GoldenSheetOfEveryKindAndState)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int cell = 56;
    const Look looks[] = { { 24, false }, { 24, true }, { 48, false }, { 48, true } };
    const State states[] = { State::rest, State::hover, State::disabled };
    juce::Image sheet (juce::Image::ARGB, cell * 8, cell * 12, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (backdrop);
        for (int kind = 0; kind < 8; ++kind)
            for (int l = 0; l < 4; ++l)
                for (int s = 0; s < 3; ++s)
                {
                    const int row = l * 3 + s;
                    const auto image = picture (kind, looks[l], states[s], juce::Colour (0xffc0c0c8), false);
                    const int offset = (cell - looks[l].side) / 2;
                    g.drawImageAt (image, kind * cell + offset, row * cell + offset);
                }
    }
    qmtest::saveShot (sheet, "icon-sheet");
    expectMatchesGolden (sheet, "appkit/ui", "icon-sheet");
}

TEST (FullScreenIcon, FourCornerMarksOfTheBoxAtTheStateAlpha)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FullScreenIcon icon;
    icon.setSize (31, 29);
    icon.colour = juce::Colours::white;
    face::useLookAndFeel();
    const auto pictureAt = [&] (juce::Button::ButtonState state) {
        icon.setState (state);
        return icon.createComponentSnapshot (icon.getLocalBounds(), true, 1.0f);
    };
    // A 1.4 px stroke covers no pixel whole, so the alphas are compared with the pressed one's.
    const int pressedPeak = qmtest::peakAlpha (pictureAt (juce::Button::buttonDown));
    EXPECT_GT (pressedPeak, 200);
    for (auto [state, alpha] : { std::pair { juce::Button::buttonNormal, 0.7f }, { juce::Button::buttonOver, 0.95f }, { juce::Button::buttonDown, 1.0f } })
    {
        SCOPED_TRACE ((int) state);
        const auto image = pictureAt (state);
        qmtest::saveShot (image, "state" + juce::String ((int) state));
        EXPECT_NEAR (qmtest::peakAlpha (image), alpha * (float) pressedPeak, 2.0);
        // The box runs from (8, 8) to (23, 21); the marks' rounded ends add 0.7.
        const auto ink = qmtest::inkBounds (image, juce::Colours::transparentBlack, 20);
        EXPECT_NEAR (ink.getX(), 8 - 0.7, 1.0);
        EXPECT_NEAR (ink.getY(), 8 - 0.7, 1.0);
        EXPECT_NEAR (ink.getRight(), 23 + 0.7, 1.0);
        EXPECT_NEAR (ink.getBottom(), 21 + 0.7, 1.0);
        // Nothing in the middle of the box: only the corners are marked.
        EXPECT_EQ (qmtest::inkBounds (image, juce::Colours::transparentBlack, 20, { 14, 8, 3, 13 }), juce::Rectangle<int>());
        EXPECT_EQ (qmtest::inkBounds (image, juce::Colours::transparentBlack, 20, { 8, 14, 15, 1 }), juce::Rectangle<int>());
    }
}
} // namespace
