/*
 * Draws the sample console's art and derives the console's places from one shared table of named
 * spots and figures. The table is built once, on the first request, and only read after that. The
 * face painter walks its spots in order and cuts a well for each, while the places are filled by
 * looking the same spots up by name, so moving a spot moves both the picture and the control. The
 * art set stores painters as functions, so building it draws nothing; the drawing happens when a
 * caller runs them.
 */
#include "SampleFace.h"

#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/Plates.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace factoryart
{
namespace
{
using R = juce::Rectangle<float>;

constexpr float stageWidth = 1672.0f, stageHeight = 941.0f;
// Both sizes feed the key spots and the figures of the same names, so a hole and the control over
// it change size together.
constexpr float keySize = 34.0f, holeKeySize = 40.0f;

// A point field's spot: the square of the key's side centred on the point.
R around (float x, float y, float side) { return { x - side / 2.0f, y - side / 2.0f, side, side }; }

SampleFace makeFace()
{
    SampleFace f;
    // Names are matched as exact text, so a misspelt one raises no error: its well is still drawn,
    // but the place field keeps its default. Names must be unique, since a lookup stops at the
    // first match. A spot with no fourth value is a rounded rectangle; one marked round becomes
    // the ellipse inside its area.
    f.spots = {
        { "drive", { 160, 300, 250, 250 }, Well::knob, true },
        { "knobRow", { 450, 320, 760, 210 }, Well::strip },
        { "keys[0]", around (1290, 360, keySize), Well::key, true },
        { "keys[1]", around (1380, 360, keySize), Well::key, true },
        { "selectorRow", { 450, 610, 760, 60 }, Well::strip },
        { "holes[0]", around (1290, 450, holeKeySize), Well::key, true },
        { "holes[1]", around (1380, 450, holeKeySize), Well::key, true },
        { "holes[2]", around (1250, 530, holeKeySize), Well::key, true },
        { "holes[3]", around (1310, 530, holeKeySize), Well::key, true },
        { "holes[4]", around (1370, 530, holeKeySize), Well::key, true },
        { "holes[5]", around (1430, 530, holeKeySize), Well::key, true },
        { "sliders[0]", { 450, 720, 240, 44 }, Well::slot },
        { "sliders[1]", { 710, 720, 240, 44 }, Well::slot },
        { "sliders[2]", { 970, 720, 240, 44 }, Well::slot },
        { "sliderNames[0]", { 450, 780, 240, 30 }, Well::plate },
        { "sliderNames[1]", { 710, 780, 240, 30 }, Well::plate },
        { "sliderNames[2]", { 970, 780, 240, 30 }, Well::plate },
        { "inMeter", { 36, 290, 22, 430 }, Well::meter },
        { "inFader", { 72, 290, 40, 430 }, Well::slot },
        { "outFader", { 1560, 290, 40, 430 }, Well::slot },
        { "outMeter", { 1614, 290, 22, 430 }, Well::meter },
        { "tuner", { 500, 50, 672, 170 }, Well::window },
        { "lamps[0]", { 1466, 60, 36, 36 }, Well::socket, true },
        { "lamps[1]", { 1516, 60, 36, 36 }, Well::socket, true },
        { "lamps[2]", { 1566, 60, 36, 36 }, Well::socket, true },
        { "lamps[3]", { 1616, 60, 36, 36 }, Well::socket, true },
        { "version", { 1260, 50, 180, 34 }, Well::window },
        { "load", { 1260, 98, 180, 34 }, Well::window },
        { "memory", { 1260, 146, 180, 34 }, Well::window },
        { "preset", { 1260, 194, 180, 34 }, Well::window },
        { "gateDoor", { 160, 620, 250, 50 }, Well::plate },
        { "limiterDoor", { 1250, 620, 250, 50 }, Well::plate },
    };
    // Several sizes here are repeated as plain numbers in sampleConsoleSet and must change with
    // it: knobSize 110 is the side of the tone knob's picture, and the cap lengths 44 and 60 are
    // the sides of the two cap pictures.
    f.figures = {
        { "knobSize", 110.0f },
        { "knobNameY", 548.0f },
        { "keySize", keySize },
        { "holeKeySize", holeKeySize },
        { "selectorNameYUnder", 690.0f },
        { "selectorNameWidth", 90.0f },
        { "sliderCapLength", 44.0f },
        { "faderCapLength", 60.0f },
        { "meterDots", 16.0f },
        { "meterDotSize", 18.0f },
        { "lampDot", 28.0f },
        { "knobRow.pitch", 126.0f },
        { "knobRow.itemWidth", 110.0f },
        { "selectorRow.pitch", 90.0f },
        { "selectorRow.itemWidth", keySize },
    };
    // A rectangle from 80, 50 to 380, 220 with each corner cut by 30 units, its points listed in
    // order around the outline. The mark's area shares its centre, 230, 135, so the two should
    // move together.
    f.emblemFace = { { 110, 50 }, { 350, 50 }, { 380, 80 }, { 380, 190 }, { 350, 220 }, { 110, 220 }, { 80, 190 }, { 80, 80 } };
    f.emblemMark = { 150, 85, 160, 100 };
    return f;
}

// The engraved words of the panel: cut in, so dark with a lit lower edge.
struct Word
{
    const char* text;
    R area;
    float px = 17.9609375f;
};
// Each word's area is placed by hand against the spots and does not follow them. The first small
// IN, for example, spans 1459 to 1509, so its middle, 1484, is that of lamps[0], which starts at
// 1466 and is 36 wide. Move a spot and its word must be moved here too.
const Word words[] = {
    { "DRIVE", { 160, 562, 250, 26 } },
    { "IN", { 30, 258, 88, 22 } },
    { "OUT", { 1554, 258, 88, 22 } },
    { "TONE", { 450, 290, 760, 22 } },
    { "FILTER", { 1260, 312, 150, 22 } },
    { "HISTORY", { 1260, 402, 150, 22 } },
    { "IN", { 1459, 104, 50, 18 }, 13.0f },
    { "OUT", { 1509, 104, 50, 18 }, 13.0f },
    { "GATE", { 1559, 104, 50, 18 }, 13.0f },
    { "LIMIT", { 1609, 104, 50, 18 }, 13.0f },
    { "CONSOLE SAMPLE", { 1250, 880, 390, 28 } },
};

const face::TextShade engraved { juce::Colour (0x80ffffff), juce::Colour (0x60000000), 0.0f };

void drawWell (juce::Graphics& g, const Spot& spot)
{
    const auto colour = wellColour (spot.well);
    const auto area = spot.area;
    juce::Path shape;
    // The corner radius follows the shorter side, so long slots and small windows look alike: a
    // 240 by 44 slot gets 44 * 0.18, or 7.92.
    if (spot.round)
        shape.addEllipse (area);
    else
        shape.addRoundedRectangle (area, juce::jmin (area.getWidth(), area.getHeight()) * 0.18f);
    g.setColour (colour);
    g.fillPath (shape);
    // The cut's edge, inside the spot: shadowed where it sinks, lit where it is raised.
    const bool raised = spot.well == Well::plate;
    g.setColour (raised ? colour.brighter (0.35f) : colour.darker (0.6f));
    // A 2 unit stroke reaches 1 unit to either side of its path, so pulling the path in by 1 keeps
    // the whole line within the spot. The corner radius drops by the same 1 to stay parallel to
    // the outer shape, from 7.92 to 6.92 on a 44 high slot.
    juce::Path edge;
    if (spot.round)
        edge.addEllipse (area.reduced (1.0f));
    else
        edge.addRoundedRectangle (area.reduced (1.0f), juce::jmin (area.getWidth(), area.getHeight()) * 0.18f - 1.0f);
    g.strokePath (edge, juce::PathStrokeType (2.0f));
}

// Later steps cover earlier ones, so the order matters: the fill comes first, then the rim and
// screws, the wells, the emblem plate, and the words last so that nothing hides them.
void paintFace (juce::Graphics& g)
{
    const auto& f = sampleFace();
    g.fillAll (panelColour());
    // The panel's rim and its four corner screws.
    g.setColour (panelColour().darker (0.5f));
    g.drawRoundedRectangle (R (0, 0, stageWidth, stageHeight).reduced (7.0f), 10.0f, 2.0f);
    // The first entry spells out its type because the list's element type is deduced from it; the
    // bare braces after it convert to that type.
    for (const auto& p : { juce::Point<float> (22, 22), { stageWidth - 22, 22 }, { 22, stageHeight - 22 }, { stageWidth - 22, stageHeight - 22 } })
    {
        g.setColour (juce::Colour (0xff6d717a));
        g.fillEllipse (around (p.x, p.y, 14.0f));
        g.setColour (juce::Colour (0xff2a2d33));
        g.drawLine (p.x - 5, p.y - 5, p.x + 5, p.y + 5, 2.0f);
    }

    for (const auto& spot : f.spots)
        drawWell (g, spot);

    face::PlateStyle emblem;
    emblem.top = juce::Colour (0xffa9adb5);
    emblem.bottom = juce::Colour (0xff7d818a);
    emblem.engraving = { juce::Colour (0xff3b3e45), juce::Colour (0xff2c2f35), 0.6f, 0.5f, juce::Colour (0xffd8dbe0) };
    const auto plate = face::pathFromPoints (f.emblemFace);
    face::drawScrewPlate (g, plate, { { 110, 80 }, { 350, 80 }, { 110, 190 }, { 350, 190 } }, 12.0f, f.emblemMark,
                          artScale, emblem);

    for (const auto& w : words)
        face::drawShadedText (engraved, g, w.text, w.area, w.px, juce::Colour (0xff24272c), 0.08f);
}

// A round knob filling its square: a ridged skirt, a dark body and a lighter cap.
void paintKnob (juce::Graphics& g, float side)
{
    const R all (0, 0, side, side);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4e57), 0, 0, juce::Colour (0xff1b1d22), 0, side, false));
    g.fillEllipse (all);
    g.setColour (juce::Colour (0xff0e0f12));
    // The inset is half the stroke's width, so the outline's outer edge just touches the square
    // and is not clipped by the picture's border: at 250, an inset of 2.5 for a stroke of 5.
    g.drawEllipse (all.reduced (side * 0.01f), side * 0.02f);
    const auto body = all.reduced (side * 0.1f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff30333a), 0, body.getY(), juce::Colour (0xff15171b), 0,
                                             body.getBottom(), false));
    g.fillEllipse (body);
    const auto cap = all.reduced (side * 0.3f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8b9099), 0, cap.getY(), juce::Colour (0xff50545c), 0,
                                             cap.getBottom(), false));
    g.fillEllipse (cap);
}

