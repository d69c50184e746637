// Tone model equality: what the console and the picture skip as "nothing changed".

#include "face/ToneModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// Each call builds a new model from the same values, so a case can change one copy while another
// call still gives the unchanged reference. The two knob rows and two key rows let a case alter
// the second row alone.
face::ToneModel sample()
{
    face::ToneModel m;
    face::ToneModel::Knob bass;
    bass.knob = { 100.0f, 200.0f, 60.0f, 60.0f };
    bass.label = { 90.0f, 270.0f, 80.0f, 28.0f };
    bass.name = "BASS";
    bass.parameterId = "preamp_tone1";
    // Forty equal values: dropping or adding one changes nothing but the length, and index 7,
    // which a case below overwrites, is in range.
    bass.curve.assign (40, 0.5f);
    m.knobRows = { bass, bass };
    m.knobRows[1].index = 1;
    m.knobRows[1].name = "TREBLE";
    face::ToneModel::Key key;
    key.key = { 10.0f, 10.0f, 34.0f, 34.0f };
    key.nameBox = key.key;
    key.name = "HPF";
    key.nameOnKey = true;
    m.keyRows = { key, key };
    m.titles = { { { 300.0f, 40.0f, 120.0f, 20.0f }, "VOICE" } };
    m.plate = { 280.0f, 30.0f, 160.0f, 50.0f };
    return m;
}

TEST (ToneModel, EqualityComparesEveryRowAndNumberExactly)
{
    // This also requires defaults without a NaN, since one would make the two models unequal.
    EXPECT_EQ (face::ToneModel {}, face::ToneModel {}) << "defaults";
    EXPECT_EQ (sample(), sample());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case makes a single change, so a field that the comparison left out shows up under its
    // own text. Changes to row 1 prove that the comparison goes past the first row.
    const struct
    {
        const char* what;
        std::function<void (face::ToneModel&)> change;
    } cases[] = {
        { "a knob curve one value shorter", [] (auto& m) { m.knobRows[0].curve.pop_back(); } },
        { "a knob curve one value longer", [] (auto& m) { m.knobRows[1].curve.push_back (0.5f); } },
        { "a knob renamed", [] (auto& m) { m.knobRows[1].name = "TREBLE "; } },
        { "a knob's parameter", [] (auto& m) { m.knobRows[0].parameterId = "preamp_tone2"; } },
        { "a knob index", [] (auto& m) { m.knobRows[0].index = 4; } },
        { "a label box moved", [] (auto& m) { m.knobRows[0].label.setY (271.0f); } },
        { "a NaN in a curve", [nan] (auto& m) { m.knobRows[0].curve[7] = nan; } },
        { "a NaN knob scale", [nan] (auto& m) { m.knobScale = nan; } },
        { "a NaN key width", [nan] (auto& m) { m.keyRows[1].key.setWidth (nan); } },
        { "a key's name moved off the key", [] (auto& m) { m.keyRows[1].nameOnKey = false; } },
        { "a key hidden", [] (auto& m) { m.keyRows[0].shown = false; } },
        { "one key row fewer", [] (auto& m) { m.keyRows.pop_back(); } },
        { "a title's text", [] (auto& m) { m.titles[0].text = "voice"; } },
        { "no titles", [] (auto& m) { m.titles.clear(); } },
        { "the first selector", [] (auto& m) { m.firstSelector = 0; } },
        { "the plate", [] (auto& m) { m.plate = {}; } },
        { "the name size", [] (auto& m) { m.namePx = 15.0f; } },
        { "the selector scale", [] (auto& m) { m.selectorScale = 0.9f; } },
    };
    for (const auto& c : cases)
    {
        // A fresh copy per case keeps the changes from piling up, which would let an earlier one
        // hide a field that is not compared.
        auto changed = sample();
        c.change (changed);
        // Both orders are tried because a comparison led by one side's length could miss the extra
        // or absent curve value in one direction.
        EXPECT_FALSE (changed == sample()) << c.what;
        EXPECT_FALSE (sample() == changed) << c.what << " (the other way round)";
        EXPECT_TRUE (changed != sample()) << c.what;
    }

    // A NaN makes a model unequal even to itself, so a model holding one is always applied.
    auto withNan = sample();
    withNan.plate.setX (nan);
    // Comparing the object with itself also rules out a shortcut that calls equal addresses equal.
    EXPECT_FALSE (withNan == withNan);
}
} // namespace
