/*
 * Finds the text that a component tree paints and reports runs that overlap or are cut. `legible`
 * calls `textRuns`, which walks the tree in `paintTree`; the drawing calls land in a
 * `RecordingContext`, which forwards them to a software renderer and mirrors transform, clip and
 * fill in its `Impl`. Glyphs join the current run until `fresh` asks for a new one, and later
 * opaque paint marks earlier runs as hidden, so paint order matters. `setComponent` has to come
 * after the origin is moved and before the component paints. `textCollisions` then compares the
 * finished runs in device pixels.
 */
#include "support/ui/TextRuns.h"

#include "support/ui/UiKit.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <typeinfo>

namespace qmtest
{
namespace
{
using Box = juce::Rectangle<float>;

Box transformedBox (Box box, const juce::AffineTransform& t)
{
    // The result is the upright box round the transformed corners, so a rotation enlarges it: 10 x
    // 10 turned by 45 degrees becomes about 14.1 x 14.1.
    return box.transformedBy (t);
}

/** The characters the faces draw, found again from their glyph numbers. */
juce::juce_wchar characterOf (const juce::Font& font, int glyph)
{
    // Kept across calls, so the slow reverse lookup is built once per typeface pointer.
    static std::map<const juce::Typeface*, std::map<int, juce::juce_wchar>> maps;
    auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return '?';
    auto [entry, fresh] = maps.try_emplace (typeface.get());
    if (fresh)
    {
        const auto learn = [&] (juce::juce_wchar from, juce::juce_wchar to) {
            for (auto c = from; c <= to; ++c)
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
                // A character that shapes to several glyphs can't be found back from one number.
                // Where two characters share a glyph, `try_emplace` keeps the one learnt first, so
                // the order of the ranges below decides.
                if (glyphs.size() == 1)
                    entry->second.try_emplace (glyphs[0], c);
            }
        };
        // Starts after the space: `addGlyph` drops glyphs without an outline before it asks for
        // their character.
        learn (0x21, 0x7e);
        learn (0xa1, 0xff);
        learn (0x2010, 0x2044);
        learn (0x2190, 0x21ff);
        learn (0x2212, 0x2212);
        learn (0x25a0, 0x25ff);
        learn (0x2660, 0x266f);
    }
    // A glyph outside the learnt ranges, such as a ligature, reads as '?'.
    const auto found = entry->second.find (glyph);
    return found != entry->second.end() ? found->second : (juce::juce_wchar) '?';
}

bool opaque (const juce::FillType& fill)
{
    // Paint this nearly opaque hides what lies under it as far as reading goes.
    constexpr float hides = 0.85f;
    // Tested first for every kind of fill, so a faded gradient fails here even when its own
    // colours are solid.
    if (fill.getOpacity() < hides)
        return false;
    if (fill.isColour())
        return fill.colour.getFloatAlpha() >= hides;
    // One see-through colour stop is enough to make a gradient count as not covering. Image fills
    // drop to the `false` below.
    if (fill.isGradient())
        return fill.gradient != nullptr && fill.gradient->isOpaque();
    return false;
}

juce::String className (const juce::Component& c)
{
    // `Component` is polymorphic, so `typeid` gives the class of the actual object, not of the
    // reference.
    const char* mangled = typeid (c).name();
    int status = 0;
    // `__cxa_demangle` returns a buffer from `malloc`, which has to go back through `free`, not
    // `delete`. On failure the status isn't 0 and the mangled name is used instead.
    std::unique_ptr<char, void (*) (void*)> plain (abi::__cxa_demangle (mangled, nullptr, nullptr, &status), std::free);
    const auto full = status == 0 && plain != nullptr ? juce::String (plain.get()) : juce::String (mangled);
    return full.replace ("(anonymous namespace)::", "");
}

// Gives the class alone, or class and name: a `juce::Slider` named Gain becomes `juce::Slider
// "Gain"`.
juce::String labelOf (const juce::Component& c)
{
    const auto name = c.getName();
    const auto kind = className (c);
    return name.isEmpty() ? kind : kind + " \"" + name + "\"";
}
} // namespace

// Keeps a copy of the renderer's drawing state in device pixels beside the renderer itself. Each
// public method that changes state has to update both, or the recorded boxes drift away from the
// pixels.
struct RecordingContext::Impl
{
    explicit Impl (const juce::Image& image) : inner (image)
    {
        state.clip = image.getBounds().toFloat();
    }

