/*
 * Paints the console in three layers, all in stage units: paintArt lays down the fixed picture,
 * paintArtOver adds what depends on the tone model's knob rows, and paintLive draws what follows
 * the current state, such as canUndo, activeRegister and litKeys. The free functions below take
 * all they need as arguments, so they work without a Cockpit; filterKeyPicture uses one of them to
 * draw into an image of its own.
 */
#include "amps/vintry/Cockpit.h"

#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/Plates.h"
#include "face/Theme.h"

#include <vector>

namespace vintry
{
namespace
{
namespace l = layout;
using R = juce::Rectangle<float>;

const juce::Colour lilac = ui::theme::plateText;
const juce::Colour orange = ui::theme::hot;
constexpr float textPx = 17.9609375f, wordPx = 21.2265625f;

// Face text centred in its box, no tracking beyond the font's kerning.
void write (juce::Graphics& g, const juce::String& text, R area, float size, float kerning, juce::Colour colour)
{
    g.setColour (colour);
    face::drawText (g, text, face::font (size).withExtraKerningFactor (kerning), area, 0.0f);
}

juce::Path rectPath (R area)
{
    juce::Path p;
    p.addRectangle (area);
    return p;
}

template <size_t n>
std::vector<juce::Point<float>> pointsOf (const std::array<juce::Point<float>, n>& points)
{
    return { points.begin(), points.end() };
}

} // namespace

Cockpit::Cockpit (const CockpitArt& artSet) : art (artSet) {}

juce::Colour Cockpit::backdropColour() const { return lilac.withAlpha ((juce::uint8) 0xbf); }

// Covers x 586 to 1075 and y 12 to 84, which takes in the lamps at y 27.2 to 31.2.
juce::Rectangle<int> Cockpit::historyArea() const { return { 586, 12, 489, 72 }; }

const std::array<Cockpit::PanelText, 8>& Cockpit::panelTexts()
{
    // Used only when the static list is made on the first call; 204 of 255 is 80 percent.
    const auto dim = lilac.withAlpha ((juce::uint8) 204);
    // TURBO and CHANNEL sit on their frames' top edges, 80 either side of the middle; TUNER
    // 100 either side of the tuner's.
    static const std::array<PanelText, 8> texts { {
        { "DRIVE", lilac, 24.4921875f, 0.08f, { 543.6f, 379.0f, 220.0f, 30.0f } },
        { "TURBO", orange, wordPx, 0.08f, { l::turboFrame.getCentreX() - 80.0f, l::turboFrame.getY() - 14.0f, 160.0f, 26.0f } },
        { "CHANNEL", orange, wordPx, 0.08f, { l::leverFrame.getCentreX() - 80.0f, l::leverFrame.getY() - 14.0f, 160.0f, 26.0f } },
        { "INPUT", lilac, wordPx, 0.08f, { 32.0f, 301.0f, 170.0f, 26.0f } },
        { "OUTPUT", lilac, wordPx, 0.08f, { 1472.0f, 301.0f, 170.0f, 26.0f } },
        { "TUNER", lilac, wordPx, 0.08f, { l::tunerStrip.getCentreX() - 100.0f, 768.0f, 200.0f, 26.0f } },
        { "POWERED BY", dim, textPx, 0.08f, { 945.0f, 357.5f, 200.0f, 26.0f } },
        { "QUILLMOOR", dim, textPx, 0.08f, { 1122.0f, 357.5f, 200.0f, 26.0f } },
    } };
    return texts;
}

void Cockpit::paintArt (juce::Graphics& g, float scale)
{
    const R stage (0.0f, 0.0f, (float) stageWidth, (float) stageHeight);
    // Without the art the badge and the texts are still painted, on whatever lies beneath.
    if (art.cockpit.isValid())
        g.drawImage (art.cockpit, stage, juce::RectanglePlacement::stretchToFit);
    // The slots are cut from the same art and cover part of it, so they come after it.
    paintCornerSlot (g, art.cockpit, l::gateSlot);
    paintCornerSlot (g, art.cockpit, l::limiterSlot);

    const auto panel = face::pathFromPoints (pointsOf (l::badgePanel));
    const auto b = panel.getBounds();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a1720), b.getCentreX(), b.getY(), juce::Colour (0xff0d0b10),
                                             b.getCentreX(), b.getBottom(), false));
    g.fillPath (panel);

    const face::PlateStyle badge { juce::Colour (0xff24222b), juce::Colour (0xff111016), { juce::Colour (0xff867c98), juce::Colour (0xff564e66), 0.9f, 0.4f, juce::Colour (0xffd8d2ee) }, juce::Colour (0xff9a7aff), 1.0f };
    face::drawScrewPlate (g, face::pathFromPoints (pointsOf (l::badgeOutline)), pointsOf (l::badgeScrews), 7.68f, l::badgeMark,
                          scale, badge);

    for (const auto& t : panelTexts())
        write (g, t.text, t.area, t.size, t.kerning, t.colour);
}

