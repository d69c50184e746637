// The column fader and the plate slider: gestures by synthesised mouse events with the
// callbacks recorded, and their drawing by ink.

#include "face/Faders.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
/** What a slider told its owner: 'b' begin, 'c' change, 'e' end, 's' step, 'r' right click. */
struct Heard
{
    // One letter is added for each call, so comparing the whole string checks the number and the
    // order of the calls together: "bce" is one gesture with one change.
    std::string calls;
    std::vector<float> values;
    // Not filled by listen(), which connects what both kinds of slider share; the test of the
    // stepped slider connects onStep itself.
    std::vector<int> steps;

    // The callbacks capture this object, so it must stay in place for as long as the slider may
    // call them. It takes any slider with onBegin, onEnd and onChange, which lets the same
    // recorder serve the fader and the plate slider.
    template <typename Slider>
    void listen (Slider& s)
    {
        s.onBegin = [this] { calls += 'b'; };
        s.onEnd = [this] { calls += 'e'; };
        s.onChange = [this] (float v) {
            calls += 'c';
            values.push_back (v);
        };
    }
};

// Builds the event that a component's mouse methods receive: at is where the pointer is now and
// down is where the button was pressed, both in the component's own coordinates. The closing 1 and
// false mean one click, not dragged. Pass empty modifiers for an event with no button held.
juce::MouseEvent event (juce::Component& c, juce::Point<float> at, juce::Point<float> down,
                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0, 0, 0, 0, &c, &c, juce::Time::getCurrentTime(), down,
             juce::Time::getCurrentTime(), 1, false };
}

/** Press at one point, drag through the others, release at the last. */
template <typename Slider>
void gesture (Slider& s, juce::Point<float> from, std::vector<juce::Point<float>> path = {})
{
    // The press point goes into each event of the gesture, since a drag is judged against where it
    // began.
    s.mouseDown (event (s, from, from));
    for (auto p : path)
        s.mouseDrag (event (s, p, from));
    // With an empty path the button is released where it was pressed; back() on an empty vector
    // would be undefined.
    s.mouseUp (event (s, path.empty() ? from : path.back(), from));
}

// A fader without a picture, 300 px long and 40 px across, lying either way. Tests give positions
// as distances along the travel, so the same numbers serve both directions.
struct Fader
{
    bool horizontal;
    face::ColumnFader fader { nullptr };
    explicit Fader (bool across) : horizontal (across)
    {
        fader.setHorizontal (across);
        fader.setSize (across ? 300 : 40, across ? 40 : 300);
    }
    /** The point of the fader at a distance along its travel (from the top, or from the right). */
    juce::Point<float> along (float d) const { return horizontal ? juce::Point<float> (300.0f - d, 20.0f) : juce::Point<float> (20.0f, d); }
    // Distance of the handle in the measure along() takes: value 1 lies at the start and value 0
    // at the end. At 0.5 it is 274 - 248 * 0.5 = 150. This works for both directions because the
    // margins at the two ends are equal.
    float handle() const
    {
        const auto [start, end] = fader.travel();
        return end - (end - start) * fader.getValue();
    }
};

