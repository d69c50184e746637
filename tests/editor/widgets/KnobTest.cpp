// The knob on a real VarnelAmp's parameters: snapping, drags, typing and the fader's travel;
// its dial painted at chosen angles of the sweep, and the meter colour scale it lights.

#include "editor/widgets/Knob.h"
#include "editor/widgets/ToneColours.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"
#include "ProcessorParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using qmtest::leftButton;
using widgettest::parameterOf;
using widgettest::plainOf;
const juce::Colour orange { 0xffff8a3d };


TEST (Knob, SteppedKnobSnapsAndDragsOnlyToItsSteps)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& gain = parameterOf (processor, "drive_gain");
    Knob knob ("Gain", orange, 5);
    knob.stepped = true;
    knob.setSize (60, 80);
    juce::SliderParameterAttachment attachment (gain, knob);

    struct Case
    {
        double in, out;
    };
    for (const auto& c : { Case { 3.7, 2.5 }, Case { 3.8, 5.0 }, Case { -1.0, 0.0 }, Case { 11.0, 10.0 }, Case { 7.4, 7.5 },
                           Case { 1.24, 0.0 }, Case { 1.26, 2.5 } })
        EXPECT_DOUBLE_EQ (knob.snapValue (c.in, juce::Slider::absoluteDrag), c.out) << c.in;
    knob.stepped = false;
    EXPECT_DOUBLE_EQ (knob.snapValue (3.7, juce::Slider::absoluteDrag), 3.7);
    knob.stepped = true;

    // A drag up and back down in small moves: every value the host hears is a step.
    qmtest::ParameterRecorder heard (gain);
    const juce::Point<float> start (30.0f, 50.0f);
    knob.mouseDown (qmtest::mouseAt (knob, start, leftButton, start));
    std::vector<float> seen;
    for (int dy = 0; dy <= 300; dy += 7)
    {
        knob.mouseDrag (qmtest::mouseAt (knob, start - juce::Point<float> (0.0f, (float) dy), leftButton, start));
        seen.push_back (plainOf (gain));
    }
    for (int dy = 300; dy >= -300; dy -= 11)
    {
        knob.mouseDrag (qmtest::mouseAt (knob, start - juce::Point<float> (0.0f, (float) dy), leftButton, start));
        seen.push_back (plainOf (gain));
    }
    knob.mouseUp (qmtest::mouseAt (knob, start, leftButton, start));
    for (float v : seen)
        EXPECT_NEAR (std::fmod (v, 2.5f), 0.0f, 1e-4f) << v;
    EXPECT_FLOAT_EQ (*std::max_element (seen.begin(), seen.end()), 10.0f);
    EXPECT_FLOAT_EQ (*std::min_element (seen.begin(), seen.end()), 0.0f);
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
}

TEST (Knob, TypedTextSetsTheValueWhenItHoldsADigit)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& volume = parameterOf (processor, "drive_volume");
    Knob knob ("Volume", orange, 0);
    knob.setSize (60, 90);
    knob.setValueShown (true);
    juce::SliderParameterAttachment attachment (volume, knob);
    auto& field = knob.getValueField();
    EXPECT_TRUE (field.isVisible());
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (0, 74, 60, 16));

    const auto type = [&] (const juce::String& text) {
        field.showEditor();
        auto* editor = field.getCurrentTextEditor();
        EXPECT_NE (editor, nullptr);
        if (editor == nullptr)
            return;
        EXPECT_EQ (editor->getText(), knob.formatValue (knob.getValue())) << "the editor starts with the value";
        editor->setText (text, false);
        field.hideEditor (false);
    };
    type ("-6.5 dB");
    EXPECT_FLOAT_EQ (plainOf (volume), -6.5f);
    EXPECT_TRUE (field.getText().isEmpty());
    type ("+3");
    EXPECT_FLOAT_EQ (plainOf (volume), 3.0f);
    type ("off");
    EXPECT_FLOAT_EQ (plainOf (volume), 3.0f);
    EXPECT_TRUE (field.getText().isEmpty());

    // While typing: the editor on the dark well, a dashed edge in the knob's colour.
    field.showEditor();
    const auto editing = qmtest::snapshot (field, "editing");
    field.hideEditor (true);
    int dashed = 0, gaps = 0;
    for (int x = 0; x < 60; ++x)
    {
        const auto c = editing.getPixelAt (x, 0);
        (qmtest::near (c, orange.withAlpha (c.getAlpha()), 40) && c.getAlpha() > 60 ? dashed : gaps) += 1;
    }
    EXPECT_GT (dashed, 15);
    EXPECT_GT (gaps, 10);
    EXPECT_TRUE (qmtest::colourNear (editing, 2, 8, juce::Colour (0xff050509), 40));
}

