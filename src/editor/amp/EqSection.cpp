/*
 * Drives the preamp equaliser's part of the editor: knobs, cut switches, slope combos and a
 * response curve with draggable markers, all tied to the parameters in the value tree. Edits
 * travel one way round: a control or marker writes its parameter, an attachment reports the
 * change, and syncCurve rereads the parameters into one settings struct that feeds the curve, the
 * markers and the combos. The knobs come from a list of bands, which the standard (guitar or bass)
 * or the owner supplies, and markers find their knob by position in that list. A device with its
 * own tone can replace the band part of the curve with a response function. The owner calls addTo
 * before the controls have a parent, setShown to run the spectrum timer, and layoutControls to
 * place things. The timer feeds two spectra, before and after the equaliser, which are painted
 * behind the curve.
 */
#include "editor/amp/EqSection.h"

#include "face/Menus.h"
#include "editor/amp/Curves.h"
#include "editor/menus/EqMenus.h"
#include "editor/widgets/BlockFrame.h"
#include "face/Fonts.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/ConstantTables.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace theme = ui::theme;

namespace
{
constexpr int tickMs = 33;
// Indexed by the slope parameters, which hold a position and not a number of decibels: position 3
// means 24 dB per octave. The length is tied to the 0 to 4 range in slopeIndexOf, stepSlope and
// SlopeCombo::paint.
constexpr int slopesDb[] { 6, 12, 18, 24, 48 };
// Must not be 0, since JUCE's popup menus report 0 when they are dismissed without a choice.
constexpr int resetItem = 100;
const juce::Colour preInk { 0xff7f93b5 };
const juce::Colour lowCutAccent = theme::hot, highCutAccent = theme::accent;
// The bass slope combos' texts: the string counts (4 when "bass_hpf" is 1) and the playing
// styles (slap when "bass_lpf" is 1).
const char* const stringCounts[] { "4 STR", "5 STR" };
// Slap comes first here, while the STYL toggle lists F before S. The index is therefore worked out
// from the parameter where it is used, and the two orders must not be mixed.
const char* const playingStyles[] { "SLAP", "FINGERS" };

// Turns a short suffix into the full parameter id. The ids that begin with "bass_" do not pass
// through here; they are used as written.
juce::String eqId (const char* suffix)
{
    return params::preampEqId (suffix);
}

// Rounds before clamping, so a stored float such as 2.6 becomes 3 and a stray 7 becomes 4. The
// result can index slopesDb directly.
int slopeIndexOf (double value)
{
    return std::clamp ((int) std::lround (value), 0, 4);
}

/** The value as a gain: one decimal, "+" above 0. */
juce::String gainText (double v)
{
    // The sign is decided before rounding: 3.0 gives "+3.0", 0.0 gives "0.0", and 0.04 gives
    // "+0.0".
    return (v > 0.0 ? "+" : "") + juce::String (v, 1);
}
} // namespace

// Order: low, band 1, band 2, high, band 3. The last two are the reverse of the marker order,
// where band 3 is marker 3 and high is marker 4, so updateMarkers picks the colours by name and
// not by marker number.
const std::array<juce::Colour, 5>& EqSection::bandColours()
{
    static const std::array<juce::Colour, 5> colours { juce::Colour (0xff5ec8ff), juce::Colour (0xff62d2a2),
                                                       juce::Colour (0xffb388ff), juce::Colour (0xfff06292),
                                                       juce::Colour (0xff4dd0e1) };
    return colours;
}

// The parameters that resetAll puts back to their defaults. The "bass_" parameters are not among
// them, so a reset leaves the string count, the playing style and their frequencies as they are.
// The list is built once, on the first call.
const juce::StringArray& EqSection::parameterIds()
{
    static const juce::StringArray ids = [] {
        juce::StringArray list;
        for (const char* s : { "hpf_on", "hpf_hz", "hpf_slope", "lo_db", "lo_hz", "b1_db", "b1_hz", "b1_q", "b2_db", "b2_hz",
                               "b2_q", "b3_on", "b3_db", "b3_hz", "b3_q", "hi_db", "hi_hz", "lpf_on", "lpf_hz", "lpf_slope" })
            list.add (eqId (s));
        return list;
    }();
    return ids;
}

