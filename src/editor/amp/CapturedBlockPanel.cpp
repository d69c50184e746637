/*
 * Builds the amp block's controls, binds them to the processor's parameters, and lays out, paints
 * and tears down the block. The constructor makes the controls and scopes first, then the
 * parameter attachments, and at its end sends their first values so the controls start from the
 * parameters. After that a control writes its parameter, and the attachment's callback brings the
 * panel's own state up to date. layoutBody turns the free area into three columns, or gives it all
 * to the view when expanded, and leaves rectangles behind that paintBody and mouseDown rely on. A
 * timer fades the tags over the view by where the pointer is.
 */
#include "editor/amp/CapturedBlockPanel.h"

#include "appkit/Folders.h"
#include "capture/device/DefaultPosition.h"
#include "capture/rigplayer/NamStage.h"
#include "editor/menus/BassMenus.h"
#include "face/Fonts.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpChannels.h"
#include "processor/AmpProcessor.h"
#include "processor/EditorView.h"
#include "processor/ParameterIds.h"
#include "processor/ProductPrefs.h"

#include <algorithm>
#include <cmath>

namespace theme = ui::theme;

namespace
{
const juce::Colour theaterGround { 0xff060609 };
const juce::String smoothLabel ("SMOOTH");

juce::Font tagFont()
{
    return ui::font (13.0f);
}

juce::Colour tagGround()
{
    // Alpha 0xcc is 204 of 255, so about a fifth of the view still shows through a tag.
    return theme::well.withAlpha ((juce::uint8) 0xcc);
}

// A switch tag flips itself, then tells the panel.
void flip (juce::Component& tag, bool& on, const std::function<void()>& onClick)
{
    // The flag changes before the callback runs, so a handler reads the new state from the tag and
    // must not flip it again.
    on = ! on;
    tag.repaint();
    if (onClick)
        onClick();
}

void paintGround (juce::Graphics& g, float w, float h)
{
    g.setColour (tagGround());
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h / 2.0f);
}
} // namespace

int CapturedBlockPanel::smoothTagWidth()
{
    // The sum matches SmoothTag::paint: for a label of width t the tag is t + 42 wide, the track
    // and its margins use 35 from the left, and the label is given t + 4, which leaves a little
    // slack against clipping.
    return (int) std::lround (face::trackedTextWidth (smoothLabel, tagFont(), 0.06f) + 32.0f + 10.0f);
}

void CapturedBlockPanel::SmoothTag::mouseDown (const juce::MouseEvent&)
{
    flip (*this, on, onClick);
}

void CapturedBlockPanel::SmoothTag::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    paintGround (g, w, h);
    const float avail = std::max (w - 6.0f, 0.0f);
    // The track gives way on a narrow tag: it takes up to 26 of what the margins leave, and the
    // label gets the rest, down to nothing.
    const float tw = std::min (avail, 26.0f);
    const float rest = avail - tw;
    const float s = std::max (h - 7.0f, 0.0f);
    g.setColour (on ? theme::switchTrack.overlaidWith (theme::hot.withAlpha ((juce::uint8) 0x8c)) : theme::switchTrack);
    g.fillRoundedRectangle (3.0f, 3.5f, tw, s, s / 2.0f);
    // The knob keeps 1.5 from the track on every side. At the usual height of 18 the track is 11
    // high and the knob 8 wide; it runs from 4.5 to 12.5 when off and from 19.5 to 27.5 when on,
    // in a track from 3 to 29.
    const float k = s - 3.0f;
    g.setColour (on ? juce::Colours::white : theme::switchKnobOff);
    g.fillEllipse (on ? tw + 1.5f - k : 4.5f, 5.0f, k, k);
    g.setColour (on ? theme::hot : theme::textMuted);
    face::drawTrackedText (g, smoothLabel, { tw + 9.0f, 0.0f, std::max (rest - 6.0f, 0.0f), h }, tagFont(), 0.06f,
                           juce::Justification::centredLeft);
}

void CapturedBlockPanel::HalfTag::mouseDown (const juce::MouseEvent&)
{
    flip (*this, on, onClick);
}

void CapturedBlockPanel::HalfTag::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    paintGround (g, w, h);
    g.setColour (on ? theme::hot : theme::textMuted);
    face::drawTrackedText (g, "1/2", { 0.0f, 0.0f, w, h }, tagFont(), 0.04f, juce::Justification::centred);
}

void CapturedBlockPanel::ExpandTag::mouseDown (const juce::MouseEvent&)
{
    // Unlike the switch tags this one does not flip itself: the panel's handler owns the expanded
    // state and sets the flag from it.
    if (onClick)
        onClick();
}

