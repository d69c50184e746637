#pragma once

// Text-layout checks for faces: every glyph run a component tree paints, where it lands in the
// component's pixels, the clip it was drawn under and the component that drew it; then the runs
// that overlap one another or are cut.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace qmtest
{
/** One line of glyphs from one text draw. */
struct TextRun
{
    /** The characters drawn, spaces between words where the glyphs leave a gap for one. */
    juce::String text;
    /** The glyphs' ink, in the painted component's pixels after every transform. */
    juce::Rectangle<float> box;
    /** The bounds of the clip in force, in the same pixels. */
    juce::Rectangle<float> clip;
    /** The drawing component's bounds, in the same pixels (the box of its transformed corners). */
    juce::Rectangle<float> owner;
    /** Regions that opaque components above this one hide, in the same pixels. */
    juce::RectangleList<float> hidden;
    const juce::Component* component = nullptr;
    /** The component and its parents up to the painted one, outermost first. */
    juce::String path;
    /** Which draw call made it: the lines of one draw share it. */
    int draw = 0;
    /** Inside a scrolled view, where rows cut at the view's edge are normal. */
    bool scrolled = false;
};

/** A LowLevelGraphicsContext that passes every call to a software renderer over the image and
    keeps the glyph runs drawn through it. The painter names the component drawing. */
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    explicit RecordingContext (const juce::Image& image);
    ~RecordingContext() override;

    /** The component whose paint calls come next, its origin where the context's is now. */
    void setComponent (const juce::Component* component, const juce::String& path, bool scrolled);
    /** The runs so far; those that opaque paint later covered whole are left out. */
    std::vector<TextRun> runs() const;

    bool isVectorDevice() const override;
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override;
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;
    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override;
    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;
    void setFont (const juce::Font&) override;
    const juce::Font& getFont() override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** Paints the component and its children as the framework does (each child clipped to its
    bounds, opaque siblings above it cut out) through a recording context, at scale 1, and
    returns every visible glyph run. The picture, when asked for, is what was painted. */
std::vector<TextRun> textRuns (juce::Component& component, juce::Image* picture = nullptr);

/** One fault of the layout: two runs over each other, or one run cut. */
struct TextCollision
{
    enum Kind
    {
        overlap,
        cutByClip,
        cutByComponent
    };
    Kind kind;
    TextRun first, second; ///< second only for an overlap
    juce::String message;
};

/** The pairs of runs from different draws whose ink overlaps by more than a pixel each way
    (a text drawn again a pixel or two off, as a shadow or a highlight, is one text), and each
    run whose ink reaches more than a pixel past its clip or its component's bounds. */
std::vector<TextCollision> textCollisions (const std::vector<TextRun>& runs);

/** Success when the component's texts neither overlap nor are cut; otherwise every collision,
    one a line, prefixed by the state named. */
::testing::AssertionResult legible (juce::Component& component, const juce::String& state = {});
} // namespace qmtest
