/*
 * Builds the reverb panel, ties its controls to the processor's parameters and draws its picture.
 * A change of type, mix, decay or pre reaches updatePreview, which queues a render; the finished
 * levels come back later into decayEnvelope and ask for a repaint. The timer feeds two spectrum
 * analysers from the chain's taps, and paintPicture lays spectra, envelope and low cut over a
 * cached ground. The low cut is held by two attachments on one parameter, one for the knob and one
 * for the dashed handle, so either way of moving it updates both.
 */
#include "editor/blocks/ReverbBlock.h"

#include "chain/ChainCore.h"
#include "editor/widgets/OnFirst.h"
#include "face/Fonts.h"
#include "face/Gestures.h"
#include "face/PhaserMenu.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
namespace theme = ui::theme;

// The picture's own inks; the house colours come from the theme.
const juce::Colour pictureGround { 0xff101016 };
// The first byte is the opacity: 0x14 is 20 of 255, about 8 percent.
const juce::Colour gridInk { 0x14ffffff };
const juce::Colour gridLabelInk { 0x55b0b0b0 };
const juce::Colour inputInk { 0xff7f93b5 };
// Reach on either side of the handle, so the grab zone is twice this wide.
constexpr float lowCutHitPx = 14.0f;
// Limits for a drag on the picture, narrower than the 20 Hz to 20 kHz the picture spans.
constexpr double lowCutMinHz = 40.0, lowCutMaxHz = 500.0;
// Place answers are tried before this one in applyMenuResult, so the number must stay clear of
// those the place entries use.
constexpr int menuReset = 1;
// What RESET TO DEFAULT restores; the type, the power switch and the place keep their values.
const char* const resetIds[] { "reverb_mix", "reverb_decay", "reverb_predelay", "reverb_hpf_hz" };

// The picture's frequency mapping: 20 Hz at the left edge, 20 kHz at the right.
float xOf (double hz, float w)
{
    // Logarithmic, so equal ratios take equal widths: 1000 Hz in 300 px is ln 50 / ln 1000 =
    // 0.566, or 169.9 px. The frequency must be above zero.
    return (float) (std::log (hz / 20.0) * (double) w / std::log (1000.0));
}

// The inverse of xOf, held to the picture: the middle of 300 px gives 20 * 1000^0.5 = 632 Hz, and
// a point beyond an edge gives that edge's frequency.
double hzAt (float x, float w)
{
    // The floor of 1 keeps a view without width from dividing by zero.
    const float t = juce::jlimit (0.0f, 1.0f, x / std::max (w, 1.0f));
    return 20.0 * std::pow (1000.0, (double) t);
}

// Rounded to the nearest integer, halves to the even neighbour.
juce::String rounded (double v)
{
    return juce::String ((long long) std::nearbyint (v));
}
} // namespace

ReverbBlock::SpectraView::SpectraView() = default;

ReverbBlock::SpectraView::~SpectraView()
{
    onPaint = nullptr;
    hitsHandle = nullptr;
    onDrag = nullptr;
    onMenu = nullptr;
}

void ReverbBlock::SpectraView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onMenu)
            onMenu();
        // Leaves before dragging is set, so a right press does not start a drag.
        return;
    }
    // Decided once, at the press: a drag begun on the handle keeps it however far the pointer
    // strays, and one begun elsewhere cannot pick it up.
    dragging = hitsHandle && hitsHandle (e.position);
    if (dragging && onDrag)
        onDrag (e.position.x, 0);
}

void ReverbBlock::SpectraView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging && onDrag)
        onDrag (e.position.x, 1);
}

void ReverbBlock::SpectraView::mouseUp (const juce::MouseEvent& e)
{
    if (dragging && onDrag)
        onDrag (e.position.x, 2);
    // Cleared after phase 2 is sent. The repaint is needed even when the value stood still,
    // because paintLowCut draws the handle brighter and thicker while dragging is set.
    dragging = false;
    repaint();
}

void ReverbBlock::SpectraView::paint (juce::Graphics& g)
{
    if (onPaint)
        onPaint (g, getLocalBounds().toFloat());
}

const juce::StringArray& ReverbBlock::typeNames()
{
    // The position is the parameter's value and the number handed to the engine, so Hall is 2;
    // reordering the names would mislabel the rooms.
    static const juce::StringArray names { "Ambience", "Room", "Hall", "Plate", "Spring", "Modulated" };
    return names;
}