TEST (Knob, FaderTravelIsTheDragDistance)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int height;
        bool valueShown;
        int trim, distance;
    };
    // As the delay panel sets it up: caption band 13 and the value field shown.
    for (const auto& c : { Case { 150, true, 0, 101 }, Case { 20, true, 0, 1 }, Case { 150, false, 0, 117 },
                           Case { 150, true, 6, 107 }, Case { 0, true, 0, 1 } })
    {
        SCOPED_TRACE (c.height);
        Knob knob ("Mix", orange, 0);
        knob.faderLook = true;
        knob.captionHeight = 13;
        knob.captionFont = 10.0f;
        knob.valueBandTrim = c.trim;
        knob.setValueShown (c.valueShown);
        knob.setSize (40, c.height);
        // g = h − min(h, 13) − min(g, 16 − trim); the travel max(0, g − 8) − 12.
        EXPECT_EQ (knob.faderDragDistance(), c.distance);
        EXPECT_EQ (knob.getMouseDragSensitivity(), c.distance);
    }
}

// A dial 300 px across: caption band 11 on top, centre (150, 161), arc radius 126.
struct Dial
{
    static constexpr float cx = 150.0f, cy = 161.0f, d = 300.0f;
    Knob knob { "Drive", orange, 5 };
    Dial()
    {
        knob.setRange (0.0, 10.0);
        knob.setSize (300, 311);
    }
    juce::Image paint (double value, const juce::String& name)
    {
        knob.setValue (value, juce::dontSendNotification);
        return qmtest::snapshot (knob, name);
    }
    float angleAt (float share) const { return knob.startAngle + (knob.endAngle - knob.startAngle) * share; }
    static juce::Point<int> at (float radius, float angle)
    {
        return juce::Point<float> (cx, cy).getPointOnCircumference (radius, angle).roundToInt();
    }
};

TEST (Knob, DialLightsTheTicksUpToItsValue)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Dial dial;
    const auto image = dial.paint (5.0, "steps");
    // Ticks from r1 + 0.045 d to r1 + 0.095 d: their middle is r1 + 0.07 d.
    const float radius = 0.42f * Dial::d + 0.07f * Dial::d;
    for (int i = 0; i < 5; ++i)
    {
        const auto p = Dial::at (radius, dial.angleAt ((float) i / 4.0f));
        EXPECT_TRUE (qmtest::colourNear (image, p.x, p.y, i <= 2 ? orange.withAlpha ((juce::uint8) 0xbf) : juce::Colour (0x3d9778ff), 6))
            << "tick " << i;
    }
    // The value arc runs to half the sweep in the knob's colour; beyond, the faint track.
    EXPECT_TRUE (qmtest::colourNear (image, Dial::at (126.0f, dial.angleAt (0.25f)).x, Dial::at (126.0f, dial.angleAt (0.25f)).y, orange, 4));
    const auto beyond = Dial::at (126.0f, dial.angleAt (0.75f));
    EXPECT_TRUE (qmtest::colourNear (image, beyond.x, beyond.y, juce::Colour (0x3d9778ff), 4));
}