    // What one save or layer puts on the stack and the matching restore brings back.
    struct State
    {
        // Maps the coordinates of the current drawing calls to device pixels.
        juce::AffineTransform transform;
        // A single box, so clips by path or by rectangle list are held as their bounds.
        Box clip;
        // Holes cut out of the clip, in device pixels. They are kept apart because a box can't
        // express them.
        juce::RectangleList<float> hidden;
        juce::FillType fill;
        bool layered = false; // inside a see-through layer: nothing painted there covers
    };

    struct Glyph
    {
        juce::juce_wchar character;
        Box box;
        // Font height in device pixels, the measure for deciding whether a gap is a space.
        float height;
    };

    // A run under construction. Its `run.text` stays empty until `result` joins the glyphs,
    // because spaces depend on the gaps between them.
    struct Run
    {
        TextRun run;
        std::vector<Glyph> glyphs;
        // Baseline point of the latest glyph; a jump in its y starts a new line.
        juce::Point<float> lastOrigin;
        // Decided from the fill at the run's first glyph.
        bool visibleInk = true;
        // Once set it stays set: later paint can't bring the text back.
        bool covered = false;
    };

    juce::LowLevelGraphicsSoftwareRenderer inner;
    State state;
    // Shared by `saveState` and `beginTransparencyLayer`, so saves and layers must be closed in
    // the reverse order of their opening.
    std::vector<State> stack;
    // Not part of `State`: after a restore it is read back from `inner`, which keeps the font with
    // its own saved states.
    juce::Font font;

    // This and the next three fields are set by `setComponent` and copied into each new run.
    // Restoring a state doesn't bring them back, so the painter has to name the component again
    // after painting children.
    const juce::Component* component = nullptr;
    juce::String path;
    Box owner;
    bool scrolled = false;

    std::vector<Run> runs;
    // Number of the latest draw. The lines of one draw carry the same number, which keeps
    // `textCollisions` from comparing them with each other.
    int draws = 0;
    bool fresh = true; // the next glyph starts a new draw

    // Can only shrink the clip; it grows again when a saved state is restored.
    void clipTo (Box deviceArea) { state.clip = state.clip.getIntersection (deviceArea); }

    /** Opaque paint over a device area: the part of each earlier run under it is hidden, and
        a run hidden whole is covered. */
    void cover (Box area, const std::function<bool (Box)>& hides)
    {
        // Paint inside a see-through layer lets the text below shine through, whatever its own
        // fill.
        if (state.layered || ! opaque (state.fill))
            return;
        for (auto& r : runs)
        {
            if (r.covered)
                continue;
            // Only `runs` recorded so far are visited, so a background painted before its text
            // hides nothing.
            const auto under = r.run.box.getIntersection (area).getIntersection (state.clip);
            // Shrinking by a quarter pixel keeps the corner tests in `hides` off the exact edge of
            // the shape, where rounding could decide either way.
            if (under.getWidth() <= 0.0f || under.getHeight() <= 0.0f || ! hides (under.reduced (0.25f)))
                continue;
            // Kept even when the run is only partly hidden: several fills can cover it together,
            // and `textCollisions` ignores overlaps that lie in these regions.
            r.run.hidden.add (under);
            // Half a pixel is forgiven on each side, so an edge sliver doesn't keep a run alive.
            // Ink from x = 10 to 50 counts as covered across once 10.5 to 49.5 is.
            juce::RectangleList<float> left (r.run.box.reduced (0.5f));
            for (const auto& h : r.run.hidden)
                left.subtract (h);
            r.covered = left.isEmpty();
        }
    }