void CapturedBlockPanel::ExpandTag::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    paintGround (g, w, h);
    // The icon lives in an 11 by 9 box centred in the tag, and both states stay inside that box.
    const float x0 = (w - 11.0f) / 2.0f, y0 = (h - 9.0f) / 2.0f, x1 = x0 + 11.0f, y1 = y0 + 9.0f;
    constexpr float armX = 3.5f, armY = 3.0f;
    juce::Path icon;
    // Each corner mark: (cx, cy) its corner, dx and dy the directions its arms run.
    const auto mark = [&icon] (float cx, float cy, float dx, float dy) {
        icon.startNewSubPath (cx + dx * armX, cy);
        icon.lineTo (cx, cy);
        icon.lineTo (cx, cy + dy * armY);
    };
    // Shrunk, the corners sit on the box and their arms run inwards, like a frame to grow into.
    // Expanded, each corner moves in by one arm length and its arms run back out to the box edge,
    // so the marks point to the middle.
    if (! on)
    {
        mark (x0, y0, 1, 1);
        mark (x1, y0, -1, 1);
        mark (x0, y1, 1, -1);
        mark (x1, y1, -1, -1);
    }
    else
    {
        mark (x0 + armX, y0 + armY, -1, -1);
        mark (x1 - armX, y0 + armY, 1, -1);
        mark (x0 + armX, y1 - armY, -1, 1);
        mark (x1 - armX, y1 - armY, 1, 1);
    }
    g.setColour (theme::hot);
    g.strokePath (icon, juce::PathStrokeType (1.3f));
}

void CapturedBlockPanel::PageTag::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick (localPointToGlobal (juce::Point<int> (0, getHeight())));
}

void CapturedBlockPanel::PageTag::paint (juce::Graphics& g)
{
    // One less than the size, drawn from 0.5: the outline, 1 wide, then covers whole pixels and is
    // not cut at the component's edge.
    const float w = std::max ((float) getWidth() - 1.0f, 0.0f), h = std::max ((float) getHeight() - 1.0f, 0.0f);
    g.setColour (theme::buttonFill.withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle (0.5f, 0.5f, w, h, h / 2.0f);
    g.setColour (theme::accentLine);
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, h / 2.0f, 1.0f);
    g.setColour (theme::textMuted);
    face::drawTrackedText (g, text, { 0.5f, 0.5f, std::max (w - 14.0f, 0.0f), h }, tagFont(), 0.12f, juce::Justification::centred);
    const float cx = w - 12.5f, cy = h / 2.0f - 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 3.0f, cy);
    chevron.lineTo (cx, cy + 3.0f);
    chevron.lineTo (cx + 3.0f, cy);
    g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

CapturedBlockPanel::ScopeTheater::ScopeTheater (core::CapturedBlock& block, scope::ToneCurve curve, int view, bool half,
                                                double sampleRate, chain::SampleTap* tap, int order, scope::Circuit circuit,
                                                juce::StringArray plateLines, juce::StringArray plateDetails, juce::Image picture,
                                                std::function<void()> onClose)
    : scope (block, std::move (curve)), close (std::move (onClose))
{
    scope.setView (view);
    scope.half = half;
    scope.setSampleRate (sampleRate);
    // Only the tone view gets a tap. With another view, or a null tap, spectrumTap stays null, and
    // that is what tap() reports.
    if (view == DeviceScope::tone && tap != nullptr)
    {
        scope.setTap (tap, order);
        spectrumTap = tap;
    }
    scope.setCircuit (std::move (circuit));
    scope.setPlateLines (std::move (plateLines));
    scope.setPlateDetails (std::move (plateDetails));
    scope.setPlatePicture (std::move (picture));
    // An opaque component must cover its whole area itself; paint does so by filling with a colour
    // of full alpha.
    setOpaque (true);
    // Without keyboard focus the theater's keyPressed would not see Escape.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (scope);
}

void CapturedBlockPanel::ScopeTheater::mouseDown (const juce::MouseEvent&)
{
    if (close)
        close();
}

void CapturedBlockPanel::ScopeTheater::paint (juce::Graphics& g)
{
    g.fillAll (theaterGround);
}

bool CapturedBlockPanel::ScopeTheater::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a plain Escape closes. With Shift, Ctrl or Alt held, or with no close callback, the key
    // is reported as unused and travels on to the parent components.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || ! close)
        return false;
    // Nothing of the theater is touched after close(), because the callback is what takes the
    // theater down.
    close();
    return true;
}

void CapturedBlockPanel::ScopeTheater::resized()
{
    // The margin of 24 on each side belongs to the theater and not to the scope, so a press there
    // reaches the theater's mouseDown and closes it.
    scope.setBounds (24, 24, std::max (getWidth() - 48, 0), std::max (getHeight() - 48, 0));
}

//==============================================================================
namespace
{
juce::Font labelFont()
{
    return ui::fontOf (face::typeface(), 13.0f);
}

const char* const smoothTip = "SMOOTH: between two captures both play, mixed by angle (2x CPU while between)";
const char* const stepTip = "STEP: the dial lands on the captured positions; settled, one model runs";
} // namespace

