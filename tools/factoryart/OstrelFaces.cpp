#include "OstrelFaces.h"

#include "MakerLogoData.h"
#include "face/Plates.h"
#include "gl/World1993.h"

#include <cmath>

namespace factoryart
{
namespace
{
using R = juce::Rectangle<float>;
using P = juce::Point<float>;
using Paint = std::function<void (juce::Graphics&)>;

constexpr float stageWidth = 1672.0f, stageHeight = 941.0f;

R around (P centre, float side) { return { centre.x - side / 2.0f, centre.y - side / 2.0f, side, side }; }

ArtFile picture (const juce::String& name, float width, float height, Paint paint)
{
    return { name, juce::roundToInt (width), juce::roundToInt (height), std::move (paint), {}, 90.0f };
}

bool darkPanel (const ostrel::Skin& skin) { return juce::Colour (skin.words).getPerceivedBrightness() > 0.5f; }

// A round hole with a thin lit lip below it, the way a cut catches light from above.
void drawHole (juce::Graphics& g, P centre, float diameter, juce::Colour hole, juce::Colour panel)
{
    g.setColour (panel.brighter (0.3f));
    g.fillEllipse (around (centre.translated (0.0f, 1.0f), diameter));
    g.setColour (hole);
    g.fillEllipse (around (centre, diameter));
}

void drawWell (juce::Graphics& g, R area, juce::Colour well, juce::Colour panel)
{
    const float corner = std::min (area.getWidth(), area.getHeight()) * 0.3f;
    g.setColour (panel.brighter (0.3f));
    g.fillRoundedRectangle (area.translated (0.0f, 1.0f), corner);
    g.setColour (well);
    g.fillRoundedRectangle (area, corner);
}

void paintDashboard (juce::Graphics& g, const ostrel::Skin& skin)
{
    const auto& l = *skin.layout;
    const auto c = dashboardColours (skin);
    const R stage (0, 0, stageWidth, stageHeight);

    // The panel everywhere but inside the glass's outline, which stays clear for the scene.
    juce::Path panel;
    panel.addRectangle (stage);
    panel.addPath (l.windscreenOutline());
    panel.setUsingNonZeroWinding (false);
    g.setColour (c.panel);
    g.fillPath (panel);
    {
        // The glass's seal: a dark rim on the panel's side of the outline.
        juce::Graphics::ScopedSaveState kept (g);
        g.reduceClipRegion (panel);
        g.setColour (c.panel.darker (0.7f));
        g.strokePath (l.windscreenOutline(), juce::PathStrokeType (8.0f));
    }
    if (! l.roof.isEmpty())
    {
        g.setColour (c.panel.darker (0.7f));
        g.fillRoundedRectangle (l.roof.withTrimmedTop (-10.0f).expanded (3.0f), 12.0f);
        g.setColour (c.panel);
        g.fillRoundedRectangle (l.roof.withTrimmedTop (-10.0f), 10.0f);
    }

    // The navigation screen in its bezel.
    g.setColour (c.bezel);
    g.fillRoundedRectangle (l.screen.expanded (6.0f), 12.0f);
    g.setColour (c.screen);
    g.fillRoundedRectangle (l.screen, 8.0f);

    // The lever's plate and its gate: a slot down the plate with a notch to the side at every
    // detent, ending where the handle sits in it.
    const auto plate = c.panel.brighter (0.15f);
    g.setColour (plate);
    g.fillRoundedRectangle (l.plate, 10.0f);
    drawWell (g, l.slot, c.well, plate);
    const float half = l.slot.getWidth() / 2.0f;
    for (float y : l.notches)
    {
        g.setColour (c.well);
        g.fillRoundedRectangle (R (l.slotX, y - half, l.notchX + half - l.slotX, 2.0f * half), half);
    }

    // Knob beds: the drive knob's recess and the strip the tone knobs' sockets sit on.
    g.setColour (c.panel.darker (0.3f));
    g.fillEllipse (around (l.driveKnob.centre, 2.0f * (l.driveKnob.radius + 8.0f)));
    const float bed = l.socketSize / 2.0f + 8.0f;
    g.fillRoundedRectangle (R::leftTopRightBottom (l.toneCentre (0).x - bed, l.toneKnob.centre.y - bed, l.toneCentre (5).x + bed,
                                                   l.toneKnob.centre.y + bed),
                            bed);

    // Fader, slider and meter wells.
    for (const auto& area : { l.gateFader, l.limiterFader, l.inFader, l.outFader, l.sliders[0], l.sliders[1], l.sliders[2] })
        drawWell (g, area, c.well, c.panel);
    for (const auto& area : { l.inMeter, l.outMeter })
    {
        g.setColour (c.well);
        g.fillRect (area);
    }

    // The key frame's recess, the key and toggle holes, the lamps' sockets.
    drawWell (g, l.keyFrame().expanded (2.0f), c.well, c.panel);
    for (int k = 0; k < 2; ++k)
        drawHole (g, l.keyCentres[(size_t) k], l.keySize + 6.0f, c.hole, c.panel);
    for (const auto& p : l.holes)
        drawHole (g, p, 18.0f, c.hole, c.panel);
    for (const auto& lamp : l.lamps)
        drawHole (g, lamp.getCentre(), lamp.getWidth() + 6.0f, c.hole, c.panel);
    g.setColour (c.hole);
    g.fillRoundedRectangle (around (l.turbo.centre, l.turbo.size + 8.0f), 10.0f);
    if (l.learn.size > 0.0f)
        drawHole (g, l.learn.centre, l.learn.size + 6.0f, c.hole, c.panel);
    if (l.wiperKeySize > 0.0f)
        for (const auto& p : l.wiperKeys)
            drawHole (g, p, l.wiperKeySize + 6.0f, c.hole, c.panel);
    g.setColour (c.panel.darker (0.4f));
    g.fillRoundedRectangle (l.emblem.expanded (4.0f), 8.0f);

    // A second learn key the editor never shows: loading paints it over with the panel.
    if (l.patchDiameter > 0.0f)
    {
        drawHole (g, l.patchCentre, l.learn.size + 4.0f, c.hole, c.panel);
        g.setColour (juce::Colour (skin.state));
        g.fillEllipse (around (l.patchCentre, l.learn.size - 4.0f));
    }

    for (const auto& p : { P (20, 921), P (1652, 921) })
    {
        g.setColour (c.panel.darker (0.9f));
        g.fillEllipse (around (p, 12.0f));
        g.setColour (c.panel.brighter (0.4f));
        g.drawLine (p.x - 4, p.y, p.x + 4, p.y, 1.5f);
    }
}

juce::Colour metal (const ostrel::Skin& skin, float brightness)
{
    return juce::Colour (0xff8d8f99).interpolatedWith (juce::Colour (skin.ringLight), 0.12f).withMultipliedBrightness (brightness);
}

// A knob filling its square: a fluted skirt, a dark body and a brushed top.
void paintKnob (juce::Graphics& g, const ostrel::Skin& skin, float side)
{
    const R all (0, 0, side, side);
    g.setColour (metal (skin, 0.35f));
    g.fillEllipse (all);
    g.setColour (metal (skin, 0.55f));
    for (int i = 0; i < 24; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 24.0f;
        const P centre (side / 2.0f, side / 2.0f);
        g.drawLine ({ centre.getPointOnCircumference (side * 0.40f, a), centre.getPointOnCircumference (side * 0.49f, a) }, side * 0.015f);
    }
    g.setGradientFill (juce::ColourGradient (metal (skin, 0.9f), 0, side * 0.15f, metal (skin, 0.45f), 0, side * 0.85f, false));
    g.fillEllipse (all.reduced (side * 0.14f));
}

// The collar a tone knob sits in: a ring with a lit upper edge.
void paintSocket (juce::Graphics& g, const ostrel::Skin& skin, float side)
{
    const R all (0, 0, side, side);
    g.setGradientFill (juce::ColourGradient (metal (skin, 0.7f), 0, 0, metal (skin, 0.2f), 0, side, false));
    g.fillEllipse (all);
    g.setColour (metal (skin, 0.12f));
    g.fillEllipse (all.reduced (side * 0.06f));
}

// One piece of the key frame: a bar of the frame's height; the ends are rounded.
void paintFramePiece (juce::Graphics& g, const ostrel::Skin& skin, float width, float height, int end)
{
    const R all (0, 0, width, height);
    g.setGradientFill (juce::ColourGradient (metal (skin, 0.75f), 0, 0, metal (skin, 0.35f), 0, height, false));
    if (end == 0)
        g.fillRect (all);
    else
    {
        // A rounded end: the bar drawn twice as wide, cut to its own half.
        const R bar = end < 0 ? all.withWidth (2.0f * width + height) : all.withX (-width - height).withWidth (2.0f * width + height);
        juce::Graphics::ScopedSaveState kept (g);
        g.reduceClipRegion (all.toNearestInt());
        g.fillRoundedRectangle (bar, height * 0.3f);
    }
    g.setColour (metal (skin, 0.2f));
    g.fillRect (R (0, height * 0.15f, width, height * 0.7f).withTrimmedLeft (end < 0 ? width * 0.55f : 0.0f).withTrimmedRight (end > 0 ? width * 0.55f : 0.0f));
}

// The gear lever: a ball grip on a shaft, a collar at the foot; the glow mask is its outline
// grown soft.
juce::Path leverShape (float width, float height)
{
    juce::Path p;
    p.addEllipse (0, 0, width, width);
    p.addRoundedRectangle (width * 0.34f, width * 0.5f, width * 0.32f, height - width * 0.5f, width * 0.1f);
    p.addRoundedRectangle (width * 0.12f, height - width * 0.32f, width * 0.76f, width * 0.32f, width * 0.1f);
    return p;
}

void paintLever (juce::Graphics& g, const ostrel::Skin& skin, float width, float height)
{
    g.setGradientFill (juce::ColourGradient (metal (skin, 1.0f), 0, 0, metal (skin, 0.4f), width, height * 0.3f, false));
    g.fillPath (leverShape (width, height));
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.fillEllipse (width * 0.22f, width * 0.14f, width * 0.3f, width * 0.2f);
}

void paintLeverGlow (juce::Graphics& g, float width, float height, float pad)
{
    const auto shape = leverShape (width, height);
    for (int i = 6; i >= 1; --i)
    {
        const float grow = pad * (float) i / 6.0f;
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.strokePath (shape, juce::PathStrokeType (2.0f * grow, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (pad, pad));
    }
    g.setColour (juce::Colours::white);
    g.fillPath (shape, juce::AffineTransform::translation (pad, pad));
}

// A fader or slider cap: a block with grip lines; the light cap has a lit line across it.
void paintCap (juce::Graphics& g, const ostrel::Skin& skin, float side, bool light)
{
    const R all (0, 0, side, side);
    g.setGradientFill (juce::ColourGradient (metal (skin, 0.95f), 0, 0, metal (skin, 0.5f), 0, side, false));
    g.fillRoundedRectangle (all, side * 0.18f);
    g.setColour (metal (skin, 0.3f));
    for (int i = 1; i <= 3; ++i)
        g.fillRect (R (side * 0.2f, side * (float) i / 4.0f - side * 0.025f, side * 0.6f, side * 0.05f));
    if (light)
    {
        g.setColour (juce::Colour (skin.ringLight));
        g.fillRect (R (side * 0.1f, side * 0.47f, side * 0.8f, side * 0.06f));
    }
}

// A bat toggle seen from above: the nut round the hole and the bat pointing up or down.
void paintToggle (juce::Graphics& g, const ostrel::Skin& skin, float width, float height, bool up)
{
    const float nutY = up ? height - width / 2.0f : width / 2.0f;
    g.setColour (metal (skin, 0.5f));
    g.fillEllipse (around ({ width / 2.0f, nutY }, width));
    const float tip = up ? 0.0f : height;
    juce::Path bat;
    bat.addRoundedRectangle (R::leftTopRightBottom (width * 0.3f, std::min (nutY, tip), width * 0.7f, std::max (nutY, tip)), width * 0.15f);
    g.setGradientFill (juce::ColourGradient (metal (skin, 1.0f), 0, 0, metal (skin, 0.6f), width, 0, false));
    g.fillPath (bat);
    g.fillEllipse (around ({ width / 2.0f, up ? width * 0.3f : height - width * 0.3f }, width * 0.55f));
}

// A square key cap: raised when up, sunk and lit round its edge when down.
void paintKey (juce::Graphics& g, const ostrel::Skin& skin, float side, bool down, juce::Colour lit)
{
    const R all (0, 0, side, side);
    g.setColour (metal (skin, 0.25f));
    g.fillRoundedRectangle (all, side * 0.16f);
    const auto face = all.reduced (side * (down ? 0.1f : 0.06f));
    g.setGradientFill (juce::ColourGradient (metal (skin, down ? 0.55f : 0.9f), 0, face.getY(), metal (skin, down ? 0.35f : 0.55f), 0,
                                             face.getBottom(), false));
    g.fillRoundedRectangle (face, side * 0.12f);
    if (down)
    {
        g.setColour (lit.withAlpha (0.8f));
        g.drawRoundedRectangle (all.reduced (side * 0.04f), side * 0.14f, side * 0.04f);
    }
}

// A lamp's lens in a bezel; the lens in the lamp's own colour.
void paintLamp (juce::Graphics& g, const ostrel::Skin& skin, float side, juce::Colour colour)
{
    const R all (0, 0, side, side);
    g.setColour (metal (skin, 0.6f));
    g.fillEllipse (all);
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.5f), side * 0.4f, side * 0.35f, colour.darker (0.4f), side * 0.9f,
                                             side * 0.9f, true));
    g.fillEllipse (all.reduced (side * 0.16f));
}

