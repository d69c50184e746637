/*
 * Paints the editor's panel in stage units, in three passes, and the faces of single keys.
 * paintArt lays down the dashboard picture, the plate and the fixed words; paintArtOver adds what
 * depends on toneModel, namely knob sockets, the selector keys' frame and knob names; paintLive
 * draws what changes in use, such as the history arrows, register letters and key names. Colours
 * and positions come from the skin and its layout, which must not be null, and pictures from
 * artSetFor. paintKey and paintFilterSign stand apart from the class and take their state as
 * arguments.
 */
#include "amps/ostrel/Dashboard.h"

#include "amps/ostrel/ArtSet.h"
#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/Plates.h"
#include "face/Text.h"
#include "face/Theme.h"

#include <algorithm>

namespace ostrel
{
namespace
{
constexpr float smallPx = 13.878907f, namePx = 17.9609375f, wordPx = 21.2265625f;

juce::Colour colourOf (uint32_t argb) { return juce::Colour (argb); }

void drawWord (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float size, float tracking, juce::Colour colour)
{
    g.setColour (colour);
    face::drawTrackedText (g, text.toUpperCase(), box, face::font (size), tracking, juce::Justification::centred);
}

// The outline of one line of face text centred in the box, for the glows under words.
juce::Path textPath (const juce::String& text, float size, juce::Rectangle<float> box)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (face::font (size), text.toUpperCase(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          juce::Justification::centred, 1);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

// The searchlight drawn in its key: a lamp with three rays to its side.
void drawLamp (juce::Graphics& g, juce::Rectangle<float> area, bool left, juce::Colour colour)
{
    const auto r = area.reduced (area.getWidth() * 0.28f);
    juce::Path lamp;
    lamp.addPieSegment (r.withWidth (r.getHeight()).withX (left ? r.getRight() - r.getHeight() : r.getX()), 0.0f,
                        juce::MathConstants<float>::pi, 0.0f);
    lamp.applyTransform (juce::AffineTransform::rotation (left ? -juce::MathConstants<float>::halfPi : juce::MathConstants<float>::halfPi,
                                                          left ? r.getRight() - r.getHeight() / 2.0f : r.getX() + r.getHeight() / 2.0f,
                                                          r.getCentreY()));
    g.setColour (colour);
    g.fillPath (lamp);
    const float x0 = left ? r.getRight() - r.getHeight() * 0.7f : r.getX() + r.getHeight() * 0.7f;
    const float x1 = left ? r.getX() : r.getRight();
    // The outer rays spread: for a height of 20 they start 4.2 units from the middle line and end
    // 7 from it.
    for (float dy : { -0.35f, 0.0f, 0.35f })
        g.drawLine (x0, r.getCentreY() + dy * r.getHeight() * 0.6f, x1, r.getCentreY() + dy * r.getHeight(), r.getHeight() * 0.1f);
}
} // namespace

Dashboard::Dashboard (const Skin& s) : skin (s) {}

juce::Colour Dashboard::backdropColour() const
{
    // leastAlpha is a floor: a skin that sets 1 gets a solid colour where 0.75 would stand. The
    // painters below apply it the same way to their dimmed words.
    return colourOf (skin.words).withAlpha (std::max (0.75f, skin.leastAlpha));
}

juce::Rectangle<float> Dashboard::historyBounds() const
{
    // The 47-unit strip round the holes' row: at the top of the stage under a roof, lower
    // where the keys sit on the panel, so that their marks repaint where they are drawn.
    const auto& h = skin.layout->holes;
    const auto top = std::min_element (h.begin(), h.end(), [] (auto a, auto b) { return a.y < b.y; })->y;
    // Runs from 40 left of the first hole to 20 right of the sixth, and from 30 above the topmost
    // hole to 17 below it. A row at y = 200 gives 170 to 217; one at y = 20 is stopped at the
    // stage's top and gives 0 to 47.
    return { h[0].x - 40.0f, std::max (0.0f, top - 30.0f), h[5].x - h[0].x + 60.0f, 47.0f };
}

// Rounded outwards, so a pixel the strip covers in part still belongs to the area.
juce::Rectangle<int> Dashboard::historyArea() const { return historyBounds().getSmallestIntegerContainer(); }

// Draws in the order glow, shadow, word, so the sharp letters end on top. A glow of 0 or less is
// skipped and one above 1 is capped at 1; a shadow colour with alpha 0 means no shadow.
void Dashboard::engrave (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float width, juce::Colour colour,
                         float glow, float size) const
{
    const juce::Rectangle<float> box (centre.x - width / 2.0f, centre.y - 14.0f, width, 28.0f);
    if (glow > 0.0f)
        face::glowPath (g, textPath (text, size, box), colour.withMultipliedAlpha (std::min (1.0f, glow)), 6.0f);
    if (colourOf (skin.shadow).getAlpha() > 0)
        drawWord (g, text, box.translated (0.0f, 1.5f), size, 0.04f, colourOf (skin.shadow));
    drawWord (g, text, box, size, 0.04f, colour);
}

void Dashboard::paintArt (juce::Graphics& g, float)
{
    const auto& l = *skin.layout;
    const auto& art = artSetFor (skin);
    const auto words = colourOf (skin.words);
    // Stretched to the full stage whatever the picture's own size, so stage coordinates land on
    // the same panel details at any resolution.
    if (art.dashboard.isValid())
        g.drawImage (art.dashboard, { 0.0f, 0.0f, (float) stageWidth, (float) stageHeight }, juce::RectanglePlacement::stretchToFit);

    if (skin.plateShown)
    {
        // The plate is drawn one of three ways: the screw plate first, then the emblem picture,
        // then the plain label, which also stands in when the emblem picture is null.
        if (skin.screwPlate)
        {
            face::PlateStyle style;
            style.top = l.plateColours[0];
            style.bottom = l.plateColours[1];
            style.engraving = { l.plateColours[1].darker (0.6f), l.plateColours[1].darker (0.9f), 0.6f, 0.5f, l.plateColours[2] };
            const std::vector<juce::Point<float>> points (l.platePoints.begin(), l.platePoints.end());
            face::drawScrewPlate (g, face::pathFromPoints (points), {}, 2.0f * l.plateRadius, l.emblem.reduced (l.plateRadius), 2.0f, style);
        }
        else if (skin.emblemSprite && art.emblem.isValid())
            g.drawImage (art.emblem, l.emblem, juce::RectanglePlacement::stretchToFit);
        else
        {
            // The plate label: the amp's name engraved on a plain plate.
            g.setColour (l.plateColours[1]);
            g.fillRoundedRectangle (l.emblem, l.plateRadius);
            const face::TextShade shade { juce::Colours::black.withAlpha (0.45f), l.plateColours[2].withAlpha (0.4f), 0.0f };
            // Takes the name up to its last "Amp", so "ExampleAmp" reads "Example"; a name without
            // it is kept whole.
            face::drawShadedText (shade, g, juce::String (skin.name).upToLastOccurrenceOf ("Amp", false, false), l.emblem, wordPx,
                                  l.plateColours[2], 0.08f);
        }
    }

    engrave (g, skin.driveLabel, { l.driveKnob.centre.x, l.driveY }, 200.0f, words, 0.0f, wordPx);
    engrave (g, "TURBO", l.turbo.name, 140.0f, colourOf (skin.state), 0.0f, wordPx);
    engrave (g, skin.inLabel, l.inName, 170.0f, words, l.nameGlow, wordPx);
    engrave (g, skin.outLabel, l.outName, 170.0f, words, l.nameGlow, wordPx);
    if (l.makerGlow > 0.0f)
    {
        // withAlpha replaces the colour's own alpha instead of multiplying it, so these words are
        // at least 0.8 opaque whatever alpha skin.words holds.
        const auto dim = words.withAlpha (std::max (0.8f, skin.leastAlpha));
        engrave (g, "POWERED BY", l.poweredBy, 220.0f, dim, l.makerGlow, namePx);
        engrave (g, "QUILLMOOR", l.maker, 240.0f, dim, l.makerGlow, namePx);
    }

    if (l.learn.size > 0.0f)
        for (const auto& [word, dy] : { std::pair { "LEARN", -l.learn.rowHeight / 2.0f }, { "GATE", l.learn.rowHeight / 2.0f } })
        {
            const juce::Rectangle<float> box (l.learn.centre.x - 45.0f, l.learn.centre.y + dy - 14.0f, 90.0f, 28.0f);
            if (colourOf (skin.shadow).getAlpha() > 0)
                drawWord (g, word, box.translated (0.0f, 1.5f), smallPx, 0.08f, colourOf (skin.shadow));
            const face::TextShade shade { juce::Colours::black.withAlpha (0.5f), juce::Colours::transparentBlack, 0.0f };
            face::drawShadedText (shade, g, word, box, smallPx, words, 0.08f);
        }
}

void Dashboard::paintArtOver (juce::Graphics& g, float)
{
    const auto& l = *skin.layout;
    const auto& art = artSetFor (skin);
    const auto& model = toneModel;
    const float side = l.socketSize * model.knobScale;
    for (const auto& knob : model.knobRows)
        if (art.socket.isValid())
            g.drawImage (art.socket, juce::Rectangle<float> (side, side).withCentre (knob.knob.getCentre()),
                         juce::RectanglePlacement::stretchToFit);

    // The frame round the selector keys: a left cap, a cell per key, a right cap.
    const auto first = (size_t) std::max (0, model.firstSelector);
    // The test on first also proves that keyRows isn't empty, which the back() call below relies
    // on; a negative firstSelector was raised to 0, so the frame then starts at the first key.
    if (first < model.keyRows.size() && art.keyFrameCell.isValid())
    {
        const float s = model.selectorScale;
        const auto& a = model.keyRows[first].key;
        const auto& b = model.keyRows.back().key;
        const float cell = l.frameCell() * s;
        const float h = l.frameHeight * s;
        const float y = a.getCentreY() - h / 2.0f;
        float x = a.getCentreX() - cell / 2.0f;
        g.drawImage (art.keyFrameLeft, { x - l.capLeft * s, y, l.capLeft * s, h }, juce::RectanglePlacement::stretchToFit);
        // The extra half unit overlaps the next cell, so no hairline shows between them when an
        // edge falls inside a pixel.
        for (size_t k = first; k < model.keyRows.size(); ++k, x += cell)
            g.drawImage (art.keyFrameCell, { x, y, cell + 0.5f, h }, juce::RectanglePlacement::stretchToFit);
        x = b.getCentreX() + cell / 2.0f;
        g.drawImage (art.keyFrameRight, { x, y, l.capRight * s, h }, juce::RectanglePlacement::stretchToFit);
    }

    const auto words = colourOf (skin.words).withAlpha (std::max (0.75f, skin.leastAlpha));
    for (const auto& knob : model.knobRows)
    {
        if (colourOf (skin.shadow).getAlpha() > 0)
            drawWord (g, knob.name, knob.label.translated (0.0f, 1.5f), model.namePx, 0.04f, colourOf (skin.shadow));
        drawWord (g, knob.name, knob.label, model.namePx, 0.04f, words);
    }
}

void Dashboard::paintLive (juce::Graphics& g)
{
    const auto& l = *skin.layout;
    const auto words = colourOf (skin.words);
    const auto edge = colourOf (skin.edge);
    // An arrow with no step to take is dimmed to 0.35, or to leastAlpha if that is higher. Its
    // edge goes under it, one unit lower, and fades along with it.
    const auto arrow = [&] (juce::Point<float> hole, bool mirrored, bool possible) {
        const float alpha = std::max (possible ? 1.0f : 0.35f, skin.leastAlpha);
        const juce::Point<float> at (hole.x - l.markOffset, hole.y);
        if (edge.getAlpha() > 0)
            face::paintHistoryArrow (g, at.translated (0.0f, 1.0f), 6.0f, mirrored, edge.withMultipliedAlpha (alpha));
        face::paintHistoryArrow (g, at, 6.0f, mirrored, words.withAlpha (alpha));
    };
    // The glyph's own turn is clockwise, a redo's: undo is its mirror image.
    arrow (l.holes[0], true, canUndo);
    arrow (l.holes[1], false, canRedo);

    for (int r = 0; r < 4; ++r)
    {
        // Holes 0 and 1 belong to the arrows, so registers A to D take holes 2 to 5.
        const auto hole = l.holes[(size_t) r + 2];
        const auto box = juce::Rectangle<float> (hole.x - l.markOffset - 15.0f, hole.y - 13.0f, 30.0f, 26.0f);
        const auto colour = r == activeRegister ? colourOf (skin.state) : words.withAlpha (std::max (0.8f, skin.leastAlpha));
        // Restored at the end of each pass; otherwise the 0.75 squeeze would build up, to 0.5625
        // on the second letter. Scaling about the box's centre narrows a letter without moving it.
        juce::Graphics::ScopedSaveState kept (g);
        g.addTransform (juce::AffineTransform::scale (0.75f, 1.0f, box.getCentreX(), box.getCentreY()));
        drawWord (g, juce::String::charToString ((juce::juce_wchar) ('A' + r)), box, wordPx, 0.0f, colour);
    }

    // Names written on the keys themselves are the key painters'; the rest go in their boxes.
    for (size_t k = 0; k < toneModel.keyRows.size(); ++k)
    {
        const auto& key = toneModel.keyRows[k];
        if (! key.shown || key.nameOnKey || key.name.isEmpty())
            continue;
        const auto c = key.nameBox.getCentre();
        // litKeys may be shorter than keyRows; a key past its end counts as unlit.
        const bool lit = k < litKeys.size() && litKeys[k];
        const auto colour = words.withAlpha (std::max (lit ? 1.0f : 0.3f, skin.leastAlpha));
        const juce::Rectangle<float> box (c.x - 60.0f, c.y - 10.0f, 120.0f, 20.0f);
        face::glowPath (g, textPath (key.name, namePx, box), colour.withMultipliedAlpha (0.4f), 4.0f);
        drawWord (g, key.name, box, namePx, 0.04f, colour);
    }
    for (const auto& title : toneModel.titles)
        drawWord (g, title.text, title.box, namePx, 0.04f, words);
}

// The key picture isn't drawn here; its proportions give the area the sign must fit. paintKey
// first draws the same picture in the same fitted area, so the sign lands on it.
void paintFilterSign (juce::Graphics& g, juce::Rectangle<float> bounds, const Skin& skin, bool highPass, bool lit)
{
    const auto& art = artSetFor (skin);
    const auto& image = lit ? art.keyDown : art.keyUp;
    const auto fitted = image.isValid() ? juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                              .appliedTo (image.getBounds().toFloat(), bounds)
                                        : bounds;
    const auto colour = lit ? juce::Colour (skin.state) : juce::Colour (skin.words).withAlpha (std::max (0.75f, skin.leastAlpha));
    face::drawKneeIcon (g, fitted.reduced (fitted.getWidth() * 0.22f), highPass, colour);
}

void paintKey (juce::Graphics& g, juce::Rectangle<float> bounds, const Skin& skin, const KeyFace& key)
{
    const auto& l = *skin.layout;
    const auto& art = artSetFor (skin);
    const bool on = key.down || key.lit;
    const auto accent = ui::theme::hot;
    // Toggles finish inside this branch, as they carry neither word nor sign.
    if (key.kind == KeyFace::toggle)
    {
        const auto& image = on ? art.toggleUp : art.toggleDown;
        const auto c = bounds.getCentre();
        if (image.isValid())
        {
            const float h = 20.0f * (float) image.getHeight() / (float) image.getWidth();
            // The lever swings about a fixed 20 × 20 base: a picture 32 units high covers 22 above
            // the centre to 10 below when on, and 10 above to 22 below when off.
            g.drawImage (image, { c.x - 10.0f, on ? c.y + 10.0f - h : c.y - 10.0f, 20.0f, h }, juce::RectanglePlacement::stretchToFit);
        }
        if (key.hovered)
        {
            juce::Path ring;
            ring.addEllipse (juce::Rectangle<float> (2.0f * l.toggleRing, 2.0f * l.toggleRing).withCentre (c));
            face::glowStroke (g, ring, accent);
        }
        return;
    }

    const bool consoleKey = key.kind == KeyFace::console;
    // Kinds other than toggle and console, wiper among them, share the turbo pictures.
    const auto& image = consoleKey ? (on ? art.keyDown : art.keyUp) : (on ? art.turboDown : art.turboUp);
    // Keeps the picture's proportions: one of 100 × 50 in a 60 × 60 key covers 60 × 30, centred.
    // Without a picture the whole key is used.
    const auto fitted = image.isValid() ? juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                              .appliedTo (image.getBounds().toFloat(), bounds)
                                        : bounds;
    if (image.isValid())
        g.drawImage (image, fitted, juce::RectanglePlacement::stretchToFit);
    const auto words = juce::Colour (skin.words).withAlpha (std::max (0.75f, skin.leastAlpha));
    const auto state = juce::Colour (skin.state);
    // The first match wins: console keys 0 and 1 carry a filter sign, then come searchlights, then
    // written names. A searchlight takes the state colour when lit, not when merely held down.
    if (consoleKey && key.index < 2)
        paintFilterSign (g, bounds, skin, key.index == 0, on);
    else if (consoleKey && key.searchlight != 0)
        drawLamp (g, fitted, key.searchlight == 1, key.lit ? state : words);
    else if ((consoleKey && l.onKeys) || key.kind == KeyFace::wiper)
    {
        // A name wider than its key is set smaller until it fits inside the key's rim.
        float size = std::min (namePx, fitted.getHeight() * 0.34f);
        const float room = fitted.getWidth() - 6.0f;
        const float wide = face::trackedTextWidth (key.name.toUpperCase(), face::font (size), 0.04f);
        // Text 80 units wide with room for 60 is set at three quarters of the size. The second
        // test keeps an empty name on a key under 6 units wide from dividing by zero.
        if (wide > room && wide > 0.0f)
            size *= room / wide;
        drawWord (g, key.name, fitted, size, 0.04f, on ? state : words);
    }
    // Drawn last, so the outline lies over picture and word.
    if (key.hovered)
    {
        juce::Path outline;
        outline.addRoundedRectangle (fitted.reduced (2.0f), 4.0f);
        face::glowStroke (g, outline, accent);
    }
}
} // namespace ostrel