CapturedBlockPanel::CapturedBlockPanel (AmpProcessor& owner, core::CapturedBlock& block, const juce::String& panelTitle,
                                        const char* parameterPrefix, int preampIndex, chain::SampleTap& postTap,
                                        chain::SampleTap& preTap)
    : BlockFrame (panelTitle, 0),
      processor (owner),
      captured (block),
      prefix (parameterPrefix),
      index (preampIndex),
      tap (postTap),
      eq (owner.parameters(), 0, postTap, preTap, [&owner] { return owner.preparedRate(); }),
      gain ({}, theme::hot, 0)
{
    const juce::String pre (prefix);
    const bool bass = processor.product().kind == ProductKind::bass;
    boostKey.setRepaintsOnMouseActivity (true);

    // The EQ and the scopes share this one flag through the pointer, so no copies have to be kept
    // in step.
    auto* spectraFlag = prefs::showSpectra (processor.product());
    eq.showSpectra = spectraFlag;
    eq.setStandard (bass ? params::EqStandard::bass : params::EqStandard::guitar, *this);
    eq.addTo (*this);

    addAndMakeVisible (deviceBox);
    reachWhenOff (deviceBox);
    addAndMakeVisible (gain);
    if (bass)
        BassKnobs::addTo (*this);

    deviceBox.fontHeight = 16.0f;
    deviceBox.tracking = 0.15f;
    deviceBox.boxed = false;
    gain.captionHeight = 0;
    gain.meterArc = true;
    // From 210 to 510 degrees, clockwise from the top: a sweep of 300 degrees with a gap of 60
    // centred at the bottom. The angles are kept in the knob's fields as well as given to the
    // slider, so both must change together.
    gain.startAngle = 7.0f * juce::MathConstants<float>::pi / 6.0f;
    gain.endAngle = 17.0f * juce::MathConstants<float>::pi / 6.0f;
    gain.setRotaryParameters (gain.startAngle, gain.endAngle, true);
    gain.repaint();

    // Before the audio side is prepared the rate is 0, and the scopes need a usable one, so 48000
    // stands in.
    const double rate = processor.preparedRate() > 0.0 ? processor.preparedRate() : 48000.0;
    // Scopes exist for views 0 to 6. View 7 is the eighth choice and has no entry in this array,
    // so viz must not be used as an index unchecked.
    for (int i = 0; i < 7; ++i)
    {
        // The curve is asked of the EQ at each call, not copied. The lambda stays valid because eq
        // is declared before scopes and so outlives them.
        auto scope = std::make_unique<DeviceScope> (captured, [this] (double hz) { return eq.curveResponse (hz); });
        scope->setView (i);
        scope->setShowSpectra (spectraFlag);
        scope->setSampleRate (rate);
        if (i == DeviceScope::tone)
            scope->setTap (&tap, 11);
        // The scopes let presses through, so that a click on the view lands in the panel's
        // mouseDown, which steps the view or opens a menu.
        scope->setInterceptsMouseClicks (false, false);
        addChildComponent (*scope);
        scopes[(size_t) i] = std::move (scope);
    }

    // A state without the property starts on view 7, and a stored number out of range is pulled
    // back to 0 to 7.
    viz = std::clamp ((int) processor.parameters().state.getProperty (device::vizKey (pre), 7), 0, 7);

    expandTag.onClick = [this] {
        // The state and the tag's flag change before resized(), since layoutBody reads expanded to
        // choose between the columns and the whole-body view.
        expanded = ! expanded;
        expandTag.on = expanded;
        applySpectrumOrder();
        resized();
        repaint();
    };
    pageTag.onClick = [this] (juce::Point<int> at) { showVizMenu (at); };
    halfTag.onClick = [this] {
        // HalfTag has already flipped its flag when this runs; the wave scope only takes it over.
        scopes[DeviceScope::wave]->half = halfTag.on;
        repaint();
    };
    addChildComponent (expandTag);
    addChildComponent (pageTag);

    // The second argument makes the watch hear nested children too; otherwise the pointer would
    // seem to leave the panel on entering a knob. The list holds a bare pointer, which the
    // destructor takes out again.
    addMouseListener (&pointer, true);
    startTimer (33);
    applyTagFade (0.0f);
    // The wave scope takes its first setting from the tag's default, so the two agree before any
    // click.
    scopes[DeviceScope::wave]->half = halfTag.on;
    addChildComponent (halfTag);
    addChildComponent (problemPlate);

    eqModeAttachment = attach (params::eqModeId (pre), [this] (float) {
        applyEqMode();
        resized();
        repaint();
    });

    eq.onReset = [this] {
        // Only EQ mode 0 is reset here. In it the six measured-control parameters go back to the
        // levels the loaded captures give them.
        if (eq.eqMode != 0)
            return;
        const auto controls = captured.player().controls();
        for (int n = 0; n < 6; ++n)
        {
            auto* p = parameter (params::measId (prefix, n));
            if (p == nullptr)
                continue;
            // A parameter beyond the controls of the loaded device goes to 0.5. With four
            // controls, parameters 0 to 3 take their device levels, and 4 and 5 take 0.5.
            const double v = n < (int) controls.size() ? device::levelFor (controls[(size_t) n]) : 0.5;
            // Each write is a gesture of its own, so that a host recording automation sees a
            // proper start and end. The host wants 0 to 1, hence the conversion.
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 ((float) v));
            p->endChangeGesture();
        }
    };
    // With a BLEND rail the curve gets no view menu from here; mouseDown makes the same
    // distinction for a right click on the view.
    if (bassKnobs == nullptr)
        eq.onCurveMenu = [this] (juce::Point<int> at) { showVizMenu (at); };
    eq.onCurveClick = [this] { setViz (nextViz (viz)); };

    if (auto* switchParameter = parameter (pre + "_on"))
        attachPower (*switchParameter);

    deviceAttachment = attach (params::deviceId (pre), [this] (float value) {
        const int d = juce::roundToInt (value);
        // An update that repeats the current index does not select the pack again, but the
        // nameplate is still refreshed.
        if (d != captured.selectedIndex())
            captured.select (d);
        refreshNameplate();
    });

    deviceBox.onSelectorClick = [this] { showDeviceMenu(); };
    addChildComponent (boostKey);

    boostKey.onPress = [this] { boostPress(); };
    boostKey.onValueClick = [this] { showBoostMenu(); };
    boostKey.onRightClick = [this] { showBoostMenu(); };
    float widest = 0.0f;
    // The key reserves room for the widest of these texts, so it keeps its width and place when
    // the level changes, say from 0 to +9.
    for (int level : { -3, 0, 3, 6, 9 })
        widest = std::max (widest, face::trackedTextWidth (boostText (level), labelFont(), 0.06f));
    boostKey.valueWidth = widest;
    boostKey.valueTip = "BOOST OUTPUT:   how much louder the amp leaves while BOOST is on";

    outBoostAttachment = attach ("out_boost", [this] (float value) {
        const auto text = boostText (juce::roundToInt (value));
        if (text != boostKey.valueText)
        {
            boostKey.valueText = text;
            boostKey.repaint();
        }
    });
    // A new attachment does not call its callback by itself; without this the key would have no
    // text until the parameter first moved.
    if (outBoostAttachment != nullptr)
        outBoostAttachment->sendInitialUpdate();

    gain.hostParameter = parameter (pre + "_gain");
    // The slider attachment needs an existing parameter, so a missing one leaves the knob unbound.
    if (parameter (pre + "_gain") != nullptr)
        gainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters(),
                                                                                                 pre + "_gain", gain);
    gain.setValueShown (true);

    addAndMakeVisible (smoothTag);
    smoothAttachment = attach (params::smoothId (pre), [this] (float value) {
        const bool smooth = value > 0.5f;
        smoothTag.on = smooth;
        // The knob and the tag follow the parameter through this one callback, so a click, host
        // automation and a loaded state all end in the same place.
        gain.stepped = ! smooth;
        smoothTag.setTooltip (smooth ? smoothTip : stepTip);
        smoothTag.repaint();
    });
    smoothTag.onClick = [this] {
        // The tag has flipped already, so its new flag is what gets written, as one complete
        // gesture.
        if (smoothAttachment != nullptr)
            smoothAttachment->setValueAsCompleteGesture (smoothTag.on ? 1.0f : 0.0f);
    };

    if (smoothAttachment != nullptr)
        smoothAttachment->sendInitialUpdate();
    if (deviceAttachment != nullptr)
        deviceAttachment->sendInitialUpdate();
    // Called directly as well, so that the texts and the device's controls are set up even when
    // there is no device parameter.
    refreshNameplate();
}

