/*
 * Polls a cabinet description four times a second and shows that cabinet as a small cream
 * silhouette. refresh looks up the cabinet and drops the old picture, but nothing new is drawn
 * until paint finds that the device scale differs from the kept picture's; render then paints the
 * picker's tile into an offscreen image, and creamSilhouette recolours and crops it. The name,
 * index, picture and scale change together, and a scale of 0 marks the picture as out of date.
 */
#include "amps/halvor/CabSketch.h"

#include "panel/ui/CabPicker.h"
#include "panel/ui/Sketch.h"
#include "processor/AmpProcessor.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
namespace
{
constexpr float inset = 6.0f;

// The result is at least 1, so it can't equal the 0 that refresh leaves in sketchScale, and the
// first paint of a new cabinet renders. clamp alone would let NaN through, hence the finite test.
float deviceScale (float s)
{
    return std::isfinite (s) ? std::clamp (s, 1.0f, 4.0f) : 1.0f;
}
} // namespace

SketchModel sketchModel (const juce::String& description, const pallon::Panel::Catalogue& own)
{
    SketchModel model;
    const auto cabinet = AmpProcessor::loadCabinetDescription (description);
    if (! cabinet.valid)
        return model;
    const auto& box = cabinet.state.box;
    const auto& bass = pallon::Panel::bassSetup();
    const auto& guitar = pallon::Panel::guitarSetup();
    model.catalogue = bass.hasBox (box) ? &bass : guitar.hasBox (box) ? &guitar
                                                                      : &own;
    // Drawn from its own catalogue, handed on explicitly: another editor in the same host keeps
    // the catalogue it draws from.
    auto view = pallon::cabinetSketch (*model.catalogue, cabinet.state);
    model.index = view.index;
    model.setup = std::move (view.setup);
    return model;
}

juce::Image creamSilhouette (const juce::Image& drawing)
{
    if (! drawing.isValid())
        return {};
    auto image = drawing.convertedToFormat (juce::Image::ARGB);
    // convertedToFormat hands back the same shared pixels when the drawing is already ARGB, so
    // without this copy the loop would recolour the caller's image.
    image.duplicateIfShared();
    const auto ink = juce::Colour (cream);
    // The box starts inside out, so right < left after the loop means that no pixel counted.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y); // un-premultiplied
                const float l = 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
                // A luminance of 0.1 or less vanishes and one of 0.65 or more keeps its full
                // alpha; an opaque grey of 0.21 gives 0.11 / 0.55 = 0.2 and is stored as alpha 51.
                const float level = std::clamp ((l - 0.1f) / 0.55f, 0.0f, 1.0f) * (float) c.getAlpha() / 255.0f;
                pixels.setPixelColour (x, y, ink.withAlpha ((juce::uint8) std::min (255L, std::lround (255.0f * level))));
                if (level > 0.01f)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
            }
    }
    if (right < left)
        return image;
    return image.getClippedImage (juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1));
}

CabSketch::CabSketch (const pallon::Panel::Catalogue& catalogue) : own (catalogue)
{
    setComponentID ("cabinet-picture");
    setInterceptsMouseClicks (false, false);
    startTimer (250);
}

CabSketch::~CabSketch()
{
    stopTimer();
}

void CabSketch::refresh()
{
    const auto now = nameSource ? nameSource() : juce::String();
    if (now == shownName)
        return;
    shownName = now;
    cabinet = sketchModel (shownName, own).index;
    sketch = {};
    sketchScale = 0.0f;
    repaint();
}

void CabSketch::render (float scale)
{
    const float s = deviceScale (scale);
    const auto model = sketchModel (shownName, own);
    sketch = {};
    // Stored before the early returns, so a cabinet that can't be drawn is not tried again at
    // every paint.
    sketchScale = s;
    if (model.index < 0 || model.catalogue == nullptr)
        return;
    float a = 0.0f, b = 0.0f;
    for (const auto& entry : model.catalogue->cabinets)
    {
        a = std::max (a, entry.width);
        b = std::max (b, entry.height);
    }
    if (! (a > 0.0f && b > 0.0f))
        return;
    // One scale for every cabinet of the catalogue, so the largest fills the component.
    const float k = std::min (std::max ((float) getWidth() - 2.0f * inset, 0.0f) / a,
                              std::max ((float) getHeight() - 2.0f * inset, 0.0f) / b);
    const float w = 2.0f * k * a + 31.0f, h = k * b;
    // The 6 is the 3-unit margin on both sides of the tile's rectangle below; creamSilhouette
    // crops what stays empty.
    const int iw = (int) std::lround ((w + 6.0f) * s), ih = (int) std::lround ((h + 6.0f) * s);
    if (iw <= 0 || ih <= 0)
        return;
    juce::Image drawing (juce::Image::ARGB, iw, ih, true);
    {
        juce::Graphics g (drawing);
        g.addTransform (juce::AffineTransform::scale (s));
        pallon::CabPicker::paint (g, *model.catalogue, model.index, model.setup, { 3.0f, 3.0f, w, h }, 1.0f);
    }
    sketch = creamSilhouette (drawing);
}

juce::Rectangle<float> CabSketch::placeAt (float s) const
{
    if (! sketch.isValid())
        return {};
    const float iw = (float) sketch.getWidth(), ih = (float) sketch.getHeight();
    // Rounded in device pixels and divided back, so the picture's pixels fall on the screen's. For
    // a component 100 wide, s = 2 and an image 61 pixels wide, x is 50 − 15.25 = 34.75, which is
    // pixel 69.5; it moves to pixel 70 and x becomes 35.
    const float x = std::round ((std::max ((float) getWidth() - 2.0f * inset, 0.0f) / 2.0f + inset - iw / (2.0f * s)) * s) / s;
    const float y = std::round ((std::max ((float) getHeight() - 2.0f * inset, 0.0f) / 2.0f + inset - ih / (2.0f * s)) * s) / s;
    return { x, y, iw / s, ih / s };
}

void CabSketch::paint (juce::Graphics& g)
{
    if (cabinet < 0)
        return;
    const float s = deviceScale (g.getInternalContext().getPhysicalPixelScaleFactor());
    if (std::abs (s - sketchScale) > 0.0001f)
        render (s);
    if (sketch.isValid())
        g.drawImage (sketch, placeAt (s), juce::RectanglePlacement::stretchToFit);
}
} // namespace halvor