EqSection::EqSection (juce::AudioProcessorValueTreeState& tree, int, chain::SampleTap& post, chain::SampleTap& pre,
                      std::function<double()> rate)
    : state (tree), postTap (post), preTap (pre), postSpectrum (std::make_unique<face::SpectrumAnalyser>()),
      preSpectrum (std::make_unique<face::SpectrumAnalyser>()), sampleRate (std::move (rate))
{
    curveEq.prepare ({ 48000.0, 512, 1 });
    curve.response = [this] (double hz) { return curveResponse (hz); };
    curve.paintBehind = [this] (juce::Graphics& g, juce::Rectangle<float> area) { paintSpectra (g, area); };
    hpfLabel.setText ("HPF", juce::dontSendNotification);
    lpfLabel.setText ("LPF", juce::dontSendNotification);

    // No host is set yet, so these knobs get no parent here; addTo adds them later.
    buildBands (standardBands());

    // The position in this list is the marker number used throughout: 0 low, 1 to 3 the bands, 4
    // high, 5 the high-pass, 6 the low-pass. markerDrag and markerGesture index freqAttachments
    // with it, and updateMarkers fills its handles in the same order, so the three have to change
    // together.
    const char* frequencies[] { "lo_hz", "b1_hz", "b2_hz", "b3_hz", "hi_hz", "hpf_hz", "lpf_hz" };
    for (size_t i = 0; i < freqAttachments.size(); ++i)
        freqAttachments[i] = attach (eqId (frequencies[i]));
    // These are here to redraw the curve when a Q changes from outside; markerWheel writes the Q
    // by id through setComplete.
    const char* qs[] { "b1_q", "b2_q", "b3_q" };
    for (size_t i = 0; i < qAttachments.size(); ++i)
        qAttachments[i] = attach (eqId (qs[i]));
    hpfSlopeAttachment = attach (params::hpfSlopeId());
    lpfSlopeAttachment = attach (eqId ("lpf_slope"));
    b3OnAttachment = attach (eqId ("b3_on"));
    b3GainAttachment = attach (eqId ("b3_db"));

    hpfSwitch.colour = lowCutAccent;
    lpfSwitch.colour = highCutAccent;
    if (auto* p = parameter (eqId ("hpf_on")))
        hpfSwitch.attach (*p);
    if (auto* p = parameter (eqId ("lpf_on")))
        lpfSwitch.attach (*p);
    // The switches attach to their parameters by themselves and do not tell the curve. These extra
    // attachments make syncCurve run when a cut is turned on or off.
    watchAttachments.push_back (attach (eqId ("hpf_on")));
    watchAttachments.push_back (attach (eqId ("lpf_on")));

    for (auto* label : { &hpfLabel, &lpfLabel })
    {
        label->setFont (ui::fontOf (face::typeface(), 13.0f));
        label->setColour (juce::Label::textColourId, theme::textMuted);
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
    }

    hpfSlope.valueIndex = [this] { return slopeIndexOf (parameterValue (params::hpfSlopeId())); };
    lpfSlope.valueIndex = [this] { return slopeIndexOf (parameterValue (eqId ("lpf_slope"))); };
    hpfSlope.onPick = [this] (int i) { setComplete (params::hpfSlopeId(), i); };
    lpfSlope.onPick = [this] (int i) { setComplete (eqId ("lpf_slope"), i); };

    curve.onDrag = [this] (int marker, double hz, double db) { markerDrag (marker, hz, db); };
    curve.onGesture = [this] (int marker, bool begin) { markerGesture (marker, begin); };
    curve.onWheel = [this] (int marker, float delta) { markerWheel (marker, delta); };
    curve.onSlopeStep = [this] (int marker, int n) { stepSlope (marker, n); };
    curve.onAddAt = [this] (double hz) { emptyDoubleClick (hz); };
    // The counterpart of emptyDoubleClick: band 3 is the one band that can be added and removed,
    // so a double click on another handle does nothing.
    curve.onHandleDoubleClick = [this] (int marker) {
        if (marker == 3)
            setComplete (eqId ("b3_on"), 0.0);
    };
    curve.onRightClick = [this] (juce::Point<int> p) {
        if (onCurveMenu)
            onCurveMenu (p);
        else
            showResetMenu (p);
    };
    curve.onEmptyClick = [this] {
        if (onCurveClick)
            onCurveClick();
    };

    // A ParameterAttachment reports later changes and not the present value unless asked, so the
    // curve and markers are filled once by hand here.
    syncCurve();
}

EqSection::~EqSection()
{
    // Attachments first, so no parameter callback reaches a section half gone.
    watchAttachments.clear();
    b3GainAttachment.reset();
    b3OnAttachment.reset();
    lpfSlopeAttachment.reset();
    hpfSlopeAttachment.reset();
    for (auto& a : qAttachments)
        a.reset();
    for (auto& a : freqAttachments)
        a.reset();
    knobAttachments.clear();
    bassHpfAttachment.reset();
    bassLpfAttachment.reset();
    stopTimer();
}

juce::RangedAudioParameter* EqSection::parameter (const juce::String& id) const
{
    return state.getParameter (id);
}

double EqSection::parameterValue (const juce::String& id) const
{
    return (double) eqParameterValue (state, id);
}

// Returns null for an id the tree does not have, which is why users of the attachments test them
// first. The callback ignores the value it gets and rereads the whole set; JUCE delivers it on the
// message thread, so syncCurve may touch components.
std::unique_ptr<juce::ParameterAttachment> EqSection::attach (const juce::String& id)
{
    auto* p = parameter (id);
    if (p == nullptr)
        return nullptr;
    return std::make_unique<juce::ParameterAttachment> (*p, [this] (float) { syncCurve(); });
}

// Takes the value in the parameter's own units (Hz, dB or a position) and converts it to the 0 to
// 1 the host expects; the conversion also brings it into the parameter's range. The gesture around
// it makes the host see one finished edit, so it must not be used inside a drag that already holds
// a gesture on the same parameter. An unknown id is ignored.
void EqSection::setComplete (const juce::String& id, double value)
{
    if (auto* p = parameter (id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 ((float) value));
        p->endChangeGesture();
    }
}

// The order is relied on elsewhere: markerDrag and markerGesture take the high band's knob to be
// number 2 for bass and number 3 otherwise. Adding or moving a band here means changing both.
std::vector<EqSection::Band> EqSection::standardBands() const
{
    const auto& c = bandColours();
    const auto gain = [] (const char* name, juce::Colour colour, const char* suffix) {
        Band b;
        b.name = name;
        b.colour = colour;
        b.parameterId = eqId (suffix);
        return b;
    };
    if (standard == params::EqStandard::bass)
        return { gain ("BASS", c[0], "lo_db"), gain ("MIDDLE", c[1], "b1_db"), gain ("TREBLE", c[3], "hi_db") };
    return { gain ("LO", c[0], "lo_db"), gain ("L MID", c[1], "b1_db"), gain ("H MID", c[2], "b2_db"), gain ("HI", c[3], "hi_db") };
}

// A band with a pairText belongs to the band on its left and shares its column, as a vertical
// slider beside that band's knob. Band 0 has no left neighbour, so it is never paired even if it
// carries a text.
bool EqSection::paired (size_t i) const
{
    return i > 0 && i < bands.size() && bands[i].pairText != nullptr;
}

bool EqSection::leadsPair (size_t i) const
{
    return paired (i + 1);
}