CapturedBlockPanel::~CapturedBlockPanel()
{
    removeMouseListener (&pointer);
    // Closing may only park the theater in closedTheater for later deletion. It is deleted here at
    // once, while the EQ and the captured block its scope reads are still there.
    closeTheater();
    closedTheater.reset();
    // Bindings go before the controls and parameters they join, then the children the frame
    // would otherwise still dim on their way out.
    deviceAttachment.reset();
    gainAttachment.reset();
    for (auto& t : toneSwitches)
    {
        // The attachment's callback may reach the toggle, so the binding goes first.
        t.attachment.reset();
        t.toggle.reset();
    }
    for (auto& s : selectorSlots)
    {
        s.attachment.reset();
        s.vswitch.reset();
        s.toggle.reset();
    }
    for (auto& c : controlSlots)
        c = {};
    smoothAttachment.reset();
    bassKnobs.reset();
    outBoostAttachment.reset();
    boostAttachment.reset();
    channelLever.reset();
    eqModeAttachment.reset();
    stopTimer();
    // Removing the children calls childrenChanged, which goes over the three tags. Done in the
    // destructor's body, all members are still alive for it.
    removeAllChildren();
}

juce::RangedAudioParameter* CapturedBlockPanel::parameter (const juce::String& id) const
{
    return processor.parameters().getParameter (id);
}

std::unique_ptr<juce::ParameterAttachment> CapturedBlockPanel::attach (const juce::String& id,
                                                                       std::function<void (float)> onChange)
{
    auto* p = parameter (id);
    // A product need not have every parameter. The result is then null, so callers test an
    // attachment before they use it.
    if (p == nullptr)
        return nullptr;
    return std::make_unique<juce::ParameterAttachment> (*p, std::move (onChange));
}

void CapturedBlockPanel::BassKnobs::addTo (CapturedBlockPanel& panel)
{
    auto* blend = panel.parameter ("amp_blend_wet");
    // bassKnobs stays null without the blend parameter, and layoutBody takes that as the sign for
    // the layout without a rail.
    if (blend == nullptr)
        return;
    panel.bassKnobs = std::make_unique<BassKnobs> (panel.processor.parameters(), *blend);
    auto& rail = panel.bassKnobs->blend;
    bass::asBassAmount (rail, "BLEND");
    rail.setTooltip ("BLEND: 100% AMP, 0% CLEAN LOWS");
    auto& tree = panel.bassKnobs->state;
    rail.onClickAt = [&tree, &rail] (juce::Point<int>) { bass::openBlockMenu (tree, &rail, "AMP"); };
    panel.addAndMakeVisible (rail);
}

