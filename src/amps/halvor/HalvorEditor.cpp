/*
 * Runs the editor of the amp: it builds the cabin's controls on a fixed stage, lends its GL
 * context to the windscreen's scene and keeps lever, channel and bypass in step. A lever move goes
 * out as a bypass gesture or a channel choice, and changes from the processor come back through
 * setParked and channelShown, which move the lever without notifying. Each vertical blank runs
 * advanceFrame, which fades the cabin's light, gathers the guitar's levels, feeds the scene and
 * repaints as little as it can. The render thread enters through the GL callbacks and reads the
 * editor's size, viewport and heard levels as atomics. While the scene is not showing, cabinLight
 * supplies the lighting for the painted cabin.
 */
#include "amps/halvor/HalvorEditor.h"

#include "amps/halvor/ConsoleSetup.h"
#include "amps/halvor/CorvaneArt.h"
#include "amps/halvor/Services.h"
#include "amps/halvor/Signs.h"
#include "appkit/Prefs.h"
#include "appkit/SettingsStore.h"
#include "face/Theme.h"
#include "gl/LentContext.h"
#include "panel/Catalogue.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
namespace
{
// The stage's own units: child bounds in the constructor are given in them, and the window's scale
// is worked out against them.
constexpr float stageWidth = 1672.0f, stageHeight = 941.0f;
constexpr juce::uint32 faderAccent = ::ui::theme::argb::withAlpha (::ui::theme::argb::hot, 0xcc);
// The order is shared: index i names the stored word, the menu text in modeTexts and, by cast, the
// scenery::View. Reordering one list alone would make saved settings select another view.
const char* const storedModes[] = { "world", "1993", "still" };
const char* const modeTexts[] = { "The view", "1993", "Still" };

mirelka::appkit::SettingsStore& storeOf (const AmpProcessor& processor)
{
    return mirelka::appkit::SettingsStore::storeFor (juce::String (processor.product().name));
}

double performanceSeconds()
{
    return (double) juce::Time::getHighResolutionTicks() / (double) juce::Time::getHighResolutionTicksPerSecond();
}

int channelCountOf (const channels::Channels* c) { return c != nullptr ? (int) c->channelLineup().channels.size() : 0; }
// The −1 for no channel list is chosen to suit its callers: adding 1 gives lever stop 0.
int currentOf (const channels::Channels* c) { return c != nullptr ? c->currentChannel() : -1; }

juce::RangedAudioParameter& bypassOf (AmpProcessor& processor)
{
    // The processor's own, outside the tree, so that hosts add no bypass of theirs.
    return *static_cast<juce::RangedAudioParameter*> (processor.getBypassParameter());
}

float primaryDisplayScale()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return (float) display->scale;
    return 1.0f;
}
} // namespace

// An empty or unknown word gives 0, so a fresh settings store opens on the first view.
int HalvorEditor::landscapeIndex (const juce::String& stored)
{
    for (int i = 0; i < 3; ++i)
        if (stored == storedModes[i])
            return i;
    return 0;
}