// A cap filling its square: a rounded block with grip lines across it.
void paintCap (juce::Graphics& g, float side, int grips)
{
    const R all (0, 0, side, side);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd6d9de), 0, 0, juce::Colour (0xff8e929a), 0, side, false));
    g.fillRoundedRectangle (all, side * 0.14f);
    g.setColour (juce::Colour (0xff3a3d43));
    for (int i = 0; i < grips; ++i)
    {
        // Dividing by one more than the count leaves equal gaps above, between and below the
        // lines: three grips on a side of 60 fall at 15, 30 and 45. With no grips the loop never
        // runs and the cap stays plain.
        const float y = side * (float) (i + 1) / (float) (grips + 1);
        g.drawLine (side * 0.18f, y, side * 0.82f, y, side * 0.05f);
    }
}

// A lamp's glass dome filling its square.
void paintLamp (juce::Graphics& g, float side, juce::Colour colour)
{
    const R all (0, 0, side, side);
    // A radial gradient centred up and to the left of the middle, at 12.6, 10.8 for a side of 36,
    // gives the dome its highlight; it darkens towards the lower right corner.
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.6f), side * 0.35f, side * 0.3f, colour.darker (0.5f),
                                             side, side, true));
    g.fillEllipse (all);
    g.setColour (colour.darker (0.8f));
    g.drawEllipse (all.reduced (side * 0.03f), side * 0.06f);
}