juce::String CapturedBlockPanel::boostText (int d)
{
    return d > 0 ? "+" + juce::String (d) : juce::String (d);
}

void CapturedBlockPanel::boostPress()
{
    // When one of the two selector slots stands in for BOOST, a press steps that selector and
    // never falls through to the plain switch below, not even when the slot is unbound.
    if (boostSelector == 0 || boostSelector == 1)
    {
        auto& slot = selectorSlots[(size_t) boostSelector];
        const int count = slot.positions.size();
        if (slot.attachment == nullptr || count <= 0)
            return;
        const int k = juce::roundToInt (parameterValueOf (processor, params::selectorId (prefix, boostSelector)));
        // The step wraps: with three positions, 0 goes to 1, 1 to 2, and 2 back to 0.
        slot.attachment->setValueAsCompleteGesture ((float) ((k + 1) % count));
        return;
    }
    if (boostAttachment != nullptr)
        boostAttachment->setValueAsCompleteGesture (boostKey.on ? 0.0f : 1.0f);
}

//==============================================================================
void CapturedBlockPanel::showControls (bool shown)
{
    gain.setVisible (shown);
    if (bassKnobs != nullptr)
        bassKnobs->blend.setVisible (shown);
    smoothTag.setVisible (shown);
    if (channelLever != nullptr)
        channelLever->setVisible (shown);
    for (auto& c : controlSlots)
    {
        if (c.component != nullptr)
            c.component->setVisible (shown);
        if (c.second != nullptr)
            c.second->setVisible (shown);
    }
    for (auto& s : selectorSlots)
    {
        if (s.vswitch != nullptr)
            s.vswitch->setVisible (shown);
        if (s.toggle != nullptr)
            s.toggle->setVisible (shown);
    }
    for (auto& t : toneSwitches)
        if (t.toggle != nullptr)
            t.toggle->setVisible (shown);
    // BOOST shows only when the device has it as well, so leaving the expanded state cannot bring
    // up a key the device lacks.
    boostKey.setVisible (shown && boostShown);
    // The device box stays in sight when the block is expanded, but takes no input.
    deviceBox.setEnabled (shown);
}

float CapturedBlockPanel::selectorLabelWidth (const SelectorSlot& slot) const
{
    const auto font = labelFont();
    if (slot.onOff)
        return face::trackedTextWidth (slot.caption, font, 0.08f);
    // The widest position counts, not the current one, so the column does not shift as the
    // selector moves.
    float widest = 0.0f;
    for (const auto& name : slot.positions)
        widest = std::max (widest, face::trackedTextWidth (name, font, 0.08f));
    return widest;
}

int CapturedBlockPanel::switchWidth (const ToggleSwitch* toggle)
{
    if (toggle == nullptr)
        return 0;
    const int n = toggle->labels.size();
    if (toggle->sliding && n >= 1)
        return (int) std::ceil (toggle->leftWidth() + 40.0f + toggle->rightWidth()) + 2;
    const float span = toggle->labelWidth (n - 1) + toggle->labelWidth (0) + 38.0f;
    const float c = toggle->captionTextWidth();
    // A caption beside the switch adds its width, while one above it only matters when it is the
    // wider part. With a caption of 50 and a span of 80 the results are 140 and 84.
    if (toggle->captionBeside)
        return (int) std::ceil (c + 6.0f + span) + 4;
    return (int) std::ceil (std::max (c, span)) + 4;
}

juce::Rectangle<int> CapturedBlockPanel::takeBottom (juce::Rectangle<int>& area, int h)
{
    // The strip and the gap of 2 above it are cut out of the caller's area, each limited to what
    // is left. From a height of 19, a request for 18 leaves a gap of 1 and then an empty area.
    const int taken = std::min (area.getHeight(), h);
    auto bottom = area.removeFromBottom (taken);
    area.removeFromBottom (std::min (area.getHeight(), 2));
    return bottom;
}