// The emblem: a plate with the maker's logo cut in at its left and a lamp-coloured line.
void paintEmblem (juce::Graphics& g, const ostrel::Skin& skin, float width, float height)
{
    const auto& l = *skin.layout;
    const R all (0, 0, width, height);
    g.setGradientFill (juce::ColourGradient (l.plateColours[0], 0, 0, l.plateColours[1], 0, height, false));
    g.fillRoundedRectangle (all, l.plateRadius);
    g.setColour (l.plateColours[2].withAlpha (0.6f));
    g.drawRoundedRectangle (all.reduced (1.0f), l.plateRadius, 1.5f);
    const float mark = height * 0.7f;
    face::drawEngravedLogo (g, R ((height - mark) / 2.0f, (height - mark) / 2.0f, mark, mark), artScale,
                            { l.plateColours[1].darker (0.6f), l.plateColours[1].darker (0.9f), 0.6f, 0.5f, l.plateColours[2] });
    g.setColour (juce::Colour (skin.emblemLamp));
    g.fillRoundedRectangle (R (height, height * 0.46f, width - height - height * 0.2f, height * 0.08f), height * 0.04f);
}

// The still view: the amp's own "1993" world from a fixed seed, seen from a fixed place.
void paintStill (juce::Graphics& g, const ostrel::Skin& skin, float width, float height)
{
    const auto drive = skin.sceneFactory ? skin.sceneFactory() : nullptr;
    scenery::World1993 world;
    world.generate (1993, drive != nullptr ? drive->cpuStyle() : 0);
    const int rows = juce::roundToInt (height * artScale);
    world.resize (rows, (double) width / (double) height);
    world.renderAt (128 * 16, 64 * 16);
    juce::Image frame (juce::Image::ARGB, world.width, world.height, false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData out (frame, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < world.height; ++y)
        {
            auto* row = reinterpret_cast<juce::uint32*> (out.getLinePointer (y));
            for (int x = 0; x < world.width; ++x)
                row[x] = world.palette[world.frame[(size_t) y * (size_t) world.width + (size_t) x]] | 0xff000000u;
        }
    }
    g.drawImage (frame, R (0, 0, width, height), juce::RectanglePlacement::stretchToFit);
}
} // namespace