// The side sets only the picture's size; the painter carries its own copy of the number, and the
// two must agree for the drawing to fill the square. The empty braces leave out the text maker
// that mark.svg uses.
ArtFile picture (const char* name, int side, std::function<void (juce::Graphics&)> paint)
{
    return { name, side, side, std::move (paint), {}, 90.0f };
}
} // namespace

// The pointer refers into the spots vector, so it holds only while that vector is unchanged; for
// the shared table that is the rest of the run. The name must not be null, as strcmp reads it.
const Spot* SampleFace::find (const char* name) const
{
    for (const auto& s : spots)
        if (std::strcmp (s.name, name) == 0)
            return &s;
    return nullptr;
}

float SampleFace::figure (const char* name, float fallback) const
{
    for (const auto& f : figures)
        if (std::strcmp (f.name, name) == 0)
            return f.value;
    return fallback;
}

const SampleFace& sampleFace()
{
    // Built on the first call, and the language makes that safe when several threads arrive at
    // once. Later calls return the same object.
    static const SampleFace face = makeFace();
    return face;
}

namespace
{
// Tells an array field's element kind whatever its length, which a plain is_same test cannot do
// without knowing the length. Types other than the two arrays below answer false to both.
template <typename T>
struct ArrayOf
{
    static constexpr bool rectangles = false, points = false;
};
template <std::size_t N>
struct ArrayOf<std::array<juce::Rectangle<float>, N>>
{
    static constexpr bool rectangles = true, points = false;
};
template <std::size_t N>
struct ArrayOf<std::array<juce::Point<float>, N>>
{
    static constexpr bool rectangles = false, points = true;
};
} // namespace