const juce::StringArray& ReverbBlock::helpTexts()
{
    // Same order as the controls array in the constructor, which picks its tooltips by index.
    static const juce::StringArray texts {
        "MIX:   how much of the room rides over the dry",
        "DECAY:   how long the tail rings, times the character's own",
        "PRE:   the tail held back so the attack stays dry, in ms",
        "LOW CUT:   the tail's lows cut away so the room never booms, in Hz: the dashed line on the picture",
    };
    return texts;
}

ReverbBlock::ReverbBlock (AmpProcessor& p)
    : BlockFrame ("Reverb", 1),
      processor (p),
      inputSpectrum (std::make_unique<face::SpectrumAnalyser>()),
      roomSpectrum (std::make_unique<face::SpectrumAnalyser>()),
      spectraSetting (prefs::showSpectra (p.product())),
      preview (std::make_unique<ReverbPreviewJob> ([this] (const reverbpreview::Envelope& levels) {
          // Runs from the message loop, hence after construction. That matters because
          // decayEnvelope is declared after preview and does not exist yet when this callback is
          // made.
          decayEnvelope.assign (levels.begin(), levels.end());
          view.repaint();
      }))
{
    startTimer (33);
    for (auto* c : std::initializer_list<juce::Component*> { &type, &view, &mix, &decay, &pre, &lowCut })
        addAndMakeVisible (c);

    auto& tree = processor.parameters();
    if (auto* switchParameter = tree.getParameter ("reverb_on"))
        attachPower (*switchParameter);
    showTitle = false;

    std::vector<VoicingSelector::Entry> entries;
    for (const auto& name : typeNames())
        entries.push_back ({ name, 0, false });
    type.setItems (std::move (entries));
    reachWhenOff (type);
    type.fontHeight = 16.0f;
    type.tracking = 0.15f;
    type.boxed = false;
    type.colourOverride = theme::accentLight;

    mix.formatValue = [] (double v) { return rounded (v) + "%"; };
    decay.formatValue = [] (double v) { return juce::String (v, 1) + "x"; };
    pre.formatValue = [] (double v) { return rounded (v); };
    lowCut.formatValue = [] (double v) { return rounded (v); };

    // The order has to match helpTexts.
    Knob* const controls[] { &mix, &decay, &pre, &lowCut };
    for (int i = 0; i < 4; ++i)
    {
        controls[i]->setTooltip (helpTexts()[i]);
        controls[i]->getValueField().setTooltip (helpTexts()[i]);
    }

    mix.faderLook = true;
    mix.setSliderStyle (juce::Slider::LinearVertical);
    mix.setRepaintsOnMouseActivity (true);
    mix.resized();
    mix.repaint();
    for (auto* k : controls)
    {
        k->captionFont = 10.0f;
        k->captionTracking = 0.06f;
        k->captionHeight = 13;
        k->valueInDial = false;
        k->setValueShown (true);
    }

    // The low cut does not change the room's envelope.
    mix.onValueChange = [this] { updatePreview(); };
    decay.onValueChange = [this] { updatePreview(); };
    pre.onValueChange = [this] { updatePreview(); };

    if (auto* typeParameter = tree.getParameter ("reverb_type"))
    {
        // The choice goes only to the parameter; the attachment's callback below then moves the
        // selection, the preview and the layout, just as it does for a change from the host.
        type.onChange = [this] (int index) {
            if (typeAttachment != nullptr)
                typeAttachment->setValueAsCompleteGesture ((float) index);
        };
        typeAttachment = std::make_unique<juce::ParameterAttachment> (
            *typeParameter,
            [this] (float v) {
                // Parameter values arrive as floats, so the index is rounded rather than cut off.
                type.setSelected ((int) std::nearbyint (v));
                type.repaint();
                updatePreview();
                // The selector's width follows the name it shows.
                resized();
            },
            tree.undoManager);
    }

    // Answers null when the tree lacks the parameter, and the knob then works unbound. Attaching
    // can set the knob's value and so fire onValueChange; the extra preview requests cost little,
    // since a newer one replaces one still waiting.
    const auto bind = [&tree] (const char* id, Knob& knob) -> std::unique_ptr<juce::SliderParameterAttachment> {
        if (auto* parameter = tree.getParameter (id))
        {
            knob.hostParameter = parameter;
            return std::make_unique<juce::SliderParameterAttachment> (*parameter, knob, tree.undoManager);
        }
        return nullptr;
    };
    mixAttachment = bind ("reverb_mix", mix);
    decayAttachment = bind ("reverb_decay", decay);
    preAttachment = bind ("reverb_predelay", pre);
    lowCutSlider = bind ("reverb_hpf_hz", lowCut);

    // A second listener beside the knob's: it redraws the curve and the handle whether the knob,
    // the host or a drag moved the value.
    lowCutParameter = tree.getParameter ("reverb_hpf_hz");
    if (lowCutParameter != nullptr)
        lowCutAttachment = std::make_unique<juce::ParameterAttachment> (
            *lowCutParameter, [this] (float) { view.repaint(); }, tree.undoManager);

    view.onPaint = [this] (juce::Graphics& g, juce::Rectangle<float> area) { paintPicture (g, area); };
    // The picture's ground is drawn first at the view's origin, at the size paintPicture gives it.
    view.covers = [this] (float pixelScale) { return ground.coveredArea (view.getWidth(), view.getHeight(), pixelScale); };
    view.hitsHandle = [this] (juce::Point<float> at) {
        // Measured from where the handle is drawn: at 120 Hz in a 300 px view it stands at 77.8
        // px, so presses between 63.8 and 91.8 px grab it.
        return std::abs (at.x - xOf (lowCutHz(), (float) view.getWidth())) < lowCutHitPx;
    };
    view.onDrag = [this] (float x, int phase) { dragLowCut (x, phase); };
    view.onMenu = [this] { openMenu(); };

    // The initial update runs the type's callback, which selects the name, asks for the first
    // preview and lays the panel out. Without the parameter the preview has to be asked for
    // directly.
    if (typeAttachment != nullptr)
        typeAttachment->sendInitialUpdate();
    else
        updatePreview();
}