// Each block starts with a new fader at its initial 0.5, so the recorded calls belong to one
// gesture. The loop repeats the checks sideways to show that both directions follow the same rule.
TEST (ColumnFader, PressesGrabOrJumpAndDragsFollowBothWays)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (bool horizontal : { false, true })
    {
        SCOPED_TRACE (horizontal ? "horizontal" : "vertical");
        {
            Fader f (horizontal);
            const auto [start, end] = f.fader.travel();
            // A margin of 26 px at each end of 300 px leaves 248 px of travel, the divisor in the
            // expected values below.
            EXPECT_EQ (start, 26.0f);
            EXPECT_EQ (end, 274.0f);
            Heard heard;
            heard.listen (f.fader);
            // 10 px from the handle: grabbed where it is, then 50 px towards the end lowers it.
            f.fader.mouseDown (event (f.fader, f.along (f.handle() + 10.0f), f.along (f.handle() + 10.0f)));
            // The handle is at 150 and the press at 160, so it is grabbed with its 10 px offset
            // kept and the value does not change.
            EXPECT_EQ (f.fader.getValue(), 0.5f);
            EXPECT_TRUE (f.fader.isDragging());
            const auto press = f.along (160.0f);
            f.fader.mouseDrag (event (f.fader, f.along (210.0f), press));
            // From 160 to 210 is 50 px, and 50 / 248 is about 0.202, which leaves about 0.298.
            // Without the kept offset the result would be lower by another 10 / 248.
            EXPECT_NEAR (f.fader.getValue(), 0.5f - 50.0f / 248.0f, 1e-5f);
            f.fader.mouseUp (event (f.fader, f.along (210.0f), press));
            // The single 'c' comes from the drag; grabbing the handle reported no change.
            EXPECT_EQ (heard.calls, "bce");
            EXPECT_FALSE (f.fader.isDragging());
        }
        {
            Fader f (horizontal);
            Heard heard;
            heard.listen (f.fader);
            // 100 px away: the handle jumps under the pointer, then follows.
            const auto press = f.along (f.handle() - 100.0f);
            f.fader.mouseDown (event (f.fader, press, press));
            // The press is at 150 - 100 = 50, so the value becomes 224 / 248, about 0.903.
            EXPECT_NEAR (f.fader.getValue(), (274.0f - 50.0f) / 248.0f, 1e-5f);
            f.fader.mouseDrag (event (f.fader, f.along (30.0f), press));
            EXPECT_NEAR (f.fader.getValue(), (274.0f - 30.0f) / 248.0f, 1e-5f);
            f.fader.mouseDrag (event (f.fader, f.along (-400.0f), press));
            EXPECT_EQ (f.fader.getValue(), 1.0f) << "clamped at the end";
            f.fader.mouseDrag (event (f.fader, f.along (900.0f), press));
            EXPECT_EQ (f.fader.getValue(), 0.0f);
            f.fader.mouseUp (event (f.fader, f.along (900.0f), press));
            // The first 'c' is the jump at the press and the other three are the drags. The two
            // drags beyond the ends count as well, since each moved the value to a limit.
            EXPECT_EQ (heard.calls, "bcccce");
        }
    }
    // A horizontal fader dragged right goes up.
    Fader f (true);
    const juce::Point<float> press (150.0f, 20.0f);
    f.fader.mouseDown (event (f.fader, press, press));
    f.fader.mouseDrag (event (f.fader, press.translated (62.0f, 0.0f), press));
    // The press hits the handle at 150 exactly, and 62 px to the right is a quarter of the 248 px
    // travel: 0.5 + 0.25.
    EXPECT_NEAR (f.fader.getValue(), 0.75f, 1e-5f);
}

TEST (ColumnFader, TinyChangesAreIgnoredDoubleClickResetsRightPressGoesToItsCallback)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Fader f (false);
    Heard heard;
    heard.listen (f.fader);
    // Floats near 0.5 lie about 6e-8 apart, so the sum really differs from 0.5. It is the fader
    // that drops the change, although notification was asked for.
    f.fader.setValue (0.5f + 5e-7f, true);
    EXPECT_EQ (f.fader.getValue(), 0.5f);
    EXPECT_EQ (heard.calls, "");
    f.fader.setValue (0.2f, false);
    EXPECT_EQ (heard.calls, "") << "no notification asked";
    f.fader.defaultValue = 0.7f;
    f.fader.mouseDoubleClick (event (f.fader, { 20, 100 }, { 20, 100 }));
    // A double click reports itself as a full gesture, so an owner that groups changes between
    // begin and end sees the reset as one.
    EXPECT_EQ (heard.calls, "bce");
    EXPECT_EQ (heard.values.back(), 0.7f);

    int rights = 0;
    f.fader.onRightClick = [&] { ++rights; };
    heard.calls.clear();
    // At 0.7 the handle is near y = 100, so a left press at 280 would make it jump. The unchanged
    // value checked below shows that the right press is kept out of that path.
    f.fader.mouseDown (event (f.fader, { 20, 280 }, { 20, 280 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (f.fader.isDragging());
    f.fader.mouseDrag (event (f.fader, { 20, 10 }, { 20, 280 }, juce::ModifierKeys::rightButtonModifier));
    // The release carries the left button, the default of event(), and still sends no 'e', because
    // no gesture was begun.
    f.fader.mouseUp (event (f.fader, { 20, 10 }, { 20, 280 }));
    EXPECT_EQ (rights, 1);
    EXPECT_EQ (heard.calls, "");
    EXPECT_EQ (f.fader.getValue(), 0.7f);
}

// Both directions take a vertical wheel the same way. The third move starts from 0.5 again, since
// the first two cancel out.
TEST (ColumnFader, AWheelNotchMovesItAsOneGesture)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const bool horizontal : { false, true })
    {
        SCOPED_TRACE (horizontal);
        Fader f (horizontal);
        Heard heard;
        heard.listen (f.fader);
        f.fader.setValue (0.5f, false);
        juce::MouseWheelDetails up {};
        up.deltaY = 0.25f;
        f.fader.mouseWheelMove (event (f.fader, { 20, 100 }, { 20, 100 }, {}), up);
        EXPECT_EQ (heard.calls, "bce");
        // A deltaY of 0.25 moves the value by 0.03.
        EXPECT_NEAR (f.fader.getValue(), 0.53f, 1e-6f);
        auto reversed = up;
        // The reversed flag turns the direction round, so the same delta takes 0.53 back to 0.5.
        reversed.isReversed = true;
        f.fader.mouseWheelMove (event (f.fader, { 20, 100 }, { 20, 100 }, {}), reversed);
        EXPECT_NEAR (f.fader.getValue(), 0.5f, 1e-6f);
        // A sideways wheel moves only a fader that lies sideways.
        juce::MouseWheelDetails side {};
        side.deltaX = 0.25f;
        f.fader.mouseWheelMove (event (f.fader, { 20, 100 }, { 20, 100 }, {}), side);
        EXPECT_NEAR (f.fader.getValue(), horizontal ? 0.53f : 0.5f, 1e-6f);
    }
}