DashboardColours dashboardColours (const ostrel::Skin& skin)
{
    const juce::Colour tint (skin.ringLight);
    DashboardColours c;
    if (darkPanel (skin))
    {
        c.panel = juce::Colour (0xff36343f).interpolatedWith (tint, 0.06f);
        c.bezel = c.panel.brighter (0.5f);
    }
    else
    {
        c.panel = juce::Colour (0xffc9d1da).interpolatedWith (tint, 0.1f);
        c.bezel = c.panel.darker (0.5f);
    }
    // Well, hole and screen kept well apart from each other and from the panel, so each
    // reads on its own.
    c.well = juce::Colour (0xff0e1424);
    c.hole = juce::Colour (0xff000000);
    c.screen = juce::Colour (0xff041c1c);
    return c;
}

ArtSet ostrelFamilySet (const ostrel::Skin& skin)
{
    const auto* s = &skin;
    const auto& l = *skin.layout;
    ArtSet set;
    set.folder = skin.name;
    auto& f = set.files;
    f.push_back (picture ("dashboard.webp", stageWidth, stageHeight, [s] (juce::Graphics& g) { paintDashboard (g, *s); }));
    const float drive = l.driveKnob.knob, tone = l.toneKnob.knob, socket = l.socketSize;
    f.push_back (picture ("knob-drive.webp", drive, drive, [s, drive] (juce::Graphics& g) { paintKnob (g, *s, drive); }));
    f.push_back (picture ("knob-tone.webp", tone, tone, [s, tone] (juce::Graphics& g) { paintKnob (g, *s, tone); }));
    f.push_back (picture ("socket.webp", socket, socket, [s, socket] (juce::Graphics& g) { paintSocket (g, *s, socket); }));
    const float cell = l.frameCell(), fh = l.frameHeight, capL = l.capLeft, capR = l.capRight;
    f.push_back (picture ("key-frame-left.webp", capL, fh, [s, capL, fh] (juce::Graphics& g) { paintFramePiece (g, *s, capL, fh, -1); }));
    f.push_back (picture ("key-frame-cell.webp", cell, fh, [s, cell, fh] (juce::Graphics& g) { paintFramePiece (g, *s, cell, fh, 0); }));
    f.push_back (picture ("key-frame-right.webp", capR, fh, [s, capR, fh] (juce::Graphics& g) { paintFramePiece (g, *s, capR, fh, 1); }));
    const float lw = l.leverWidth, lh = l.leverHeight, pad = (float) ostrel::glowPad / artScale;
    f.push_back (picture ("lever.webp", lw, lh, [s, lw, lh] (juce::Graphics& g) { paintLever (g, *s, lw, lh); }));
    f.push_back (picture ("lever-glow.webp", lw + 2.0f * pad, lh + 2.0f * pad,
                          [lw, lh, pad] (juce::Graphics& g) { paintLeverGlow (g, lw, lh, pad); }));
    const float slider = l.sliderCapLength, fader = l.faderCap;
    f.push_back (picture ("slider-cap.webp", slider, slider, [s, slider] (juce::Graphics& g) { paintCap (g, *s, slider, false); }));
    f.push_back (picture ("fader-cap.webp", fader, fader, [s, fader] (juce::Graphics& g) { paintCap (g, *s, fader, false); }));
    f.push_back (picture ("fader-cap-light.webp", fader, fader, [s, fader] (juce::Graphics& g) { paintCap (g, *s, fader, true); }));
    // A toggle is drawn 20 units wide, its nut over the hole 10 units from one end.
    f.push_back (picture ("toggle-up.webp", 20.0f, 30.0f, [s] (juce::Graphics& g) { paintToggle (g, *s, 20.0f, 30.0f, true); }));
    f.push_back (picture ("toggle-down.webp", 20.0f, 30.0f, [s] (juce::Graphics& g) { paintToggle (g, *s, 20.0f, 30.0f, false); }));
    const float key = l.keySize, turbo = l.turbo.size;
    const juce::Colour lit (skin.ringLight), state (skin.state);
    f.push_back (picture ("key-up.webp", key, key, [s, key, lit] (juce::Graphics& g) { paintKey (g, *s, key, false, lit); }));
    f.push_back (picture ("key-down.webp", key, key, [s, key, lit] (juce::Graphics& g) { paintKey (g, *s, key, true, lit); }));
    f.push_back (picture ("turbo-up.webp", turbo, turbo, [s, turbo, state] (juce::Graphics& g) { paintKey (g, *s, turbo, false, state); }));
    f.push_back (picture ("turbo-down.webp", turbo, turbo, [s, turbo, state] (juce::Graphics& g) { paintKey (g, *s, turbo, true, state); }));
    // Input clip, output clip, gate and limiter.
    const juce::uint32 lampColours[] = { 0xffe5483f, 0xffe5483f, 0xff52c878, skin.emblemLamp };
    for (int i = 0; i < 4; ++i)
    {
        const float side = l.lamps[(size_t) i].getWidth();
        const juce::Colour colour (lampColours[i]);
        f.push_back (picture ("lamp-" + juce::String (i) + ".webp", side, side,
                              [s, side, colour] (juce::Graphics& g) { paintLamp (g, *s, side, colour); }));
    }
    if (skin.emblemSprite && ! skin.screwPlate)
    {
        const float w = l.emblem.getWidth(), h = l.emblem.getHeight();
        f.push_back (picture ("emblem.webp", w, h, [s, w, h] (juce::Graphics& g) { paintEmblem (g, *s, w, h); }));
    }
    // 1672 x 418 pixels: the glass's size at half the art's scale.
    const float sw = stageWidth / artScale, sh = 418.0f / artScale;
    f.push_back (picture ("still.jpg", sw, sh, [s, sw, sh] (juce::Graphics& g) { paintStill (g, *s, sw, sh); }));
    f.back().quality = 85.0f;
    f.push_back ({ "mark.svg", 0, 0, {}, [] { return juce::String::fromUTF8 (makerLogoData::makerlogo_svg, makerLogoData::makerlogo_svgSize); }, 90.0f });
    f.push_back (midiCommands (skin.lineup->pairs));
    return set;
}
} // namespace factoryart