void EqSection::setBands (std::vector<Band> newBands)
{
    buildBands (std::move (newBands));
}

// Replaces the whole set of knobs. It can run before addTo, with no host, and again later, when
// the new knobs are added to the host and laid out at once.
void EqSection::buildBands (std::vector<Band> newBands)
{
    // The slider attachments refer to the knobs, so they have to go before the knobs they listen
    // to.
    knobAttachments.clear();
    knobs.clear();
    bands = std::move (newBands);
    pairName.setVisible (false);

    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto& band = bands[i];
        const bool isPaired = paired (i), leads = leadsPair (i);
        // Both halves of a pair get an empty caption, because pairName draws one shared text above
        // them.
        auto knob = std::make_unique<Knob> (isPaired || leads ? juce::String() : band.name, band.colour, band.steps);
        juce::String suffix;
        if (band.pairText)
        {
            knob->formatValue = band.pairText;
            suffix = ":   where the band it moves stands, in Hz";
        }
        else if (band.isGain)
        {
            knob->formatValue = [] (double v) { return gainText (v); };
            suffix = ":   the band's gain, in dB";
        }
        else
        {
            // The parameter runs from 0 to 1 and is shown as 0 to 10: 0.55 reads "5.5". parseText
            // does the reverse, dropping other characters first, so a typed "5.5" becomes 0.55.
            knob->formatValue = [] (double v) { return juce::String (v * 10.0, 1); };
            knob->parseText = [] (const juce::String& text) {
                return text.retainCharacters ("+-.0123456789").getDoubleValue() / 10.0;
            };
            suffix = ":   the device's own control, as captured, 0 to 10";
        }
        knob->setTooltip (band.name + suffix);
        knob->getValueField().setTooltip (band.name + suffix);
        if (isPaired)
        {
            knob->setValueShown (false);
            knob->setSliderStyle (juce::Slider::LinearVertical);
            knob->setRepaintsOnMouseActivity (true);
        }
        else
        {
            knob->setValueShown (true);
            knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        }
        if ((isPaired || leads) && host != nullptr)
            pairName.setVisible (true);
        knob->captionFont = 13.0f;
        knob->captionHeight = 14;
        // Set before the slider attachment is made, since that attachment pushes the parameter's
        // present value into the knob at once and this callback then runs. At that moment the knob
        // is not yet in the knobs list.
        knob->onValueChange = [this, isPaired] {
            syncCurve();
            if (isPaired)
                updatePairName();
        };
        knob->hostParameter = parameter (band.parameterId);
        if (parameter (band.parameterId) != nullptr)
            knobAttachments.push_back (
                std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, band.parameterId, *knob));
        if (host != nullptr)
            host->addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }
    // Done again after the loop, because callbacks during it could not yet see the paired knob in
    // the list.
    updatePairName();
    // New knobs have no bounds until the host lays itself out again.
    if (host != nullptr)
        host->resized();
}

// Writes the text for the first pair found: a band named "MID" whose follower's text reads "800"
// gives "MID 800". The check against knobs.size() matters while buildBands is filling the list,
// when knobs is still shorter than bands.
void EqSection::updatePairName()
{
    for (size_t i = 1; i < bands.size() && i < knobs.size(); ++i)
        if (bands[i].pairText)
        {
            pairName.text = bands[i - 1].name + " " + bands[i].pairText (knobs[i]->getValue());
            pairName.repaint();
            return;
        }
}

// Keeps a pointer to the target for later calls of buildBands, so the target has to stay alive as
// long as bands can be changed. The two bass toggles are added hidden and first appear in
// layoutBassRow.
void EqSection::addTo (juce::Component& target)
{
    host = &target;
    target.addAndMakeVisible (curve);
    for (auto& knob : knobs)
        target.addAndMakeVisible (*knob);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &hpfSwitch, &lpfSwitch, &hpfLabel, &lpfLabel, &hpfSlope, &lpfSlope })
        target.addAndMakeVisible (*c);
    target.addChildComponent (strSwitch);
    target.addChildComponent (stylSwitch);
    target.addChildComponent (pairName);
    // Its bounds reach 40 px to the left of the knob and past the slider, so it must let clicks
    // through to what lies beneath.
    pairName.setInterceptsMouseClicks (false, false);
    bool anyPair = false;
    for (size_t i = 1; i < bands.size(); ++i)
        anyPair = anyPair || bands[i].pairText != nullptr;
    pairName.setVisible (anyPair);
}

// Covers the curve and the spectrum timer; the knobs, switches and combos follow showControls
// instead. With the timer stopped, the spectra are no longer fed.
void EqSection::setShown (bool on)
{
    if (on)
        startTimer (tickMs);
    else
        stopTimer();
    curve.setVisible (on);
}

void EqSection::showControls (bool on)
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &hpfSwitch, &lpfSwitch, &hpfLabel, &lpfLabel, &hpfSlope, &lpfSlope })
        c->setVisible (on);
    for (auto& knob : knobs)
        knob->setVisible (on);
    bool anyPair = false;
    for (size_t i = 1; i < bands.size(); ++i)
        anyPair = anyPair || bands[i].pairText != nullptr;
    pairName.setVisible (on && anyPair);
}

void EqSection::setCurveBounds (juce::Rectangle<int> bounds)
{
    curve.setBounds (bounds);
}

// An empty function returns to the universal curve. Whether one is set also decides which markers
// updateMarkers shows and whether a double click can add band 3.
void EqSection::setNativeResponse (std::function<double (double)> response)
{
    nativeResponse = std::move (response);
    syncCurve();
}

void EqSection::setMode (int index, bool offered)
{
    // The inner max keeps the upper bound from falling to -1 if the list of choices were empty,
    // since std::clamp needs its low bound not above its high one.
    eqMode = std::clamp (index, 0, std::max (choices::eqMode.size() - 1, 0));
    deviceToneOffered = offered;
}

