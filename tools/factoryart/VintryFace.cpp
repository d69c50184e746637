#include "VintryFace.h"

#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/EditorPlaces.h"
#include "amps/vintry/Layout.h"
#include "amps/vintry/SkySim.h"
#include "face/Fonts.h"
#include "face/MakerLogo.h"
#include "face/Theme.h"
#include "products/Lineups.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace factoryart
{
namespace
{
using R = juce::Rectangle<float>;
using P = juce::Point<float>;
using Paint = std::function<void (juce::Graphics&)>;
namespace l = vintry::layout;

constexpr float stageWidth = 1672.0f, stageHeight = 941.0f;
const CockpitColours c;

ArtFile picture (const juce::String& name, float width, float height, Paint paint)
{
    return { name, juce::roundToInt (width), juce::roundToInt (height), std::move (paint), {}, 90.0f };
}

juce::Colour metal (float brightness) { return juce::Colour (0xff8c86a0).withMultipliedBrightness (brightness); }

// A recess: a lit lip one unit below, the recess on top, so its own colour keeps its shape.
void drawWell (juce::Graphics& g, R area, float corner, juce::Colour inside)
{
    g.setColour (c.panelTop.brighter (0.35f));
    g.fillRoundedRectangle (area.translated (0.0f, 1.0f), corner);
    g.setColour (inside);
    g.fillRoundedRectangle (area, corner);
}

void drawScrew (juce::Graphics& g, P centre, float diameter)
{
    g.setColour (c.rim);
    g.fillEllipse (R (diameter + 2.0f, diameter + 2.0f).withCentre (centre));
    g.setGradientFill (juce::ColourGradient (metal (0.8f), centre.x, centre.y - diameter / 2.0f, metal (0.35f), centre.x,
                                             centre.y + diameter / 2.0f, false));
    g.fillEllipse (R (diameter, diameter).withCentre (centre));
    g.setColour (c.rim);
    g.drawLine (centre.x - diameter * 0.32f, centre.y, centre.x + diameter * 0.32f, centre.y, diameter * 0.14f);
}

// A frame whose top edge breaks for the label the picture writes centred on it.
void drawLabelledFrame (juce::Graphics& g, R frame, float labelWidth)
{
    drawWell (g, frame, 10.0f, c.well);
    const float gap = labelWidth + 20.0f, inset = 6.0f;
    const auto line = frame.reduced (inset);
    juce::Path outline;
    outline.startNewSubPath (line.getCentreX() - gap / 2.0f, line.getY());
    outline.lineTo (line.getX() + 6.0f, line.getY());
    outline.quadraticTo (line.getX(), line.getY(), line.getX(), line.getY() + 6.0f);
    outline.lineTo (line.getX(), line.getBottom() - 6.0f);
    outline.quadraticTo (line.getX(), line.getBottom(), line.getX() + 6.0f, line.getBottom());
    outline.lineTo (line.getRight() - 6.0f, line.getBottom());
    outline.quadraticTo (line.getRight(), line.getBottom(), line.getRight(), line.getBottom() - 6.0f);
    outline.lineTo (line.getRight(), line.getY() + 6.0f);
    outline.quadraticTo (line.getRight(), line.getY(), line.getRight() - 6.0f, line.getY());
    outline.lineTo (line.getCentreX() + gap / 2.0f, line.getY());
    g.setColour (c.edge);
    g.strokePath (outline, juce::PathStrokeType (1.5f));
}

float labelWidth (const char* text)
{
    return vintry::nameWidth (text, face::font (21.2265625f).withExtraKerningFactor (0.08f));
}

// The input and output fader slots: a body with a channel down its middle between two caps,
// from which the picture also cuts the corner faders' miniatures.
void drawFaderSlot (juce::Graphics& g, R slot)
{
    const float capTop = 413.0f - l::faderArt.getY(), capBottom = 711.0f - l::faderArt.getY();
    g.setColour (c.slotBody);
    g.fillRect (slot);
    g.setColour (c.hole);
    g.fillRect (R (slot.getCentreX() - 8.0f, slot.getY() + capTop, 16.0f, capBottom - capTop));
    for (const auto& cap : { R (slot.getX(), slot.getY(), slot.getWidth(), capTop),
                             R (slot.getX(), slot.getY() + capBottom, slot.getWidth(), slot.getBottom() - slot.getY() - capBottom) })
    {
        g.setColour (c.slotCap);
        g.fillRect (cap);
        g.setColour (c.slotCap.brighter (0.4f));
        g.fillRect (cap.withTrimmedTop (2.0f).withHeight (1.5f).reduced (4.0f, 0.0f));
        drawScrew (g, { cap.getX() + 14.0f, cap.getCentreY() + 1.0f }, 8.0f);
        drawScrew (g, { cap.getRight() - 14.0f, cap.getCentreY() + 1.0f }, 8.0f);
    }
}

void drawCornerPlate (juce::Graphics& g, const l::CornerSlot& slot)
{
    juce::Path plate;
    plate.addRoundedRectangle (R (32.0f, 90.0f).withCentre ({ slot.x, slot.y }), 8.0f);
    const auto turn = juce::AffineTransform::rotation (slot.angle, slot.x, slot.y);
    g.setColour (c.plate);
    g.fillPath (plate, turn);
    g.setColour (c.edge);
    g.strokePath (plate, juce::PathStrokeType (1.2f), turn);
}

void paintCockpit (juce::Graphics& g)
{
    const auto places = vintry::vintryPlaces();
    const R stage (0, 0, stageWidth, stageHeight);

    // Everything but the glass: the sky shows through it and clicks there steer.
    juce::Path panel;
    panel.addRectangle (stage);
    panel.addRectangle (l::glass);
    panel.setUsingNonZeroWinding (false);
    g.reduceClipRegion (panel);
    g.setGradientFill (juce::ColourGradient (c.panelTop, 0, 0, c.panelBottom, 0, stageHeight, false));
    g.fillRect (stage);

    // The window's frame, its seal and the bolts at its corners.
    g.setColour (c.rim);
    g.fillRoundedRectangle (l::glass.expanded (13.0f), 16.0f);
    g.setColour (c.edge);
    g.drawRoundedRectangle (l::glass.expanded (13.0f), 16.0f, 1.5f);
    for (const auto& p : { l::glass.getTopLeft(), l::glass.getTopRight(), l::glass.getBottomLeft(), l::glass.getBottomRight() })
        drawScrew (g, p + P (p.x < 800.0f ? -6.5f : 6.5f, p.y < 100.0f ? -6.5f : 6.5f), 7.0f);

    // Panel seams between the window, the side columns and the lower deck.
    g.setColour (c.panelBottom.darker (0.5f));
    for (float x : { 212.0f, 1460.0f })
        g.fillRect (R (x, 292.0f, 2.0f, 468.0f));
    g.fillRect (R (0.0f, 292.0f, stageWidth, 2.0f));
    g.fillRect (R (0.0f, 760.0f, stageWidth, 2.0f));
    g.setColour (c.panelTop.brighter (0.2f));
    g.fillRect (R (0.0f, 294.0f, stageWidth, 1.0f));
    g.fillRect (R (0.0f, 762.0f, stageWidth, 1.0f));

    // The drive knob's well and the tone knobs' row.
    drawWell (g, R (l::driveKnob.getWidth() + 16.0f, l::driveKnob.getHeight() + 16.0f).withCentre (l::driveKnob.getCentre()),
              (l::driveKnob.getWidth() + 16.0f) / 2.0f, c.well);
    drawWell (g, l::toneRow, 18.0f, c.well);

    // The lever's and the turbo's frames, broken at the top for their labels.
    drawLabelledFrame (g, l::leverFrame, labelWidth ("CHANNEL"));
    drawLabelledFrame (g, l::turboFrame, labelWidth ("TURBO"));

    // The key plate: the filter keys' recesses and the selector keys' strip on one plate.
    const auto row = places.selectorRow.area;
    const float keyLeft = l::filterKeys[0].x - l::filterKeyWidth / 2.0f, keyRight = l::filterKeys[1].x + l::filterKeyWidth / 2.0f;
    const auto keyPlate = R::leftTopRightBottom (std::min (keyLeft, row.getX()) - 14.0f, 532.0f, std::max (keyRight, row.getRight()) + 14.0f, 614.0f);
    g.setColour (c.plate);
    g.fillRoundedRectangle (keyPlate, 12.0f);
    g.setColour (c.edge);
    g.drawRoundedRectangle (keyPlate.reduced (0.75f), 12.0f, 1.5f);
    for (const auto& key : l::filterKeys)
        drawWell (g, vintry::centredRect (key, l::filterKeyWidth + 6.0f, l::filterKeyHeight + 6.0f), (l::filterKeyHeight + 6.0f) / 2.0f,
                  c.hole);

    // The plate sliders' grooves, centred in their frames.
    for (const auto& frame : l::sliderFrames)
    {
        g.setColour (c.plate);
        g.fillRoundedRectangle (frame, 10.0f);
        drawWell (g, R (frame.getX() + 12.0f, frame.getCentreY() - 9.0f, frame.getWidth() - 24.0f, 18.0f), 9.0f, c.well);
    }

    // Meters, fader slots, the tuner's window.
    for (const auto& meter : { l::inMeter, l::outMeter })
        drawWell (g, meter, 4.0f, c.well);
    drawFaderSlot (g, l::faderArt);
    drawFaderSlot (g, l::faderArt.withX (l::faderArt.getX() + l::outFader.getX() - l::inFader.getX()));
    g.setColour (c.rim);
    g.fillRoundedRectangle (l::tunerStrip.expanded (7.0f), 14.0f);
    g.setColour (c.edge);
    g.drawRoundedRectangle (l::tunerStrip.expanded (7.0f), 14.0f, 1.5f);
    drawWell (g, l::tunerStrip, 8.0f, c.well);

    // The corner faders' plates, then the lamps' sockets beside them.
    drawCornerPlate (g, l::gateSlot);
    drawCornerPlate (g, l::limiterSlot);
    for (const auto& lamp : l::lamps)
        drawWell (g, lamp.expanded (3.0f), 8.0f, c.hole);

    // Quiet plates under the readings and legends.
    for (const auto& area : { places.version, places.preset, places.memory, places.load, places.gateDoor, places.limiterDoor,
                              places.sliderNames[0], places.sliderNames[1], places.sliderNames[2] })
    {
        g.setColour (c.legend);
        g.fillRoundedRectangle (area, 6.0f);
    }

    for (const auto& p : { P (18, 18), P (1654, 18), P (18, 923), P (1654, 923) })
        drawScrew (g, p, 11.0f);
}

// A knob filling its square: a fluted dark skirt and a shaded top for the pointer to show on.
void paintKnob (juce::Graphics& g, float side)
{
    const R all (0, 0, side, side);
    const P centre (side / 2.0f, side / 2.0f);
    g.setColour (metal (0.22f));
    g.fillEllipse (all);
    g.setColour (metal (0.42f));
    for (int i = 0; i < 36; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 36.0f;
        g.drawLine ({ centre.getPointOnCircumference (side * 0.41f, a), centre.getPointOnCircumference (side * 0.49f, a) }, side * 0.012f);
    }
    g.setGradientFill (juce::ColourGradient (metal (0.62f), 0, side * 0.12f, metal (0.26f), 0, side * 0.88f, false));
    g.fillEllipse (all.reduced (side * 0.12f));
    g.setColour (metal (0.3f));
    g.fillEllipse (all.reduced (side * 0.19f));
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillEllipse (all.reduced (side * 0.19f).withTrimmedBottom (side * 0.34f));
}

// The collar a tone knob stands in.
void paintSocket (juce::Graphics& g, float side)
{
    const R all (0, 0, side, side);
    g.setGradientFill (juce::ColourGradient (metal (0.55f), 0, 0, metal (0.14f), 0, side, false));
    g.fillEllipse (all);
    g.setColour (metal (0.1f));
    g.fillEllipse (all.reduced (side * 0.05f));
}

// The throttle's grip seen from the side: a bar with a knurled end on a shaft into the slot.
void paintGrip (juce::Graphics& g, float width, float height)
{
    const float shaft = width * gripShaft;
    g.setGradientFill (juce::ColourGradient (metal (0.7f), shaft - 7.0f, 0, metal (0.35f), shaft + 7.0f, 0, false));
    g.fillRoundedRectangle (R (shaft - 7.0f, 0.0f, 14.0f, height), 3.0f);
    const R bar (2.0f, 7.0f, width - 4.0f, height - 14.0f);
    g.setGradientFill (juce::ColourGradient (metal (0.85f), 0, bar.getY(), metal (0.3f), 0, bar.getBottom(), false));
    g.fillRoundedRectangle (bar, bar.getHeight() / 2.0f);
    g.setColour (metal (0.2f));
    for (float x = 9.0f; x < 32.0f; x += 3.5f)
        g.fillRect (R (x, bar.getY() + 3.0f, 1.2f, bar.getHeight() - 6.0f));
    g.setColour (ui::theme::plateText.withAlpha (0.45f));
    g.fillRoundedRectangle (R (bar.getX() + 8.0f, bar.getY() + 2.0f, bar.getWidth() - 16.0f, 1.6f), 0.8f);
}

enum class Guard
{
    closed,
    open,
    on
};

// The turbo switch under its guard, on one canvas for all three states: the base plate fills it,
// the hinge is at 36 % of its height, the switch below.
void paintGuard (juce::Graphics& g, float w, float h, Guard state)
{
    const R all (0, 0, w, h);
    g.setGradientFill (juce::ColourGradient (metal (0.42f), 0, 0, metal (0.26f), 0, h, false));
    g.fillRoundedRectangle (all, 12.0f);
    g.setColour (c.edge);
    g.drawRoundedRectangle (all.reduced (0.75f), 12.0f, 1.5f);
    for (const auto& p : { P (12, 12), P (w - 12, 12), P (12, h - 12), P (w - 12, h - 12) })
        drawScrew (g, p, 8.0f);

    const float hinge = h * 0.36f;
    const R recess (26.0f, hinge + 10.0f, w - 52.0f, h - hinge - 22.0f);
    g.setColour (c.well);
    g.fillRoundedRectangle (recess, 10.0f);

    const P pivot (w / 2.0f, recess.getCentreY());
    if (state == Guard::on)
    {
        g.setColour (ui::theme::hot.withAlpha (0.35f));
        g.fillEllipse (R (58.0f, 58.0f).withCentre (pivot));
        g.setColour (ui::theme::hot);
        g.drawEllipse (R (46.0f, 46.0f).withCentre (pivot), 3.0f);
    }
    g.setGradientFill (juce::ColourGradient (metal (0.75f), pivot.x, pivot.y - 20.0f, metal (0.3f), pivot.x, pivot.y + 20.0f, false));
    g.fillEllipse (R (40.0f, 40.0f).withCentre (pivot));
    g.setColour (metal (0.2f));
    g.fillEllipse (R (24.0f, 24.0f).withCentre (pivot));
    if (state != Guard::closed)
    {
        // The bat: down when off, up when on.
        const float tip = state == Guard::on ? pivot.y - 32.0f : pivot.y + 32.0f;
        g.setGradientFill (juce::ColourGradient (metal (1.0f), pivot.x - 6.0f, 0, metal (0.5f), pivot.x + 6.0f, 0, false));
        g.fillRoundedRectangle (R::leftTopRightBottom (pivot.x - 5.0f, std::min (tip, pivot.y), pivot.x + 5.0f, std::max (tip, pivot.y)), 4.0f);
        g.fillEllipse (R (16.0f, 16.0f).withCentre ({ pivot.x, tip }));
    }

    const juce::Colour lidLight (0xffd86a2e), lidDark (0xff8a3816);
    if (state == Guard::closed)
    {
        // The lid down over the switch, a finger tab at its free end.
        const R lid (20.0f, hinge + 2.0f, w - 40.0f, h - hinge - 12.0f);
        g.setColour (c.rim.withAlpha (0.6f));
        g.fillRoundedRectangle (lid.translated (0.0f, 3.0f), 14.0f);
        g.setGradientFill (juce::ColourGradient (lidLight, 0, lid.getY(), lidDark, 0, lid.getBottom(), false));
        g.fillRoundedRectangle (lid, 14.0f);
        g.setColour (lidLight.brighter (0.4f));
        g.drawRoundedRectangle (lid.reduced (2.0f), 12.0f, 1.2f);
        g.setColour (lidDark.darker (0.3f));
        g.fillRoundedRectangle (R (w / 2.0f - 3.0f, lid.getY() + 12.0f, 6.0f, lid.getHeight() - 30.0f), 3.0f);
        g.setColour (lidLight);
        g.fillRoundedRectangle (R (w / 2.0f - 18.0f, lid.getBottom() - 6.0f, 36.0f, 10.0f), 4.0f);
    }
    else
    {
        // The lid raised towards the viewer: its inside, foreshortened above the hinge.
        juce::Path lid;
        lid.startNewSubPath (22.0f, hinge);
        lid.lineTo (w - 22.0f, hinge);
        lid.lineTo (w - 32.0f, 8.0f);
        lid.lineTo (32.0f, 8.0f);
        lid.closeSubPath();
        g.setGradientFill (juce::ColourGradient (lidDark, 0, hinge, lidLight.darker (0.2f), 0, 8.0f, false));
        g.fillPath (lid);
        g.setColour (lidLight.brighter (0.3f));
        g.strokePath (lid, juce::PathStrokeType (1.2f));
    }
    g.setColour (metal (0.6f));
    g.fillRoundedRectangle (R (22.0f, hinge - 5.0f, w - 44.0f, 10.0f), 4.0f);
    g.setColour (metal (0.3f));
    for (float x = 44.0f; x < w - 40.0f; x += 28.0f)
        g.fillRect (R (x, hinge - 5.0f, 1.5f, 10.0f));
}

// A fader or slider cap: a block with grip lines and a lilac index line across its middle.
void paintCap (juce::Graphics& g, float w, float h)
{
    const R all (0, 0, w, h);
    g.setGradientFill (juce::ColourGradient (metal (0.8f), 0, 0, metal (0.32f), 0, h, false));
    g.fillRoundedRectangle (all, 5.0f);
    g.setColour (metal (0.22f));
    for (float y : { h * 0.22f, h * 0.34f, h * 0.66f, h * 0.78f })
        g.fillRect (R (w * 0.12f, y - 0.6f, w * 0.76f, 1.2f));
    g.setColour (ui::theme::plateText);
    g.fillRect (R (w * 0.06f, h / 2.0f - 0.9f, w * 0.88f, 1.8f));
}

// A lit lamp: a lens in a bezel, in the lamp's colour.
void paintLamp (juce::Graphics& g, float w, float h, juce::Colour colour)
{
    const R all (0, 0, w, h);
    const float corner = std::min (w, h) * 0.3f;
    g.setColour (metal (0.45f));
    g.fillRoundedRectangle (all, corner);
    const auto lens = all.reduced (std::min (w, h) * 0.18f);
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.6f), lens.getCentreX(), lens.getY(), colour.darker (0.3f),
                                             lens.getCentreX(), lens.getBottom(), false));
    g.fillRoundedRectangle (lens, corner * 0.6f);
}
// A still sky: the GL sky's first frame at a detent, computed by the shader's CPU twin over
// the glass at the art's scale, the windshield as its frame. Rows are shared among a few
// threads; each pixel is the twin's alone, so the picture is the same however they split.
juce::Image stillSky (int detent)
{
    const int w = juce::roundToInt (l::glass.getWidth() * artScale), h = juce::roundToInt (l::glass.getHeight() * artScale);
    const auto shield = (l::windshield - l::glass.getPosition()) * artScale;
    const auto u = vintry::skyUniforms (vintry::firstFrameState ((float) detent / 3.0f), shield.getX(), (float) h - shield.getBottom(),
                                        shield.getWidth(), shield.getHeight());
    juce::Image image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto byte = [] (float v) { return (juce::uint8) juce::roundToInt (std::clamp (v, 0.0f, 1.0f) * 255.0f); };
    const int threads = (int) std::clamp (std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            for (int row = t; row < h; row += threads)
                for (int x = 0; x < w; ++x)
                {
                    const auto sky = vintry::skyPixel (u, (float) x + 0.5f, (float) (h - 1 - row) + 0.5f);
                    pixels.setPixelColour (x, row, juce::Colour (byte (sky.r), byte (sky.g), byte (sky.b)));
                }
        });
    for (auto& worker : workers)
        worker.join();
    return image;
}
} // namespace

