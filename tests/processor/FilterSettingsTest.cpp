// The processor's envelope filter settings: the parameters' mapping that the chain plays and
// the filter's curve draws, on the test bass amp and on a guitar amp without the filter.

#include "BassProduct.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One row of the mapping: the first line holds the plain parameter values to set, the others the
// settings expected from them.
struct Case
{
    float range, direction, mode, keepLows, filter, on, present;
    double low, high;
    int down, bandPass;
    double keep, sensitivity, wet;
};

TEST (ProcessorFilterSettings, ParametersMapAsTheChainPlaysThem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    AmpProcessor processor (qmtest::bassProduct());
    // Takes a plain value and normalises it through the parameter's own range. The assertion
    // leaves the lambda alone, not the test, but its failure is still recorded.
    const auto set = [&] (const char* id, float plain) {
        auto* p = processor.parameters().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    // The expected sensitivity is -6 + 24 × filter, and the wet share is twice the filter amount,
    // held at 1. An amount of 0.1 gives -3.6 dB and 0.2, and 0.5 gives 6 dB and 1. With either
    // switch off, the amount counts as zero: 0.8 still gives -6 dB and 0.
    const Case cases[] = {
        { 0, 0, 0, 1, 1.0f, 1, 1, 100, 1500, 0, 0, 1, 18.0, 1.0 },
        { 1, 1, 1, 0, 0.25f, 1, 1, 150, 3000, 1, 1, 0, 0.0, 0.5 },
        { 2, 0, 1, 1, 0.5f, 1, 1, 300, 6000, 0, 1, 1, 6.0, 1.0 },
        { 2, 1, 0, 0, 0.1f, 1, 1, 300, 6000, 1, 0, 0, -3.6, 0.2 },
        { 1, 0, 0, 1, 0.0f, 1, 1, 150, 3000, 0, 0, 1, -6.0, 0.0 },
        // Either switch off: nothing is wet.
        { 1, 0, 0, 1, 0.8f, 0, 1, 150, 3000, 0, 0, 1, -6.0, 0.0 },
        { 1, 0, 0, 1, 0.8f, 1, 0, 150, 3000, 0, 0, 1, -6.0, 0.0 },
    };
    FilterSettings defaults;
    // No row expects 99 or 0.77, so a default that slips through where a parameter should decide
    // is noticed.
    defaults.sensitivityDb = 99.0;
    defaults.wet = 0.77;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.range) + " " + juce::String (c.filter) + " on " + juce::String (c.on) + " present "
                      + juce::String (c.present));
        set ("filter_range", c.range);
        set ("filter_direction", c.direction);
        set ("filter_mode", c.mode);
        set ("filter_keep_lows", c.keepLows);
        set ("filter", c.filter);
        set ("filter_on", c.on);
        set ("filter_present", c.present);
        set ("filter_resonance", 6.0f);
        set ("filter_keep_hz", 200.0f);
        set ("filter_release_ms", 250.0f);
        const auto s = processor.filterSettings (defaults);
        EXPECT_EQ (s.lowHz, c.low);
        EXPECT_EQ (s.highHz, c.high);
        EXPECT_EQ (s.down, c.down);
        EXPECT_EQ (s.bandPass, c.bandPass);
        EXPECT_EQ (s.keepLows, c.keep);
        EXPECT_NEAR (s.sensitivityDb, c.sensitivity, 1e-5);
        EXPECT_NEAR (s.wet, c.wet, 1e-6);
        EXPECT_NEAR (s.resonance, 6.0, 1e-5);
        EXPECT_NEAR (s.keepHz, 200.0, 1e-4);
        EXPECT_NEAR (s.releaseMs, 250.0, 1e-3);
        EXPECT_EQ (s.attackMs, 3.0);
    }

    // An amount that is not a number keeps the defaults' sensitivity and wet share.
    set ("filter_on", 1.0f);
    set ("filter_present", 1.0f);
    // The NaN is stored straight into the raw value, past the range conversion that set goes
    // through.
    processor.parameters().getRawParameterValue ("filter")->store (std::numeric_limits<float>::quiet_NaN());
    const auto kept = processor.filterSettings (defaults);
    EXPECT_EQ (kept.sensitivityDb, 99.0);
    EXPECT_EQ (kept.wet, 0.77);
}

TEST (ProcessorFilterSettings, AGuitarAmpGivesTheDefaults)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    AmpProcessor processor (products::varnel());
    FilterSettings defaults;
    // Distinctive values show that the caller's settings come back, not a fresh set of defaults.
    defaults.lowHz = 123.0;
    defaults.wet = 0.4;
    const auto s = processor.filterSettings (defaults);
    EXPECT_EQ (s.lowHz, 123.0);
    EXPECT_EQ (s.wet, 0.4);
}
} // namespace