HalvorEditor::HalvorEditor (AmpProcessor& p)
    : face::Console (p, std::make_unique<Cabin> (cabin, *this), consolePlaces(), consoleLook()),
      now (performanceSeconds),
      vblank (this, [this] { onVBlank(); }),
      standInSky (cabin),
      cabinLayers (&cabin, *this, [this] { return skyShowing && skyShowing(); }),
      lever (lightInk(), { "PARK", "CLEAN", "DIRTY" }, { 796.0f, 842.0f, 888.0f }, 210.0f, {}, { 186.0f, 776.0f }),
      bypassAttachment (std::make_unique<juce::ParameterAttachment> (bypassOf (p), [this] (float v) { setParked (v > 0.5f); })),
      delayFader (&editorArt().faderCap),
      phaserFader (&editorArt().faderCap),
      reverbFader (&editorArt().faderCap),
      compKnob (&editorArt().knobTone, { 0.3f, 0.64f, 0.07f }),
      squeeze ([&p] { return p.chain().meters().compReductionDb.load (std::memory_order_relaxed); }),
      cabinetScreen (darkInk(), editorArt().faderCap, 12.0f, 0.5f),
      sketch (pallon::Panel::catalogueFor (2)),
      litByGuitar (prefs::viewLitByGuitar (p.product()))
{
    // Step 1 happened in the initialisers: the cabin reads `cabin` and asks this editor for light.
    auto& cabinArt = cabinPicture();
    sketch.setComponentID ("cabinet-picture");
    // The altimeters stand at one height: the craft neither climbs nor sinks.
    readings.height = 53.0;

    // Every parameter write of the building is one history step.
    Workspace::Batch batch (processor().workspace());

    // Index 0 is the back of the stage. The windscreen is inserted there later and so pushes this
    // painted sky one place forward, where it covers the windscreen for as long as it is visible.
    stage().addAndMakeVisible (standInSky, 0);
    standInSky.setBounds (0, 0, (int) stageWidth, (int) stageHeight);
    cabinArt.skyCheck = [this] { return skyShowing && skyShowing(); };

    windscreen = std::make_unique<scenery::Windscreen> (makeDrive (shippedArt()));
    // Borrowed from the scene the windscreen owns, so it is valid no longer than that scene. The
    // cast yields null for another scene type, hence the null checks in advanceFrame.
    drive = dynamic_cast<HalvorDrive*> (windscreen->scene.get());
    stage().addAndMakeVisible (*windscreen, 0);
    windscreen->setBounds (0, 0, (int) stageWidth, (int) stageHeight);
    windscreen->setInterceptsMouseClicks (false, false);

    // The order decides: a forced sky wins even in a web export, and a web export says no before
    // the windscreen is asked.
    skyShowing = [this] {
        if (skyForced)
            return true;
        if (webExport)
            return false;
        return windscreen != nullptr && windscreen->isVisible() && windscreen->canRender();
    };

    // Placed directly above the cabin picture, so the controls added to the stage later stay in
    // front.
    stage().addAndMakeVisible (cabinLayers, stage().getIndexOfChildComponent (picture()) + 1);
    cabinLayers.setBounds (0, 0, (int) stageWidth, (int) stageHeight);
    cabinLayers.setSockets (toneModel());

    // Still mode fixes the light pictures at scale 2, ignores the scale reported by drawing and
    // lets cabinLight answer without waiting for the sky. A web export counts as still and also
    // rules out the live sky.
    stillMode = envFlag ("VARNELAMP_WEB_EXPORT") || envFlag ("HALVOR_SNAPSHOT");
    webExport = envFlag ("VARNELAMP_WEB_EXPORT");

    lightSets.setScale (lightScaleNow());
    // Cached cabin art does not notice a newly loaded light set by itself, so each arrival forces
    // a whole repaint.
    lightSets.onReady = [this] {
        ++revision;
        repaintCabinWhole();
    };

    tunerFace().setVisible (false);
    addOverlay (learnGlass());
    learnGlass().setBounds (117, 610, 300, 135);
    learnGlass().inset = { 10.0f, 4.0f };

    wireKeys();

    const char* const faderIds[] = { "delay", "phaser", "reverb" };
    face::ColumnFader* faders[] = { &delayFader, &phaserFader, &reverbFader };
    for (int i = 0; i < 3; ++i)
    {
        auto& fader = *faders[i];
        fader.handleWidth = 16.0f;
        fader.handleScale = 0.5f;
        fader.hoverColour = juce::Colour (faderAccent);
        fader.tickCount = 6;
        fader.majorTick = -1;
        addOverlay (fader);
        // The centres lie 40 apart at x 1082, 1122 and 1162, equal to the fader width, so the
        // three columns touch without overlapping.
        fader.setBounds (juce::Rectangle<int> (40, 116).withCentre ({ 1082 + 40 * i, 847 }));
        fader.setComponentID (faderIds[i]);
    }
    wireMixFader (delayFader, "delay_mix", "DELAY", Effect::delay);
    wireMixFader (reverbFader, "reverb_mix", "REVERB", Effect::reverb);
    if (hasPhaser())
        wirePhaser();
    else
    {
        // Without the phaser's parameters the fader stays in its place, at zero, disabled and
        // dimmed; the GL layers get the same 0.4 so both ways of drawing agree.
        phaserFader.setValue (0.0f, false);
        phaserFader.setEnabled (false);
        phaserFader.setAlpha (0.4f);
        cabinLayers.phaserAlpha = 0.4f;
    }

    addOverlay (compKnob);
    compKnob.setBounds (323, 812, 63, 63);
    compKnob.setComponentID ("comp");
    wireCompKnob();

    addOverlay (squeeze);
    squeeze.setBounds (403, 803, 6, 80);
    squeeze.setComponentID ("squeeze");

    addOverlay (lever);
    lever.setBounds (186, 776, 158, 132);
    lever.pressRing = juce::Colour (faderAccent);
    lever.labelWidth = 90.0f;
    // The detent callback carries the user's choice to the processor. The release callback brings
    // the lever back in line with the channel, because updates that arrive during a drag leave it
    // alone.
    lever.onDetent = [this] (int stop) { followLever (stop); };
    lever.onRelease = [this] { syncToChannel(); };
    lever.setComponentID ("lever");
    lever.painter = [] (juce::Graphics& g, int shown) { signs::drawLeverMarks (g, shown, juce::Colour (cream)); };

    // The ring lets clicks through: the stage hears them for the wheel and the product's page.
    medallion.colour = juce::Colour (faderAccent);
    addOverlay (medallion);
    medallion.setComponentID ("medallion");

    wireCabinetScreen();
    cabinetScreen.cogHover = juce::Colour (faderAccent);
    stage().addAndMakeVisible (cabinetScreen);
    // Repeated here because the cabinet screen was just added above the name tag.
    nameTag().toFront (false);
    cabinetScreen.showTicks = false;
    cabinetScreen.setBounds (1244, 797, 220, 12);
    cabinetScreen.setComponentID ("cabinet");

    readout = std::make_unique<solvey::Readout> (darkInk(), 21.2265625f);
    readout->textColour = juce::Colour (0xff120a05);
    readout->shadowOverride = readoutGlow (shownLight);
    addOverlay (*readout);
    readout->setBounds (1232, 767, 244, 20);
    // The screen holds a bare pointer to the readout, so it is set before refresh, which can then
    // fill in the name.
    cabinetScreen.nameReadout = readout.get();
    cabinetScreen.refresh();

    addOverlay (sketch);
    sketch.setBounds (1279, 819, 150, 96);

    placeSpots();

    setWantsKeyboardFocus (true);

    // This calls setParked at once with the present bypass value, so the lever and the windscreen
    // must exist by now.
    bypassAttachment->sendInitialUpdate();
    syncToChannel();
    // The lever opens standing where it belongs, not sweeping there from PARK.
    moveLever (lever.getDetent(), false, false);
    // Starts at the channel's end value, 1 for the first channel and 0 for any other, so the
    // window does not open in a fade.
    channelLight = shownLight = currentOf (channels()) == 0 ? 1.0f : 0.0f;

    windscreen->messageSide.label = processor().hostName();
    windscreen->detach();
    windscreen->messageSide.lentContext = &glContext;
    windscreen->setOpaque (false);
    // Taking the values also empties them, level to 0 and attack to 1. advanceFrame raises them to
    // the maximum in between, so a peak that falls between two readings is still heard.
    windscreen->messageSide.hearing = [this] {
        return worlds::Ear::Heard { heardLevel.exchange (0.0f), heardAttack.exchange (1.0f) };
    };
    // Asked every frame on the render thread: the cached cell, never the settings file.
    windscreen->setLevelSource ([cell = litByGuitar] { return cell != nullptr && cell->load (std::memory_order_relaxed); });
    windscreen->messageSide.adaptive = false;
    startGl();

    // A stored value that is not a number counts as 60; numbers still pass through frameRateFor.
    const auto fps = storeOf (processor()).get ("landscape_fps", 60);
    windscreen->messageSide.frameRate = frameRateFor (fps.isInt() || fps.isInt64() || fps.isDouble() ? (int) fps : 60);
    windscreen->setMode (static_cast<scenery::View> (landscapeIndex (storeOf (processor()).get ("landscape", juce::String()).toString())));
    windscreen->resetClock();
    windscreen->serviceRequests();

    syncDrive();
    layoutPicture();
    readSwitches();

    // Run with ready still false, so the lights jump to their targets and cabinLight answers null
    // outside still mode. Setting ready first would let this step begin the wait for the sky or a
    // fade.
    advanceFrame (0.0f);
    ready = true;
}