TEST (ColumnFader, WithoutTravelAPressNeitherJumpsNorDrags)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The two margins of 26 px use up 52 px: at 0 and 52 no travel is left, and at 53 there is one
    // pixel. Dividing by a travel of zero would give infinity or NaN, which the isfinite checks
    // would catch.
    for (int length : { 0, 52, 53 })
    {
        SCOPED_TRACE (length);
        face::ColumnFader fader (nullptr);
        fader.setSize (40, length);
        Heard heard;
        heard.listen (fader);
        gesture (fader, { 20, 0 }, { { 20, 30 }, { 20, -200 }, { 20, 500 } });
        for (float v : heard.values)
            EXPECT_TRUE (std::isfinite (v)) << v;
        EXPECT_TRUE (std::isfinite (fader.getValue()));
        if (length <= 52)
        {
            // No change is reported without travel, but begin and end still come as a pair, so an
            // owner is never left with an open gesture.
            EXPECT_EQ (heard.values, std::vector<float> {});
            EXPECT_EQ (heard.calls, "be");
        }
        else
            EXPECT_FALSE (heard.values.empty()) << "one pixel of travel still moves";
    }
}

TEST (ColumnFader, ElevenTicksMajorAtTheMiddleAndTheHandleScaleMargin)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::ColumnFader fader (nullptr);
    fader.setSize (40, 300);
    // The handle centre is at 274 - 248 * 0.05 = 261.6, and the nearest tick checked, i = 1, is at
    // 249.2.
    fader.setValue (0.05f, false); // the grey handle stands clear of the ticks checked
    const auto image = fader.createComponentSnapshot (fader.getLocalBounds());
    qmtest::saveShot (image, "fader");
    for (int i = 0; i <= 10; ++i)
    {
        SCOPED_TRACE (i);
        // Ticks run from the bottom up, 24.8 px apart: i = 0 at 274, i = 5 at 150 and i = 10 at
        // 26.
        const float y = 274.0f - 248.0f * (float) i / 10.0f;
        if (i == 0)
            continue; // under the handle's reach at 0.05
        const int row = (int) std::floor (y);
        const bool major = i == 5;
        // Its length: the orange columns of the rows it covers; its alpha: the coverage of
        // those rows adds up to its 1.6 px height.
        int columns = 0, right = 0;
        // Counts the orange columns and keeps the one past the last. The ticks share their right
        // edge at 34, so the major one starts near 22 and the others near 27.
        for (int x = 0; x < 40; ++x)
        {
            bool orange = false;
            // A tick 1.6 px high rarely fits whole rows, so the row above and the row below are
            // looked at too. The alpha limit of 60 leaves out rows it only grazes.
            for (int r = row - 1; r <= row + 1; ++r)
                orange = orange || (image.getPixelAt (x, r).getRed() > 0x80 && image.getPixelAt (x, r).getAlpha() > 60);
            columns += orange ? 1 : 0;
            right = orange ? x + 1 : right;
        }
        EXPECT_EQ (right, 34);
        EXPECT_NEAR (columns, major ? 12 : 7, 1);
        float alphaSum = 0.0f;
        // Column 32 lies inside both the long and the short ticks. A major tick should add up to
        // 1.6 * 0.95 * 255, about 388, however its height is split over the three rows; dividing
        // by 1.6 gives back its opacity.
        for (int r = row - 1; r <= row + 1; ++r)
            alphaSum += image.getPixelAt (32, r).getAlpha();
        EXPECT_NEAR (alphaSum / 1.6f, major ? 0.95f * 255 : 0.6f * 255, 8.0f);
    }
    // A picture's height sets the margin when the handle is scaled down.
    juce::Image art (juce::Image::ARGB, 100, 40, true);
    art.clear (art.getBounds(), juce::Colours::white);
    face::ColumnFader scaled (&art);
    scaled.setSize (40, 300);
    scaled.handleWidth = 32.0f;
    scaled.handleScale = 0.5f;
    scaled.unit = 2.0f;
    // The 100 x 40 picture drawn 32 wide is 12.8 high, and 6.4 at half scale. Half of that plus
    // three units of 2 px gives a margin of 3.2 + 6 = 9.2.
    EXPECT_FLOAT_EQ (scaled.travel().start, 40.0f * 0.5f * 32.0f / 100.0f * 0.5f + 3.0f * 2.0f);
    EXPECT_FLOAT_EQ (scaled.travel().end, 300.0f - scaled.travel().start);
    scaled.handleScale = 1.0f;
    // At full scale the picture no longer counts: 26 units of 2 px are 52.
    EXPECT_FLOAT_EQ (scaled.travel().start, 52.0f) << "26 units otherwise";
}