face::Console::Places samplePlaces()
{
    const auto& f = sampleFace();
    face::Console::Places places;
    // Gives the spot's area, or the fallback when no spot has the name. The fallback must be a
    // float rectangle, so point fields wrap their default in one first.
    const auto spotArea = [&] (const std::string& name, auto fallback) {
        const auto* spot = f.find (name.c_str());
        return spot != nullptr ? spot->area : fallback;
    };
    // The lambda is compiled once for each field type, and if constexpr drops the branches that
    // would not compile for it. A type that matches no branch is left alone. Whole number fields
    // are cut down from the float figure, 16.0 giving 16, and a vector of points takes the
    // emblem's outline whatever its name.
    face::Console::Places::forEachField (places, [&] (const char* name, auto& field) {
        using Field = std::decay_t<decltype (field)>;
        const std::string n (name);
        // The emblem's mark has its own member and is not among the spots, so it is picked out by
        // name before the general lookup.
        if constexpr (std::is_same_v<Field, juce::Rectangle<float>>)
            field = n == "emblemMark" ? f.emblemMark : spotArea (n, field);
        else if constexpr (std::is_same_v<Field, face::RowPlace>)
        {
            field.area = spotArea (n, field.area);
            // A row named knobRow looks up knobRow.pitch and knobRow.itemWidth, giving 126 and
            // 110. Each part falls back separately, so a table may set just one of them.
            field.pitch = f.figure ((n + ".pitch").c_str(), field.pitch);
            field.itemWidth = f.figure ((n + ".itemWidth").c_str(), field.itemWidth);
        }
        else if constexpr (std::is_same_v<Field, float>)
            field = f.figure (name, field);
        else if constexpr (std::is_same_v<Field, int>)
            field = (int) f.figure (name, (float) field);
        else if constexpr (std::is_same_v<Field, std::vector<juce::Point<float>>>)
            field = f.emblemFace;
        else if constexpr (std::is_same_v<Field, juce::Point<float>>)
            field = spotArea (n, juce::Rectangle<float>().withCentre (field)).getCentre();
        else if constexpr (ArrayOf<Field>::rectangles)
        {
            // Elements are looked up one by one as name[index], counting from 0, so any element
            // without a spot keeps its own default.
            for (size_t i = 0; i < field.size(); ++i)
                field[i] = spotArea (n + "[" + std::to_string (i) + "]", field[i]);
        }
        else if constexpr (ArrayOf<Field>::points)
        {
            // The default point becomes an empty rectangle centred on it, so getCentre returns it
            // unchanged when no spot is found. With a spot, holes[2] at 1230, 510 with side 40
            // gives 1250, 530.
            for (size_t i = 0; i < field.size(); ++i)
                field[i] = spotArea (n + "[" + std::to_string (i) + "]", juce::Rectangle<float>().withCentre (field[i])).getCentre();
        }
    });
    return places;
}