HalvorEditor::~HalvorEditor()
{
    // The context goes first: its render thread reads the windscreen, the viewport and the drive.
    if (windscreen != nullptr)
        windscreen->dropFirstFrames();
    // Detaching ends the rendering and calls openGLContextClosing, which still uses the
    // windscreen. The renderer may be cleared only afterwards, since JUCE wants it changed on a
    // detached context.
    glContext.detach();
    glContext.setRenderer (nullptr);
    if (windscreen != nullptr)
        windscreen->messageSide.lentContext = nullptr;
}

// The unchecked cast rests on the constructor handing a Cabin to the Console base.
Cabin& HalvorEditor::cabinPicture() { return static_cast<Cabin&> (*picture()); }

// Rounds the needed picture scale up to the next eighth, so small resizes keep the loaded sets. A
// width of 1000 on a display of scale 1 gives 1000 / 1672 × 8 = 4.78, then 5 / 8 = 0.625. A width
// of 0 counts as 1 and ends at the lower limit, 0.25.
float HalvorEditor::lightScaleNow() const
{
    if (stillMode)
        return 2.0f;
    const float w = (float) std::max (1, getWidth());
    return std::clamp (std::ceil (w * primaryDisplayScale() / stageWidth * 8.0f) / 8.0f, 0.25f, 2.0f);
}

