/*
 * Draws the embedded microphone SVGs in a single colour. A draw request looks up its key in a
 * cache of parsed drawings, and a miss parses the embedded text once. Keys ending in "-solid" have
 * no text of their own: theirs is derived by editing the plain drawing's text, and is cached too.
 * Cached drawings stay black, because each paint recolours a fresh copy.
 */
#include "panel/ui/MicDrawings.h"

#include "MicDrawingData.h"

#include <cmath>
#include <memory>

namespace pallon::ui
{
namespace
{
const std::string solidSuffix = "-solid";

struct Caches
{
    std::map<juce::String, std::unique_ptr<juce::Drawable>> parsed; // null when the text did not parse
    // Filed under the full key, suffix included.
    std::map<std::string, std::string> silhouettes;
    int parses = 0;
};

Caches& caches()
{
    static Caches theCaches;
    return theCaches;
}

// The drawing as one flat shape: every opacity full and the white highlights black, so that
// recolouring turns it all into the drawing colour.
const std::string* silhouetteOf (const std::string& key)
{
    auto& silhouettes = caches().silhouettes;
    // A std::map never moves its entries, so the pointer handed out stays valid when later
    // silhouettes are added.
    if (const auto found = silhouettes.find (key); found != silhouettes.end())
        return &found->second;
    const auto& drawings = micDrawings();
    // "sm57-solid" has 10 characters; taking off the suffix's 6 leaves "sm57". The key must be at
    // least as long as the suffix, which drawingOf checks before it calls.
    const auto plain = drawings.find (key.substr (0, key.size() - solidSuffix.size()));
    if (plain == drawings.end())
        return nullptr;
    auto text = plain->second;
    setEveryAttribute (text, "fill-opacity");
    setEveryAttribute (text, "stroke-opacity");
    // Black is needed because recolourFill leaves every other colour alone. Both strings have 7
    // characters, so the replacement shifts nothing and the search can resume at the same place.
    for (auto at = text.find ("#ffffff"); at != std::string::npos; at = text.find ("#ffffff", at))
        text.replace (at, 7, "#000000");
    return &silhouettes.emplace (key, std::move (text)).first->second;
}

const juce::Drawable* drawingOf (const std::string& key)
{
    auto& parsed = caches().parsed;
    const auto name = juce::String::fromUTF8 (key.data(), (int) key.size());
    // A null entry is a hit as well, so a text that failed to parse is not tried again at every
    // paint.
    if (const auto found = parsed.find (name); found != parsed.end())
        return found->second.get();

    const std::string* text = nullptr;
    const auto& drawings = micDrawings();
    if (const auto found = drawings.find (key); found != drawings.end())
        text = &found->second;
    else if (key.size() > solidSuffix.size() && key.ends_with (solidSuffix))
        text = silhouetteOf (key);
    if (text == nullptr)
        return nullptr;

    // Counted before the result is known, so a failed parse counts too.
    ++caches().parses;
    auto drawing = juce::Drawable::createFromImageData (text->data(), text->size());
    return (parsed[name] = std::move (drawing)).get();
}

// The product of two alphas on the 0 to 255 scale: 128 under a colour of alpha 128 gives 64.25,
// stored as 64.
std::uint8_t scaledAlpha (std::uint8_t fillAlpha, std::uint8_t colourAlpha)
{
    // Halves go to the even neighbour, as nearbyint does in the default rounding mode.
    const double a = std::nearbyint ((double) fillAlpha / 255.0 * (double) colourAlpha);
    return (std::uint8_t) std::min (a, 255.0);
}
} // namespace

const std::map<std::string, std::string>& micDrawings()
{
    // Built on the first call and constant afterwards, so pointers to its texts stay valid.
    // "sm57.svg" is filed under "sm57".
    static const std::map<std::string, std::string> drawings = [] {
        std::map<std::string, std::string> made;
        for (int i = 0; i < micDrawingData::namedResourceListSize; ++i)
        {
            int size = 0;
            const char* data = micDrawingData::getNamedResource (micDrawingData::namedResourceList[i], size);
            juce::String file (micDrawingData::originalFilenames[i]);
            made.emplace (file.upToLastOccurrenceOf (".svg", false, false).toStdString(), std::string (data, (size_t) size));
        }
        return made;
    }();
    return drawings;
}

void setEveryAttribute (std::string& text, const std::string& name)
{
    // With the name "fill-opacity", fill-opacity="0.35" becomes fill-opacity="1".
    const auto opening = name + "=\"";
    // Each search goes on from the value just written, so a value already "1" ends the work.
    for (auto at = text.find (opening); at != std::string::npos;)
    {
        const auto value = at + opening.size();
        const auto close = text.find ('"', value);
        text.replace (value, close == std::string::npos ? std::string::npos : close - value, "1");
        at = text.find (opening, value);
    }
}

juce::FillType recolourFill (const juce::FillType& fill, juce::Colour colour)
{
    // Gradients and images have no single colour to replace.
    if (! fill.isColour())
        return fill;
    const auto c = fill.colour;
    // Alpha plays no part in this test: a fully transparent black is recoloured too, but its
    // scaled alpha stays 0, so it remains invisible.
    if (c.getRed() != 0 || c.getGreen() != 0 || c.getBlue() != 0)
        return fill;
    return juce::FillType (colour.withAlpha (scaledAlpha (c.getAlpha(), colour.getAlpha())));
}

void recolour (juce::Drawable& drawing, juce::Colour colour)
{
    // Only shapes carry a fill and a stroke; a group falls through to the loop over its children.
    if (auto* shape = dynamic_cast<juce::DrawableShape*> (&drawing))
    {
        shape->setFill (recolourFill (shape->getFill(), colour));
        shape->setStrokeFill (recolourFill (shape->getStrokeFill(), colour));
    }
    for (auto* child : drawing.getChildren())
        if (auto* inner = dynamic_cast<juce::Drawable*> (child))
            recolour (*inner, colour);
}

void drawMicDrawing (juce::Graphics& g, const String& key, const Rect& area, std::uint32_t argb, float angle,
                     Point pivot)
{
    const auto* drawing = drawingOf (key);
    if (drawing == nullptr)
        return;
    // Recolouring works in place and recognises only black, so a cached drawing coloured once
    // could not take another colour at the next paint.
    auto copy = drawing->createCopy();
    recolour (*copy, juce::Colour (argb));
    juce::Graphics::ScopedSaveState kept (g);
    // Added before drawing, so the pivot is in the caller's coordinates, like the area; the saved
    // state takes the rotation off again on return.
    g.addTransform (juce::AffineTransform::rotation (angle, pivot.x, pivot.y));
    copy->drawWithin (g, { area.x, area.y, area.width, area.height }, juce::RectanglePlacement::centred, 1.0f);
}

MicCacheFigures micCacheFigures()
{
    const auto& c = caches();
    return { c.parsed.size(), c.silhouettes.size(), c.parses };
}
} // namespace pallon::ui