TEST (PlateSlider, StepsMarksAndDoubleClicks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Colour a (0xff5ec8ff), b (0xffff8a3d);
    face::PlateSlider slider (nullptr, a, b, 5);
    slider.setSize (226, 40); // travel 26 … 226 - 26: 174 px
    Heard heard;
    heard.listen (slider);
    slider.onStep = [&] (int s) { heard.steps.push_back (s); };
    slider.setStep (2, true);
    slider.setStep (2, true);
    slider.setStep (9, true);
    // The repeated 2 is not reported because nothing changed, and 9 is limited to the last step,
    // 4.
    EXPECT_EQ (heard.steps, (std::vector<int> { 2, 4 }));
    EXPECT_EQ (slider.step(), 4);
    // The position is the step divided by the step count less one: 4 / 4 = 1.
    EXPECT_EQ (slider.getValue(), 1.0f);

    slider.setStep (3, false);
    const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    qmtest::saveShot (image, "stepped");
    const float length = slider.travelLength();
    for (int i = 0; i < 5; ++i)
    {
        // The marks are 174 / 4 = 43.5 px apart, at 26, 69.5, 113, 156.5 and 200. The one of the
        // current step takes colour B.
        const int x = (int) std::floor (26.0f + length * (float) i / 4.0f);
        EXPECT_TRUE (qmtest::colourNear (image, x, 35, i == 3 ? b : juce::Colour (0x73b9a6ff), 3)) << i;
    }
    EXPECT_EQ (image.getPixelAt (60, 35).getAlpha(), 0) << "nothing between the marks";

    heard.calls.clear();
    slider.mouseDoubleClick (event (slider, { 100, 20 }, { 100, 20 }));
    EXPECT_EQ (heard.calls, "") << "ignored with steps";
    EXPECT_EQ (slider.step(), 3);

    // Five steps to three while on step 4: step 2, at position 1.
    slider.setStep (4, false);
    slider.setStepCount (3);
    EXPECT_EQ (slider.step(), 2);
    // The last of five steps becomes the last of three: 2 / 2 keeps the handle at the end.
    EXPECT_EQ (slider.getValue(), 1.0f);

    face::PlateSlider continuous (nullptr, a, b, 0);
    continuous.setSize (226, 40);
    Heard plain;
    plain.listen (continuous);
    continuous.setValue (0.6f, false);
    continuous.defaultValue = 0.25f;
    continuous.mouseDoubleClick (event (continuous, { 100, 20 }, { 100, 20 }));
    EXPECT_EQ (plain.calls, "bce");
    EXPECT_EQ (continuous.getValue(), 0.25f);
    // A continuous slider has no steps and reports 0 wherever its handle is.
    EXPECT_EQ (continuous.step(), 0);
}