float HalvorEditor::pixelsPerUnit() const { return stageScale() * primaryDisplayScale(); }

bool HalvorEditor::hasPhaser() const
{
    return processor().parameters().getParameter ("phaser_mix") != nullptr && processor().parameters().getParameter ("phaser_on") != nullptr;
}

void HalvorEditor::startGl()
{
    // Without GL on the display the editor paints the ordinary way over the painted sky.
    glAttached = scenery::attachLentContext (glContext, *this, *this, *windscreen);
}

void HalvorEditor::readSwitches()
{
    if (const auto pose = envText ("HALVOR_POSE"); pose.isNotEmpty())
    {
        // Any word other than "park" or "dirty" stands for CLEAN.
        const int stop = pose == "park" ? 0 : (pose == "dirty" ? 2 : 1);
        moveLever (stop, false, true);
        // The lever has just changed the channel, so the light is set again to match it without a
        // fade.
        channelLight = shownLight = currentOf (channels()) == 0 ? 1.0f : 0.0f;
        poseName = "face-" + pose;
    }
    if (const auto steer = envText ("HALVOR_STEER"); steer.isNotEmpty())
    {
        // Full lock is 90 degrees of wheel and 18 of tilt: a value of 0.5 gives 45 and 9, and −3
        // is first clamped to −1.
        steerFixed = true;
        steerValue = std::clamp (steer.getFloatValue(), -1.0f, 1.0f);
        steering.set (face::Steering::control, steerValue);
        steerAngle = steerValue * 90.0f;
        steerTilt = steerValue * 18.0f;
        poseName += "-steer";
    }
    if (const auto tuner = envText ("HALVOR_TUNER"); tuner.isNotEmpty())
    {
        // Empty tokens are dropped, so repeated separators do no harm: "9,  -12" gives note 9 and
        // −12 cents. A missing cents field reads as 0.
        const auto fields = juce::StringArray::fromTokens (tuner, " ,_", "");
        juce::StringArray filled;
        for (const auto& f : fields)
            if (f.isNotEmpty())
                filled.add (f);
        tunerNote = filled.size() > 0 ? filled[0].getIntValue() : 0;
        tunerCents = filled.size() > 1 ? filled[1].getFloatValue() : 0.0f;
        poseName += "-tuner";
    }
    if (const auto shot = envText ("HALVOR_SNAPSHOT"); shot.isNotEmpty())
        snapshotFile = juce::File (shot);
    if (const auto tour = envText ("HALVOR_TOUR"); tour.isNotEmpty())
        tourFile = juce::File (tour);
    // Gives snapshot names one common start: "-steer" becomes "face-steer", while
    // "face-park-steer" stays as it is.
    if (! poseName.startsWith ("face"))
        poseName = "face" + poseName;
}

// ---- The lever, the channel and "bypass" -------------------------------------------------

void HalvorEditor::moveLever (int stop, bool glide, bool notify)
{
    lever.setDetent (std::clamp (stop, 0, lever.count - 1), glide, notify);
}

void HalvorEditor::setBypass (float value)
{
    // A complete gesture opens, sets and closes the change, so a host records it as one finished
    // edit.
    if (bypassAttachment != nullptr)
        bypassAttachment->setValueAsCompleteGesture (value);
}

// Stop 0 is bypass and leaves the channel as it was. The other stops lift bypass first if it is
// on, then select the channel one below the stop: stop 2 selects index 1.
void HalvorEditor::followLever (int stop)
{
    if (stop == 0)
    {
        setBypass (1.0f);
        return;
    }
    if (parked)
        setBypass (0.0f);
    selectChannel (stop - 1);
}

// Reached from the bypass parameter, whether the lever, a host or a menu changed it. The lever is
// moved without notifying, or it would write the parameter again, and it is left alone while the
// user holds it.
void HalvorEditor::setParked (bool on)
{
    parked = on;
    syncDrive();
    const int wanted = on ? 0 : currentOf (channels()) + 1;
    if (! lever.isDragging() && wanted != lever.getDetent())
        moveLever (wanted, true, false);
    lever.repaint();
}

