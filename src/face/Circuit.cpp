/*
 * Turns a comma-separated text into pairs of kind and count and paints them as a strip of stroked
 * icons. Kind numbers link the steps: the word table gives the parser a number, the number finds a
 * colour and an icon name, and the name finds the paths. Those are parsed from SVG text once and
 * shared by later paints. Parsing, counting and painting each apply the cell limit themselves, so
 * a circuit that did not come from the parser is held to it too.
 */
#include "face/Circuit.h"

#include <algorithm>
#include <limits>

namespace scope
{
namespace
{
// Joins a kind number to its stroke colour and icon name. The name must equal one in the icon
// table, or the painter uses up the cell and leaves it blank.
struct Kind
{
    int kind;
    const char* icon;
    juce::uint32 colour;
};

// A new kind needs a row here, a word in elementKind and an entry of the same name among the icon
// texts.
constexpr Kind kinds[] { { 1, "tube", 0xfff2c793 }, { 2, "bjt", 0xffc3dbf6 }, { 3, "fet", 0xffc3edcf }, { 4, "dsp", 0xfff2b8b4 }, { 5, "diode", 0xffeef0f4 }, { 6, "ic", 0xfff2b8e0 }, { 7, "transformer", 0xffbdeee9 }, { 8, "tape", 0xffdcccff } };

// Searches by number rather than by index, so the rows may stand in any order. Null for 0 and
// unlisted numbers, which callers must check.
const Kind* kindOf (int kind)
{
    for (const auto& k : kinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// The count at the start of a text: digits after an optional sign, saturating at the int's
// limits instead of wrapping; 0 when the text does not start with a number.
int leadingCount (const juce::String& text)
{
    auto p = text.getCharPointer();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    // Wider than int so that the step before the cut cannot overflow: at most 2147483647 * 10 + 9.
    // Characters after the digits are ignored, so "12abc" gives 12.
    long long value = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        digits = true;
        value = std::min<long long> (value * 10 + (*p - '0'), std::numeric_limits<int>::max());
    }
    if (! digits)
        return 0;
    // The value is at most 2147483647, so its negation fits an int as well.
    return negative ? -(int) value : (int) value;
}

// The circle most icons sit in.
constexpr const char* ring = "M50 9 C72.55 9 91 27.45 91 50 C91 72.55 72.55 91 50 91 C27.45 91 9 72.55 9 50 C9 27.45 27.45 9 50 9 Z";

struct IconText
{
    const char* name;
    std::vector<const char*> paths;
};

// Some leads run outside the 100-unit box, such as the tube's from -8 to 108; the painter's inset
// leaves room for them.
const IconText iconTexts[] {
    { "tube",
      { ring, "M24.58 32.78 L75.42 32.78 M50 32.78 L50 -8 M32.206 62.3 L50 71.32 L67.794 62.3 M50 71.32 L50 108 M13.1 50 L-8 50",
        "M24.58 50 L31.843 50 M39.106 50 L46.369 50 M53.631 50 L60.894 50 M68.157 50 L75.42 50" } },
    { "bjt",
      { ring, "M42.62 32.78 L42.62 67.22 M-8 50 L42.62 50 M42.62 39.34 L70.5 24.58 L70.5 -8 M42.62 60.66 L70.5 75.42 L70.5 108",
        "M55.166 67.302 L66.803 63.317 M55.166 67.302 L58.412 79.166" } },
    { "fet",
      { ring, "M54.1 31.14 L54.1 68.86 M-8 50 L53.28 50 M54.1 37.7 L83.62 37.7 L83.62 4 M54.1 62.3 L83.62 62.3 L83.62 96",
        "M40.98 41.8 L53.28 50 L40.98 58.2" } },
    { "ic",
      { "M22.325 15.15 L83.825 50 L22.325 84.85 L22.325 70.664 M22.325 60.004 L22.325 15.15",
        "M-3 34.666 L22.325 34.666 M-3 65.334 L16.995 65.334 M83.825 50 L103 50",
        "M22.325 60.004 C25.256 60.004 27.655 62.403 27.655 65.334 C27.655 68.266 25.256 70.664 22.325 70.664 C19.393 70.664 16.995 "
        "68.266 16.995 65.334 C16.995 62.403 19.393 60.004 22.325 60.004 Z" } },
    { "dsp",
      { "M16.79 29.475 C16.79 25.543 20.008 22.325 23.94 22.325 L76.06 22.325 C79.993 22.325 83.21 25.543 83.21 29.475 L83.21 70.525 "
        "C83.21 74.457 79.993 77.675 76.06 77.675 L23.94 77.675 C20.008 77.675 16.79 74.457 16.79 70.525 Z",
        "M2.85 34.502 L16.79 34.502 M83.21 34.502 L97.15 34.502 M2.85 50 L16.79 50 M83.21 50 L97.15 50 M2.85 65.498 L16.79 65.498 "
        "M83.21 65.498 L97.15 65.498",
        "M29.202 36.716 L33.602 36.716 M29.37 35.874 L33.435 37.558 M29.847 35.16 L32.958 38.272 M30.56 34.683 L32.244 38.749 "
        "M31.402 34.516 L31.402 38.916 M32.244 34.683 L30.56 38.749 M32.958 35.16 L29.847 38.272 M33.435 35.874 L29.37 37.558" } },
    { "diode", { "M25.81 23.76 L74.19 50 L25.81 76.24 Z", "M74.19 23.76 L74.19 76.24 M-3 50 L25.81 50 M74.19 50 L103 50" } },
    { "transformer",
      { "M28 23 C32.95 23 37 27.05 37 32 C37 36.95 32.95 41 28 41 C32.95 41 37 45.05 37 50 C37 54.95 32.95 59 28 59 C32.95 59 37 "
        "63.05 37 68 C37 72.95 32.95 77 28 77 M72 23 C67.05 23 63 27.05 63 32 C63 36.95 67.05 41 72 41 C67.05 41 63 45.05 63 50 C63 "
        "54.95 67.05 59 72 59 C67.05 59 63 63.05 63 68 C63 72.95 67.05 77 72 77 M43 19 L43 81 M57 19 L57 81 M28 23 L-3 23 M28 77 L-3 "
        "77 M72 23 L103 23 M72 77 L103 77" } },
    { "tape",
      { "M50 9 C72.55 9 91 27.45 91 50 C91 72.55 72.55 91 50 91 C27.45 91 9 72.55 9 50 C9 27.45 27.45 9 50 9 Z M50 21.5 C54.675 21.5 "
        "58.5 25.325 58.5 30 C58.5 34.675 54.675 38.5 50 38.5 C45.325 38.5 41.5 34.675 41.5 30 C41.5 25.325 45.325 21.5 50 21.5 Z "
        "M67.321 51.5 C71.996 51.5 75.821 55.325 75.821 60 C75.821 64.675 71.996 68.5 67.321 68.5 C62.646 68.5 58.821 64.675 58.821 "
        "60 C58.821 55.325 62.646 51.5 67.321 51.5 Z M32.679 51.5 C37.354 51.5 41.179 55.325 41.179 60 C41.179 64.675 37.354 68.5 "
        "32.679 68.5 C28.004 68.5 24.179 64.675 24.179 60 C24.179 55.325 28.004 51.5 32.679 51.5 Z",
        "M47.8 50 L52.2 50 M47.967 49.158 L52.033 50.842 M48.444 48.444 L51.556 51.556 M49.158 47.967 L50.842 52.033 M50 47.8 L50 "
        "52.2 M50.842 47.967 L49.158 52.033 M51.556 48.444 L48.444 51.556 M52.033 49.158 L47.967 50.842",
        "M50 91 L108 91" } },
};
} // namespace

// Compares the whole word, so "tubes" matches nothing.
int elementKind (const juce::String& word)
{
    static const std::pair<const char*, int> words[] { { "tube", 1 }, { "bjt", 2 }, { "pnp", 2 }, { "npn", 2 }, { "fet", 3 }, { "dsp", 4 }, { "diode", 5 }, { "ic", 6 }, { "transformer", 7 }, { "tape", 8 } };
    const auto w = word.trim().toLowerCase();
    for (const auto& [text, kind] : words)
        if (w == text)
            return kind;
    return 0;
}

// "tube:3, diode, bjt:0, npn:40" gives {1, 3}, {5, 1}, {2, 12}. Repeated names stay separate
// elements, and the total is not limited here, only each count.
Circuit parseCircuit (const juce::String& text)
{
    Circuit circuit;
    for (const auto& raw : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto piece = raw.trim();
        if (piece.isEmpty())
            continue;
        // Only the first colon splits, so "tube:3:4" counts 3. A name without a colon counts once,
        // while "tube:" reads as 0 and is dropped.
        const int colon = piece.indexOfChar (':');
        const int kind = elementKind (colon < 0 ? piece : piece.substring (0, colon));
        const int count = colon < 0 ? 1 : leadingCount (piece.substring (colon + 1).trim());
        if (kind != 0 && count > 0)
            circuit.push_back ({ kind, std::min (count, maxCircuitCells) });
    }
    return circuit;
}

// The sum is cut at each addition: counts 8 and 7 give 12, not 15. A default-constructed element
// adds nothing.
int circuitCount (const Circuit& circuit)
{
    int n = 0;
    for (const auto& e : circuit)
        if (e.kind != 0 && e.count > 0)
            n = std::min (n + e.count, maxCircuitCells);
    return n;
}

// The lower bound wins over the fit: 12 cells along 96 would be 8 each, but get 9 and need 108, so
// the painter shortens the last ones. Zero cells return early, which avoids the division.
float cellSize (int n, float length, float largest)
{
    if (n <= 0)
        return largest;
    const float s = std::min (length / (float) n, largest);
    return s < 9.0f ? 9.0f : s;
}

const std::vector<CircuitIcon>& circuitIcons()
{
    // A function-local static: its first construction is guarded by the language.
    static const std::vector<CircuitIcon> icons = [] {
        std::vector<CircuitIcon> table;
        for (const auto& icon : iconTexts)
        {
            CircuitIcon entry { icon.name, {} };
            for (const char* path : icon.paths)
                entry.paths.push_back (juce::Drawable::parseSVGPath (path));
            table.push_back (std::move (entry));
        }
        return table;
    }();
    return icons;
}

juce::Colour circuitColour (int kind)
{
    const auto* k = kindOf (kind);
    return juce::Colour (k != nullptr ? k->colour : 0u);
}

// Shrinks the caller's area in place, so what remains can be used for further layout. An unknown
// kind or a count below 1 takes no cell.
void paintCircuit (juce::Graphics& g, juce::Rectangle<float>& area, const Circuit& circuit, bool vertical, float cell)
{
    if (circuit.empty())
        return;
    // For a cell of 50 the inset is 6 and the icon scale 0.38, so a lead that ends 8 units outside
    // the box reaches about 3 into the inset and stays within the cell.
    const float inset = 0.12f * cell;
    int drawn = 0;
    for (const auto& element : circuit)
    {
        const auto* kind = kindOf (element.kind);
        if (kind == nullptr || element.count <= 0)
            continue;
        const CircuitIcon* icon = nullptr;
        for (const auto& i : circuitIcons())
            if (i.name == kind->icon)
                icon = &i;
        // n counts within the element, drawn across the whole strip: 8 tubes followed by 7 diodes
        // show 8 and 4.
        for (int n = 0; n < element.count && drawn < maxCircuitCells; ++n, ++drawn)
        {
            juce::Rectangle<float> box;
            if (vertical)
            {
                const float m = std::min (area.getHeight(), cell);
                box = area.removeFromTop (m);
            }
            else
            {
                const float m = std::min (area.getWidth(), cell);
                box = area.removeFromLeft (m);
            }
            const float cx = box.getX() + inset, cy = box.getY() + inset;
            // The inset comes from the full cell, so a shortened last cell can be smaller than
            // both insets: 10 left of a cell of 50 would give -2 without the clamp.
            const float cw = std::max (box.getWidth() - 2.0f * inset, 0.0f), ch = std::max (box.getHeight() - 2.0f * inset, 0.0f);
            // The cell has already been taken from the area, so a kind without paths leaves a gap
            // and the later icons keep their places.
            if (icon == nullptr || icon->paths.empty())
                continue;
            // Half the side of the largest square that fits; the 100-unit box is scaled onto it
            // and centred in the space inside the inset.
            const float c = std::min (cw, ch) / 2.0f;
            const auto placed = juce::AffineTransform::scale (c / 50.0f).translated (cx + cw / 2.0f - c, cy + ch / 2.0f - c);
            g.setColour (juce::Colour (kind->colour));
            // The transform is applied to the points before stroking, so the width is in target
            // units: about 2.1 for a cell of 50, and never under 1.
            for (const auto& path : icon->paths)
                g.strokePath (path, juce::PathStrokeType (std::max (0.11f * c, 1.0f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                              placed);
        }
        // The inner condition ends only the current element; this ends the strip.
        if (drawn >= maxCircuitCells)
            break;
    }
}
} // namespace scope