void CapturedBlockPanel::layoutBody (juce::Rectangle<int> body)
{
    const int x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();

    const auto t = headerSlot();
    const int bw = std::min (deviceBox.preferredWidth(), t.getWidth());
    deviceBox.setBounds (t.getX() + (t.getWidth() - bw) / 2, t.getY(), bw, t.getHeight());
    // Kept for paintBody, which fits the loudness text between this box and the right end of the
    // header.
    headerGap = deviceBox.getBounds();

    if (expanded)
    {
        showControls (false);
        eq.showControls (false);
        // Negative dividers are skipped in paintBody, and empty columns keep no rectangles from
        // the earlier layout.
        dividers[0] = dividers[1] = -1;
        columns = {};
        layoutViz (body);
        return;
    }
    showControls (true);
    eq.showControls (true);

    const bool bass = bassKnobs != nullptr;
    // The 59 is what the knob cannot use of the height: 39 for a stack of two rows, a gap of 4 and
    // the 16 the knob is taller than wide. So the bass column is about as wide as the knob can
    // get, up to 200, and never narrower than the SMOOTH tag.
    const int a = bass ? std::max (smoothTagWidth(), std::min (h - 59, 200)) : 160;
    const int wA = std::min (w, a + (bass ? 66 : 0));
    const int g1 = std::min (w - wA, 16);
    const int xB = x + wA + g1;
    int c = 150;
    if (bass)
    {
        const int l = channelLever != nullptr ? (int) std::ceil (ChannelLever::preferredWidth (channelLever->labels)) + 2 : 0;
        c = std::max (l, 80);
    }
    const int wB = std::min (w - wA - g1, c);
    const int g2 = std::min (w - wA - g1 - wB, 16);
    const int xC = xB + wB + g2;
    const int wC = w - wA - g1 - wB - g2;
    // Each line runs in the middle of a gap of 16. Without the rail and with a width of 700, the
    // columns are 160, 150 and 358 wide and the lines lie at 168 and 334. In a narrow body each
    // width is limited to what remains, so the right-hand columns shrink to nothing first.
    dividers[0] = x + wA + 8;
    dividers[1] = xB + wB + 8;
    columns = { juce::Rectangle<int> (x, y, wA, h), { xB, y, wB, h }, { xC, y, wC, h } };

    const int rowH = std::min (h, 72);
    // The gap of 2 comes off the view. A height of 260 gives an EQ row of 72 and a view of 186,
    // whichever of them is on top.
    const int vh = (h - rowH) - std::min (h - rowH, 2);
    const juce::Rectangle<int> eqRow (xC, eqRowOnTop ? y : y + h - rowH, wC, rowH);
    const juce::Rectangle<int> view (xC, eqRowOnTop ? y + h - vh : y, wC, vh);

    // The EQ row has two spare places. Toggles of the selectors take them first, then the tone
    // switches.
    std::vector<ToggleSwitch*> extra;
    for (auto& s : selectorSlots)
        if (s.toggle != nullptr && extra.size() < 2)
            extra.push_back (s.toggle.get());
    for (auto& ts : toneSwitches)
        if (ts.toggle != nullptr && extra.size() < 2)
            extra.push_back (ts.toggle.get());
    for (size_t i = 0; i < 2; ++i)
    {
        // Unused places are set to null, so the EQ keeps no pointer to a toggle of the device
        // before. Switches and widths go in before layoutControls, and the areas are read after
        // it.
        eq.extraSwitch[i] = i < extra.size() ? extra[i] : nullptr;
        eq.extraWidth[i] = switchWidth (eq.extraSwitch[i]);
    }
    eq.layoutControls (eqRow);
    for (size_t i = 0; i < extra.size(); ++i)
        extra[i]->setBounds (eq.extraArea[i]);

    layoutViz (view);

    // Column A: the GAIN knob over the SMOOTH tag and the guitar selectors.
    std::vector<int> widths { smoothTagWidth() };
    for (auto& s : selectorSlots)
        if (s.vswitch != nullptr)
            widths.push_back (juce::roundToInt (selectorLabelWidth (s)) + 38);
    const int n = (int) widths.size();
    // A row is 18 high with 3 between rows, so n rows need 21n - 3. Room for two is kept even when
    // SMOOTH stands alone, so the knob has the same size with no selector and with one.
    const int s = std::min (h, std::max (n, 2) * 21 - 3);
    const int stackTop = y + h - s;
    int column = wA;
    if (bass)
    {
        const int r = std::min (66, wA);
        column = wA - r;
        auto& rail = bassKnobs->blend;
        const int p = rail.preferredWidth;
        rail.setBounds (x + wA - r + (r - p) / 2, y, p, h);
    }
    const int above = h - s - std::min (h - s, 4);
    // The knob is the largest square that fits the height, the column and the limit of 200. With a
    // height of 260, two rows and a column of 160, 217 remains above the stack and the knob is 160
    // wide and 176 high.
    const int k = std::min ({ above - 16, column, 200 });
    gain.setBounds (x + (column - k) / 2, y + (above - (k + 16)) / 2, k, k + 16);

    // All rows share the width of the widest and so one left edge, which lines the switches up
    // under each other.
    const int sw = std::min (*std::max_element (widths.begin(), widths.end()), column);
    const int sx = x + (column - sw) / 2;
    // left counts the height still free in the stack; gaps and rows are cut to it, so in a low
    // body the last rows shrink to nothing instead of running out of the block.
    int left = std::min (n * 21 - 3, s);
    int rowY = stackTop;
    const int first = std::min (18, left);
    smoothTag.setBounds (sx, rowY, smoothTagWidth(), first);
    rowY += first;
    left -= first;
    for (auto& slot : selectorSlots)
    {
        if (slot.vswitch == nullptr)
            continue;
        const int gap = std::min (left, 3);
        rowY += gap;
        left -= gap;
        const int rh = std::min (left, 18);
        // The area covers the whole row, switch included, so mouseDown has to leave the switch's
        // own bounds out.
        slot.labelArea = { sx, rowY, sw, rh };
        slot.vswitch->setBounds (sx, rowY + 1, 30, std::max (rh - 2, 0));
        rowY += rh;
        left -= rh;
    }

    // Column B: the channel lever over the BOOST key.
    const float v = boostKey.valueText.isNotEmpty() ? std::max (1.0f, boostKey.valueWidth) + 29.0f : 0.0f;
    const int kw = std::min (
        juce::roundToInt (face::trackedTextWidth (boostKey.caption.toUpperCase(), ui::font (13.0f), 0.1f) + 20.0f + 12.0f + 4.0f + v),
        wB);
    // The key, 24 high, is centred in the bottom band of the EQ row's height, and stays there when
    // the EQ row itself moves to the top.
    const int ky = y + h - rowH + (rowH - 24) / 2;
    if (channelLever != nullptr)
    {
        const int lw = std::min (juce::roundToInt (ChannelLever::preferredWidth (channelLever->labels)) + 2, wB);
        const int top = std::min (y, ky - 12);
        channelLever->setBounds (xB + (wB - lw) / 2, top, lw, std::max (ky - 12 - y, 0));
    }
    boostKey.setVisible (boostShown);
    if (boostShown)
        boostKey.setBounds (xB + (wB - kw) / 2, ky, kw, 24);
}