void HalvorEditor::syncDrive()
{
    if (windscreen == nullptr)
        return;
    const int k = currentOf (channels());
    const int g = windscreen->scene != nullptr ? windscreen->scene->gearCount() : 1;
    // Channels count from 0 and gears from 1. With HalvorDrive's two gears, index 0 gives 1, index
    // 1 gives 2 and a third channel would stay at 2; no channel gives 1.
    windscreen->messageSide.gear = k >= 0 ? std::max (1, std::min (g, k + 1)) : 1;
    windscreen->messageSide.parked = parked;
}

// The index just past the last channel means PARK: with two channels, 0 and 1 choose stops 1 and
// 2, and 2 chooses stop 0. Other numbers and calls during a drag are ignored.
void HalvorEditor::chooseChannel (int n)
{
    const int c = channelCountOf (channels());
    int stop = -1;
    if (n >= 0 && n < c)
        stop = n + 1;
    else if (n == c)
        stop = 0;
    if (stop < 0 || lever.isDragging())
        return;
    moveLever (stop, true, true);
}

bool HalvorEditor::channelKey (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    const int count = channelCountOf (channels());
    // With two channels this accepts "1" and "2"; "3" equals '1' + 2 and is refused. The digit is
    // also the stop number, so PARK has no key here.
    if (c < '1' || c >= (juce::juce_wchar) ('1' + count))
        return false;
    if (! lever.isDragging())
        moveLever ((int) (c - '0'), true, true);
    // The key counts as used even during a drag, when it moves nothing.
    return true;
}

void HalvorEditor::channelShown (int channel)
{
    syncDrive();
    if (! lever.isDragging())
    {
        const int wanted = parked ? 0 : channel + 1;
        if (wanted != lever.getDetent())
            moveLever (wanted, true, false);
    }
    lever.repaint();
    cabinetScreen.refresh();
    sketch.refresh();
}

// ---- The animation step ------------------------------------------------------------------

void HalvorEditor::onVBlank()
{
    const double t = now();
    double dt = 0.0;
    if (frameClock > 0.0)
        dt = std::clamp (t - frameClock, 0.0, 0.1);
    frameClock = t;
    advanceFrame ((float) dt);
    if (snapshotFile != juce::File())
    {
        // The increment after the comparison lets the pictures be written in one frame alone,
        // after the earlier ones have given the view time to settle.
        if (frameCount++ == 44)
            writeSnapshots();
    }
    if (tourFile != juce::File())
        tourStep (t);
}