// Each parameter gets a gesture of its own, so a host sees a series of separate edits. onReset
// runs after the last of them, when the defaults are already in place.
void EqSection::resetAll()
{
    for (const auto& id : parameterIds())
        if (auto* p = parameter (id))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->getDefaultValue());
            p->endChangeGesture();
        }
    if (onReset)
        onReset();
}

void EqSection::showResetMenu (juce::Point<int> screenPoint)
{
    juce::PopupMenu menu;
    menu.addItem (resetItem, "RESET", true, false);
    // The menu answers later, when the section may be gone. The curve is a member of the section,
    // so a null pointer to it means that `this` must not be used either.
    juce::Component::SafePointer<EqCurve> alive (&curve);
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 1, 1 }),
                    [this, alive] (int result) {
                        if (alive != nullptr && result == resetItem)
                            resetAll();
                    });
}

// Rebuilds the settings from the parameters every time and keeps nothing from the previous call,
// so it can be called from any of the attachments in any order.
void EqSection::syncCurve()
{
    const auto v = [this] (const char* suffix) { return parameterValue (eqId (suffix)); };
    dsp::PreampEq::Settings s;
    s.hpfOn = v ("hpf_on") > 0.5;
    s.hpfHz = v ("hpf_hz");
    s.hpfSlope = slopesDb[slopeIndexOf (v ("hpf_slope"))];
    s.lowDb = v ("lo_db");
    s.lowHz = v ("lo_hz");
    s.band1Db = v ("b1_db");
    s.band1Hz = v ("b1_hz");
    s.band1Q = v ("b1_q");
    s.band2Db = v ("b2_db");
    s.band2Hz = v ("b2_hz");
    s.band2Q = v ("b2_q");
    s.band3On = v ("b3_on") > 0.5;
    s.band3Db = v ("b3_db");
    s.band3Hz = v ("b3_hz");
    s.band3Q = v ("b3_q");
    s.highDb = v ("hi_db");
    s.highHz = v ("hi_hz");
    s.lpfOn = v ("lpf_on") > 0.5;
    s.lpfHz = v ("lpf_hz");
    s.lpfSlope = slopesDb[slopeIndexOf (v ("lpf_slope"))];

    // Bass keeps the shared parameters for its three bands but takes both cuts from its own: the
    // string count picks one of two low-cut frequencies, the playing style one of two high-cut
    // frequencies, and the slopes are fixed at 12 dB. Bands 2 and 3 have no control in this
    // standard, so whatever their parameters still hold is flattened.
    if (standard == params::EqStandard::bass)
    {
        const bool fourStrings = std::lround (parameterValue ("bass_hpf")) == 1;
        const bool slap = std::lround (parameterValue ("bass_lpf")) == 1;
        s.hpfOn = parameterValue ("bass_hpf_on") > 0.5;
        s.hpfHz = parameterValue (fourStrings ? "bass_hpf_hz_4" : "bass_hpf_hz_5");
        s.hpfSlope = 12;
        s.lpfOn = parameterValue ("bass_lpf_on") > 0.5;
        s.lpfHz = parameterValue (slap ? "bass_lpf_hz_slap" : "bass_lpf_hz_fingers");
        s.lpfSlope = 12;
        // Limits what is drawn, not the parameter: a stored 5000 Hz is shown at 3000. markerDrag
        // uses the same limits, so a dragged marker and the curve agree.
        s.band1Hz = std::clamp (s.band1Hz, 200.0, 3000.0);
        s.band2Db = 0.0;
        s.band3On = false;
        s.band3Db = 0.0;
    }
    curveEq.setSettings (s);
    // updateMarkers reads this copy, so it has to be stored before that call.
    currentSettings = s;
    // The universal curve changes only here; a device's own tone moves with its knobs unseen,
    // so with one the curve samples the response at every paint.
    curve.announcesChanges = ! nativeResponse;
    curve.responseChanged();
    updateMarkers();
    // The combos read their text while painting, so they need a repaint to show a new slope or
    // bass setting.
    hpfSlope.repaint();
    lpfSlope.repaint();
    curve.repaint();
}

// Places the seven handles by marker number. Without a device response the five band handles
// follow the settings; with one they are hidden, and coloured points mark the device's bands. The
// two cut handles are filled in both cases.
void EqSection::updateMarkers()
{
    const auto& s = currentSettings;
    const auto& c = bandColours();
    std::vector<EqCurve::Handle> markers (7, EqCurve::Handle { 1000.0, 0.0, EqCurve::fixedBand, true, 0xffffffff });
    const bool bass = standard == params::EqStandard::bass;
    if (! nativeResponse)
    {
        curve.setPoints ({});
        const struct
        {
            double hz, db;
            juce::Colour colour;
            bool shown;
        } bandMarkers[] { { s.lowHz, s.lowDb, c[0], true },
                          { s.band1Hz, s.band1Db, c[1], true },
                          { s.band2Hz, s.band2Db, c[2], true },
                          { s.band3Hz, s.band3Db, c[4], s.band3On },
                          { s.highHz, s.highDb, c[3], true } };
        for (size_t i = 0; i < 5; ++i)
            markers[i] = { bandMarkers[i].hz, bandMarkers[i].db, EqCurve::bell, bandMarkers[i].shown, bandMarkers[i].colour.getARGB() };
        // Bass shows markers 0, 1 and 4. The low and high ones become fixedBand, while band 1
        // stays a bell.
        if (bass)
        {
            markers[2].visible = markers[3].visible = false;
            markers[0].kind = markers[4].kind = EqCurve::fixedBand;
        }
    }
    else
    {
        std::vector<EqCurve::CurvePoint> points;
        for (const auto& band : bands)
            if (band.frequency > 0.0)
                points.push_back ({ band.frequency, band.colour.getARGB() });
        curve.setPoints (std::move (points));
        for (size_t i = 0; i < 5; ++i)
            markers[i].visible = false;
    }
    // The cut handles sit at 0 dB and appear while their cut is on. Bass hides them, as its cut
    // frequencies come from the string count and playing style.
    markers[5] = { s.hpfHz, 0.0, EqCurve::cut, s.hpfOn && ! bass, lowCutAccent.getARGB() };
    markers[6] = { s.lpfHz, 0.0, EqCurve::cut, s.lpfOn && ! bass, highCutAccent.getARGB() };
    curve.handles = std::move (markers);
    curve.repaint();
}

