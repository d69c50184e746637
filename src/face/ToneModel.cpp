/*
 * Decides whether two ToneModel values are equal, through one overload of same for each row type
 * and sameRows for the lists. Rows are compared in order, so the same rows in another order count
 * as different. A field added to the model or its rows must be added here too, or a change in it
 * goes unnoticed.
 */
#include "face/ToneModel.h"

#include <algorithm>

namespace face
{
namespace
{
// Rectangle's own == compares floats too, but spelled out so NaN stays unequal whatever
// JUCE does.
bool same (juce::Rectangle<float> a, juce::Rectangle<float> b) noexcept
{
    return a.getX() == b.getX() && a.getY() == b.getY() && a.getWidth() == b.getWidth()
           && a.getHeight() == b.getHeight();
}

bool same (const ToneModel::Knob& a, const ToneModel::Knob& b) noexcept
{
    // The curves' lengths are compared as well, so an empty curve never equals one with 40 values.
    return same (a.knob, b.knob) && same (a.label, b.label) && a.name == b.name && a.index == b.index
           && a.parameterId == b.parameterId
           && std::equal (a.curve.begin(), a.curve.end(), b.curve.begin(), b.curve.end());
}

bool same (const ToneModel::Key& a, const ToneModel::Key& b) noexcept
{
    return same (a.key, b.key) && same (a.nameBox, b.nameBox) && a.name == b.name && a.shown == b.shown
           && a.nameOnKey == b.nameOnKey;
}

bool same (const ToneModel::Title& a, const ToneModel::Title& b) noexcept
{
    return same (a.box, b.box) && a.text == b.text;
}

template <typename Row>
bool sameRows (const std::vector<Row>& a, const std::vector<Row>& b) noexcept
{
    // The row structs have no == of their own; the lambda picks the overload of same that fits
    // Row.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const Row& x, const Row& y) { return same (x, y); });
}
} // namespace

bool ToneModel::operator== (const ToneModel& o) const noexcept
{
    return sameRows (knobRows, o.knobRows) && sameRows (keyRows, o.keyRows) && sameRows (titles, o.titles)
           && knobScale == o.knobScale && namePx == o.namePx && firstSelector == o.firstSelector
           && same (plate, o.plate) && selectorScale == o.selectorScale;
}
} // namespace face
