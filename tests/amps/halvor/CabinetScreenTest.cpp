// The Corvane cabinet screen as the editor builds it (220 × 12, the cap drawn 12 wide at half
// scale): steps picked by drags, a double click and the wheel, committed on release; one and
// no cabinets; right presses and the cog; the number and name apart on the read-outs; "OFF";
// the fader following the index source; and its pixels with and without the cap picture.

#include "amps/halvor/CabinetScreen.h"
#include "amps/halvor/Readout.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const face::Ink darkInk { juce::Colour (0xff120a05), juce::Colour (0xff120a05), juce::Colour (0xffff8a3d), {}, 0.0f, 0.0f };
const juce::Colour capGreen { 0xff20d040 };

/** A cap picture standing upright, 40 × 100, as the fader draws it before turning it. */
juce::Image capPicture()
{
    juce::Image image (juce::Image::ARGB, 40, 100, true);
    juce::Graphics (image).fillAll (capGreen);
    return image;
}

/** A screen and everything it told. */
struct Screen
{
    explicit Screen (int cabinets = 6, bool cog = true, const juce::Image& cap = capPicture())
        : screen (darkInk, cap, 12.0f, 0.5f)
    {
        screen.count = cabinets;
        screen.onPick = [this] (int n) { picks.push_back (n); };
        screen.onCommit = [this] (int n) { commits.push_back (n); };
        screen.onRightClick = [this] { ++rightClicks; };
        if (cog)
            screen.onCog = [this] { ++cogs; };
        screen.setSize (220, 12);
        screen.setVisible (true);
    }

    face::ColumnFader& fader() { return screen.fader(); }

    /** The fader's x for a value: the travel runs from the cap's half length plus 3 at each end,
        7.5 + 3 with this cap. */
    float xFor (float value) { return 10.5f + ((float) fader().getWidth() - 21.0f) * value; }

    void press (float value)
    {
        at = { xFor (value), 6.0f };
        fader().mouseDown (qmtest::mouseAt (fader(), at, qmtest::leftButton, at));
    }
    void dragTo (float value)
    {
        fader().mouseDrag (qmtest::mouseAt (fader(), { xFor (value), 6.0f }, qmtest::leftButton, at));
    }
    void letGo() { fader().mouseUp (qmtest::mouseAt (fader(), at, {}, at)); }

    solvey::CabinetScreen screen;
    juce::Point<float> at;
    std::vector<int> picks, commits;
    int rightClicks = 0, cogs = 0;
};
} // namespace

TEST (HalvorCabinetScreen, ADragPicksEachNewStepOnceAndTheReleaseCommitsTheLast)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    int current = 0;
    s.screen.indexSource = [&current] { return current; };
    ASSERT_EQ (s.fader().getWidth(), 220 - 38);
    EXPECT_FLOAT_EQ (s.fader().travel().start, 10.5f);
    s.screen.refresh();
    EXPECT_EQ (s.fader().getValue(), 0.0f);

    s.press (0.0f);
    EXPECT_EQ (s.screen.draggedIndex(), 0);
    // Across steps 1, 2 and 3 with stops between them; each new step once, snapped onto it.
    for (float v : { 0.22f, 0.28f, 0.45f, 0.52f, 0.62f, 0.55f })
        s.dragTo (v);
    EXPECT_EQ (s.picks, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FLOAT_EQ (s.fader().getValue(), 0.6f);
    EXPECT_EQ (s.screen.draggedIndex(), 3);
    s.screen.refresh();
    EXPECT_FLOAT_EQ (s.fader().getValue(), 0.6f) << "a drag is not moved back by the index source";
    EXPECT_TRUE (s.commits.empty());
    s.letGo();
    EXPECT_EQ (s.commits, std::vector<int> { 3 });
    EXPECT_EQ (s.screen.draggedIndex(), -1);

    // Outside a drag the fader follows the index source.
    current = 4;
    s.screen.refresh();
    EXPECT_FLOAT_EQ (s.fader().getValue(), 0.8f);
    EXPECT_EQ (s.picks.size(), 3u);
}

TEST (HalvorCabinetScreen, ADoubleClickAndTheWheelPickAndCommitAtOnce)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    // The owner chooses what was committed, and the index source then reads it.
    int current = 2;
    s.screen.indexSource = [&current] { return current; };
    s.screen.onCommit = [&] (int n) {
        s.commits.push_back (n);
        current = n;
    };
    s.screen.refresh();
    // A double click goes to the middle, 2.5 steps, which rounds up to 3.
    s.fader().mouseDoubleClick (qmtest::mouseAt (s.fader(), { 100.0f, 6.0f }, qmtest::leftButton, {}, 2));
    EXPECT_EQ (s.picks, std::vector<int> { 3 });
    EXPECT_EQ (s.commits, std::vector<int> { 3 });
    EXPECT_FLOAT_EQ (s.fader().getValue(), 0.6f);

    s.picks.clear();
    s.commits.clear();
    current = 2;
    s.screen.refresh();
    ASSERT_FLOAT_EQ (s.fader().getValue(), 0.4f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f; // 0.12 on: 0.52 is 2.6 steps
    s.fader().mouseWheelMove (qmtest::mouseAt (s.fader(), { 100.0f, 6.0f }), wheel);
    EXPECT_EQ (s.picks, std::vector<int> { 3 });
    EXPECT_EQ (s.commits, std::vector<int> { 3 });
    EXPECT_FLOAT_EQ (s.fader().getValue(), 0.6f);
}