void Cockpit::paintArtOver (juce::Graphics& g, float)
{
    const auto& model = toneModel;
    for (const auto& knob : model.knobRows)
    {
        if (art.socket.isValid())
        {
            // The socket shrinks with its knob and stays centred on it: at a knobScale of 0.75 it
            // is 108 wide.
            const float side = 144.0f * model.knobScale;
            g.drawImage (art.socket, R (side, side).withCentre (knob.knob.getCentre()), juce::RectanglePlacement::stretchToFit);
        }
        face::drawCurveIcon (g, knob.label, knob.curve, lilac.withAlpha ((juce::uint8) 191), model.namePx);
    }
}

void Cockpit::paintLive (juce::Graphics& g)
{
    // Undo and redo: the arrow, the lamp's housing and the lamp.
    const bool historyLit[] = { canUndo, canRedo };
    // Spots 0 and 1 are undo and redo; the registers take spots 2 to 5 in the loop further down.
    for (size_t i = 0; i < 2; ++i)
    {
        const auto spot = l::historySpots[i];
        {
            // Drawn whole in a small layer, so the arc and its head, which overlap, take the
            // alpha once.
            juce::Graphics::ScopedSaveState kept (g);
            const juce::Point<float> centre (spot.x - 29.0f, spot.y);
            // Keeps the layer to a 24 x 24 box around the arrow, whose centre is 29 left of the
            // spot.
            g.reduceClipRegion (R (24.0f, 24.0f).withCentre (centre).toNearestInt());
            g.beginTransparencyLayer (historyLit[i] ? 1.0f : 89.0f / 255.0f);
            face::paintHistoryArrow (g, centre, 8.0f, i == 0, lilac);
            g.endTransparencyLayer();
        }
        // Leaves a rim around the lamp, which is 19 x 4 from y 27.2: 2 at each side, 1.5 above and
        // below.
        const R housing (spot.x - 11.5f, 25.7f, 23.0f, 7.0f);
        g.setColour (juce::Colour (0xff3a3843));
        g.fillRoundedRectangle (housing, 2.5f);
        g.setColour (juce::Colour (0xff6b6878));
        g.drawRoundedRectangle (housing, 2.5f, 0.9f);
        paintLamp (g, spot.x, historyLit[i]);
    }

    for (int r = 0; r < 4; ++r)
    {
        const auto spot = l::historySpots[(size_t) r + 2];
        // At most one register is active; a value outside 0 to 3 lights none.
        const bool active = r == activeRegister;
        write (g, juce::String::charToString ((juce::juce_wchar) ('A' + r)), { spot.x - 41.0f, spot.y - 13.0f, 24.0f, 26.0f }, wordPx,
               0.0f, active ? orange : lilac.withAlpha ((juce::uint8) 204));
        paintLamp (g, spot.x, active);
    }

    for (size_t k = 0; k < toneModel.keyRows.size(); ++k)
    {
        const auto& key = toneModel.keyRows[k];
        if (! key.shown)
            continue;
        // litKeys may be shorter than keyRows; a key without an entry counts as unlit.
        const bool lit = k < litKeys.size() && litKeys[k];
        write (g, key.name, R (120.0f, 20.0f).withCentre (key.nameBox.getCentre()), textPx, 0.04f,
               lilac.withAlpha (lit ? (juce::uint8) 255 : (juce::uint8) 77));
    }
    for (const auto& title : toneModel.titles)
        write (g, title.text, title.box, textPx, 0.04f, lilac);
}