juce::Colour panelColour() { return juce::Colour (0xff3b3f47); }

juce::Colour wellColour (Well well)
{
    // With no default case, compilers can warn when a new kind is added without a colour. The
    // return after the switch covers values outside the enum. Only the plate is lighter than the
    // panel, which fits drawWell's treating it alone as raised.
    switch (well)
    {
        case Well::knob: return juce::Colour (0xff1d2026);
        case Well::strip: return juce::Colour (0xff292d34);
        case Well::key: return juce::Colour (0xff101114);
        case Well::slot: return juce::Colour (0xff16181c);
        case Well::meter: return juce::Colour (0xff0b0d10);
        case Well::window: return juce::Colour (0xff16232b);
        case Well::socket: return juce::Colour (0xff24262b);
        case Well::plate: return juce::Colour (0xff8a8e96);
    }
    return panelColour();
}

ArtSet sampleConsoleSet()
{
    ArtSet set;
    set.folder = "ConsoleSample";
    set.files.push_back ({ "face.webp", (int) stageWidth, (int) stageHeight, paintFace, {}, 90.0f });
    set.files.push_back (picture ("knob-drive.webp", 250, [] (juce::Graphics& g) { paintKnob (g, 250.0f); }));
    set.files.push_back (picture ("knob-tone.webp", 110, [] (juce::Graphics& g) { paintKnob (g, 110.0f); }));
    set.files.push_back (picture ("slider-cap.webp", 44, [] (juce::Graphics& g) { paintCap (g, 44.0f, 2); }));
    set.files.push_back (picture ("fader-cap.webp", 60, [] (juce::Graphics& g) { paintCap (g, 60.0f, 3); }));
    // The order is that of the lamps spots and the words under them: IN, OUT, GATE, LIMIT. The
    // loop's count of 4 must match this list.
    const juce::uint32 lampColours[] = { 0xffe0453c, 0xffe0453c, 0xff4fbf6a, 0xffe8913a };
    for (int i = 0; i < 4; ++i)
    {
        // Captured by value, because the painter may run after this loop's variable is gone.
        const auto colour = juce::Colour (lampColours[i]);
        set.files.push_back (picture (("lamp-" + std::to_string (i) + ".webp").c_str(), 36,
                                      [colour] (juce::Graphics& g) { paintLamp (g, 36.0f, colour); }));
    }
    // This file is text, so it has no size and no painter; the function in the next field returns
    // its contents instead.
    set.files.push_back ({ "mark.svg", 0, 0, {}, [] {
                              return juce::String (
                                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">\n"
                                  "  <circle cx=\"50\" cy=\"50\" r=\"44\" fill=\"none\" stroke=\"#c9b8f5\" stroke-width=\"8\"/>\n"
                                  "  <path d=\"M28 66 L50 28 L72 66 Z\" fill=\"#c9b8f5\"/>\n"
                                  "</svg>\n");
                          },
                           90.0f });
    set.files.push_back (midiCommands (true));
    return set;
}
} // namespace factoryart