    // Appends the glyph to the last run, or opens a new run for a new draw or a new line. It reads
    // the mirrored font, fill, clip and transform, so these must be current when it is called.
    void addGlyph (int glyph, const juce::AffineTransform& placed)
    {
        auto typeface = font.getTypefacePtr();
        if (typeface == nullptr)
            return;
        juce::Path outline;
        typeface->getOutlineForGlyph (glyph, outline);
        // Spaces have no ink. They leave no glyph, and `result` finds them again from the gap.
        if (outline.isEmpty())
            return;
        const float h = font.getHeight();
        // Outlines come at a font height of 1, so they are scaled to the font first, then placed
        // in the text, then moved to device pixels. Another order would scale the placement too.
        const auto toDevice = juce::AffineTransform::scale (h * font.getHorizontalScale(), h).followedBy (placed).followedBy (state.transform);
        const auto box = outline.getBoundsTransformed (toDevice);
        auto origin = juce::Point<float> (0.0f, 0.0f).transformedBy (placed.followedBy (state.transform));
        // The root of the determinant is the mean scale of the transform: doubling both axes gives
        // a determinant of 4 and a factor of 2, so a 12 px font counts as 24.
        const float deviceHeight = h * std::sqrt (std::abs (state.transform.getDeterminant()));
        // Half the height lets small baseline shifts stay in the line: at 20 px a glyph has to
        // move more than 10 px up or down to start a new run.
        const bool newLine = ! runs.empty()
                             && std::abs (origin.y - runs.back().lastOrigin.y) > 0.5f * deviceHeight;
        if (fresh || runs.empty() || newLine)
        {
            // A line break alone opens a run but keeps the draw number.
            if (fresh || runs.empty())
                ++draws;
            fresh = false;
            Run r;
            r.run.clip = state.clip;
            r.run.owner = owner;
            // Starts with the holes in the clip at this moment; `cover` adds what is painted over
            // the run later.
            r.run.hidden = state.hidden;
            r.run.component = component;
            r.run.path = path;
            r.run.draw = draws;
            r.run.scrolled = scrolled;
            r.run.box = box;
            // A solid colour's opacity is its alpha, so the alpha counts twice here: 0.5 gives
            // 0.25 and shows, 0.1 gives 0.01 and is left out as unseen.
            r.visibleInk = state.fill.getOpacity() * (state.fill.isColour() ? state.fill.colour.getFloatAlpha() : 1.0f) > 0.04f;
            runs.push_back (std::move (r));
        }
        auto& r = runs.back();
        r.run.box = r.run.box.getUnion (box);
        r.glyphs.push_back ({ characterOf (font, glyph), box, deviceHeight });
        r.lastOrigin = origin;
    }

    // Works on copies, so it can be called again, and between draws, without changing the
    // recording.
    std::vector<TextRun> result() const
    {
        std::vector<TextRun> out;
        for (const auto& r : runs)
        {
            if (r.covered || ! r.visibleInk)
                continue;
            auto run = r.run;
            if (! run.box.intersects (run.clip))
                continue; // drawn wholly outside what it may paint: nothing shows
            // Takes the visible part of the ink and cuts away each hidden region; the run survives
            // if anything is left. The stored box stays whole, since `textCollisions` needs the
            // ink beyond the clip to measure a cut.
            juce::RectangleList<float> left (run.box.getIntersection (run.clip));
            for (const auto& h : run.hidden)
                left.subtract (h);
            if (left.isEmpty())
                continue; // under opaque components
            float lastRight = 0.0f;
            for (size_t k = 0; k < r.glyphs.size(); ++k)
            {
                const auto& g = r.glyphs[k];
                // A gap wider than 0.3 of the height reads as a space: at 20 px that is more than
                // 6 px.
                if (k > 0 && g.box.getX() - lastRight > 0.3f * g.height)
                    run.text << ' ';
                run.text << juce::String::charToString (g.character);
                // The furthest right edge so far, so a narrow glyph tucked under a wide one
                // doesn't make the next gap look larger.
                lastRight = std::max (lastRight, g.box.getRight());
                // The first glyph sets the edge outright, because the maximum with the starting 0
                // would be wrong for text left of x = 0.
                if (k == 0)
                    lastRight = g.box.getRight();
            }
            out.push_back (std::move (run));
        }
        return out;
    }
};

RecordingContext::RecordingContext (const juce::Image& image) : impl (std::make_unique<Impl> (image)) {}
RecordingContext::~RecordingContext() = default;

void RecordingContext::setComponent (const juce::Component* component, const juce::String& path, bool scrolled)
{
    impl->component = component;
    impl->path = path;
    // Uses the transform of this moment, so the origin must already be the component's own.
    impl->owner = component != nullptr ? transformedBox (component->getLocalBounds().toFloat(), impl->state.transform) : Box();
    impl->scrolled = scrolled;
    // Text of the next component must not join a run of the last one.
    impl->fresh = true;
}