ReverbBlock::~ReverbBlock()
{
    // A tick dereferences both analysers, so ticks end before those are released.
    stopTimer();
    // A host that closes the editor mid-drag still hears the gesture end.
    if (lowCutGestureOpen && lowCutAttachment != nullptr)
        lowCutAttachment->endGesture();
    // Detached while the controls and the view still stand, so no parameter change calls into a
    // panel half taken down.
    lowCutAttachment.reset();
    typeAttachment.reset();
    mixAttachment.reset();
    decayAttachment.reset();
    preAttachment.reset();
    lowCutSlider.reset();
    // The worker stops before the envelope and the picture it reports to go.
    preview.reset();
    decayEnvelope.clear();
    inputSpectrum.reset();
    roomSpectrum.reset();
}

reverbpreview::Settings ReverbBlock::previewSettings() const
{
    reverbpreview::Settings s;
    // Keeps a selection outside the list on a real type: -1 becomes 0 and 9 becomes 5.
    s.type = std::clamp (type.getSelected(), 0, typeNames().size() - 1);
    s.mixPercent = (float) mix.getValue();
    s.decay = (float) decay.getValue();
    s.preDelayMs = (float) pre.getValue();
    return s;
}

void ReverbBlock::updatePreview()
{
    // The destructor lets the job go before the controls that call this.
    if (preview != nullptr)
        preview->request (previewSettings());
    // Until the new envelope arrives the picture goes on showing the old one.
    view.repaint();
}

// Reads the parameter and not the knob, turning its 0 to 1 value into Hz and snapping it to a
// legal step. Curve, handle and hit test share this value, so they agree.
float ReverbBlock::lowCutHz() const
{
    if (lowCutParameter == nullptr)
        return 120.0f;
    const auto& range = lowCutParameter->getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, lowCutParameter->getValue())));
}

// Phase 0 opens the host gesture, each phase writes a value, and phase 2 closes the gesture after
// the last write. lowCutGestureOpen tells the destructor whether a close is still owed.
void ReverbBlock::dragLowCut (float x, int phase)
{
    if (lowCutAttachment == nullptr)
        return;
    if (phase == 0)
    {
        lowCutAttachment->beginGesture();
        lowCutGestureOpen = true;
    }
    // In a 300 px view x = 78 gives 120.5 Hz; x = 0 would give 20 Hz and is raised to 40, x = 150
    // would give 632 Hz and is lowered to 500.
    const double hz = std::clamp (hzAt (x, (float) view.getWidth()), lowCutMinHz, lowCutMaxHz);
    lowCutAttachment->setValueAsPartOfGesture ((float) hz);
    if (phase == 2)
    {
        lowCutAttachment->endGesture();
        lowCutGestureOpen = false;
    }
}

