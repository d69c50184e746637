#include "panel/ui/CabPicker.h"

#include "face/HostLook.h"
#include "panel/ui/MicDrawings.h"

namespace pallon
{
namespace
{
juce::Rectangle<float> toJuce (const ui::Rect& r)
{
    return { r.x, r.y, r.width, r.height };
}

juce::PathStrokeType::JointStyle jointOf (std::int32_t join)
{
    switch (join)
    {
        case 1: return juce::PathStrokeType::curved;
        case 2: return juce::PathStrokeType::beveled;
        default: return juce::PathStrokeType::mitered;
    }
}

juce::PathStrokeType::EndCapStyle capOf (std::int32_t cap)
{
    switch (cap)
    {
        case 1: return juce::PathStrokeType::square;
        case 2: return juce::PathStrokeType::rounded;
        default: return juce::PathStrokeType::butt;
    }
}
} // namespace

void CabPicker::Drawn::setColour (std::uint32_t argb)
{
    g.setColour (juce::Colour (argb));
}

void CabPicker::Drawn::setGradient (const ui::Gradient& gr)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (gr.colour1), gr.x1, gr.y1, juce::Colour (gr.colour2), gr.x2,
                                             gr.y2, gr.radial));
}

void CabPicker::Drawn::fillRect (const ui::Rect& rect)
{
    g.fillRect (toJuce (rect));
}

void CabPicker::Drawn::fillRoundedRect (const ui::Rect& rect, float corner)
{
    g.fillRoundedRectangle (toJuce (rect), corner);
}

void CabPicker::Drawn::drawRoundedRect (const ui::Rect& rect, float corner, float thickness)
{
    g.drawRoundedRectangle (toJuce (rect), corner, thickness);
}

void CabPicker::Drawn::drawLine (float x1, float y1, float x2, float y2, float thickness)
{
    g.drawLine (x1, y1, x2, y2, thickness);
}

void CabPicker::Drawn::fillEllipse (const ui::Rect& bounds)
{
    g.fillEllipse (toJuce (bounds));
}

void CabPicker::Drawn::drawEllipse (const ui::Rect& bounds, float thickness)
{
    g.drawEllipse (toJuce (bounds), thickness);
}

void CabPicker::Drawn::strokePath (const ui::Path& path, const ui::Stroke& stroke)
{
    if (g.isClipEmpty())
        return;
    juce::Path shape;
    bool started = false; // a path holding only moves still counts as empty to the framework
    bool drawsSomething = false;
    for (const auto& step : path)
    {
        if (step.kind == 0)
        {
            shape.startNewSubPath (step.a, step.b);
            started = true;
        }
        else if (step.kind == 1)
        {
            if (! started)
                shape.startNewSubPath (0.0f, 0.0f);
            shape.lineTo (step.a, step.b);
            started = drawsSomething = true;
        }
        else
        {
            shape.addCentredArc (step.a, step.b, step.c, step.d, step.e, step.f, step.g, step.newSubPath);
            started = drawsSomething = true;
        }
    }
    if (! drawsSomething)
        return;
    g.strokePath (shape, juce::PathStrokeType (stroke.width, jointOf (stroke.join), capOf (stroke.cap)), {});
}

void CabPicker::Drawn::clipTo (const ui::IntRect& rect)
{
    g.reduceClipRegion (juce::Rectangle<int> (rect.x, rect.y, rect.width, rect.height));
}

void CabPicker::Drawn::save()
{
    g.saveState();
}

void CabPicker::Drawn::restore()
{
    g.restoreState();
}

void CabPicker::Drawn::drawText (const ui::String& text, const ui::Rect& area, const ui::FontSpec& font, float tracking,
                                 std::int32_t justification)
{
    const auto& host = hostLook();
    host.drawText (g, juce::String::fromUTF8 (text.data(), (int) text.size()), toJuce (area), host.font (font.size),
                   tracking, justification);
}

void CabPicker::Drawn::drawIcon (const ui::String& key, const ui::Rect& area, std::uint32_t argb, float angle,
                                 ui::Point pivot)
{
    ui::drawMicDrawing (g, key, area, argb, angle, pivot);
}

void CabPicker::useHostLook()
{
    auto& drawing = ui::look();
    const auto& host = hostLook();
    for (int slot = 0; slot < ui::Look::colourCount; ++slot)
        drawing.colour (slot) = host.colours[(size_t) slot];
    // The metrics ask the host look when called, so a later change of its font shows at once.
    drawing.textWidth = [] (const ui::String& text, float size, float tracking) {
        const auto& h = hostLook();
        return h.measure (juce::String::fromUTF8 (text.data(), (int) text.size()), h.font (size), tracking);
    };
    drawing.ascent = [] (float size) { return hostLook().font (size).getAscent(); };
}
} // namespace pallon
