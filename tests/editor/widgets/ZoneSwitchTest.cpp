// The zone switch on a real VarnelAmp's cab_hpf_on, and the cabinet slots' presses, drags and
// ticks, with the slot arithmetic at tracks too short to divide.

#include "editor/widgets/ZoneSwitch.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using qmtest::leftButton;
using qmtest::rightButton;

// Notes the switch's state at every gesture edge and value the host hears.
struct StateAtEvents : juce::AudioProcessorParameter::Listener
{
    ZoneSwitch& zone;
    std::vector<juce::String> events;
    explicit StateAtEvents (ZoneSwitch& z) : zone (z) {}
    void parameterValueChanged (int, float) override { events.push_back (juce::String ("value, on ") + (zone.isOn() ? "1" : "0")); }
    void parameterGestureChanged (int, bool starting) override
    {
        events.push_back (juce::String (starting ? "begin" : "end") + ", on " + (zone.isOn() ? "1" : "0"));
    }
};

TEST (ZoneSwitch, ClickWritesTheParameterAndFollowsItsAnswer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto* hpf = processor.parameters().getParameter ("cab_hpf_on");
    ASSERT_NE (hpf, nullptr);
    hpf->setValueNotifyingHost (0.7f);

    ZoneSwitch zone;
    zone.setSize (40, 20);
    std::vector<bool> told;
    zone.onChange = [&] (bool on) { told.push_back (on); };
    zone.attach (*hpf);
    EXPECT_TRUE (zone.isOn());
    told.clear();

    StateAtEvents states (zone);
    qmtest::ParameterRecorder heard (*hpf);
    // Listeners added after the attachment hear each value before it: the switch has not
    // turned when the value goes out, only once the attachment hears it.
    hpf->addListener (&states);
    zone.mouseDown (qmtest::mouseAt (zone, { 20.0f, 10.0f }, leftButton));
    hpf->removeListener (&states);
    EXPECT_EQ (heard.events, (std::vector<juce::String> { "begin", "value 0.0000", "end" }));
    EXPECT_EQ (states.events, (std::vector<juce::String> { "begin, on 1", "value, on 1", "end, on 0" }));
    EXPECT_EQ (told, std::vector<bool> { false });

    // Setting the state it has calls nothing; a right click does nothing.
    heard.clear();
    zone.setOn (false, true);
    zone.mouseDown (qmtest::mouseAt (zone, { 20.0f, 10.0f }, rightButton));
    EXPECT_TRUE (heard.events.empty());
    EXPECT_EQ (told, std::vector<bool> { false });

    zone.setOn (true, true);
    EXPECT_EQ (heard.events, (std::vector<juce::String> { "begin", "value 1.0000", "end" }));
    EXPECT_EQ (told, (std::vector<bool> { false, true }));
    EXPECT_FLOAT_EQ (hpf->getValue(), 1.0f);
}

TEST (ZoneSwitch, UnboundSwitchTogglesItself)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ZoneSwitch zone;
    std::vector<bool> told;
    zone.onChange = [&] (bool on) { told.push_back (on); };
    zone.mouseDown (qmtest::mouseAt (zone, { 1.0f, 1.0f }, leftButton));
    zone.toggle();
    zone.setOn (false, false);
    EXPECT_EQ (told, (std::vector<bool> { true, false }));
}

TEST (ZoneSwitch, KnobSlidesBetweenItsEnds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // 40 × 20: w′ 39, h′ 19, d 15 at y 2.5; off at x 2.5, on at 39 + 0.5 − 15 − 2 = 22.5.
    ZoneSwitch zone;
    zone.setSize (40, 20);
    const auto off = qmtest::snapshot (zone, "off");
    zone.setOn (true, false);
    const auto on = qmtest::snapshot (zone, "on");
    EXPECT_TRUE (qmtest::colourNear (off, 10, 10, juce::Colour (0xff8a8a96), 3));
    EXPECT_TRUE (qmtest::colourNear (on, 30, 10, juce::Colours::white, 3));
    const auto offKnob = qmtest::inkBounds (off, juce::Colour (0xff26262f), 30, { 2, 8, 36, 5 });
    EXPECT_EQ (offKnob.getX(), 2);
    EXPECT_EQ (offKnob.getRight(), 18);
    const auto onKnob = qmtest::inkBounds (on, on.getPixelAt (12, 10), 30, { 2, 8, 36, 5 });
    EXPECT_EQ (onKnob.getX(), 22);
    EXPECT_EQ (onKnob.getRight(), 38);
}