std::vector<TextRun> RecordingContext::runs() const { return impl->result(); }

bool RecordingContext::isVectorDevice() const { return false; }

void RecordingContext::setOrigin (juce::Point<int> o)
{
    impl->fresh = true;
    // The new offset applies before the older transform: an origin of (10, 5) inside a scale of 2
    // puts the point (0, 0) at (20, 10).
    impl->state.transform = juce::AffineTransform::translation (o.toFloat()).followedBy (impl->state.transform);
    impl->inner.setOrigin (o);
}

void RecordingContext::addTransform (const juce::AffineTransform& t)
{
    impl->fresh = true;
    impl->state.transform = t.followedBy (impl->state.transform);
    impl->inner.addTransform (t);
}

float RecordingContext::getPhysicalPixelScaleFactor() { return impl->inner.getPhysicalPixelScaleFactor(); }

bool RecordingContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    impl->fresh = true;
    impl->clipTo (transformedBox (r.toFloat(), impl->state.transform));
    return impl->inner.clipToRectangle (r);
}

bool RecordingContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    impl->fresh = true;
    // Gaps between the rectangles count as inside the clip here, while the renderer does cut them
    // out.
    impl->clipTo (transformedBox (list.getBounds().toFloat(), impl->state.transform));
    return impl->inner.clipToRectangleList (list);
}

void RecordingContext::excludeClipRectangle (const juce::Rectangle<int>& r)
{
    impl->fresh = true;
    // Recorded as hidden, not taken off the clip, so text running under an opaque component isn't
    // reported as cut by its clip.
    impl->state.hidden.add (transformedBox (r.toFloat(), impl->state.transform));
    impl->inner.excludeClipRectangle (r);
}

void RecordingContext::clipToPath (const juce::Path& p, const juce::AffineTransform& t)
{
    impl->fresh = true;
    impl->clipTo (p.getBoundsTransformed (t.followedBy (impl->state.transform)));
    impl->inner.clipToPath (p, t);
}

void RecordingContext::clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& t)
{
    impl->fresh = true;
    // Takes the image's whole rectangle, whatever its alpha.
    impl->clipTo (transformedBox (image.getBounds().toFloat(), t.followedBy (impl->state.transform)));
    impl->inner.clipToImageAlpha (image, t);
}

bool RecordingContext::clipRegionIntersects (const juce::Rectangle<int>& r) { return impl->inner.clipRegionIntersects (r); }

juce::Rectangle<int> RecordingContext::getClipBounds() const { return impl->inner.getClipBounds(); }

bool RecordingContext::isClipEmpty() const { return impl->inner.isClipEmpty(); }

void RecordingContext::saveState()
{
    impl->fresh = true;
    impl->stack.push_back (impl->state);
    impl->inner.saveState();
}

void RecordingContext::restoreState()
{
    impl->fresh = true;
    if (! impl->stack.empty())
    {
        impl->state = impl->stack.back();
        impl->stack.pop_back();
    }
    impl->inner.restoreState();
    // The renderer has just gone back to its saved font, so the copy used for measuring must
    // follow.
    impl->font = impl->inner.getFont();
}

void RecordingContext::beginTransparencyLayer (float opacity)
{
    impl->fresh = true;
    impl->stack.push_back (impl->state);
    // A layer inside a see-through one stays see-through even at full opacity.
    impl->state.layered = impl->state.layered || opacity < 0.999f;
    impl->inner.beginTransparencyLayer (opacity);
}

void RecordingContext::endTransparencyLayer()
{
    impl->fresh = true;
    if (! impl->stack.empty())
    {
        impl->state = impl->stack.back();
        impl->stack.pop_back();
    }
    impl->inner.endTransparencyLayer();
    impl->font = impl->inner.getFont();
}

void RecordingContext::setFill (const juce::FillType& f)
{
    impl->fresh = true;
    impl->state.fill = f;
    impl->inner.setFill (f);
}

void RecordingContext::setOpacity (float o)
{
    impl->fresh = true;
    impl->state.fill.setOpacity (o);
    impl->inner.setOpacity (o);
}

void RecordingContext::setInterpolationQuality (juce::Graphics::ResamplingQuality q)
{
    impl->fresh = true;
    impl->inner.setInterpolationQuality (q);
}