void ReverbBlock::layoutBody (juce::Rectangle<int> body)
{
    // The type stands in the header in place of the title, the outline cut behind it.
    const int left = 18;
    // Halving and doubling drops an odd switch width to the even number below, 31 to 30.
    const int right = getWidth() - 18 - (switchShown ? 2 * (switchWidth / 2) : 0);
    const int avail = std::max (0, right - left - 18);
    const int w = std::max (0, std::min (type.preferredWidth(), avail));
    // The room for the type is centred, but the type starts at its left edge. A 300 px panel
    // without a switch has left 18, right 282 and avail 246, so the type begins at 150 - 123 = 27
    // whatever its name's width.
    type.setBounds ((left + right) / 2 - avail / 2, 1, w, headerHeight);
    headerGap = type.getBounds();

    const int x = body.getX(), y = body.getY(), width = body.getWidth(), height = body.getHeight();
    // The minimums from here on let a small body shrink the parts to nothing instead of giving
    // negative sizes. A 300 by 160 body has a 46 px fader, a 10 px gap and r = 244.
    const int w1 = std::min (46, width);
    mix.setBounds (x, y, w1, height);
    const int gap = std::min (10, width - w1);
    const int x2 = x + w1 + gap, r = width - w1 - gap;
    for (auto* k : { &decay, &pre, &lowCut })
        k->valueBandTrim = 6;
    // The row is lower by the 6 px trimmed from each knob's value band.
    const int k = std::min (65 - 6, height);
    const int third = r / 3;
    const int decayWidth = std::min (third, r);
    const int preWidth = std::min (third, r - decayWidth);
    decay.setBounds (x2, y, decayWidth, k);
    pre.setBounds (x2 + decayWidth, y, preWidth, k);
    // Takes what the division left over: of 244 px, decay and pre get 81 each and the low cut 82.
    lowCut.setBounds (x2 + decayWidth + preWidth, y, r - decayWidth - preWidth, k);
    const int g = std::min (6, height - k);
    // The picture gets the rest of the height: 160 - 59 - 6 = 95 px.
    view.setBounds (x2, y + k + g, r, height - k - g);
}

void ReverbBlock::timerCallback()
{
    // While the block is off or the picture is not on screen, neither analyser is fed.
    if (! isOn() || ! face::onScreen (view))
        return;
    auto& chain = processor.chain();
    // Repainted only when a spectrum moved on screen, by a frame or by its fall.
    face::feed (*inputSpectrum, chain.tap (chain::ChainCore::Tap::reverbInput), 11);
    face::feed (*roomSpectrum, chain.tap (chain::ChainCore::Tap::reverbOutput), 11);
    if (spectraShown.check (spectraSetting, view) && (! inputSpectrum->resting() || ! roomSpectrum->resting()))
        view.repaint();
}

void ReverbBlock::openMenu()
{
    // A handler set on the frame replaces this menu entirely.
    if (onRightClick)
    {
        onRightClick();
        return;
    }
    juce::PopupMenu menu;
    if (auto* place = processor.parameters().getParameter ("reverb_place"))
    {
        phasermenu::addPlace (menu, *place);
        menu.addSeparator();
    }
    menu.addItem (menuReset, "RESET TO DEFAULT", true, false);
    const auto at = juce::Desktop::getMousePosition();
    // The empty target rectangle puts the menu at the pointer.
    onfirst::show (menu, this, juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 0, 0 }),
                   [safe = juce::Component::SafePointer<ReverbBlock> (this)] (int result) {
                       // The panel may be gone by the time the menu answers; the pointer then
                       // reads null and the answer is dropped.
                       if (safe != nullptr)
                           safe->applyMenuResult (result);
                   });
}