// The old light values are kept first, because the choice of what to repaint at the end compares
// them with the new ones. The sky's state is read once into s so that every branch of the step
// agrees on it.
void HalvorEditor::advanceFrame (float dt)
{
    const float oldShown = shownLight, oldGlow = glowLight;
    const int c = currentOf (channels());
    const float target = c == 0 ? 1.0f : 0.0f;
    // Light set 1 belongs to the first channel, set 0 to the others, and set 2 holds the flash's
    // glow.
    const int shownSet = c == 0 ? 1 : 0;
    const bool s = skyShowing && skyShowing();
    // Light is compared in 64 steps, the same steps cabinLight mixes in, so a change too small to
    // alter the picture costs no repaint: 0.5 and 0.505 both give 32.
    const auto r = [] (float x) { return juce::roundToInt (64.0f * x); };

    const auto dropLights = [this] (std::vector<int> keep) {
        lightSets.keepOnly (keep);
        blends.reset();
        blended = false;
    };
    if (s || skySeen)
    {
        // Stays set once the sky has shown, which ends the start-up wait for good; a later loss of
        // the sky goes straight to the painted light.
        skySeen = true;
        if (s)
        {
            // The scene draws the cabin's lights itself: the CPU pictures go.
            if (lightSets.loadedCount() >= 1 || blended)
                dropLights ({});
            channelLight = shownLight = target;
        }
    }
    if (! s)
    {
        if (! ready || waitingForSky())
            channelLight = shownLight = target;
        else
        {
            // A set made at once has to reach the cabin's cached art as one from the pool does:
            // after the wait for the sky the cabin was cached unlit.
            if (lightSets.loadedCount() == 0 && lightSets.get (shownSet, true) != nullptr && lightSets.onReady)
                lightSets.onReady();
            if (lightSets.get (shownSet, false) != nullptr)
            {
                // The fade runs only once the new channel's set is loaded. The shown light chases
                // a value that is itself still moving, which softens the start of the change.
                channelLight = approach (channelLight, target, 0.5f, dt);
                shownLight = approach (shownLight, channelLight, 0.5f, dt);
            }
            // Asked only for a glow the mix shows: a fainter one dropped it again at once, and
            // a fading flash had the pool decode the set over and over.
            if (r (glowLight) > 0)
                lightSets.get (2, false);
            // Once the fade has ended and no glow shows, one set is enough, so the others and the
            // mixed pictures are released.
            if (r (glowLight) == 0 && r (shownLight) == r (channelLight) && r (shownLight) == 64 * shownSet
                && lightSets.get (shownSet, false) != nullptr)
                dropLights ({ shownSet });
        }
    }

    if (windscreen != nullptr)
    {
        const auto st = windscreen->stats();
        // The painted sky stands in only while the GPU view is expected but not yet drawing. After
        // a failure or in another mode it would cover what the windscreen shows.
        standInSky.setVisible (windscreen->messageSide.view == scenery::View::gpu && ! s && ! st.failed);
        // The course's turn pulls the wheel as a share of its 0.26 rad/s at full lock.
        const float turn = drive != nullptr ? drive->published().turn : 0.0f;
        // A turn of 0.13 rad/s becomes a pull of 0.5. A value that is not finite becomes 0, so it
        // cannot reach the steering. This has to precede stepSteering, which comes next.
        sceneDrift = windscreen->messageSide.view == scenery::View::gpu && ! st.failed && std::isfinite (turn) ? turn / 0.26f : 0.0f;
    }
    stepSteering (dt);

    // The guitar's levels, for the scene's ear on the render thread.
    auto [level, attack] = processor().takeSceneLevels();
    // A negative level means none was supplied, so the input meter stands in: −20 dB becomes 0.1,
    // and −90 dB or less becomes 0.
    if (level < 0.0f)
    {
        const float db = processor().chain().meters().inputLevelDb.load (std::memory_order_relaxed);
        level = db <= -90.0f ? 0.0f : std::pow (10.0f, db * 0.05f);
    }
    if (attack < 0.0f)
        attack = 1.0f;
    listener.peak = std::max (listener.peak, std::abs (level));
    listener.attack = std::max (listener.attack, attack);
    // Raised, not overwritten, because several of these steps may pass before the scene's ear
    // takes the value.
    heardLevel.exchange (std::max (heardLevel.load(), std::abs (level)));
    heardAttack.exchange (std::max (heardAttack.load(), attack));
    face::meterLevels (listener, dt);
    stepReadings (dt);
    stepTuner();

    if (windscreen != nullptr && drive != nullptr)
    {
        // Sent after the steering and tuner steps so the scene gets this frame's values. With no
        // note, the index is −1 and the cents are NaN, the pair Controls defines for no reading.
        windscreen->messageSide.steering.set (face::Steering::control, steering.value());
        drive->controls.panAngle.exchange (steerAngle);
        drive->controls.panHold.exchange (dragMode == 1);
        const bool noteShown = noteDrums.shown >= 0;
        drive->controls.poseIndex.exchange (noteShown ? noteDrums.shown : -1);
        drive->controls.poseValue.exchange (noteShown ? (float) readings.cents : std::nanf (""));
        drive->controls.poseFlag.exchange (true);
        // The scene's flash lights the painted cabin only while the scene does not draw the cabin
        // itself. It is read before the repaint test below, so a flash shows in this same step.
        if (! s && windscreen->messageSide.view == scenery::View::gpu)
            glowLight = std::clamp (drive->published().glow, 0.0f, 1.0f);
    }

    if (readout != nullptr)
    {
        const auto glow = readoutGlow (std::clamp (r (shownLight) / 64.0f, 0.0f, 1.0f));
        if (glow != readout->shadowOverride)
        {
            readout->shadowOverride = glow;
            readout->repaint();
        }
    }

    // With the sky showing, GL draws the cabin, so a whole repaint is due only on the frame the
    // sky appears; later light changes touch the layers alone.
    if (s)
    {
        if (! lastSkyShowing)
        {
            lastSkyShowing = true;
            repaintCabinWhole();
        }
        else if (r (shownLight) != r (oldShown))
        {
            cabinLayers.repaint();
        }
        return;
    }
    if (lastSkyShowing)
    {
        lastSkyShowing = false;
        repaintCabinWhole();
    }
    if (r (shownLight) != r (oldShown) || r (glowLight) != r (oldGlow))
    {
        standInSky.repaint();
        repaintCabinWhole();
        return;
    }
    // Reached when neither light nor sky changed, so repainting the instruments that moved is
    // enough.
    repaintMovedInstruments();
}