TEST (HalvorCabinetScreen, OneCabinetPicksTheFirstAndNoneNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        Screen s (1);
        s.press (0.0f);
        for (float v : { 0.3f, 0.7f, 1.0f })
        {
            s.dragTo (v);
            EXPECT_EQ (s.fader().getValue(), 0.0f) << v;
        }
        s.letGo();
        EXPECT_EQ (s.picks, std::vector<int> { 0 });
        EXPECT_EQ (s.commits, std::vector<int> { 0 });
    }
    Screen s (0);
    s.screen.resized();
    EXPECT_EQ (s.fader().tickCount, -1);
    s.press (0.5f);
    s.dragTo (0.9f);
    s.letGo();
    EXPECT_TRUE (s.picks.empty());
    EXPECT_TRUE (s.commits.empty());
}

TEST (HalvorCabinetScreen, RightPressesAndTheCog)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        Screen s;
        const juce::Point<float> onFader (50.0f, 6.0f), onCog (205.0f, 6.0f);
        s.fader().mouseDown (qmtest::mouseAt (s.fader(), onFader, qmtest::rightButton, onFader));
        EXPECT_FALSE (s.fader().isDragging());
        s.screen.mouseDown (qmtest::mouseAt (s.screen, onCog, qmtest::rightButton, onCog));
        EXPECT_EQ (s.rightClicks, 2);
        EXPECT_EQ (s.cogs, 0);
        s.screen.mouseDown (qmtest::mouseAt (s.screen, onCog, qmtest::leftButton, onCog));
        EXPECT_EQ (s.cogs, 1);
        EXPECT_EQ (s.screen.getComponentAt (190, 6), &s.screen);
        EXPECT_TRUE (s.picks.empty());
    }
    // Without the cog the fader spans the screen, and its right edge is the fader's.
    Screen s (6, false);
    EXPECT_EQ (s.fader().getBounds(), juce::Rectangle<int> (0, 0, 220, 12));
    EXPECT_EQ (s.screen.getComponentAt (219, 6), &s.fader());
    const juce::Point<float> edge (219.0f, 6.0f);
    s.fader().mouseDown (qmtest::mouseAt (s.fader(), edge, qmtest::leftButton, edge));
    EXPECT_EQ (s.picks, std::vector<int> { 5 });
    s.fader().mouseUp (qmtest::mouseAt (s.fader(), edge, {}, edge));
    EXPECT_EQ (s.commits, std::vector<int> { 5 });
}

TEST (HalvorCabinetScreen, TheNumberAndTheNameGoApart)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        const char* text;
        const char* number;
        const char* name;
    } cases[] = {
        { "12: 4x12 CLOSED", "12", "4x12 CLOSED" },
        { "3: ", "3", "" },
        { "A2: OPEN", "", "A2: OPEN" },
        { "12:OPEN", "", "12:OPEN" },
        { "12 OPEN", "", "12 OPEN" },
        { ": OPEN", "", ": OPEN" },
        { "1 2: OPEN", "", "1 2: OPEN" },
        { "OFF", "", "OFF" },
    };
    Screen s;
    solvey::Readout name (darkInk, 21.2265625f), number (darkInk, 21.2265625f);
    s.screen.nameReadout = &name;
    s.screen.numberReadout = &number;
    juce::String text;
    s.screen.textSource = [&text] { return text; };
    for (const auto& c : cases)
    {
        text = c.text;
        s.screen.refresh();
        EXPECT_EQ (s.screen.shownText(), text);
        EXPECT_EQ (number.getText(), c.number) << c.text;
        EXPECT_EQ (name.getText(), c.name) << c.text;
    }
    // Without a number read-out the whole text is the name.
    Screen plain;
    solvey::Readout only (darkInk, 21.2265625f);
    plain.screen.nameReadout = &only;
    plain.screen.textSource = [] { return juce::String ("12: 4x12 CLOSED"); };
    plain.screen.refresh();
    EXPECT_EQ (only.getText(), "12: 4x12 CLOSED");
}