TEST (PlateSlider, PressesAndDragsAlongTheTravel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::PlateSlider slider (nullptr, juce::Colours::blue, juce::Colours::red, 0);
    slider.setSize (226, 40);
    Heard heard;
    heard.listen (slider);
    // Within 16 px of the handle (at 26): no jump; then a drag of 87 px is half the travel.
    const juce::Point<float> near (36, 20);
    slider.mouseDown (event (slider, near, near));
    EXPECT_EQ (slider.getValue(), 0.0f);
    slider.mouseDrag (event (slider, near.translated (87, 0), near));
    EXPECT_NEAR (slider.getValue(), 0.5f, 1e-5f);
    slider.mouseUp (event (slider, near.translated (87, 0), near));
    EXPECT_EQ (heard.calls, "bce");
    // Farther: the handle jumps under the pointer.
    const juce::Point<float> far (200, 20);
    slider.mouseDown (event (slider, far, far));
    // The handle was left at 26 + 87 = 113, so a press at 200 is 87 px away and jumps. 200 is also
    // the end of the travel, so the expected value is 1.
    EXPECT_NEAR (slider.getValue(), (200.0f - 26.0f) / 174.0f, 1e-5f);
    slider.mouseUp (event (slider, far, far));

    // The bar's ends read colour A and colour B.
    face::PlateSlider bar (nullptr, juce::Colour (0xff5ec8ff), juce::Colour (0xffff8a3d), 0);
    bar.setSize (226, 40);
    bar.setValue (1.0f, false);
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds());
    qmtest::saveShot (image, "bar");
    EXPECT_TRUE (qmtest::colourNear (image, 27, 20, juce::Colour (0xff5ec8ff), 24));
    // Sampled 24 px short of the handle centre at 200, where the blend is expected to be nine
    // tenths colour B.
    EXPECT_TRUE (qmtest::colourNear (image, 176, 20, juce::Colour (0xffff8a3d).interpolatedWith (juce::Colour (0xff5ec8ff), 0.1f), 24));
}

TEST (PlateSlider, AHoverDoesNotEndWhileAButtonIsHeld)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::PlateSlider slider (nullptr, juce::Colours::blue, juce::Colours::red, 0);
    slider.setSize (226, 40);
    std::vector<bool> hovers;
    // Each report is kept, so a repeated or missing one shows up in the list as well as a wrong
    // value.
    slider.onHover = [&] (bool over) { hovers.push_back (over); };
    const juce::Point<float> in (100, 20), out (300, 20);
    slider.mouseEnter (event (slider, in, in, {}));
    slider.mouseDown (event (slider, in, in));
    // The event still carries the left button, and that defers the end of the hover until the
    // release.
    slider.mouseExit (event (slider, out, in)); // dragged off, the button still down
    EXPECT_EQ (hovers, std::vector<bool> { true });
    // x = 300 lies outside the 226 px width and no button is held any more, so the release itself
    // has to report the end that the exit held back.
    slider.mouseUp (event (slider, out, in, {}));
    EXPECT_EQ (hovers, (std::vector<bool> { true, false })) << "released outside: the hover ends";
    slider.mouseEnter (event (slider, in, in, {}));
    slider.mouseExit (event (slider, out, out, {}));
    EXPECT_EQ (hovers, (std::vector<bool> { true, false, true, false }));
    slider.mouseDown (event (slider, in, in));
    slider.mouseUp (event (slider, in, in, {}));
    EXPECT_EQ (hovers.size(), 4u) << "released inside: still hovered";
}

TEST (PlateSlider, WithoutTravelAPressNeitherJumpsNorDrags)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The same limits as for the fader, here along the width: 52 px are all margin and 53 leave
    // one pixel.
    for (int width : { 0, 52, 53 })
    {
        SCOPED_TRACE (width);
        face::PlateSlider slider (nullptr, juce::Colours::blue, juce::Colours::red, 0);
        slider.setSize (width, 30);
        Heard heard;
        heard.listen (slider);
        gesture (slider, { 0, 15 }, { { 40, 15 }, { -300, 15 }, { 400, 15 } });
        for (float v : heard.values)
            EXPECT_TRUE (std::isfinite (v)) << v;
        if (width <= 52)
            EXPECT_TRUE (heard.values.empty());
        else
            EXPECT_FALSE (heard.values.empty());
        face::PlateSlider stepped (nullptr, juce::Colours::blue, juce::Colours::red, 4);
        stepped.setSize (width, 30);
        gesture (stepped, { 0, 15 }, { { 400, 15 } });
        // With steps only a finite value is required, at each width; which step the drag lands on
        // is left open.
        EXPECT_TRUE (std::isfinite (stepped.getValue()));
    }
}
} // namespace