struct Slots
{
    CabinetSlots slots;
    std::vector<int> previews, selects;
    explicit Slots (int width, int count = 12)
    {
        slots.count = count;
        slots.setSize (width, 20);
        slots.onPreview = [this] (int i) { previews.push_back (i); };
        slots.onSelect = [this] (int i) { selects.push_back (i); };
    }
    void press (float x) { slots.mouseDown (qmtest::mouseAt (slots, { x, 10.0f }, leftButton)); }
    void drag (float x) { slots.mouseDrag (qmtest::mouseAt (slots, { x, 10.0f }, leftButton)); }
    void release (float x) { slots.mouseUp (qmtest::mouseAt (slots, { x, 10.0f })); }
};

TEST (CabinetSlots, PressPreviewsAndReleaseSelects)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Slots s (132);
    s.press (70.0f); // 64 / 120 × 11 ≈ 5.87
    EXPECT_EQ (s.previews, std::vector<int> { 6 });
    EXPECT_TRUE (s.selects.empty());
    s.release (70.0f);
    EXPECT_EQ (s.selects, std::vector<int> { 6 });
    EXPECT_EQ (s.slots.getSelected(), 6);

    // A drag across the whole track: one preview per slot change, not per move.
    s.previews.clear();
    s.press (6.0f);
    for (float x = 6.0f; x <= 126.0f; x += 1.0f)
        s.drag (x);
    EXPECT_EQ (s.previews, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    // The owner's choice moves while a press is under way: the knob stays where the press is.
    int current = 3;
    s.slots.currentIndex = [&] { return current; };
    s.slots.refresh();
    EXPECT_EQ (s.slots.getPressed(), 11);
    EXPECT_EQ (s.slots.getSelected(), 6);
    s.release (126.0f);
    EXPECT_EQ (s.selects, (std::vector<int> { 6, 11 }));
    s.slots.refresh();
    EXPECT_EQ (s.slots.getSelected(), 3);
    // Left and right of the track: the first and last slots.
    s.press (-40.0f);
    s.drag (400.0f);
    EXPECT_EQ (std::vector<int> (s.previews.end() - 2, s.previews.end()), (std::vector<int> { 0, 11 }));
    s.release (400.0f);

    Slots single (132, 1);
    for (float x : { -5.0f, 6.0f, 66.0f, 200.0f })
        EXPECT_EQ (single.slots.slotAt (x), 0) << x;
}

// Tracks of 12 px or less have no length to divide: left of x 6 is the first slot, else the last.
TEST (CabinetSlots, ShortTracksPickAnEnd)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int width;
        float x;
        int slot;
    };
    for (const auto& c : { Case { 0, -5.0f, 0 }, Case { 0, 5.9f, 0 }, Case { 0, 6.0f, 11 }, Case { 0, 50.0f, 11 },
                           Case { 12, 3.0f, 0 }, Case { 12, 6.0f, 11 }, Case { 12, 11.0f, 11 },
                           Case { 13, 6.0f, 0 }, Case { 13, 6.5f, 6 }, Case { 13, 6.04f, 0 }, Case { 13, 7.0f, 11 },
                           Case { 13, -1e9f, 0 }, Case { 13, 1e9f, 11 } })
    {
        Slots s (c.width);
        s.slots.pressAt (c.x);
        EXPECT_EQ (s.slots.getPressed(), c.slot) << c.width << " px at " << c.x;
    }
}

TEST (CabinetSlots, TicksSitAtTheirSlots)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Slots s (132);
    s.slots.currentIndex = [] { return 4; };
    s.slots.refresh();
    const auto image = qmtest::snapshot (s.slots, "ticks");
    // Row 7 holds only the ticks (the track is rows 9 and 10, the knob ±4 around slot 4).
    std::vector<double> centres;
    double weight = 0.0, moment = 0.0;
    for (int x = 0; x <= image.getWidth(); ++x)
    {
        const int a = x < image.getWidth() ? image.getPixelAt (x, 7).getAlpha() : 0;
        if (a > 0)
        {
            weight += a;
            moment += a * (x + 0.5);
        }
        else if (weight > 0.0)
        {
            centres.push_back (moment / weight);
            weight = moment = 0.0;
        }
    }
    // Slot 4's tick is inside the knob; every other stands alone.
    ASSERT_EQ (centres.size(), 12u) << "ticks and the knob";
    size_t k = 0;
    for (int i = 0; i < 12; ++i)
    {
        const double expected = 6.0 + i * 120.0 / 11.0;
        if (i == 4)
        {
            ++k; // the knob's cluster
            continue;
        }
        EXPECT_NEAR (centres[k++], expected, 0.3) << "slot " << i;
    }
    // The knob's outline, 1.4 px at xi − 4 (45.6 for slot 4), in the accent.
    EXPECT_TRUE (qmtest::colourNear (image, 45, 10, juce::Colour (0xffff8a3d), 10));
}
} // namespace
