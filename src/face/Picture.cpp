/*
 * Keeps a component's static art in an image at the screen's pixel scale and draws the live layer
 * over it on each paint. The image is rebuilt through paintStage when it is missing, the pixel
 * scale has moved or a subclass returns a new artRevision. The setters store state and pick the
 * refresh it needs: a new tone model drops the cache, while history and lit keys only ask for a
 * repaint. Art that depends on those two needs paintLive or a changed artRevision to show the new
 * state.
 */
#include "face/Picture.h"

#include "face/Theme.h"

#include <cmath>

namespace face
{
Picture::Picture()
{
    setInterceptsMouseClicks (false, false);
}

Picture::~Picture() = default;

juce::Colour Picture::backdropColour() const
{
    return ui::theme::plateText; // lavender, the plates' text colour
}

void Picture::paintArtOver (juce::Graphics&, float) {}
void Picture::paintLive (juce::Graphics&) {}

juce::Rectangle<int> Picture::historyArea() const
{
    return getLocalBounds();
}

int Picture::artRevision() const
{
    return 0;
}

juce::Image Picture::paintStage (float scale, bool withOver)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (stageWidth * scale), juce::roundToInt (stageHeight * scale),
                       true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Set during paintArt and cleared before paintArtOver, so code shared by several layers can
    // tell which pass it is in.
    paintingArt = true;
    paintArt (g, scale);
    paintingArt = false;
    if (withOver)
        paintArtOver (g, scale);
    return image;
}

void Picture::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Read before the art is painted, so a revision that moves during painting differs from
    // cacheRevision and rebuilds at the next paint.
    const int revision = artRevision();
    if (! cache.isValid() || std::abs (scale - cacheScale) > 0.001f || revision != cacheRevision)
    {
        cacheScale = scale;
        cacheRevision = revision;
        cache = paintStage (scale, true);
    }
    const juce::Rectangle<int> stage (0, 0, stageWidth, stageHeight);
    // The image holds physical pixels and is fitted back to stage units: at scale 2 its 3344 x
    // 1882 pixels fill 1672 x 941 units.
    if (g.clipRegionIntersects (stage))
        g.drawImage (cache, stage.toFloat());
    paintLive (g);
}

void Picture::setToneModel (const ToneModel& model)
{
    if (model == toneModel)
        return;
    toneModel = model;
    cache = {};
    repaint();
}

void Picture::setHistory (bool undoable, bool redoable, int active)
{
    if (undoable == canUndo && redoable == canRedo && active == activeRegister)
        return;
    canUndo = undoable;
    canRedo = redoable;
    activeRegister = active;
    repaint (historyArea());
}

void Picture::setLitKeys (const std::array<bool, 8>& lit)
{
    if (lit == litKeys)
        return;
    litKeys = lit;
    // The names are drawn live, over the cache, which stays valid.
    repaint();
}

juce::Image Picture::renderStage (float scale)
{
    return paintStage (scale, false);
}

void paintHistoryArrow (juce::Graphics& g, juce::Point<float> centre, float size, bool mirrored, juce::Colour colour)
{
    const float r = size;
    const auto at = [r] (float degrees) {
        const float a = juce::degreesToRadians (degrees);
        return juce::Point<float> (r * std::sin (a), -r * std::cos (a));
    };

    // Angles run clockwise from 12 o'clock, as juce::Path::addCentredArc takes them.
    juce::Path arc;
    arc.addCentredArc (0.0f, 0.0f, r, r, 0.0f, juce::degreesToRadians (-140.0f), juce::degreesToRadians (70.0f), true);

    const float a70 = juce::degreesToRadians (70.0f);
    const auto end = at (70.0f);
    // The unit tangent at the arc's 70 degree end, pointing clockwise; across is the radius there.
    // With size 10 the tip lies 8.5 past the end and the head is 10.54 wide.
    const juce::Point<float> along (std::cos (a70), std::sin (a70));
    const juce::Point<float> across (std::sin (a70), -std::cos (a70));
    const auto tip = end + along * (0.85f * r);
    const auto left = end + across * (0.527f * r);
    const auto right = end - across * (0.527f * r);
    juce::Path head;
    head.addTriangle (tip, left, right);

    auto frame = juce::AffineTransform::translation (centre);
    // Mirrors about the glyph's own origin before the move to centre; the other order would flip
    // the position as well.
    if (mirrored)
        frame = juce::AffineTransform::scale (-1.0f, 1.0f).followedBy (frame);

    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (0.26f * r, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  frame);
    g.fillPath (head, frame);
}
} // namespace face
