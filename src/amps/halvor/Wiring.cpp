// The Corvane editor's controls wired: the delay and reverb mix faders, the compressor knob,
// the lever's marks, the history and register keys as the cabin draws them, and the cabinet
// screen that lets a cabinet be heard before it is chosen.

#include "amps/halvor/HalvorEditor.h"

#include "amps/halvor/CabinLayers.h"
#include "amps/halvor/Signs.h"
#include "face/Draw.h"
#include "face/Picture.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/channels/Channels.h"

#include <algorithm>

namespace halvor
{
namespace
{
constexpr juce::uint32 accent = ::ui::theme::argb::hot, accent80 = ::ui::theme::argb::withAlpha (::ui::theme::argb::hot, 0xcc);
constexpr juce::uint32 keyBody = 0xff15110e, keyFrame = 0xffa07c46;
constexpr float keyFontHeight = 21.2265625f;
// The compressor knob's full turn. Travel 0 … 1 maps to 0 … −48 dB, and dividing by this negative
// number makes a lower threshold a larger turn: −12 dB gives 0.25.
constexpr float compFloorDb = -48.0f;

/** Four corner brackets round the area, each leg at most 5 long, the corners rounded. */
juce::Path cornerBrackets (juce::Rectangle<float> r)
{
    // Legs stop at half the side, so on a small area neighbouring brackets meet but never cross: a
    // width of 8 gives legs of 4.
    const float a = std::min (5.0f, r.getWidth() / 2.0f), b = std::min (5.0f, r.getHeight() / 2.0f);
    // The curve's control points lie this share of a leg away from the corner; a smaller share
    // makes the bend sharper.
    const float k = 0.45f;
    juce::Path path;
    const auto corner = [&] (juce::Point<float> c, float sx, float sy) {
        // From the end of the vertical leg round the corner to the end of the horizontal one.
        path.startNewSubPath (c.x, c.y + sy * b);
        path.cubicTo (c.x, c.y + sy * b * k, c.x + sx * a * k, c.y, c.x + sx * a, c.y);
    };
    // The signs point each leg inwards from its corner, whichever corner that is.
    corner (r.getTopLeft(), 1.0f, 1.0f);
    corner (r.getTopRight(), -1.0f, 1.0f);
    corner (r.getBottomLeft(), 1.0f, -1.0f);
    corner (r.getBottomRight(), -1.0f, -1.0f);
    return path;
}
} // namespace

// ---- Faders, knob, keys and lever ------------------------------------------------------------

void HalvorEditor::wireMixFader (face::ColumnFader& fader, const char* id, const char* name, Effect e)
{
    // The parameter counts in percent, the fader in 0 … 1. A difference under 1e-6 is skipped, so
    // a value the fader already shows causes no repaint. The fader is held by reference and must
    // outlive this callback.
    auto* a = attach (id, [&fader] (float v) {
        const float f = std::clamp (v / 100.0f, 0.0f, 1.0f);
        if (std::abs (f - fader.getValue()) >= 1e-6f)
        {
            fader.setValue (f, false);
            fader.repaint();
        }
    });
    // Without an attachment the fader gets no gestures, default, menu or hover name.
    if (a == nullptr)
        return;
    fader.onBegin = [a] { a->beginGesture(); };
    fader.onChange = [a] (float x) { a->setValueAsPartOfGesture (x * 100.0f); };
    fader.onEnd = [a] { a->endGesture(); };
    // The stored default is normalised, so it passes through the parameter's own range to percent
    // before it becomes a fader position.
    if (auto* parameter = processor().parameters().getParameter (id))
        fader.defaultValue = parameter->convertFrom0to1 (processor().defaultFor (*parameter)) / 100.0f;
    fader.onRightClick = [this, e] { showEffectMenu (e); };
    // The lambda keeps the bare id pointer and reads it later, so the id must be a string that
    // lasts, such as a literal.
    sayLeverAs (fader, name, [this, id] { return juce::String (juce::roundToInt (parameterValue (id))) + "%"; });
    nameOnHover (fader, name);
}

// Ties the knob to the threshold in both directions; its hover name comes from placeSpots.
void HalvorEditor::wireCompKnob()
{
    auto* a = attach ("comp_threshold", [this] (float threshold) {
        // Thresholds outside the knob's range rest at its ends: −60 dB gives 1.25 and is held at
        // 1, +6 dB is held at 0.
        const float k = std::clamp (threshold / compFloorDb, 0.0f, 1.0f);
        if (std::abs (k - compKnob.getValue()) >= 1e-6f)
        {
            compKnob.setValueQuietly (k);
            compKnob.repaint();
        }
    });
    if (a == nullptr)
        return;
    compKnob.onBegin = [a] { a->beginGesture(); };
    compKnob.onChange = [a] (float x) { a->setValueAsPartOfGesture (x * compFloorDb); };
    compKnob.onEnd = [a] { a->endGesture(); };
    if (auto* parameter = processor().parameters().getParameter ("comp_threshold"))
        compKnob.defaultValue = std::clamp (parameter->convertFrom0to1 (processor().defaultFor (*parameter)) / compFloorDb, 0.0f, 1.0f);
}

void HalvorEditor::wireKeys()
{
    // paintHistoryKey tells the keys apart by this order: 0 undo, 1 redo, 2 … 5 the registers. The
    // four register keys must exist before this runs.
    face::PushButton* historyKeys[] = { &undoKey(), &redoKey(), registerKeys()[0].get(), registerKeys()[1].get(),
                                        registerKeys()[2].get(), registerKeys()[3].get() };
    for (int i = 0; i < 6; ++i)
    {
        auto* key = historyKeys[i];
        key->painter = [this, i, key] (juce::Graphics& g, juce::Rectangle<float> area, bool, float) {
            paintHistoryKey (g, i, area, key->isPressed());
        };
    }
}

void HalvorEditor::paintHistoryKey (juce::Graphics& g, int i, juce::Rectangle<float> area, bool pressed)
{
    face::PushButton* key = i == 0 ? &undoKey() : i == 1 ? &redoKey()
                                                         : registerKeys()[(size_t) std::clamp (i - 2, 0, 3)].get();
    // Register keys always act; UNDO and REDO only with a step to take.
    bool enabled = true;
    // With no picture yet, both history keys are drawn as enabled.
    if (i < 2 && picture() != nullptr)
        enabled = i == 0 ? picture()->canUndo : picture()->canRedo;
    const bool lit = i >= 2 && key->isOn();
    const auto glyphColour = juce::Colour (lit ? accent : cream).withAlpha (enabled ? 1.0f : 0.4f);

    // A pressed key sinks by one unit; a disabled one stays put.
    const float p = pressed && enabled ? 1.0f : 0.0f;
    const juce::Rectangle<float> body (area.getX() + 0.5f, area.getY() + 0.5f + p, std::max (area.getWidth() - 1.0f, 0.0f),
                                       std::max (area.getHeight() - 1.0f, 0.0f));
    g.setColour (juce::Colour (keyBody));
    g.fillRoundedRectangle (body, 4.0f);

    // The inset is half the 1.2 stroke, so the frame's outer edge falls on the body's edge.
    const juce::Rectangle<float> frame (body.getX() + 0.6f, body.getY() + 0.6f, std::max (body.getWidth() - 1.2f, 0.0f),
                                        std::max (body.getHeight() - 1.2f, 0.0f));
    g.setColour (lit ? juce::Colour (accent) : juce::Colour (keyFrame).withAlpha (enabled ? 0.9f : 0.5f));
    g.drawRoundedRectangle (frame, 4.0f, 1.2f);

    if (i >= 2)
        drawLabel (g, key->caption, body.getCentre(), body.getWidth() - 6.0f, keyFontHeight, glyphColour, false, {});
    else
    {
        // In a layer of the glyph's alpha: the arc and its head overlap and would take it twice.
        g.beginTransparencyLayer (glyphColour.getFloatAlpha());
        // Drawn opaque because the layer already carries the alpha, 0.4 for a disabled key.
        face::paintHistoryArrow (g, body.getCentre(), 7.0f, i == 0, glyphColour.withAlpha (1.0f));
        g.endTransparencyLayer();
    }

    if (enabled && key->isMouseOver())
        face::glowStroke (g, cornerBrackets (body.expanded (1.0f)), juce::Colour (accent80));
}

// ---- The cabinet screen ----------------------------------------------------------------------

juce::String HalvorEditor::withoutNumber (const juce::String& name)
{
    // Only an all-digit prefix is cut: "12: Name" becomes "Name", while "Mk: 2" stays whole. The
    // test for 0 or less covers both a missing colon and a text that starts with one.
    const int colon = name.indexOf (": ");
    if (colon <= 0 || ! name.substring (0, colon).containsOnly ("0123456789"))
        return name;
    return name.substring (colon + 2);
}

void HalvorEditor::wireCabinetScreen()
{
    cabinetScreen.textSource = [this] { return cabinetText(); };
    // Text and index are asked for again at each call, whereas the count below is taken once,
    // here. An index of −1 means there are no channels.
    cabinetScreen.indexSource = [this] { return channels() != nullptr ? channels()->drawnCabinet() : -1; };
    cabinetScreen.count = channels() != nullptr ? (int) channels()->channelLineup().cabinets.size() : 0;
    cabinetScreen.onPick = [this] (int n) { browseCabinet (n); };
    cabinetScreen.onCommit = [this] (int n) { pickCabinet (n); };
    cabinetScreen.onRightClick = [this] { menus().showDrawnCabs(); };
    sketch.nameSource = [this] { return sketchText(); };
}

void HalvorEditor::browseCabinet (int n)
{
    // From here until pickCabinet sets it back to −1, this index takes precedence in cabinetText
    // and sketchText, so it must be set before the sketch refreshes.
    browsedCabinet = n;
    // Heard at once as a live preview; the channel's choice stays until the release.
    if (channels() != nullptr)
        channels()->previewCabinet (n);
    sketch.refresh();
}

// Ends a browse. A commit with no browse before it selects nothing and only refreshes the
// displays.
void HalvorEditor::pickCabinet (int n)
{
    // A cabinet whose description does not parse is never chosen: the old one keeps playing.
    if (browsedCabinet >= 0 && channels() != nullptr && AmpProcessor::loadCabinetDescription (channels()->cabinetDescription (n)).valid)
    {
        channels()->selectCabinet (n);
        // Choosing a cabinet while the cabinet stage is off also turns it on.
        if (! channels()->cabOn())
            channels()->setParameter ("cab_on", 1.0f);
    }
    // Cleared before the refreshes, since both texts would otherwise still show the browsed
    // cabinet.
    browsedCabinet = -1;
    sketch.refresh();
    cabinetScreen.refresh();
}

juce::String HalvorEditor::cabinetText() const
{
    if (channels() == nullptr)
        return "OFF";
    // Comes before the on/off test, so browsing shows a name even while the cabinet is off. That
    // name keeps its number; the chosen one loses it.
    if (browsedCabinet >= 0)
        return channels()->cabinetName (browsedCabinet);
    if (channels()->cabOn())
        return withoutNumber (channels()->cabinetName (channels()->drawnCabinet()));
    return "OFF";
}

juce::String HalvorEditor::sketchText() const
{
    if (channels() == nullptr)
        return {};
    if (browsedCabinet >= 0)
        return channels()->cabinetDescription (browsedCabinet);
    // The chosen cabinet is sketched only while it is on and its current state is valid; otherwise
    // the text is empty.
    if (channels()->cabOn() && processor().cabStateFor (processor().currentCabinetIr()).valid)
        return channels()->cabinetDescription (channels()->drawnCabinet());
    return {};
}
} // namespace halvor