void RecordingContext::fillRect (const juce::Rectangle<int>& r, bool replace)
{
    impl->fresh = true;
    const auto area = transformedBox (r.toFloat(), impl->state.transform);
    // A transformed rectangle is taken as its box, so every part inside the area counts as hidden.
    impl->cover (area, [] (Box) { return true; });
    impl->inner.fillRect (r, replace);
}

void RecordingContext::fillRect (const juce::Rectangle<float>& r)
{
    impl->fresh = true;
    const auto area = transformedBox (r, impl->state.transform);
    impl->cover (area, [] (Box) { return true; });
    impl->inner.fillRect (r);
}

void RecordingContext::fillRectList (const juce::RectangleList<float>& list)
{
    impl->fresh = true;
    // Each rectangle is entered on its own; two that hide one half of a run each cover it whole
    // between them.
    for (const auto& r : list)
        impl->cover (transformedBox (r, impl->state.transform), [] (Box) { return true; });
    impl->inner.fillRectList (list);
}

void RecordingContext::fillPath (const juce::Path& p, const juce::AffineTransform& t)
{
    impl->fresh = true;
    auto shape = p;
    // Brought to device pixels, because `cover` hands its test boxes in those.
    shape.applyTransform (t.followedBy (impl->state.transform));
    // The bounds are larger than most shapes, so the corners and the centre are tested too. The
    // centre rejects a ring or frame drawn round the text, whose outline encloses it without
    // painting over it.
    impl->cover (shape.getBounds(), [&shape] (Box b) {
        return shape.contains (b.getTopLeft()) && shape.contains (b.getTopRight()) && shape.contains (b.getBottomLeft())
               && shape.contains (b.getBottomRight()) && shape.contains (b.getCentre());
    });
    impl->inner.fillPath (p, t);
}

void RecordingContext::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    impl->fresh = true;
    // Stricter than `cover`: a run is hidden whole or not at all, and only by an image without
    // alpha, drawn at full opacity.
    if (! image.hasAlphaChannel() && impl->state.fill.getOpacity() >= 0.999f && ! impl->state.layered)
    {
        juce::Path area;
        area.addRectangle (image.getBounds().toFloat());
        area.applyTransform (t.followedBy (impl->state.transform));
        for (auto& r : impl->runs)
        {
            const auto b = r.run.box.reduced (0.5f);
            // Four corners are enough: a rectangle under an affine transform stays convex, so it
            // holds all that lies between them.
            if (! r.covered && impl->state.clip.contains (b) && area.contains (b.getTopLeft())
                && area.contains (b.getBottomRight()) && area.contains (b.getTopRight()) && area.contains (b.getBottomLeft()))
                r.covered = true;
        }
    }
    impl->inner.drawImage (image, t);
}

void RecordingContext::drawLine (const juce::Line<float>& l)
{
    impl->fresh = true;
    impl->inner.drawLine (l);
}

void RecordingContext::setFont (const juce::Font& f)
{
    // Leaves `fresh` alone, so a font change between two glyphs doesn't by itself split the run.
    impl->font = f;
    impl->inner.setFont (f);
}

const juce::Font& RecordingContext::getFont()
{
    // Every framework text draw begins by asking for the font.
    impl->fresh = true;
    return impl->inner.getFont();
}

void RecordingContext::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    impl->addGlyph (glyphNumber, t);
    impl->inner.drawGlyph (glyphNumber, t);
}

