/*
 * Paints a small sketch of a cabinet with JUCE from a catalogue entry and a panel setup. paint
 * copies the host's look into the shared drawing look, derives a scale from the catalogue's
 * largest cabinet and passes a rectangle to paintTile, which draws through ui::Graphics and leaves
 * the horn to paintHorn. Drawn is the adapter in between, turning ui shapes, colours and codes
 * into calls on the juce::Graphics it wraps. paintTile reads the shared look without filling it,
 * so useHostLook must have run first for the host's colours to show.
 */
#include "panel/ui/CabPicker.h"

#include "face/HostLook.h"
#include "panel/ui/MicDrawings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pallon
{
namespace
{
juce::Rectangle<float> toJuce (const ui::Rect& r)
{
    return { r.x, r.y, r.width, r.height };
}

ui::Rect centredRect (ui::Point centre, float width, float height)
{
    return { centre.x - width / 2.0f, centre.y - height / 2.0f, width, height };
}

// The origin moves by the full inset even when the size runs out: a width of 3 shrunk by 2 would
// be -1 and is held at 0.
ui::Rect shrunk (const ui::Rect& r, float by)
{
    return { r.x + by, r.y + by, std::max (0.0f, r.width - 2.0f * by), std::max (0.0f, r.height - 2.0f * by) };
}

// The largest width and height over a catalogue's cabinets, kept per catalogue so that each
// kind's sketches keep their own scale whatever else was drawn before.
struct Extents
{
    // The key is the catalogue's address, and null marks a free place in the array.
    const Panel::Catalogue* catalogue = nullptr;
    float width = 0.0f;
    float height = 0.0f;
};

// Extents are measured once and then reused, so a catalogue must keep its address and its
// cabinets' sizes after its first sketch. When all eight places are taken, a further catalogue
// still gets correct extents but is measured again on each call. The array is shared without a
// lock, so calls belong on one thread.
Extents extentsOf (const Panel::Catalogue& catalogue)
{
    static std::array<Extents, 8> kept {};
    for (const auto& e : kept)
        if (e.catalogue == &catalogue)
            return e;
    Extents made { &catalogue };
    for (const auto& cab : catalogue.cabinets)
    {
        made.width = std::max (made.width, cab.width);
        made.height = std::max (made.height, cab.height);
    }
    for (auto& e : kept)
        if (e.catalogue == nullptr)
        {
            e = made;
            break;
        }
    return made;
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

// Rebuilds the steps as a juce::Path and strokes it only if it holds at least one line or arc.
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
            // A path that opens with a line starts from (0, 0), since there is no earlier point to
            // draw from.
            if (! started)
                shape.startNewSubPath (0.0f, 0.0f);
            shape.lineTo (step.a, step.b);
            started = drawsSomething = true;
        }
        else
        {
            // JUCE measures these angles clockwise from the top. Without newSubPath, a line joins
            // the current point to the start of the arc.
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
    // The length passed is in bytes, as std::string counts them, which is what fromUTF8 expects.
    host.drawText (g, juce::String::fromUTF8 (text.data(), (int) text.size()), toJuce (area), host.font (font.size),
                   tracking, justification);
}

void CabPicker::Drawn::drawIcon (const ui::String& key, const ui::Rect& area, std::uint32_t argb, float angle,
                                 ui::Point pivot)
{
    ui::drawMicDrawing (g, key, area, argb, angle, pivot);
}

void CabPicker::paint (juce::Graphics& g, const Panel::Catalogue& catalogue, int index, const Panel::Setup& setup,
                       juce::Rectangle<float> area, float opacity)
{
    // This comes before any drawing because paintTile takes its colours from the shared look.
    useHostLook();
    // The opacity applies to the finished sketch as a whole, so overlapping shapes do not show
    // through one another because of it. The layer must be ended on every path, which is why a bad
    // index skips the drawing instead of returning early.
    g.beginTransparencyLayer (opacity);
    Drawn drawn (g);
    if (index >= 0 && (size_t) index < catalogue.cabinets.size())
    {
        const auto& entry = catalogue.cabinets[(size_t) index];
        const auto extents = extentsOf (catalogue);
        // The largest cabinet may take half the area's width and all its height; smaller ones keep
        // their true proportion to it. An area of 400 by 150 with extents of 0.8 by 0.8 gives
        // min(250, 187.5), so a cabinet 0.4 wide is drawn 75 pixels wide. The valid index ensures
        // that the catalogue has a cabinet to measure.
        const float s = std::min (area.getWidth() * 0.5f / extents.width, area.getHeight() / extents.height);
        const float w = entry.width * s, h = entry.height * s;
        paintTile (drawn, catalogue, entry, { area.getRight() - 28.0f - w, area.getBottom() - h, w, h }, setup, 0.55f,
                   10.0f);
    }
    g.endTransparencyLayer();
}

void CabPicker::paintTile (ui::Graphics& g, const Panel::Catalogue& catalogue, const Panel::CabinetEntry& entry,
                           const ui::Rect& rect, const Panel::Setup& setup, float fillOpacity, float markerDiameter)
{
    const auto& look = ui::look();
    // The scale comes from the width alone, so the rectangle must have the cabinet's own
    // proportions or drivers and port will be misplaced vertically.
    const float s = rect.width / entry.width;
    const float cx = rect.x + rect.width / 2.0f, cy = rect.y + rect.height / 2.0f;
    // Catalogue positions count from the cabinet's centre with y upwards; this maps them to pixels
    // with y downwards.
    const auto at = [&] (float x, float y) { return ui::Point { cx + x * s, cy - y * s }; };

    const float corner = entry.family == 1 ? 4.0f : 2.0f;
    g.setColour (ui::scaled (look.surface, fillOpacity));
    g.fillRoundedRect (rect, corner);
    g.setColour (ui::scaled (look.sunken, fillOpacity));
    g.fillRoundedRect (shrunk (rect, std::max (0.025f * s, 1.5f)), 1.5f);
    g.setColour (look.violetSoft);
    g.drawRoundedRect (rect, corner, 1.0f);

    // A port where the cabinet's own back has one, or where the back is switched to ported;
    // a cabinet without a port of its own shows it just above its bottom edge.
    const int own = Panel::ownBack (catalogue, entry);
    // With an own back of 0 and no port, a setting of 1 shows a port while -1 and 0 show none.
    // With an own back of 1 and a port, -1 and 1 show it while 0, 2 and 3 hide it.
    const bool port = (setup.back < 0 && entry.hasPort) || (setup.back == own && entry.hasPort)
                      || (setup.back != own && setup.back == 1);
    if (port)
    {
        const float px = entry.hasPort ? entry.portX : 0.0f;
        const float py = entry.hasPort ? entry.portY : 0.045f - entry.height / 2.0f;
        // The slot stays centred on px, keeps 0.02 clear of the nearer side and is never wider
        // than 0.2. In a cabinet 0.5 wide, a port at 0 gets 0.2 and one at 0.15 gets 0.16.
        const float slotWidth = s * std::min ((entry.width / 2.0f - std::abs (px)) * 2.0f - 0.04f, 0.2f);
        g.setColour (0xff000000u);
        g.fillRoundedRect (centredRect (at (px, py), slotWidth, std::max (0.035f * s, 2.0f)), 1.0f);
    }

    const float r = entry.driverRadius * s;
    g.setColour (ui::withAlpha (look.violet, 217));
    for (const auto& [x, y] : entry.drivers)
    {
        // circle takes diameters: this is the driver's rim, and the next circle is a centre a
        // quarter of its radius.
        g.drawEllipse (ui::circle (at (x, y), 2.0f * r), 1.0f);
        g.drawEllipse (ui::circle (at (x, y), r / 2.0f), 0.8f);
    }

    // Microphone A's flag is enough here, because the horn setting is carried in both microphones.
    if (entry.hasHorn)
        paintHorn (g, at (entry.hornX, entry.hornY), s,
                   setup.a.horn ? ui::withAlpha (look.violetLight, 230) : ui::withAlpha (look.textFaint, 102));

    // B first, so that A lies on top.
    const auto origin = entry.drivers.empty() ? at (0.0f, 0.0f) : at (entry.drivers[0].first, entry.drivers[0].second);
    for (const bool isA : { false, true })
    {
        const auto& mic = isA ? setup.a : setup.b;
        if (! (isA ? setup.aOn : setup.bOn))
            continue;
        g.setColour (isA ? look.accent : look.violetLight);
        // Microphone positions count in driver radii from the first driver, or from the cabinet's
        // centre when it has no drivers. With r at 40 pixels, an x of -0.3 puts the dot 12 pixels
        // to the left.
        g.fillEllipse (ui::circle ({ origin.x + mic.x * r, origin.y - mic.y * r }, markerDiameter));
    }
}

// Layers go from back to front: dark flange, faint tint, mouth, throat, then the outlines, so no
// fill covers a line. The colour's own alpha sets the strength of tint and outlines alike: 230
// gives a tint of 23 and a throat line of 184.
void CabPicker::paintHorn (ui::Graphics& g, ui::Point centre, float s, std::uint32_t colour)
{
    // Line thickness follows the scale within limits, so it stays visible on tiny sketches and
    // fine on large ones: 1 pixel at a scale of 100, never below 0.7 or above 1.2.
    const float v = std::clamp (0.01f * s, 0.7f, 1.2f);
    const auto flange = centredRect (centre, 0.12f * s, 0.065f * s);
    const auto mouth = centredRect ({ centre.x, centre.y - 0.004f * s }, 0.075f * s, 0.038f * s);
    const auto throat = centredRect ({ centre.x, centre.y - 0.007f * s }, 0.03f * s, 0.016f * s);
    g.setColour (0x99000000u);
    g.fillRoundedRect (flange, 0.014f * s);
    g.setColour (ui::scaled (colour, 0.1));
    // The tint stops v short of the edge, which leaves a dark rim under the flange's outline.
    g.fillRoundedRect (shrunk (flange, v), 0.012f * s);
    g.setColour (0x73000000u);
    g.fillRoundedRect (mouth, 0.009f * s);
    g.setColour (0xff000000u);
    g.fillRoundedRect (throat, 0.005f * s);
    g.setColour (ui::scaled (colour, 0.45));
    g.drawRoundedRect (mouth, 0.009f * s, 0.7f * v);
    g.setColour (ui::scaled (colour, 0.8));
    g.drawRoundedRect (throat, 0.005f * s, 0.7f * v);
    g.setColour (colour);
    g.drawRoundedRect (flange, 0.014f * s, v);
}

// Writes into the process's one look, so other painters that use it see the host's colours too. It
// runs on each paint, which is how changed host colours reach the sketches.
void CabPicker::useHostLook()
{
    auto& drawing = ui::look();
    const auto& host = hostLook();
    // Colours are matched by position, so the host's array must hold at least colourCount entries
    // in the slot order of Look.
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