juce::String CapturedBlockPanel::loudnessText (float room) const
{
    const auto& player = captured.player();
    const auto* first = player.playingStage (0);
    const auto* second = player.playingStage (1);
    const float m = player.slotOneShare();
    // The text speaks for the louder of the two stages, the one with the larger share; at exactly
    // one half the first is taken.
    const auto* stage = m > 0.5f ? second : first;
    if (! player.isLoaded() || stage == nullptr)
        return {};
    const bool between = m > 0.0f && m < 1.0f && first != nullptr && second != nullptr && first != second;
    const bool tagged = namz::hasLoudness (*stage);
    const auto level = juce::String (namz::loudnessOf (*stage), 1);
    const auto font = ui::font (13.0f);
    const auto fits = [&] (const juce::String& text) { return face::trackedTextWidth (text, font, 0.09f) + 1.0f <= room; };
    // paintBody tells the cases apart by these words: "dB tagged" picks the quiet colour, and
    // "RAW" alone turns the tooltip on. A change of wording has to be made there too.
    juce::String text = tagged ? level + (between ? " dB tagged, of two" : " dB tagged")
                               : (between ? "no loudness tag on the louder of two - plays raw" : "no loudness tag - plays raw");
    if (fits (text))
        return text;
    text = tagged ? level + " dB tagged" : "no loudness tag - plays raw";
    // The short tagged text is returned even if it is too wide, as the level has no shorter form;
    // only an untagged stage falls back to RAW.
    if (tagged || fits (text))
        return text;
    return "RAW";
}

void CapturedBlockPanel::paintBody (juce::Graphics& g)
{
    const auto t = headerSlot();
    // The tag's row: a repaint of what lies below it (the curve's 30 a second) neither
    // formats nor measures its text, and the RAW tag's place stays what the last paint of the
    // row found.
    const int row = t.getY() + t.getHeight() / 2;
    if (! showLoudness)
        rawTagArea = {};
    else if (g.clipRegionIntersects ({ 0, row - 12, getWidth(), 24 }))
    {
        rawTagArea = {};
        const int right = t.getRight();
        const float room = (float) (right - headerGap.getRight() - 12);
        const auto text = loudnessText (room);
        if (text.isNotEmpty())
        {
            const auto font = ui::font (13.0f);
            const float tw = face::trackedTextWidth (text, font, 0.09f) + 1.0f;
            const juce::Rectangle<float> box ((float) right - tw, (float) t.getY() + (float) t.getHeight() / 2.0f - 9.0f, tw, 18.0f);
            if (text == "RAW")
                rawTagArea = box;
            g.setColour (juce::Colour (0xff1b1620));
            g.fillRect (box.getCentreX() - (tw + 12.0f) / 2.0f, box.getY() + 9.0f - 1.75f, tw + 12.0f, 3.5f);
            const bool tagged = text.contains ("dB tagged");
            g.setColour (tagged ? theme::textDim.withAlpha ((juce::uint8) 0x8c) : theme::hot);
            face::drawTrackedText (g, text, box, font, 0.09f, juce::Justification::centredRight);
        }
    }

    // A rig without gear texts still plays: only an empty player is "no device".
    if (gearName.isEmpty() && ! captured.player().isLoaded())
    {
        const auto b = bodyArea();
        // Looked up once for the whole run, so repaints do not go to the disk; a folder that turns
        // up later is not noticed until the next start.
        static const bool folderMissing = ! mirelka::appkit::factoryFolder().isDirectory();
        auto upper = b;
        if (folderMissing)
        {
            const int m = b.getHeight() / 2;
            juce::StringArray candidates;
            for (const auto& folder : mirelka::appkit::factoryFolderCandidates())
                candidates.add (folder.getFullPathName());
            g.setColour (theme::textMuted);
            g.setFont (juce::Font (13.0f));
            g.drawFittedText ("The amps' data folder is missing. It belongs in " + candidates.joinIntoString (" or ") + ".",
                              { b.getX() + 12, b.getBottom() - m, std::max (b.getWidth() - 24, 0), std::max (m, 0) },
                              juce::Justification::centredTop, 4, 1.0f);
            // The two messages share the body: the folder hint has the lower half and "No device
            // loaded" is centred in the upper one.
            upper = { b.getX(), b.getY(), b.getWidth(), b.getHeight() - m };
        }
        g.setColour (theme::textDim.withAlpha ((juce::uint8) 0x80));
        face::drawTrackedText (g, "No device loaded", upper.toFloat(), ui::font (13.0f), 0.1f, juce::Justification::centred);
    }

    if (expanded)
        return;
    const auto b = bodyArea();
    g.setColour (theme::accentLine);
    for (int d : dividers)
        if (d >= 0)
            g.fillRect ((float) d - 0.5f, (float) b.getY() + 4.0f, 1.0f, (float) b.getHeight() - 8.0f);
    for (auto& slot : selectorSlots)
    {
        if (slot.vswitch == nullptr || slot.labelArea.getWidth() <= 0 || slot.labelArea.getHeight() <= 0)
            continue;
        auto label = slot.labelArea;
        label.removeFromLeft (std::min (label.getWidth(), 38));
        const int p = slot.vswitch->position;
        juce::String text;
        if (slot.onOff)
            text = slot.caption;
        else if (p >= 0 && p < slot.positions.size())
            text = face::positionCaption (slot.caption, slot.positions[p]);
        g.setColour (slot.onOff && p == 0 ? theme::textMuted : theme::hot);
        face::drawTrackedText (g, text, label.toFloat(), labelFont(), 0.08f, juce::Justification::centredLeft);
    }
}