namespace
{
/** The framework's painting of a component and its children, with the recorder told which
    component paints. Buffered images and effects are painted through directly. */
void paintTree (juce::Component& c, juce::Graphics& g, RecordingContext& rec, const juce::String& path, bool scrolled)
{
    // Leaves out the children as well, since they would be painted with the same alpha.
    if (c.getAlpha() <= 0.0f)
        return;
    const bool layer = c.getAlpha() < 1.0f;
    if (layer)
        g.beginTransparencyLayer (c.getAlpha());

    // Called before both paint steps, because the children painted in between name themselves.
    const auto enter = [&] { rec.setComponent (&c, path, scrolled); };

    // Read before any exclusion and in this component's coordinates; it also serves to skip
    // children outside it.
    const auto clipBounds = g.getClipBounds();
    {
        // Limits the exclusions to `paint`, so the children can draw in the very areas cut out for
        // it.
        juce::Graphics::ScopedSaveState ss (g);
        // Opaque children hide what the parent paints under them.
        std::function<void (const juce::Component&, juce::Rectangle<int>, juce::Point<int>)> exclude = [&] (const juce::Component& parent, juce::Rectangle<int> area, juce::Point<int> delta) {
            for (int i = parent.getNumChildComponents(); --i >= 0;)
            {
                const auto& child = *parent.getChildComponent (i);
                // The bounds of a transformed child are not the area it fills, so it can't be cut
                // out as a rectangle.
                if (! child.isVisible() || child.isTransformed())
                    continue;
                const auto inside = area.getIntersection (child.getBoundsInParent());
                if (inside.isEmpty())
                    continue;
                // `inside` is in the coordinates of `parent`, and `delta` leads back to those of
                // `c`. For a child at (10, 20) with an opaque child of its own at (5, 5), the hole
                // starts at (15, 25).
                if (child.isOpaque() && child.getAlpha() >= 1.0f)
                    g.excludeClipRegion (inside + delta);
                else
                    exclude (child, inside - child.getPosition(), child.getPosition() + delta);
            }
        };
        exclude (c, clipBounds, {});
        enter();
        if (! g.isClipEmpty())
            c.paint (g);
    }

    // Index order is back to front, so later children cover earlier ones in the recording too.
    for (int i = 0; i < c.getNumChildComponents(); ++i)
    {
        auto& child = *c.getChildComponent (i);
        if (! child.isVisible())
            continue;
        const auto childPath = path + " / " + labelOf (child);
        // Passed on to all descendants of a viewport, for which the checks for cut text are
        // skipped.
        const bool childScrolled = scrolled || dynamic_cast<juce::Viewport*> (&c) != nullptr;
        if (child.isTransformed())
        {
            juce::Graphics::ScopedSaveState ss (g);
            // The transform comes before the clip and the origin, because the child's bounds and
            // position are given in its untransformed space.
            g.addTransform (child.getTransform());
            if ((child.isPaintingUnclipped() && ! g.isClipEmpty()) || g.reduceClipRegion (child.getBounds()))
            {
                g.setOrigin (child.getPosition());
                paintTree (child, g, rec, childPath, childScrolled);
            }
        }
        else if (clipBounds.intersects (child.getBounds()))
        {
            juce::Graphics::ScopedSaveState ss (g);
            if (child.isPaintingUnclipped())
            {
                g.setOrigin (child.getPosition());
                paintTree (child, g, rec, childPath, childScrolled);
            }
            else if (g.reduceClipRegion (child.getBounds()))
            {
                bool nothingClipped = true;
                // Siblings with a higher index paint on top, so opaque ones are cut out of this
                // child's clip beforehand.
                for (int j = i + 1; j < c.getNumChildComponents(); ++j)
                {
                    const auto& sibling = *c.getChildComponent (j);
                    if (sibling.isOpaque() && sibling.isVisible() && ! sibling.isTransformed())
                    {
                        nothingClipped = false;
                        g.excludeClipRegion (sibling.getBounds());
                    }
                }
                if (nothingClipped || ! g.isClipEmpty())
                {
                    g.setOrigin (child.getPosition());
                    paintTree (child, g, rec, childPath, childScrolled);
                }
            }
        }
    }

    {
        // The exclusions for `paint` are gone by now, so this step may draw over the children.
        juce::Graphics::ScopedSaveState ss (g);
        enter();
        c.paintOverChildren (g);
    }
    if (layer)
        g.endTransparencyLayer();
}
} // namespace
std::vector<TextRun> textRuns (juce::Component& component, juce::Image* picture)
{
    // At least 1 x 1, so that a component without a size still gets a valid image to paint on.
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true);
    RecordingContext context (image);
    {
        // The block ends the `Graphics` before the context and its image are read.
        juce::Graphics g (context);
        paintTree (component, g, context, labelOf (component), false);
    }
    if (picture != nullptr)
        *picture = image;
    return context.runs();
}