// Levels in dB add up for stages in series, so a device's own curve and the equaliser's are
// summed. With a device response the equaliser's share stops at lowShelfSection, which leaves out
// the bands that the device's tone stands in for; without one it covers every section.
double EqSection::curveResponse (double hz) const
{
    if (nativeResponse)
        return nativeResponse (hz) + ampcurves::eqBandsDb (curveEq, hz, dsp::PreampEq::lowShelfSection);
    return ampcurves::eqBandsDb (curveEq, hz, dsp::PreampEq::sectionCount);
}

// Goes through the knob and not straight to the parameter, so the knob, its attachment and the
// curve move together before this returns. A number without a knob is ignored.
void EqSection::setBandGain (int knob, double db)
{
    if (knob < 0 || knob >= (int) knobs.size())
        return;
    knobs[(size_t) knob]->setValue (std::clamp (db, -15.0, 15.0), juce::sendNotificationSync);
}

// Expects markerGesture to have opened the gestures, because the values are sent as parts of one.
// Markers 0 to 2 set the knob of the same number, marker 3 has no knob and writes band 3's gain
// through its attachment, and marker 4 sets the high knob. Markers 5 and 6 use the frequency
// alone.
void EqSection::markerDrag (int marker, double hz, double db)
{
    const bool bass = standard == params::EqStandard::bass;
    if (marker >= 0 && marker <= 2)
        setBandGain (marker, db);
    else if (marker == 3 && b3GainAttachment != nullptr)
        b3GainAttachment->setValueAsPartOfGesture ((float) std::clamp (db, -15.0, 15.0));
    else if (marker == 4)
        setBandGain (bass ? 2 : 3, db);
    if (bass && marker == 1)
        hz = std::clamp (hz, 200.0, 3000.0);
    if (marker >= 0 && marker < (int) freqAttachments.size() && freqAttachments[(size_t) marker] != nullptr)
        freqAttachments[(size_t) marker]->setValueAsPartOfGesture ((float) hz);
    syncCurve();
}

void EqSection::markerGesture (int marker, bool begin)
{
    if (marker < 0 || marker >= (int) freqAttachments.size())
        return;
    // The gain moves with the marker too: its knob's parameter gets the same gesture, so a
    // host never sees a gain edit outside begin and end.
    juce::RangedAudioParameter* gain = nullptr;
    const bool bass = standard == params::EqStandard::bass;
    if (marker == 3)
        gain = parameter (eqId ("b3_db"));
    else if (marker <= 4)
    {
        // The same mapping as in markerDrag: if the two differed, one gain would get the gesture
        // and another the values. Markers 5 and 6 leave the gain null.
        const int knob = marker == 4 ? (bass ? 2 : 3) : marker;
        if (knob < (int) bands.size() && knob < (int) knobs.size())
            gain = parameter (bands[(size_t) knob].parameterId);
    }
    if (begin)
    {
        if (auto& a = freqAttachments[(size_t) marker])
            a->beginGesture();
        if (gain != nullptr)
            gain->beginChangeGesture();
    }
    else
    {
        if (auto& a = freqAttachments[(size_t) marker])
            a->endGesture();
        if (gain != nullptr)
            gain->endChangeGesture();
    }
}

void EqSection::markerWheel (int marker, float delta)
{
    if (marker >= 1 && marker <= 3)
    {
        const auto id = eqId (marker == 1 ? "b1_q" : marker == 2 ? "b2_q"
                                                                 : "b3_q");
        // The Q is multiplied, not added to, so equal turns feel equal at any width: a delta of
        // 0.25 takes a Q of 1.0 to 1.6, and -0.25 takes it back to 1.0.
        setComplete (id, parameterValue (id) * std::pow (1.6, 4.0 * (double) delta));
    }
    else if (marker == 5 || marker == 6)
        stepSlope (marker, delta > 0.0f ? 1 : -1);
}

void EqSection::stepSlope (int marker, int steps)
{
    juce::ParameterAttachment* a = marker == 5 ? hpfSlopeAttachment.get() : marker == 6 ? lpfSlopeAttachment.get()
                                                                                        : nullptr;
    if (a == nullptr)
        return;
    const auto id = marker == 5 ? params::hpfSlopeId() : eqId ("lpf_slope");
    // Stops at both ends without wrapping: from position 4 (48 dB) a step up stays at 4.
    const int index = std::clamp ((int) std::lround (parameterValue (id)) + steps, 0, 4);
    a->setValueAsCompleteGesture ((float) index);
}

void EqSection::emptyDoubleClick (double hz)
{
    // Marker 3 is hidden in both of these cases, so a band added here could not be seen or
    // dragged.
    if (nativeResponse || standard == params::EqStandard::bass)
        return;
    // The frequency goes first, so the band appears where the click was and not at its previous
    // place.
    setComplete (eqId ("b3_hz"), hz);
    setComplete (eqId ("b3_on"), 1.0);
}

void EqSection::timerCallback()
{
    // Repainted only when a spectrum moved on screen, by a frame or by its fall.
    face::feed (*postSpectrum, postTap, 11);
    face::feed (*preSpectrum, preTap, 11);
    if (spectraShown.check (showSpectra, curve) && (! postSpectrum->resting() || ! preSpectrum->resting()))
        curve.repaint();
}