void CapturedBlockPanel::mouseDown (const juce::MouseEvent& e)
{
    // A press can arrive by way of a child component, so its point is converted to the panel's
    // coordinates before it is compared with the panel's areas.
    const auto at = e.getEventRelativeTo (this).getPosition();
    if (! expanded && ! e.mods.isPopupMenu())
        for (auto& slot : selectorSlots)
        {
            if (slot.vswitch == nullptr || ! slot.labelArea.contains (at) || slot.vswitch->getBounds().contains (at))
                continue;
            auto& sw = *slot.vswitch;
            const int count = sw.labels.size();
            // Steps round the positions: with three labels 2 goes to 0, and an unset position of
            // -1 goes to 0. With one label or none the result is 0, so nothing is reported if the
            // switch is there already.
            const int next = std::clamp ((sw.position + 1) % std::max (count, 1), 0, std::max (count - 1, 0));
            if (next != sw.position)
            {
                sw.position = next;
                sw.repaint();
                if (sw.onChange)
                    sw.onChange (next);
            }
            // The press counts as used even without a change, so it does not also step the view or
            // reach the frame.
            return;
        }
    if (vizArea.contains (at))
    {
        if (! e.mods.isPopupMenu())
            setViz (nextViz (viz));
        else if (bassKnobs != nullptr && onRightClick)
            onRightClick();
        else
            showVizMenu (e.getScreenPosition());
        return;
    }
    BlockFrame::mouseDown (e);
}

juce::String CapturedBlockPanel::getTooltip()
{
    const auto m = getMouseXYRelative().toFloat();
    const auto& r = rawTagArea;
    // The area is empty unless the last paint of the row drew RAW, and an empty area holds no
    // point.
    if (m.x >= r.getX() && m.x < r.getRight() && m.y >= r.getY() && m.y < r.getBottom())
        return "No loudness tag: plays raw";
    return {};
}

void CapturedBlockPanel::timerCallback()
{
    problemPlate.setText (EditorView (processor).loadProblem());

    // The tags come in twice as fast as they go: 8 ticks from nothing to full, 15 back. An open
    // theater makes them fade even while holdTags is set.
    float step = -1.0f / 15.0f;
    if (theater == nullptr && (mouseInView() || holdTags))
        step = 2.0f / 15.0f;
    float x = std::clamp (tagFade + step, 0.0f, 1.0f);
    // Fifteenths do not add up exactly in floats: the last step lands on the end.
    if (x < 1.0e-4f)
        x = 0.0f;
    else if (x > 1.0f - 1.0e-4f)
        x = 1.0f;
    if (x != tagFade)
        applyTagFade (x);
}

void CapturedBlockPanel::applyTagFade (float x)
{
    tagFade = x;
    // A block that is switched off shows its tags at a third at most: fully faded in, the alpha is
    // 84 of 255.
    const float f = isOn() ? 1.0f : 0.33f;
    const float alpha = (float) std::clamp (juce::roundToInt (x * f * 255.0f), 0, 255) / 255.0f;
    for (juce::Component* tag : { (juce::Component*) &expandTag, (juce::Component*) &halfTag, (juce::Component*) &pageTag })
    {
        tag->setAlpha (alpha);
        // Tags that cannot be seen take no clicks, so a press at their place goes to the view
        // below.
        tag->setInterceptsMouseClicks (x > 0.01f, x > 0.01f);
    }
}

void CapturedBlockPanel::childrenChanged()
{
    BlockFrame::childrenChanged();
    // The frame sets the look of its children in its own handler, so the tags' alpha is put back
    // after it. This also covers tags that were only just added.
    applyTagFade (tagFade);
}

void CapturedBlockPanel::powerChanged (bool)
{
    // The fade has not moved, but the alpha depends on the power state, and the timer applies it
    // only when the fade changes.
    applyTagFade (tagFade);
}