void HalvorEditor::writeSnapshots()
{
    snapshotFile.getParentDirectory().createDirectory();
    for (const int scale : { 1, 2 })
    {
        const auto image = createComponentSnapshot (getLocalBounds(), true, (float) scale);
        const auto file = snapshotFile.getSiblingFile (poseName + "-" + juce::String (scale) + "x.png");
        juce::FileOutputStream out (file);
        if (! out.openedOk())
            continue;
        // JUCE opens an existing file at its end, so without the rewind and the truncation a new
        // picture would be appended to the old one.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

void HalvorEditor::tourStep (double t0)
{
    if (tourStart <= 0.0)
        tourStart = t0;
    const double t = t0 - tourStart;
    // True in the one frame that crosses the mark: with the last step at 5.99 and this one at
    // 6.01, mark 6 fires once. A long frame that crosses several marks runs them in order.
    const auto passed = [this, t] (double at) { return tourLast < at && at <= t; };
    if (passed (6))
        tourLine ("clean-idle");
    if (passed (8))
        moveLever (std::min (lever.count - 1, 2), false, true);
    if (passed (9))
        tourLine ("switching");
    if (passed (17))
        tourLine ("dirty-idle");
    if (passed (20))
        setGlow (0.6f);
    if (passed (23))
        tourLine ("flash");
    if (passed (26))
        setGlow (0.0f);
    if (passed (28))
        tourLine ("end");
    // Updated last, since the tests above need the previous time. A line written by tourLine
    // therefore carries the time of the frame before.
    tourLast = t;
}

void HalvorEditor::tourLine (const char* step)
{
    // Relies on the stream opening at the end of the file, so each step adds a line and earlier
    // runs are kept.
    juce::FileOutputStream out (tourFile, 16384);
    if (! out.openedOk())
        return;
    out << step << " t " << juce::String (tourLast < 0 ? 0.0 : tourLast, 2) << " sets " << lightSets.loadedCount() << " bytes "
        << (juce::int64) lightSets.heldBytes() << "\n";
}

void HalvorEditor::setGlow (float x)
{
    glowLight = std::clamp (x, 0.0f, 1.0f);
    standInSky.repaint();
    repaintCabinWhole();
}

// ---- The window menu ---------------------------------------------------------------------

void HalvorEditor::addWindowSections (juce::PopupMenu& menu)
{
    // WINDOW and "Full screen" come first, in a program only.
    Console::addWindowSections (menu);
    menu.addSectionHeader ("LANDSCAPE");
    const bool failed = windscreen->stats().failed;
    const int mode = static_cast<int> (windscreen->messageSide.view);
    for (int i = 0; i < 3; ++i)
        menus().addChoice (
            menu, modeTexts[i], i == mode, [i] (Console& c) { static_cast<HalvorEditor&> (c).setLandscape (i); }, i != 0 || ! failed);
    for (const int fps : { 60, 30 })
        menus().addChoice (
            menu, juce::String (fps) + " frames a second", windscreen->messageSide.frameRate == fps,
            [fps] (Console& c) { static_cast<HalvorEditor&> (c).setLandscapeFps (fps); }, mode != 2);
    // The state is captured when the menu is built, and choosing the entry stores its opposite in
    // both the cell and the settings.
    const bool lit = litByGuitar != nullptr && litByGuitar->load();
    menus().addChoice (menu, "Lit by the guitar", lit, [lit] (Console& c) {
        auto& self = static_cast<HalvorEditor&> (c);
        // The cell first: the render thread reads it every frame, never the file.
        if (self.litByGuitar != nullptr)
            self.litByGuitar->store (! lit);
        prefs::writeBool (self.processor().product(), prefs::keys::viewLitByGuitar, ! lit);
    });
}

void HalvorEditor::setLandscape (int index)
{
    // An index outside the three stores an empty word, which landscapeIndex reads back as 0.
    storeOf (processor()).set ("landscape", index >= 0 && index < 3 ? juce::String (storedModes[index]) : juce::String());
    windscreen->setMode (static_cast<scenery::View> (index));
}

void HalvorEditor::setLandscapeFps (int fps)
{
    storeOf (processor()).set ("landscape_fps", fps);
    windscreen->messageSide.frameRate = frameRateFor (fps);
}

// ---- The GL view -------------------------------------------------------------------------

void HalvorEditor::layoutPicture()
{
    if (windscreen == nullptr)
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    // Fits the stage by width, then by height if it would overflow: 1672 × 800 gives 800 / 941 =
    // 0.85 and a picture 1421 wide. One unit of slack keeps a rounded height such as 940 from
    // shrinking it.
    float s = w / stageWidth;
    if (h + 1.0f < stageHeight * s)
        s = h / stageHeight;
    const auto origin = stageOrigin();
    sceneViewport[0] = juce::roundToInt (origin.x);
    sceneViewport[1] = juce::roundToInt (origin.y);
    sceneViewport[2] = juce::roundToInt (stageWidth * s);
    sceneViewport[3] = juce::roundToInt (stageHeight * s);
    editorSize[0] = getWidth();
    editorSize[1] = getHeight();
    // Asked for after the viewport and size are stored, so the frame it causes finds the new
    // layout.
    if (glAttached && glContext.isAttached())
        glContext.triggerRepaint();
}

void HalvorEditor::newOpenGLContextCreated() { windscreen->contextCreated(); }

void HalvorEditor::renderOpenGL()
{
    using namespace juce::gl;
    // Turns the editor's logical units into the context's pixels: at 1.5, a width of 1000 becomes
    // 1500. The scene's area is scaled before it is rounded, which keeps its edges within half a
    // pixel.
    const double k = glContext.getRenderingScale();
    const int width = juce::roundToInt (editorSize[0].load() * k), height = juce::roundToInt (editorSize[1].load() * k);
    glViewport (0, 0, width, height);
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const juce::Rectangle<int> area (sceneViewport[0].load(), sceneViewport[1].load(), sceneViewport[2].load(), sceneViewport[3].load());
    windscreen->renderArea ((area.toDouble() * k).toNearestInt(), width, height);
}

void HalvorEditor::openGLContextClosing()
{
    windscreen->renderSide.drawn = false;
    windscreen->contextClosing();
}

// ---- The cabin's light -------------------------------------------------------------------

bool HalvorEditor::waitingForSky()
{
    // Without a window the clock does not start, so time spent before the editor is on screen does
    // not use up the wait. A view other than the GPU one, or a failed one, has nothing to wait
    // for.
    if (windscreen == nullptr || skySeen || skyWaitOver || getPeer() == nullptr
        || windscreen->messageSide.view != scenery::View::gpu || windscreen->stats().failed)
        return false;
    const double t = now();
    if (skyWaitStart <= 0.0)
        skyWaitStart = t;
    if (t - skyWaitStart > 3.0)
    {
        // Latched, so a sky that takes longer than 3 s cannot turn the cabin unlit again.
        skyWaitOver = true;
        return false;
    }
    return true;
}

// Answers with the light picture for the present mix, or null for an unlit cabin. It asks for sets
// without blocking, so until they arrive it falls back to what is loaded, and onReady later has
// the cabin painted again.
const CabinLight* HalvorEditor::cabinLight()
{
    if (! stillMode && (! ready || waitingForSky()))
        return nullptr;
    const int m = juce::roundToInt (64.0f * shownLight);
    int g = juce::roundToInt (64.0f * glowLight);
    // At either end of the fade without glow a loaded set is used as it is, which spares the
    // mixing.
    if (g == 0 && (m == 0 || m == 64))
        return lightSets.get (m == 64 ? 1 : 0, false);
    const CabinLight* a = m < 64 ? lightSets.get (0, false) : nullptr;
    const CabinLight* b = m > 0 ? lightSets.get (1, false) : nullptr;
    const CabinLight* f = g > 0 ? lightSets.get (2, false) : nullptr;
    const CabinLight* base = a != nullptr ? a : b;
    if (base == nullptr)
        return nullptr;
    // Half a fade cannot be mixed, so the set at hand is shown alone.
    if ((m < 64 && a == nullptr) || (m > 0 && b == nullptr))
        return base;
    // Sets loaded before and after a change of scale differ in size and cannot be mixed; a glow
    // set that does not fit is left out instead.
    if (a != nullptr && b != nullptr && ! sameScale (a->scale, b->scale))
        return base;
    if (f != nullptr && ! sameScale (f->scale, base->scale))
    {
        f = nullptr;
        g = 0;
    }
    // Tells advanceFrame that mixed pictures exist and must be dropped when the sky takes over.
    blended = true;
    return &blends.mix (m, g, base, b != nullptr ? b : a, f);
}

void HalvorEditor::drawnAtScale (float x)
{
    if (stillMode)
        return;
    // The small subtraction keeps an exact eighth in place: 0.625 × 8 may come out just above 5
    // and would otherwise round up to 0.75.
    const float q = std::clamp (std::ceil (x * 8.0f - 0.001f) / 8.0f, 0.25f, 2.0f);
    const float current = lightSets.scale();
    // Grows at once but shrinks late, so resizing around a boundary does not keep reloading the
    // sets: from 1.0, a need of 0.875 changes nothing, while 0.75 falls below 0.8 and switches.
    if (q > current + 0.001f || q < 0.8f * current)
        lightSets.setScale (q);
}
} // namespace halvor