// Called by the curve before it draws its own line. No flag at all counts as shown. A relaxed load
// is enough because the flag guards no other data. The spectrum after the equaliser is drawn
// second and so lies on top.
void EqSection::paintSpectra (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (showSpectra != nullptr && ! showSpectra->load (std::memory_order_relaxed))
        return;
    const double rate = sampleRate ? sampleRate() : 48000.0;
    face::paintSpectrum (g, area, *preSpectrum, rate, preInk, 0.14f, 0.02f, 0.3f);
    face::paintSpectrum (g, area, *postSpectrum, rate, theme::hot, 0.18f, 0.02f, 0.55f);
}

// Splits the area from both ends: a cut column and then an optional extra area on each side, with
// the bands in what remains. With 600 px, columns of 64 and extras of 80, the bands get 312. For
// bass with an extra width on either side, layoutBassRow takes over. The widths are limited to
// what is left, so a narrow area shrinks the columns.
void EqSection::layoutControls (juce::Rectangle<int> area)
{
    if (standard == params::EqStandard::bass && (extraWidth[0] >= 1 || extraWidth[1] >= 1))
    {
        layoutBassRow (area);
        return;
    }
    // Restores the normal controls once, when the bass row is left. Doing so on every layout would
    // undo a showControls (false).
    if (bassRowShown)
    {
        bassRowShown = false;
        strSwitch.setVisible (false);
        stylSwitch.setVisible (false);
        for (juce::Component* c : std::initializer_list<juce::Component*> { &hpfSwitch, &lpfSwitch, &hpfLabel, &lpfLabel, &hpfSlope, &lpfSlope })
            c->setVisible (true);
    }
    // The bass combos show the string count and the playing style: their columns widen to hold
    // the longest of those texts inside the combo, so that none reaches the bands beside it.
    int columnWidth = 64;
    if (standard == params::EqStandard::bass)
        columnWidth = std::max (columnWidth, SlopeCombo::widthFor ({ stringCounts[0], stringCounts[1], playingStyles[0], playingStyles[1] }));
    auto rest = area;
    const auto highPass = rest.removeFromLeft (std::min (rest.getWidth(), columnWidth));
    auto extra0 = rest.removeFromLeft (std::min (rest.getWidth(), extraWidth[0]));
    const auto lowPass = rest.removeFromRight (std::min (rest.getWidth(), columnWidth));
    auto extra1 = rest.removeFromRight (std::min (rest.getWidth(), extraWidth[1]));
    // Has to come before the lines below, which read the first knob's new bounds to line the cut
    // columns up with it.
    layoutBands (rest);

    int t = 14, y = area.getY(), h = area.getHeight();
    if (! knobs.empty())
    {
        t = knobs[0]->captionHeight;
        y = knobs[0]->getY();
        h = knobs[0]->getHeight();
    }
    // Builds from the bottom up. For a knob from y 0 and 80 high, the combo starts at 62 and the
    // switch at 42, ending 4 px above the combo. In a 64 px column the 30 px switch is inset by
    // 17.
    const auto column = [&] (juce::Rectangle<int> c, juce::Label& label, SlopeCombo& combo, ZoneSwitch& zone) {
        const int l = c.getWidth();
        label.setBounds (c.getX(), area.getY(), l, std::min (area.getHeight(), t));
        combo.setBounds (c.getX(), y + h - 18, l, 18);
        const int w = std::min (l, 30);
        zone.setBounds (c.getX() + (l - w) / 2, combo.getY() - 20, w, 16);
    };
    column (highPass, hpfLabel, hpfSlope, hpfSwitch);
    column (lowPass, lpfLabel, lpfSlope, lpfSwitch);

    const int bottom = hpfSwitch.getBottom();
    for (auto* e : { &extra0, &extra1 })
        if (! e->isEmpty())
        {
            // Extends the extra areas down to the lower edge of the switches. Taking the smaller
            // value keeps the height from going negative when the switches end above the area's
            // top.
            const int top = std::min (e->getY(), bottom);
            *e = e->withY (top).withHeight (bottom - top);
        }
    extraArea[0] = extra0;
    extraArea[1] = extra1;
    if (standard == params::EqStandard::bass)
    {
        // The bass combos paint unclipped and may draw past their left edge, so they go above
        // their neighbours; false leaves the keyboard focus where it is.
        hpfSlope.toFront (false);
        lpfSlope.toFront (false);
    }
}

// A pair takes one column, so four knobs with one pair give three columns. In a 200 px column, 100
// px high with a 14 px caption, the knob is 70 wide; 4 px of gap and a 46 px slider make 120,
// centred with 40 px on each side. The name is 200 wide and shares that centre.
void EqSection::layoutBands (juce::Rectangle<int> row)
{
    int columns = 0;
    for (size_t i = 0; i < knobs.size(); ++i)
        columns += paired (i) ? 0 : 1;
    // The max avoids a division by zero when there are no knobs.
    const int c0 = row.getWidth() / std::max (columns, 1);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        if (paired (i))
            continue;
        const int x = row.getX(), c = std::min (c0, row.getWidth());
        row.removeFromLeft (c);
        auto& knob = *knobs[i];
        if (leadsPair (i) && i + 1 < knobs.size())
        {
            const int t = knob.captionHeight;
            int side = row.getHeight() - t - 16;
            side = side < 1 ? 1 : std::min (side, std::max (c - 50, 1));
            const int g = side + 50;
            const int left = x + (c - g) / 2;
            pairName.setBounds (left - 40, row.getY(), side + 130, t);
            knob.setBounds (left, row.getY(), side, row.getHeight());
            auto& follower = *knobs[i + 1];
            follower.captionHeight = t;
            follower.setBounds (left + side + 4, row.getY(), 46, row.getHeight());
            continue;
        }
        knob.setBounds (x, row.getY(), c, row.getHeight());
    }
}