TEST (HalvorCabinetScreen, OffDimsTheFaderAndTheNameButOnlyTheExactWord)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        const char* text;
        float dim;
        float faderAlpha, nameAlpha;
    } cases[] = {
        { "OFF", 0.0f, 0.5f, 0.45f },
        { "OFF", 0.7f, 0.5f, 0.7f },
        { "off", 0.0f, 1.0f, 1.0f },
        { "OFF ", 0.0f, 1.0f, 1.0f },
        { "2: OFF", 0.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.text + "\" dim " + juce::String (c.dim));
        Screen s;
        s.screen.ink.dim = c.dim;
        solvey::Readout name (darkInk, 21.2265625f);
        s.screen.nameReadout = &name;
        s.screen.textSource = [&c] { return juce::String (c.text); };
        s.screen.refresh();
        EXPECT_NEAR (s.fader().getAlpha(), c.faderAlpha, 1.0f / 255.0f); // kept as a byte
        EXPECT_EQ (name.textColour.getAlpha(), juce::Colour (darkInk.text).withAlpha (c.nameAlpha).getAlpha());
        EXPECT_EQ (name.textColour.withAlpha ((juce::uint8) 255), darkInk.text);
    }
}

TEST (HalvorCabinetScreen, TheCapOrTheGreyBarAndTheCog)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    s.fader().setValue (0.0f, false);
    const auto shot = qmtest::snapshot (s.screen, "screen");
    qmtest::saveShot (shot.rescaled (880, 48, juce::Graphics::lowResamplingQuality), "cabinet-screen");
    // The cap, 12 across and 100 × 12 / 40 × 0.5 = 15 along, centred on the travel's start.
    EXPECT_TRUE (qmtest::colourNear (shot, 10, 6, capGreen, 8));
    EXPECT_TRUE (qmtest::colourNear (shot, 4, 1, capGreen, 8));
    EXPECT_FALSE (qmtest::colourNear (shot, 19, 6, capGreen, 60));
    // The cog, 8 out plus half its 1.5 line, round (201, 6), in the ink's main colour.
    const auto cog = qmtest::inkBounds (shot, juce::Colours::transparentBlack, 8, { 182, 0, 38, 12 });
    EXPECT_NEAR (cog.getX(), 192, 1);
    EXPECT_NEAR (cog.getRight(), 210, 1);
    EXPECT_TRUE (qmtest::colourNear (shot, 208, 6, darkInk.main.withAlpha (shot.getPixelAt (208, 6).getAlpha()), 4));
    EXPECT_GT (shot.getPixelAt (208, 6).getAlpha(), 150);

    // No cap picture: the landed fader's grey bar, at its own travel's start of 26.
    Screen bare (6, false, juce::Image());
    bare.fader().setValue (0.0f, false);
    const auto grey = qmtest::snapshot (bare.screen, "no-cap");
    EXPECT_TRUE (qmtest::colourNear (grey, 26, 6, juce::Colour (0xff808080), 4));
    // The slot ends 26 - 8 from the fader's right end: past it, no cog without onCog.
    EXPECT_FALSE (qmtest::inkBounds (grey, juce::Colours::transparentBlack, 8, { 190, 0, 12, 12 }).isEmpty());
    EXPECT_TRUE (qmtest::inkBounds (grey, juce::Colours::transparentBlack, 8, { 203, 0, 17, 12 }).isEmpty())
        << "no cog without onCog";
}

// The cog under a real pointer: lit in the hover colour only there, pressed through to onCog.
class HalvorCabinetScreenOnScreen : public qmtest::ScreenTest
{
protected:
    std::unique_ptr<Screen> s;

    void open()
    {
        s = std::make_unique<Screen>();
        s->screen.cogHover = juce::Colour (0xccff8a3d);
        window = std::make_unique<juce::Component>();
        window->setSize (240, 40);
        window->addAndMakeVisible (s->screen);
        s->screen.setTopLeftPosition (10, 14);
        window->setTopLeftPosition (260, 220);
        showWindow();
    }
    void TearDown() override
    {
        ScreenTest::TearDown(); // the window goes first, then the screen it held
        s.reset();
    }

    void moveTo (juce::Point<int> onScreen) { movePointer (s->screen.localPointToGlobal (onScreen), 30); }

    /** The colour of the cog's right tooth now, opaque. */
    juce::Colour tooth()
    {
        const auto shot = s->screen.createComponentSnapshot (s->screen.getLocalBounds());
        return shot.getPixelAt (208, 6).withAlpha ((juce::uint8) 255);
    }
};

TEST_F (HalvorCabinetScreenOnScreen, TheCogLightsUnderThePointerAndAPressOnItCallsOnCog)
{
    open();
    if (HasFatalFailure())
        return;
    moveTo ({ 60, 6 });
    EXPECT_TRUE (qmtest::near (tooth(), darkInk.main, 6)) << tooth().toString();
    moveTo ({ 204, 6 });
    EXPECT_TRUE (qmtest::near (tooth(), juce::Colour (0xffff8a3d), 6)) << tooth().toString();
    EXPECT_EQ (s->screen.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    qmtest::saveShot (s->screen.createComponentSnapshot (s->screen.getLocalBounds()), "cog-lit");
    pressButton (1, true, 20);
    pressButton (1, false, 20);
    EXPECT_EQ (s->cogs, 1);
    EXPECT_TRUE (s->picks.empty());
    moveTo ({ 100, 6 }); // back over the fader
    EXPECT_TRUE (qmtest::near (tooth(), darkInk.main, 6));
}