// Draws the whole cockpit picture up to three times, shrunk and shifted, and lets clips show only
// the wanted piece of each. The slot is 21 x 76, centred on the slot's point before it is mirrored
// and turned.
void paintCornerSlot (juce::Graphics& g, const juce::Image& cockpit, const layout::CornerSlot& slot)
{
    if (! cockpit.isValid())
        return;
    const float w = 70.0f * 0.3f, left = slot.x - 10.5f, top = slot.y - 38.0f, h = 76.0f;
    // f is art pixels per stage unit and m the scale from art pixels to the miniature. Art 3344
    // wide gives f = 2 and m = 0.15, so stage x 113 is pixel 226 and lands 33.9 from the image's
    // left edge, which is 113 x 0.3.
    const float f = (float) cockpit.getWidth() / 1672.0f, m = 0.3f / f;

    juce::Graphics::ScopedSaveState kept (g);
    auto turn = juce::AffineTransform::rotation (slot.angle, slot.x, slot.y);
    // Flips about the line x = slot.x, so with slot.x at 50 a point at 40 goes to 60. The flip
    // comes before the rotation; the other order would turn the slot the opposite way.
    if (slot.mirrored)
        turn = juce::AffineTransform (-1.0f, 0.0f, 2.0f * slot.x, 0.0f, 1.0f, 0.0f).followedBy (turn);
    g.addTransform (turn);

    juce::Path frame;
    const float c = 2.1f;
    frame.startNewSubPath (left + c, top);
    frame.lineTo (left + w - c, top);
    frame.lineTo (left + w, top + c);
    frame.lineTo (left + w, top + h - c);
    frame.lineTo (left + w - c, top + h);
    frame.lineTo (left + c, top + h);
    frame.lineTo (left, top + h - c);
    frame.lineTo (left, top + c);
    frame.closeSubPath();
    // Each place call draws the entire art, so without this clip it would spill over the stage.
    g.reduceClipRegion (frame);

    // The art's stage point (sx, sy) drawn at (x, y), the art scaled by m.
    const auto place = [&] (float sx, float sy, float x, float y) {
        g.drawImageTransformed (cockpit, juce::AffineTransform::scale (m).translated (x - sx * f * m, y - sy * f * m));
    };
    // At 0.3 the height of 76 shows 253.3 stage units of the art, from y 413 down. The two ends
    // are then painted over it: 9.6 at the top shows y 381 to 413, and 7.2 at the bottom shows 711
    // to 735. The whole stretch of 354 would need 106.2, so parts of the middle are dropped
    // instead of squeezing the picture.
    place (113.0f, 413.0f, left, top);
    {
        // Clips only ever narrow, so this one has to be undone before the bottom end is drawn; the
        // two bands do not overlap and nothing would be left.
        juce::Graphics::ScopedSaveState cap (g);
        g.reduceClipRegion (rectPath (R (left, top, w, 9.6f)));
        place (113.0f, 381.0f, left, top);
    }
    {
        juce::Graphics::ScopedSaveState cap (g);
        g.reduceClipRegion (rectPath (R (left, top + 68.8f, w, 7.2f)));
        place (113.0f, 711.0f, left, top + 68.8f);
    }
}

// x is the bar's middle, while its height on the stage is fixed. The glow is drawn first so that
// the bar lies on top of it.
void paintLamp (juce::Graphics& g, float x, bool lit)
{
    if (! lit)
        return;
    juce::Path bar;
    bar.addRoundedRectangle (x - 9.5f, 27.2f, 19.0f, 4.0f, 2.0f);
    juce::DropShadow (orange, 6, {}).drawForPath (g, bar);
    g.setColour (orange);
    g.fillPath (bar);
}

void paintFilterKey (juce::Graphics& g, juce::Rectangle<float> area, bool lit, float glow, bool mirrored)
{
    face::drawCapsule (g, area, lit ? 1.0f : 0.0f, glow);
    const float side = area.getHeight();
    // The glyph's square is as high as the key and centred across it: a 40 x 20 key has it from x
    // 10 to 30.
    const auto square = R (area.getCentreX() - side / 2.0f, area.getY() + (lit ? 0.7f : 0.0f), side, side);
    face::drawKneeIcon (g, square, ! mirrored, juce::Colour (0xff15121c).withAlpha ((juce::uint8) 230));
}

juce::Image filterKeyPicture (juce::Point<float> size, bool on, bool highPass)
{
    // Rounding may stretch or trim the edge by part of a pixel: 30.3 x 15 gives 61 x 30. A side of
    // 0.2 rounds to 0 and gives the null image.
    const int w = juce::roundToInt (2.0f * size.x), h = juce::roundToInt (2.0f * size.y);
    if (w < 1 || h < 1)
        return {};
    juce::Image picture (juce::Image::ARGB, w, h, true);
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    paintFilterKey (g, { 0.0f, 0.0f, size.x, size.y }, on, on ? 1.0f : 0.0f, highPass);
    return picture;
}
} // namespace vintry