ArtSet vintrySet()
{
    ArtSet set;
    set.folder = vintry::artFolderName;
    auto& f = set.files;
    f.push_back (picture ("cockpit.webp", stageWidth, stageHeight, [] (juce::Graphics& g) { paintCockpit (g); }));

    const float drive = l::driveKnob.getWidth(), tone = l::toneKnobSize, socket = l::toneCell;
    f.push_back (picture ("knob-drive.webp", drive, drive, [drive] (juce::Graphics& g) { paintKnob (g, drive); }));
    f.push_back (picture ("knob-tone.webp", tone, tone, [tone] (juce::Graphics& g) { paintKnob (g, tone); }));
    f.push_back (picture ("socket.webp", socket, socket, [socket] (juce::Graphics& g) { paintSocket (g, socket); }));

    // The grip at the handle's width on the lowest detent.
    constexpr float gripWidth = 92.0f, gripHeight = 36.0f;
    f.push_back (picture ("throttle-grip.webp", gripWidth, gripHeight, [] (juce::Graphics& g) { paintGrip (g, gripWidth, gripHeight); }));

    // The guard's canvas: the button's art area, its frame less 10 each side and 6 top and bottom.
    const float gw = l::turboFrame.getWidth() - 20.0f, gh = l::turboFrame.getHeight() - 12.0f;
    const std::pair<const char*, Guard> guards[] = { { "guard-closed.webp", Guard::closed },
                                                     { "guard-open.webp", Guard::open },
                                                     { "guard-on.webp", Guard::on } };
    for (const auto& [name, state] : guards)
        f.push_back (picture (name, gw, gh, [gw, gh, s = state] (juce::Graphics& g) { paintGuard (g, gw, gh, s); }));

    // The faders' caps: as wide as a fader less 8.
    const float capWidth = l::inFader.getWidth() - 8.0f, capHeight = 28.0f;
    f.push_back (picture ("fader-cap.webp", capWidth, capHeight, [capWidth, capHeight] (juce::Graphics& g) { paintCap (g, capWidth, capHeight); }));

    // Input and output clip in red, gate and limiter in the turbo's orange, as the console lights them.
    for (int i = 0; i < 4; ++i)
    {
        const auto& lamp = l::lamps[(size_t) i];
        const float w = lamp.getWidth(), h = lamp.getHeight();
        const auto colour = i < 2 ? ui::theme::clip : ui::theme::hot;
        f.push_back (picture ("lamp-" + juce::String (i) + ".webp", w, h, [w, h, colour] (juce::Graphics& g) { paintLamp (g, w, h, colour); }));
    }

    f.push_back ({ "mark.svg", 0, 0, {}, [] { return mirelka::appkit::makerLogoSvg(); }, 90.0f });
    f.push_back (midiCommands (channels::vintryLineup().pairs));

    // The still skies, one per detent, shown while the stars are off.
    const char* const stills[] = { "sky-clean.jpg", "sky-edge.jpg", "sky-crunch.jpg", "sky-hi-gain.jpg" };
    for (int detent = 0; detent < 4; ++detent)
        f.push_back (picture (stills[detent], l::glass.getWidth(), l::glass.getHeight(), [detent] (juce::Graphics& g) {
            g.drawImageTransformed (stillSky (detent), juce::AffineTransform::scale (1.0f / artScale));
        }));
    return set;
}
} // namespace factoryart