namespace
{
juce::String boxText (Box b)
{
    // Rounds outwards: 1.2 to 3.5 prints as x = 1 with a width of 3.
    const auto r = b.getSmallestIntegerContainer();
    return "(" + juce::String (r.getX()) + ", " + juce::String (r.getY()) + ", " + juce::String (r.getWidth()) + " x "
           + juce::String (r.getHeight()) + ")";
}

juce::String named (const TextRun& r)
{
    return "\"" + r.text + "\" " + boxText (r.box) + " of " + r.path;
}

/** The same text again a pixel or two off: a shadow, a highlight or an engraving. */
bool sameTextShaded (const TextRun& a, const TextRun& b)
{
    // All four edges have to agree within this, so the same word set at another size isn't taken
    // for a shadow.
    const auto near = [] (float x, float y) { return std::abs (x - y) <= 2.5f; };
    return a.text == b.text && near (a.box.getX(), b.box.getX()) && near (a.box.getY(), b.box.getY())
           && near (a.box.getRight(), b.box.getRight()) && near (a.box.getBottom(), b.box.getBottom());
}

/** How far the box reaches past the area on its worst side. */
float reachPast (Box box, Box area)
{
    // Negative when the box lies inside with room to spare. Ink from 5 to 30 in an area from 0 to
    // 28 gives 2 if top and bottom fit.
    return std::max ({ area.getX() - box.getX(), box.getRight() - area.getRight(), area.getY() - box.getY(),
                       box.getBottom() - area.getBottom() });
}

bool hiddenWhole (Box area, const juce::RectangleList<float>& hidden)
{
    juce::RectangleList<float> left (area);
    for (const auto& h : hidden)
        left.subtract (h);
    return left.isEmpty();
}
} // namespace

std::vector<TextCollision> textCollisions (const std::vector<TextRun>& runs)
{
    // Antialiasing and rounding can move ink edges by a fraction of a pixel.
    constexpr float slack = 1.0f;
    std::vector<TextCollision> found;
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t j = i + 1; j < runs.size(); ++j)
        {
            const auto& a = runs[i];
            const auto& b = runs[j];
            if (a.draw == b.draw || sameTextShaded (a, b))
                continue;
            // Only the part that both clips let through can be seen as an overlap.
            const auto both = a.box.getIntersection (b.box).getIntersection (a.clip).getIntersection (b.clip);
            // Both directions must exceed the slack: an overlap of 12 x 0.8 px is just two lines
            // touching.
            if (both.getWidth() <= slack || both.getHeight() <= slack)
                continue;
            // Where either text is hidden, at most one of them shows, so nothing collides.
            if (hiddenWhole (both, a.hidden) || hiddenWhole (both, b.hidden))
                continue;
            found.push_back ({ TextCollision::overlap, a, b,
                               named (a) + " and " + named (b) + " overlap by " + juce::String (both.getWidth(), 1) + " x "
                                   + juce::String (both.getHeight(), 1) + " px" });
        }
    for (const auto& r : runs)
    {
        // The clip is tested first, so a run gets at most one report of a cut. With a clip ending
        // at x = 100, ink reaching 103.5 is cut by 3.5 px.
        if (const float past = reachPast (r.box, r.clip); ! r.scrolled && past > slack)
            found.push_back ({ TextCollision::cutByClip, r, {}, named (r) + " is cut by its clip " + boxText (r.clip) + " by " + juce::String (past, 1) + " px" });
        else if (const float out = reachPast (r.box, r.owner); ! r.scrolled && out > slack)
            found.push_back ({ TextCollision::cutByComponent, r, {}, named (r) + " reaches " + juce::String (out, 1) + " px past its component " + boxText (r.owner) });
    }
    return found;
}

::testing::AssertionResult legible (juce::Component& component, const juce::String& state)
{
    juce::Image picture;
    // The picture comes from the same painting as the runs, so the saved shot shows exactly what
    // was judged.
    const auto runs = textRuns (component, &picture);
    const auto found = textCollisions (runs);
    if (found.empty())
        return ::testing::AssertionSuccess() << runs.size() << " runs";
    const auto shot = saveShot (picture, "collisions " + state);
    auto failure = ::testing::AssertionFailure();
    failure << found.size() << " collisions" << (state.isNotEmpty() ? " (" + state + ")" : juce::String()) << ", painted in "
            << shot.getFullPathName() << ":";
    for (const auto& c : found)
        failure << "\n  " << c.message;
    return failure;
}
} // namespace qmtest