// Replaces the switches, labels and combos with two toggles, each in the upper part of its side,
// and leaves a second place below for the owner's extra switch.
void EqSection::layoutBassRow (juce::Rectangle<int> area)
{
    bassRowShown = true;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &hpfSwitch, &lpfSwitch, &hpfLabel, &lpfLabel, &hpfSlope, &lpfSlope })
        c->setVisible (false);
    strSwitch.setVisible (true);
    stylSwitch.setVisible (true);

    const auto widest = [] (ToggleSwitch& own, ToggleSwitch* extra, bool left) {
        float w = left ? own.leftWidth() : own.rightWidth();
        if (extra != nullptr)
            w = std::max (w, left ? extra->leftWidth() : extra->rightWidth());
        return w;
    };
    // Clears the shared widths of the previous layout before measuring, so that they do not feed
    // into the new ones.
    strSwitch.captionWidth = stylSwitch.captionWidth = -1.0f;
    for (auto* e : extraSwitch)
        if (e != nullptr)
            e->captionWidth = -1.0f;
    const float fL = widest (strSwitch, extraSwitch[0], true), gL = widest (strSwitch, extraSwitch[0], false);
    const float fR = widest (stylSwitch, extraSwitch[1], true), gR = widest (stylSwitch, extraSwitch[1], false);
    auto rest = area;
    // The widest left caption, 40 px for the slide, the widest right caption and 2 px spare: 30.5
    // and 12 give 83 + 2 = 85.
    const auto left = rest.removeFromLeft (std::min (rest.getWidth(), (int) std::ceil (fL + 40.0f + gL) + 2));
    const auto right = rest.removeFromRight (std::min (rest.getWidth(), (int) std::ceil (fR + 40.0f + gR) + 2));
    layoutBands (rest);

    // The toggle and the extra switch under it get the same caption width, so their slides start
    // at the same x.
    strSwitch.captionWidth = fL;
    stylSwitch.captionWidth = fR;
    if (extraSwitch[0] != nullptr)
        extraSwitch[0]->captionWidth = fL;
    if (extraSwitch[1] != nullptr)
        extraSwitch[1]->captionWidth = fR;
    const int y = area.getY(), h = area.getHeight();
    // The rows are centred on one third and two thirds of the height: with 90 px they start at 18
    // and 48, each 24 high, which leaves 6 px between them.
    strSwitch.setBounds (left.getX(), y + h / 3 - 12, left.getWidth(), 24);
    stylSwitch.setBounds (right.getX(), y + h / 3 - 12, right.getWidth(), 24);
    extraArea[0] = extraWidth[0] > 0 ? juce::Rectangle<int> (left.getX(), y + 2 * h / 3 - 12, left.getWidth(), 24) : juce::Rectangle<int>();
    extraArea[1] = extraWidth[1] > 0 ? juce::Rectangle<int> (right.getX(), y + 2 * h / 3 - 12, right.getWidth(), 24) : juce::Rectangle<int>();
}

// Anything other than bass is stored as guitar and leaves the rest as it stands. Bass rebuilds the
// knobs, points both cut switches at the bass parameters and wires up the toggles.
void EqSection::setStandard (params::EqStandard chosen, BlockFrame& frame)
{
    standard = chosen == params::EqStandard::bass ? params::EqStandard::bass : params::EqStandard::guitar;
    if (standard != params::EqStandard::bass)
        return;
    buildBands (standardBands());
    if (auto* p = parameter ("bass_hpf_on"))
        hpfSwitch.attach (*p);
    if (auto* p = parameter ("bass_lpf_on"))
        lpfSwitch.attach (*p);
    // These are the parameters syncCurve reads for bass, watched so that a change from the host or
    // a menu redraws the curve.
    for (const char* id : { "bass_hpf", "bass_lpf", "bass_hpf_on", "bass_lpf_on", "bass_hpf_hz_4", "bass_hpf_hz_5",
                            "bass_lpf_hz_fingers", "bass_lpf_hz_slap" })
        watchAttachments.push_back (attach (id));

    hpfSlope.textOverride = [this] { return juce::String (stringCounts[std::lround (parameterValue ("bass_hpf")) == 1 ? 0 : 1]); };
    lpfSlope.textOverride = [this] { return juce::String (playingStyles[std::lround (parameterValue ("bass_lpf")) == 1 ? 0 : 1]); };
    hpfSlope.setPaintingIsUnclipped (true);
    lpfSlope.setPaintingIsUnclipped (true);
    // With onClick set, SlopeCombo::mouseDown opens this menu and no longer offers the list of
    // slopes.
    hpfSlope.onClick = [this] { bass::show (bassHpfSwitch (state), &hpfSlope, bass::Place::underButton); };
    lpfSlope.onClick = [this] { bass::show (bassLpfSwitch (state), &lpfSlope, bass::Place::underButton); };

    for (auto* s : { &strSwitch, &stylSwitch })
    {
        s->sliding = true;
        s->captionBeside = true;
    }
    strSwitch.setContent ("STR", { "4", "5" }, 1);
    stylSwitch.setContent ("STYL", { "F", "S" }, 0);
    strSwitch.setTooltip ("STR:   4 or 5 strings, where the low cut sits   (right click: its frequencies)");
    stylSwitch.setTooltip ("STYL:   F fingers, S slap, where the high cut sits   (right click: its frequencies)");
    strSwitch.onRightClick = [this] { bass::show (bassHpfSwitch (state), &strSwitch); };
    stylSwitch.onRightClick = [this] { bass::show (bassLpfSwitch (state), &stylSwitch); };

    if (auto* p = parameter ("bass_hpf"))
        bassHpfAttachment = std::make_unique<juce::ParameterAttachment> (*p, [this] (float value) {
            // The parameter is 1 for four strings, but "4" is label 0, so the value is turned
            // round: 1 gives position 0, anything else position 1. Writing the position directly
            // does not go through onChange, so the parameter is not written back.
            const int option = std::min (std::lround (value) == 1 ? 0 : 1, strSwitch.labels.size() - 1);
            if (option != strSwitch.position)
            {
                strSwitch.position = option;
                strSwitch.repaint();
            }
        });
    if (auto* p = parameter ("bass_lpf"))
        bassLpfAttachment = std::make_unique<juce::ParameterAttachment> (*p, [this] (float value) {
            // No turning round here: 0 is F and 1 is S, in the order of the labels.
            const int option = std::clamp ((int) std::lround (value), 0, std::max (stylSwitch.labels.size() - 1, 0));
            if (option != stylSwitch.position)
            {
                stylSwitch.position = option;
                stylSwitch.repaint();
            }
        });
    // Choosing a string count or style also turns its cut on, as the choice would otherwise have
    // no effect to see. A cut that is already on is left alone, so the host gets no needless edit.
    const auto ensureOn = [this] (const char* id) {
        if (auto* p = parameter (id); p != nullptr && parameterValue (id) < 0.5)
            setComplete (id, 1.0);
    };
    strSwitch.onChange = [this, ensureOn] (int i) {
        ensureOn ("bass_hpf_on");
        if (bassHpfAttachment != nullptr)
            bassHpfAttachment->setValueAsCompleteGesture (i == 0 ? 1.0f : 0.0f);
    };
    stylSwitch.onChange = [this, ensureOn] (int i) {
        ensureOn ("bass_lpf_on");
        if (bassLpfAttachment != nullptr)
            bassLpfAttachment->setValueAsCompleteGesture ((float) i);
    };
    // The toggles show the stored values from the start. This comes after setContent, because the
    // callbacks limit the position to the number of labels.
    if (bassHpfAttachment != nullptr)
        bassHpfAttachment->sendInitialUpdate();
    if (bassLpfAttachment != nullptr)
        bassLpfAttachment->sendInitialUpdate();

    for (juce::Component* c : std::initializer_list<juce::Component*> { &hpfSwitch, &lpfSwitch, &hpfLabel, &lpfLabel, &hpfSlope, &lpfSlope })
    {
        frame.keepLit (*c);
        c->setAlpha (1.0f);
    }
    syncCurve();
}

