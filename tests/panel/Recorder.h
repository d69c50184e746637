#pragma once

// A drawing surface that records every call with its arguments, for checking drawings
// against numbers computed from their rules.

#include "panel/Surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace cabtest
{
/** One call: its name, its numbers in argument order (colours as numbers, rectangles as
    x, y, width, height) and its text. */
struct Call
{
    Call (std::string name, std::vector<double> numbers, std::string words = {})
        : op (std::move (name)), args (std::move (numbers)), text (std::move (words))
    {
    }

    std::string op;
    std::vector<double> args;
    std::string text;
};

inline std::ostream& operator<< (std::ostream& out, const Call& c)
{
    out << c.op << "(";
    for (size_t i = 0; i < c.args.size(); ++i)
        out << (i ? ", " : "") << c.args[i];
    return out << (c.text.empty() ? "" : " \"" + c.text + "\"") << ")";
}

class Recorder final : public pallon::ui::Graphics
{
public:
    using Rect = pallon::ui::Rect;

    void setColour (std::uint32_t argb) override { add ("setColour", { (double) argb }); }
    void setGradient (const pallon::ui::Gradient& g) override
    {
        add ("setGradient", { (double) g.colour1, g.x1, g.y1, (double) g.colour2, g.x2, g.y2, g.radial ? 1.0 : 0.0 });
    }
    void fillRect (const Rect& r) override { add ("fillRect", rect (r)); }
    void fillRoundedRect (const Rect& r, float corner) override { add ("fillRoundedRect", rect (r, { corner })); }
    void drawRoundedRect (const Rect& r, float corner, float thickness) override
    {
        add ("drawRoundedRect", rect (r, { corner, thickness }));
    }
    void drawLine (float x1, float y1, float x2, float y2, float t) override { add ("drawLine", { x1, y1, x2, y2, t }); }
    void fillEllipse (const Rect& r) override { add ("fillEllipse", rect (r)); }
    void drawEllipse (const Rect& r, float thickness) override { add ("drawEllipse", rect (r, { thickness })); }
    void strokePath (const pallon::ui::Path& path, const pallon::ui::Stroke& s) override
    {
        add ("strokePath", { (double) path.size(), s.width, (double) s.join, (double) s.cap });
    }
    void clipTo (const pallon::ui::IntRect& r) override { add ("clipTo", { (double) r.x, (double) r.y, (double) r.width, (double) r.height }); }
    void save() override { add ("save", {}); }
    void restore() override { add ("restore", {}); }
    void drawText (const pallon::ui::String& text, const Rect& area, const pallon::ui::FontSpec& font, float tracking,
                   std::int32_t justification) override
    {
        add ("drawText", rect (area, { font.size, tracking, (float) justification }), text);
    }
    void drawIcon (const pallon::ui::String& key, const Rect& area, std::uint32_t argb, float angle,
                   pallon::ui::Point pivot) override
    {
        add ("drawIcon", rect (area, { (float) argb, angle, pivot.x, pivot.y }), key);
        // The colour as a float loses its low bits: keep it exactly as well.
        calls.back().args[4] = (double) argb;
    }

    std::vector<Call> calls;

private:
    static std::vector<double> rect (const Rect& r, std::initializer_list<float> more = {})
    {
        std::vector<double> out { r.x, r.y, r.width, r.height };
        for (float m : more)
            out.push_back (m);
        return out;
    }
    void add (std::string op, std::vector<double> args, std::string text = {})
    {
        calls.push_back ({ std::move (op), std::move (args), std::move (text) });
    }
};

/** A call expected: its name, its numbers (checked to within tol of each) and its text. */
inline ::testing::AssertionResult callIs (const Call& actual, const Call& expected, double tol = 1e-3)
{
    bool same = actual.op == expected.op && actual.args.size() == expected.args.size() && actual.text == expected.text;
    for (size_t i = 0; same && i < actual.args.size(); ++i)
        same = std::abs (actual.args[i] - expected.args[i]) <= tol * std::max (1.0, std::abs (expected.args[i]));
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual << ", expected " << expected;
}

/** A rectangle of the given size centred on (x, y), as x, y, width, height. */
inline std::vector<double> centred (double x, double y, double w, double h)
{
    return { x - w / 2, y - h / 2, w, h };
}
} // namespace cabtest