void ReverbBlock::applyMenuResult (int result)
{
    auto& tree = processor.parameters();
    if (auto* place = tree.getParameter ("reverb_place"); place != nullptr && phasermenu::applyPlace (result, *place))
        return;
    if (result != menuReset)
        return;
    // Each parameter gets a gesture of its own, and an id the tree lacks is skipped.
    for (const char* id : resetIds)
        if (auto* parameter = tree.getParameter (id))
        {
            parameter->beginChangeGesture();
            // This call takes a normalised 0 to 1 value, not Hz or percent. Knobs and picture
            // follow through their attachments.
            parameter->setValueNotifyingHost (processor.defaultFor (*parameter));
            parameter->endChangeGesture();
        }
}

void ReverbBlock::paintPicture (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // The ground with its grid and labels stands still under the live spectra: kept as a
    // picture. What lies over them stays drawn each time: overlapping see-through strokes
    // blended through a picture would round differently.
    const juce::Rectangle<float> local { area.getWidth(), area.getHeight() };
    const int w = (int) std::ceil (area.getWidth()), h = (int) std::ceil (area.getHeight());
    juce::Graphics::ScopedSaveState at (g);
    // From here everything is drawn from a zero origin, which the view's covers callback also
    // assumes for the ground.
    g.addTransform (juce::AffineTransform::translation (area.getPosition()));
    ground.draw (g, w, h, [this, local] (juce::Graphics& layer) { paintGround (layer, local); });

    // A missing setting counts as shown.
    if (spectraSetting == nullptr || spectraSetting->load())
    {
        // The floor stands in for a sample rate of 0, which a processor reports before it is
        // prepared.
        face::paintSpectrum (g, local, *inputSpectrum, std::max (processor.getSampleRate(), 8000.0), inputInk, 0.14f, 0.02f, 0.3f);
        face::paintSpectrum (g, local, *roomSpectrum, std::max (processor.getSampleRate(), 8000.0), theme::hot, 0.18f, 0.02f, 0.55f);
    }

    paintEnvelope (g, local);
    paintLowCut (g, local);
    g.setColour (theme::accentLine);
    // Half a pixel in, so the 1 px stroke fills whole pixels along the edge; the maximums keep a
    // tiny view from a negative size.
    const juce::Rectangle<float> edge (0.5f, 0.5f, std::max (local.getWidth() - 1.0f, 0.0f), std::max (local.getHeight() - 1.0f, 0.0f));
    borderStroke.stroke (g, face::DrawnKey().exact (edge.getWidth()).exact (edge.getHeight()), juce::PathStrokeType (1.0f),
                         [edge] (juce::Path& p) { p.addRoundedRectangle (edge, 5.0f); });
}

void ReverbBlock::paintGround (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour (pictureGround);
    g.fillRoundedRectangle (area, 5.0f);

    const std::pair<double, const char*> grid[] { { 100.0, "100" }, { 1000.0, "1K" }, { 10000.0, "10K" } };
    const auto labelFont = ui::fontOf (face::typeface(), 8.5f);
    for (const auto& [hz, label] : grid)
    {
        const float gx = xOf (hz, w) + x0;
        if (h > 4.0f)
        {
            g.setColour (gridInk);
            // Cut to a whole pixel to keep the line sharp: 169.9 draws at 169.
            g.fillRect (juce::Rectangle<float> ((float) (int) gx, y0 + 2.0f, 1.0f, h - 4.0f));
        }
        // A label reads to the right of its line, or to its left where the picture ends first.
        g.setColour (gridLabelInk);
        g.setFont (labelFont);
        // In 300 px the 10K line is at 269.9, so its label goes to the right only if it is at most
        // about 24 px wide.
        const bool fitsRight = gx + 3.0f + labelFont.getStringWidthFloat (label) <= x0 + w - 3.0f;
        g.drawText (label, juce::Rectangle<float> (fitsRight ? gx + 3.0f : gx - 33.0f, y0 + h - 13.0f, 30.0f, 11.0f),
                    fitsRight ? juce::Justification::topLeft : juce::Justification::topRight, false);
    }
}