TEST (Knob, MeterArcFollowsTheMeterScale)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Dial dial;
    dial.knob.meterArc = true;
    dial.knob.steps = 0;
    const auto empty = dial.paint (0.0, "meter-empty");
    for (float share : { 0.1f, 0.5f, 0.9f })
    {
        const auto p = Dial::at (126.0f, dial.angleAt (share));
        EXPECT_TRUE (qmtest::colourNear (empty, p.x, p.y, juce::Colour (0x3d9778ff), 4)) << "no value arc at " << share;
    }
    const auto full = dial.paint (10.0, "meter-full");
    for (float share : { 0.1f, 0.5f, 0.9f })
    {
        const auto p = Dial::at (126.0f, dial.angleAt (share));
        EXPECT_TRUE (qmtest::colourNear (full, p.x, p.y, ui::meterColour (share), 4)) << share;
    }
}

TEST (Knob, SmallKnobPaintsWithoutFailing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (bool fader : { false, true })
    {
        Knob knob ("Time", orange, 5);
        knob.faderLook = fader;
        knob.setRange (0.0, 1.0);
        knob.setValueShown (true);
        knob.setSize (10, 10);
        const auto image = qmtest::snapshot (knob, fader ? "tiny-fader" : "tiny-dial");
        EXPECT_EQ (image.getWidth(), 10);
    }
}

// The meter scale against linear interpolation between its four stops, worked out here.
TEST (Knob, MeterAndLevelColours)
{
    struct Stop
    {
        float at;
        juce::uint32 argb;
    };
    const Stop stops[] { { 0.0f, 0xff4d7cf0 }, { 0.45f, 0xff9778ff }, { 0.8f, 0xffff8a3d }, { 1.0f, 0xffff3b30 } };
    const auto expected = [&] (float x) {
        x = juce::jlimit (0.0f, 1.0f, x);
        int i = 0;
        while (i < 2 && stops[i + 1].at <= x)
            ++i;
        const float k = std::min (1.0f, (x - stops[i].at) / (stops[i + 1].at - stops[i].at));
        const juce::Colour a (stops[i].argb), b (stops[i + 1].argb);
        const auto ch = [k] (int p, int q) { return (juce::uint8) juce::roundToInt ((float) p + (float) (q - p) * k); };
        return juce::Colour (ch (a.getRed(), b.getRed()), ch (a.getGreen(), b.getGreen()), ch (a.getBlue(), b.getBlue()));
    };
    for (float x : { -1.0f, 0.0f, 0.3f, 0.45f, 0.6f, 0.8f, 0.95f, 1.0f, 2.0f })
        EXPECT_TRUE (qmtest::near (ui::meterColour (x), expected (x), 1)) << x << ": " << ui::meterColour (x).toDisplayString (true);
    for (int level = -2; level <= 6; ++level)
        EXPECT_EQ (ui::levelColour (level), ui::meterColour ((float) juce::jlimit (0, 4, level) / 4.0f)) << level;
}

TEST (Knob, LooksMatchTheirGolden)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Image sheet (juce::Image::ARGB, 270, 130, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff08080d));
    const auto place = [&] (Knob& knob, int x, double value) {
        knob.setRange (0.0, 10.0);
        knob.setValue (value, juce::dontSendNotification);
        knob.setSize (80, 110);
        g.drawImageAt (knob.createComponentSnapshot (knob.getLocalBounds()), x, 10);
    };
    Knob dial ("Drive", orange, 5);
    place (dial, 5, 5.0);
    Knob meter ("Level", juce::Colour (0xff9778ff), 0);
    meter.meterArc = true;
    meter.setValueShown (true);
    meter.valueInDial = false;
    place (meter, 95, 7.0);
    Knob fader ("Mix", juce::Colour (0xff9778ff), 0);
    fader.faderLook = true;
    fader.captionHeight = 13;
    fader.captionFont = 10.0f;
    fader.setValueShown (true);
    place (fader, 185, 3.0);
    qmtest::saveShot (sheet, "knobs");
    expectMatchesGolden (sheet, "editor/widgets", "knobs");
}
} // namespace