bass::Menu EqSection::bassHpfSwitch (juce::AudioProcessorValueTreeState& tree)
{
    return eqmenus::bassHpfMenu (tree);
}

bass::Menu EqSection::bassLpfSwitch (juce::AudioProcessorValueTreeState& tree)
{
    return eqmenus::bassLpfMenu (tree);
}

EqSection::SlopeCombo::SlopeCombo() = default;

EqSection::SlopeCombo::~SlopeCombo()
{
    onClick = nullptr;
}

void EqSection::SlopeCombo::mouseDown (const juce::MouseEvent& e)
{
    if (onClick)
    {
        onClick();
        return;
    }
    if (! valueIndex || ! onPick)
        return;
    juce::PopupMenu menu;
    const int current = valueIndex();
    for (int i = 0; i < choices::slope.size(); ++i)
        menu.addItem (i + 1, choices::slope[i] + " dB/oct", true, i == current);
    const auto at = e.getScreenPosition();
    juce::Component::SafePointer<SlopeCombo> alive (this);
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 }), [alive] (int r) {
        if (r > 0 && alive != nullptr && alive->onPick)
            alive->onPick (r - 1);
    });
}

// Keeps the text clear of the chevron. In a 64 px combo a text measuring 42 is centred in the
// first 53 px, but one measuring 62 gets an area from -10 to 52: it ends at the chevron and runs
// out to the left, which is why setStandard makes the combos paint unclipped.
juce::Rectangle<float> EqSection::SlopeCombo::textArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (textOverride)
    {
        const float t = face::trackedTextWidth (textOverride(), ui::font (13.0f), 0.04f) + 2.0f;
        if (w - 12.0f > t)
            return { 0.0f, 0.0f, std::max (w - 11.0f, 0.0f), h };
        return { w - 12.0f - t, 0.0f, t, h };
    }
    return { 0.0f, 0.0f, std::max (w - 11.0f, 0.0f), h };
}

int EqSection::SlopeCombo::widthFor (const juce::StringArray& texts)
{
    // textArea keeps a text inside once the width less the chevron's 12 px exceeds it.
    float widest = 0.0f;
    for (const auto& text : texts)
        widest = std::max (widest, face::trackedTextWidth (text, ui::font (13.0f), 0.04f) + 2.0f);
    // The room must be strictly greater than the text, so rounding up and adding 12 would fail on
    // whole numbers: 42.0 would give 54, and 54 - 12 is not above 42. This gives 55 for both 42.0
    // and 42.7.
    return (int) std::floor (widest) + 13;
}

void EqSection::SlopeCombo::paint (juce::Graphics& g)
{
    juce::String text;
    if (textOverride)
        text = textOverride();
    else if (valueIndex)
        text = choices::slope[std::clamp (valueIndex(), 0, 4)] + " DB";
    else
        return;
    g.setColour (theme::textMuted);
    face::drawTrackedText (g, text, textArea(), ui::font (13.0f), 0.04f, juce::Justification::centred);
    // The chevron spans from 12 to 6 px before the right edge, which is where the 12 px in
    // textArea and widthFor come from.
    const float e = (float) getWidth() - 9.0f, m = (float) getHeight() / 2.0f - 1.0f;
    juce::Path chevron;
    chevron.startNewSubPath (e - 3.0f, m);
    chevron.lineTo (e, m + 3.0f);
    chevron.lineTo (e + 3.0f, m);
    g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void EqSection::PairName::paint (juce::Graphics& g)
{
    g.setColour (theme::textMuted);
    face::drawTrackedText (g, text, getLocalBounds().toFloat(), ui::font (13.0f), 0.15f, juce::Justification::centred);
}