void ReverbBlock::paintEnvelope (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const int n = (int) decayEnvelope.size();
    // Maps -60 to 0 dB onto 0 to 1: -30 dB gives 0.5, and levels beyond either end are held there.
    const auto norm = [this] (int l) { return juce::jlimit (0.0f, 1.0f, (decayEnvelope[(size_t) l] + 60.0f) / 60.0f); };
    int k = 0;
    while (k < n && norm (k) <= 0.001f)
        ++k;
    // Nothing rises above the floor; an empty envelope leaves here too, with k and n both 0.
    if (k >= n)
        return;
    // j ends one past the last slot above the floor, so the trace covers k up to j - 1.
    int j = n;
    while (j > k + 1 && norm (j - 1) <= 0.001f)
        --j;
    // One slot makes no line. Passing this also means n is at least 2, so xAt cannot divide by
    // zero.
    if (j - k <= 1)
        return;

    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float ax = x0 + 4.0f, ay = y0 + 4.0f, aw = std::max (w - 8.0f, 0.0f), ah = std::max (h - 8.0f, 0.0f);
    // Placed by the slot's number in the whole envelope, not in the trimmed part, so silence
    // before the tail stays visible as a gap on the left.
    const auto xAt = [&] (int l) { return ax + aw * (float) l / (float) (n - 1); };
    const auto yAt = [&] (int l) { return ay + ah - ah * norm (l); };
    const auto trace = [&] (juce::Path& line) {
        line.startNewSubPath (xAt (k), yAt (k));
        for (int l = k + 1; l < j; ++l)
            line.lineTo (xAt (l), yAt (l));
    };
    juce::Path shade;
    trace (shade);
    // Runs down to the floor and back under the first slot, closing the area below the trace.
    shade.lineTo (xAt (j - 1), ay + ah);
    shade.lineTo (xAt (k), ay + ah);
    shade.closeSubPath();
    g.setColour (theme::accent.withAlpha ((juce::uint8) 0x1a));
    g.fillPath (shade);
    g.setColour (theme::accent.withAlpha ((juce::uint8) 0x99));
    face::DrawnKey key;
    // The key must hold everything the trace depends on, levels included, or an old stroke would
    // stay on screen after a change.
    key.exact (ax).exact (ay).exact (aw).exact (ah).add (k).add (j).add (n);
    for (int l = k; l < j; ++l)
        key.exact (decayEnvelope[(size_t) l]);
    envelopeStroke.stroke (g, key, juce::PathStrokeType (1.2f), trace);

    g.setColour (theme::textDim);
    face::drawTrackedText (g, juce::String (reverbpreview::length / reverbpreview::rateHz, 1) + " S",
                           { x0 + 8.0f, y0 + 5.0f, std::max (w - 16.0f, 0.0f), std::max (h - 10.0f, 0.0f) }, ui::font (7.5f),
                           0.1f, juce::Justification::topRight);
}

void ReverbBlock::paintLowCut (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    const double fc = lowCutHz();
    // The curve's foot lies below the picture, at 1.3 of its height, so the steep part runs out
    // through the bottom edge.
    const float top = y0 + 0.62f * h, base = y0 + 1.3f * h, span = base - top;
    const int n = std::max ((int) w, 2);
    g.setColour (theme::hot.withAlpha ((juce::uint8) 0xcc));
    face::DrawnKey key;
    // Keyed by the bits of the double, so even the smallest change of the cut counts as a new
    // curve.
    key.add ((std::int64_t) std::bit_cast<std::uint64_t> (fc)).exact (x0).exact (y0).exact (w).exact (h);
    lowCutStroke.stroke (g, key, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                         [&] (juce::Path& curve) {
                             for (int l = 0; l < n; ++l)
                             {
                                 const double a = fc / std::max (hzAt ((float) l, w), 1.0);
                                 // A second-order high-pass response, one point per pixel column.
                                 // At the cut a = 1 and the factor is 0.707, so y is 1.3 - 0.68 *
                                 // 0.707 = 0.82 of the height; an octave lower the factor is 0.243
                                 // and y is 1.14, out of view.
                                 const auto y = (float) (base - span / std::sqrt (a * a * a * a + 1.0));
                                 if (l == 0)
                                     curve.startNewSubPath (x0 + (float) l, y);
                                 else
                                     curve.lineTo (x0 + (float) l, y);
                             }
                         });

    const float hx = xOf (fc, w) + x0;
    const float dashes[] { 5.0f, 4.0f };
    g.setColour (theme::hot.withAlpha (view.dragging ? 1.0f : 0.65f));
    // Five pixels drawn and four left open, thicker while the handle is held.
    g.drawDashedLine ({ hx, y0 + 2.0f, hx, y0 + h - 2.0f }, dashes, 2, view.dragging ? 2.2f : 1.4f);
}
