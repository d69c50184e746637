/*
 * Wires a dashboard's parts to the amp's channels, parameters and stored settings, and draws the
 * glass through one GL context. The lever, the TURBO key and the typed keys choose a channel, and
 * channelShown carries the shown channel back to the lever, the key, the header and the scene.
 * Channels go in pairs: channel / 2 is the gear and an odd channel is turbo. The message thread
 * writes the glass's rectangle and the editor's size into atomics that renderOpenGL reads on the
 * render thread. The windscreen gets its callbacks before startGl, and the destructor detaches the
 * context before any member goes.
 */
#include "amps/ostrel/OstrelEditor.h"

#include "amps/ostrel/ArtSet.h"
#include "amps/ostrel/Dashboard.h"
#include "amps/ostrel/EditorPlaces.h"
#include "appkit/SettingsStore.h"
#include "face/Art.h"
#include "face/Theme.h"
#include "gl/LentContext.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"

#include <algorithm>
#include <cmath>

namespace ostrel
{
namespace
{
// The cast is unchecked and its result dereferenced, so the product's face record must be a Skin
// and must not be null.
const Skin& skinOfProcessor (AmpProcessor& processor)
{
    // The family's products carry their skin as their face record.
    return *static_cast<const Skin*> (processor.product().face);
}

// The store is looked up by the product's name, so each product name has its own settings.
mirelka::appkit::SettingsStore& storeOf (const AmpProcessor& processor)
{
    return mirelka::appkit::SettingsStore::storeFor (juce::String (processor.product().name));
}

// Numbers and booleans are converted, so 2.7 reads as 2 and true as 1. A value of any other type,
// text included, gives the fallback. The range is not checked here; callers clamp or mask the
// result.
int storedInt (const AmpProcessor& processor, const char* key, int fallback)
{
    const auto value = storeOf (processor).get (juce::Identifier (key), fallback);
    return value.isInt() || value.isInt64() || value.isDouble() || value.isBool() ? (int) value : fallback;
}

void storeValue (const AmpProcessor& processor, const char* key, const juce::var& value)
{
    storeOf (processor).set (juce::Identifier (key), value);
}

KeyFace faceOf (KeyFace::Kind kind, int index, bool down, bool lit, bool hovered, const juce::String& name = {})
{
    KeyFace face;
    face.kind = kind;
    face.index = index;
    face.down = down;
    face.lit = lit;
    face.hovered = hovered;
    face.name = name;
    return face;
}

// With no channels the count is 0, which detentsFor turns into a lever of one detent and
// chooseChannel into a refusal of every number.
int channelCount (const channels::Channels* channels)
{
    return channels != nullptr ? (int) channels->channelLineup().channels.size() : 0;
}
} // namespace

void OstrelEditor::GlassClicks::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() && onRightPress)
        onRightPress();
}

// Names are aligned to the top of the lever, so its last detent is HI-GAIN whatever the count.
// With 2 detents gear 0 gives 3 + 0 - 2 = 1, CRUNCH, and gear 1 gives HI-GAIN; with 3 detents gear
// 0 is CLEAN. The clamp keeps a gear outside the lever within the table.
juce::String OstrelEditor::gearName (int gear, int detents)
{
    static const char* const names[] = { "CLEAN", "CRUNCH", "HI-GAIN" };
    return names[std::clamp (3 + gear - detents, 0, 2)];
}

// Each detent stands for a pair of channels, and the art's notches cap the count: 6 channels with
// 3 notches give 3 detents, 4 channels give 2. The result is at least 1, even for an empty lineup
// or a layout without notches.
int OstrelEditor::detentsFor (int lineupSize, int notchCount) noexcept
{
    if (lineupSize < 2)
        return 1;
    return std::max (1, std::min (lineupSize / 2, notchCount));
}

// The stage rectangle is scaled first and moved second, because the origin is already in editor
// pixels and must not be scaled again.
juce::Rectangle<int> OstrelEditor::glassAreaFor (juce::Rectangle<float> windscreen, int width, int height) noexcept
{
    const float s = fitScale (width, height);
    const auto origin = fitOrigin (width, height);
    return (windscreen * s).translated (origin.x, origin.y).toNearestInt();
}

// There are just two rates: 59 gives 30, while 60 and 144 both give 60.
int OstrelEditor::frameRateFor (int storedFps) noexcept { return storedFps >= 60 ? 60 : 30; }

// The position in this list is cast straight to the enum, so the order must match scenery::View
// and the table in landscapeText. Unknown text gives index -1, which is raised to 0.
scenery::View OstrelEditor::viewOf (const juce::String& stored)
{
    const int index = juce::StringArray { "plains", "1993", "still" }.indexOf (stored);
    return static_cast<scenery::View> (std::max (0, index));
}

juce::String OstrelEditor::landscapeText (scenery::View view)
{
    static const char* const texts[] = { "plains", "1993", "still" };
    const int i = static_cast<int> (view);
    return i >= 0 && i < 3 ? texts[i] : "";
}

// The member initialisers read skin, so it has to stay declared before the windscreen, the lever
// and the faders in the class: members are initialised in declaration order, not in the order
// written here.
OstrelEditor::OstrelEditor (AmpProcessor& p)
    : face::Console (p, std::make_unique<Dashboard> (skinOfProcessor (p)), placesFor (skinOfProcessor (p)), lookFor (skinOfProcessor (p))),
      skin (&skinOfProcessor (p)),
      windscreen (std::make_unique<scenery::Windscreen> (skin->sceneFactory ? skin->sceneFactory() : nullptr)),
      gearLever (*skin, detentsFor (channelCount (channels()), (int) skin->layout->notches.size())),
      gateFader (&artSetFor (*skin).faderCapLight),
      limiterFader (&artSetFor (*skin).faderCapLight),
      monitor (p),
      litByGuitar (prefs::viewLitByGuitar (p.product()))
{
    Workspace::Batch batch (processor().workspace());
    const auto& l = *skin->layout;
    auto& dashboard = static_cast<Dashboard&> (*picture());

    gearLever.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    navHeader.setInterceptsMouseClicks (false, false);
    speedHud.setInterceptsMouseClicks (false, false);
    glassFilm.setInterceptsMouseClicks (false, false);

    // The history keys draw as toggle switches, the console's keys as dashboard keys.
    const auto paintAs = [this] (face::PushButton& key, KeyFace face) {
        // The face is captured by value as a template and copied on each paint, so the pressed,
        // lit and hovered states come fresh from the key every time. A lamp counts as lit above
        // 0.5.
        key.painter = [this, &key, face] (juce::Graphics& g, juce::Rectangle<float> bounds, bool down, float lit) {
            auto shown = face;
            shown.down = down;
            shown.lit = lit > 0.5f;
            shown.hovered = key.isMouseOver();
            paintKey (g, bounds, *skin, shown);
        };
    };
    for (auto* key : { &undoKey(), &redoKey() })
        paintAs (*key, faceOf (KeyFace::toggle, 0, false, false, false));
    for (auto& key : registerKeys())
        paintAs (*key, faceOf (KeyFace::toggle, 0, false, false, false));
    for (size_t k = 0; k < keys().size(); ++k)
        keys()[k]->painter = [this, k] (juce::Graphics& g, juce::Rectangle<float> bounds, bool down, float lit) {
            auto face = faceOf (KeyFace::console, (int) k, down, lit > 0.5f, keys()[k]->isMouseOver(), keyNames()[k]);
            // A key claimed for a searchlight is marked 1 for the left and 2 for the right. With
            // claimedKeys { 2, 3 }, key 3 gets 2 and keys 0 and 1 are left unmarked.
            for (int side = 0; side < 2; ++side)
                if (skin->layout->claimedKeys[(size_t) side] == (int) k)
                    face.searchlight = side + 1;
            paintKey (g, bounds, *skin, face);
        };
    juce::ignoreUnused (dashboard);

    // Ring 0 lights round the drive knob, rings 1 to 6 round the tone knobs.
    const auto ringColour = juce::Colour (skin->ringLight);
    rings.push_back (std::make_unique<face::KnobRing> (drive(), ringColour, l.driveKnob.centre, l.driveKnob.radius, l.driveKnob.width));
    for (size_t k = 0; k < toneKnobs().size(); ++k)
        rings.push_back (std::make_unique<face::KnobRing> (*toneKnobs()[k], ringColour, l.toneCentre ((int) k), l.toneKnob.radius, l.toneKnob.width));
    for (auto& ring : rings)
    {
        // The rings are laid over the stage, so they must let the mouse through to the knobs they
        // surround.
        ring->setInterceptsMouseClicks (false, false);
        ring->startTimer (33);
        addPart (*ring);
    }
    // This has to follow the making of the rings: layoutToneModel passes over rings that do not
    // exist yet, so an earlier call would leave them at the places given above.
    layoutToneModel (toneModel());

    // The glass lies behind every part of the stage.
    stage().addAndMakeVisible (*windscreen, 0);
    windscreen->setBounds (l.windscreen.toNearestInt());
    windscreen->addMouseListener (&glassClicks, false);
    glassClicks.onRightPress = [this] { showWindowMenu(); };

    addPart (gearLever);
    // The right edge is the farther of the plate's and the lever's own reach. With notchX 100 and
    // a lever 40 wide the reach is 100 + 20 + 16 = 136, which wins over a plate ending at 130, so
    // the lever is not cut off at its side.
    gearLever.setBounds (juce::Rectangle<float>::leftTopRightBottom (l.leverBox.x, l.leverBox.y,
                                                                     std::max (l.notchX + l.leverWidth / 2.0f + 16.0f, l.plate.getRight()),
                                                                     l.plate.getBottom())
                             .toNearestInt());
    // channelShown leaves the lever alone during a drag, so the release asks for a sync to bring
    // the lever and the channel together again.
    gearLever.onDetent = [this] (int detent) { chooseGear (detent); };
    gearLever.onRelease = [this] { syncToChannel(); };

    // The key does not flip itself: a click asks for another channel, and channelShown then sets
    // the light. The light therefore tells the channel's state and not the number of clicks.
    turboKey.togglesOnClick = false;
    turboKey.painter = [this] (juce::Graphics& g, juce::Rectangle<float> bounds, bool down, float lit) {
        paintKey (g, bounds, *skin, faceOf (KeyFace::turbo, 0, down, lit > 0.5f, turboKey.isMouseOver()));
    };
    turboKey.onClick = [this] { toggleTurbo(); };
    turboKey.onRightClick = [this] { menus().showBoostMenu(); };
    addPart (turboKey);
    turboKey.setBounds (juce::Rectangle<float> (l.turbo.size, l.turbo.size).withCentre (l.turbo.centre).toNearestInt());

    gateFader.tickCount = 6;
    gateFader.majorTick = 4;
    limiterFader.tickCount = 6;
    limiterFader.majorTick = -1;
    bindFader (gateFader, l.gateFader, "gate_threshold", "gate_on", -70.0f, -40.0f, "GATE");
    bindFader (limiterFader, l.limiterFader, "limiter_ceiling", "limiter_on", -3.0f, -0.1f, "LIMITER");
    gateFader.onRightClick = [this] { menus().showGateMenu(); };
    limiterFader.onRightClick = [this] { menus().showOutputMenu(); };

    const auto speed = [this] { return speedKmh(); };
    navHeader.speedSource = speed;
    addPart (navHeader);
    navHeader.setBounds (l.header.toNearestInt());
    navHeader.startTimer (100);
    // The speed has one place only. A layout with a speed display of its own takes the number off
    // the header, and showViewSpeed keeps to the same rule later.
    if (! l.speedHud.isEmpty())
    {
        speedHud.speedSource = speed;
        addPart (speedHud);
        speedHud.setBounds (l.speedHud.toNearestInt());
        speedHud.startTimer (100);
        navHeader.showsSpeed = false;
    }

    addPart (monitor);
    monitor.setBounds (l.picture.toNearestInt());
    // A stored screen number outside 1 to 5 is pulled to the nearest end, so a stored 9 opens
    // screen 5.
    monitor.setMode (std::clamp (storedInt (processor(), "screen", skin->firstScreen), 1, 5));

    learnGlass().setBounds (l.learnGlass.toNearestInt());
    learnGlass().inset = { 8.0f, 4.0f };
    // The glass lies under the monitor: a run or a load problem on it clears the monitor away.
    const auto uncover = [this] {
        // A problem text covers the monitor even when the glass is not shown, so both callbacks go
        // through this one test. The header fades too, but only in layouts where the learn glass
        // overlaps it.
        const bool covered = learnGlass().isShown() || learnGlass().problem().isNotEmpty();
        monitor.setAlpha (covered ? 0.0f : 1.0f);
        if (skin->layout->header.intersects (skin->layout->learnGlass))
            navHeader.setAlpha (covered ? 0.0f : 1.0f);
    };
    learnGlass().onShown = [this, uncover] (bool shown) {
        // The hum mode is read only while the glass is shown; hiding it sets none, which puts out
        // the learn key's light at the repaint below.
        learning = shown ? (learnGlass().inHumMode() ? Learner::hum : Learner::gate) : Learner::none;
        uncover();
        learnGateKey.repaint();
        learnHumKey.repaint();
    };
    learnGlass().onProblem = [uncover] (bool) { uncover(); };
    uncover();
    if (l.learn.size > 0.0f)
    {
        learnGateKey.togglesOnClick = false;
        learnGateKey.painter = [this] (juce::Graphics& g, juce::Rectangle<float> bounds, bool down, float) {
            paintKey (g, bounds, *skin, faceOf (KeyFace::learn, 0, down, learning == Learner::gate, learnGateKey.isMouseOver()));
        };
        // The hum learner is cancelled before the gate learner starts, so the key also works as a
        // switch from one to the other.
        learnGateKey.onClick = [this] {
            humLearner().cancel();
            gateLearner().start();
        };
        addPart (learnGateKey);
        learnGateKey.setBounds (juce::Rectangle<float> (l.learn.size, l.learn.size).withCentre (l.learn.centre).toNearestInt());
    }

    claimSearchlights();
    addWipers();

    addPart (glassFilm);
    // One film spans the header and the area below it, so its bounds are the smallest rectangle
    // holding both, including any gap between them.
    glassFilm.setBounds (l.header.getUnion (l.filmOnPicture > 0.0f ? l.picture : l.filmBox).toNearestInt());

    // A channel number in the environment overrides the one at hand when the editor opens. Text
    // that is not a number reads as 0. It is applied before syncToChannel so that the controls
    // first show the asked channel.
    if (const auto asked = juce::SystemStats::getEnvironmentVariable ("ZIVUZ_CHANNEL", {}); asked.isNotEmpty() && channels() != nullptr)
    {
        channels()->select (asked.getIntValue());
        engine()->setChannelParameter (channels()->currentChannel());
        engine()->noteFollowed();
    }
    syncToChannel();

    windscreen->messageSide.label = processor().hostName();
    windscreen->detach();
    // The context is lent and the callbacks are set before startGl, since the render thread may
    // begin to use the windscreen as soon as the context is attached.
    windscreen->messageSide.lentContext = &glContext;
    windscreen->setOpaque (false);
    windscreen->messageSide.hearing = [this] { return hear(); };
    // Asked every frame on the render thread: the cached cell, never the settings file.
    windscreen->setLevelSource ([cell = litByGuitar] { return cell != nullptr && cell->load (std::memory_order_relaxed); });
    windscreen->messageSide.onFall = [this] { stopGl(); };
    startGl();

    windscreen->messageSide.frameRate = frameRateFor (storedInt (processor(), "landscape_fps", 60));
    // The skin pointer is captured by itself, so asking for the still picture does not go through
    // the editor.
    windscreen->messageSide.stillSource = [s = skin] { return stillPicture (*s); };
    // The stored view is applied straight to the windscreen rather than through chooseView, which
    // would write the setting back on every opening.
    windscreen->setMode (viewOf (storeOf (processor()).get ("landscape", juce::String()).toString()));
    showViewSpeed();

    // The drive and the three small sliders say where they stand while they move, as the
    // faders do.
    sayWhileMoving (drive(), skin->driveLabel, [this] { return juce::String (parameterValue ("preamp_gain"), 1); });
    // Makes one reader per parameter. Only the id's pointer is kept, so the id must outlive the
    // slider, as a string literal does. A value of 62.4 reads "62 %".
    const auto percent = [this] (const char* id) { return [this, id] { return juce::String (juce::roundToInt (parameterValue (id))) + " %"; }; };
    if (places().effectsShown)
    {
        sayWhileMoving (*sliders()[0], "REVERB", percent ("reverb_mix"));
        sayWhileMoving (*sliders()[1], "DELAY", percent ("delay_mix"));
    }
    // The cabinet slider speaks in every layout, while the two before it do so only where the
    // effects are shown.
    sayWhileMoving (*sliders()[2], "CAB", [this] { return cabinetLegend().valueText(); });

    storeGlassArea();
}

OstrelEditor::~OstrelEditor()
{
    // The context goes first: its render thread reads the windscreen and the glass.
    if (windscreen != nullptr)
        windscreen->dropFirstFrames();
    // Detaching here ends the context's painting while the knobs, keys and faders still exist.
    // Left to the members' own destruction, those declared after the context would be gone before
    // it. The renderer may be cleared only once the context is detached, which fixes the order of
    // these two lines.
    glContext.detach();
    glContext.setRenderer (nullptr);
    if (windscreen != nullptr)
    {
        // glassClicks is declared after the windscreen and so is destroyed before it; without this
        // the windscreen would be left with a pointer to a dead listener.
        windscreen->removeMouseListener (&glassClicks);
        windscreen->messageSide.lentContext = nullptr;
    }
}

void OstrelEditor::startGl()
{
    // Without GL on the display the editor paints the ordinary way and the glass shows its "1993" view.
    glAttached = scenery::attachLentContext (glContext, *this, *this, *windscreen);
    // The gate is put on the children's repaints only when a context was attached; otherwise they
    // repaint in the ordinary way. The rate is read through a callback, so a later change of the
    // windscreen's cap is followed.
    if (glAttached)
    {
        frameGate.frameRate = [this] { return windscreen->messageSide.frameRate; };
        frameGate.gateChildrenOf (*this);
    }
}

// Does nothing when no context is attached, so it may be called again. The gate is released before
// the context goes, so that repaints are no longer held for GL frames, and the whole editor is
// then repainted because its last picture was the context's.
void OstrelEditor::stopGl()
{
    if (! glAttached)
        return;
    frameGate.release();
    glContext.detach();
    glAttached = false;
    repaint();
}

// The choice is stored even if GL cannot be had. GL is taken up again only for the GPU view, and
// only if the renderer has not marked itself failed, so a failed renderer is not restarted by each
// choice. showViewSpeed comes last because it reads the view that setMode sets.
void OstrelEditor::chooseView (scenery::View view)
{
    storeValue (processor(), "landscape", landscapeText (view));
    if (view == scenery::View::gpu && ! glAttached && ! windscreen->renderSide.failed)
        startGl();
    windscreen->setMode (view);
    showViewSpeed();
}

void OstrelEditor::addPart (juce::Component& part) { addOverlay (part); }

// Places a fader and ties it both ways to a parameter. Positions run from 0 at low to 1 at high,
// so with -70 and -40 the value -55 stands at 0.5. High must differ from low, as their difference
// is a divisor.
void OstrelEditor::bindFader (face::ColumnFader& fader, const juce::Rectangle<float>& place, const char* valueId, const char* onId,
                              float low, float high, const juce::String& label)
{
    const auto& l = *skin->layout;
    fader.handleWidth = l.faderCap;
    fader.handleScale = l.faderScale > 0.0f ? l.faderScale : 1.0f;
    fader.hoverColour = ui::theme::accent;
    // The direction follows the shape of the place; a square one counts as vertical.
    const bool horizontal = place.getWidth() > place.getHeight();
    fader.setHorizontal (horizontal);
    // The strip's thickness comes from the cap and its length from the place less the inset at
    // both ends. A place of 40 x 300 with inset 10, cap 30 and width 0.5 gives a strip of 15 x
    // 280.
    const float across = l.faderCap * l.faderWidth;
    const auto strip = horizontal ? place.reduced (l.faderInset, 0.0f).withSizeKeepingCentre (place.getWidth() - 2.0f * l.faderInset, across)
                                  : place.reduced (0.0f, l.faderInset).withSizeKeepingCentre (across, place.getHeight() - 2.0f * l.faderInset);
    addPart (fader);
    fader.setBounds (strip.toNearestInt());

    // An id that names no parameter leaves the fader in place but without a binding.
    if (auto* parameter = processor().parameters().getParameter (valueId))
    {
        auto binding = std::make_unique<juce::ParameterAttachment> (
            *parameter, [&fader, low, high] (float value) { fader.setValue ((value - low) / (high - low), false); });
        // The fader's callbacks keep a plain pointer, which stays good when the unique_ptr moves
        // into faderBindings, as the attachment itself does not move. faderBindings is declared
        // after the faders and destroyed before them, so no parameter change can reach a dead
        // fader.
        auto* attachment = binding.get();
        fader.onBegin = [attachment] { attachment->beginGesture(); };
        fader.onEnd = [attachment] { attachment->endGesture(); };
        fader.onChange = [attachment, low, high] (float position) { attachment->setValueAsPartOfGesture (low + (high - low) * position); };
        binding->sendInitialUpdate();
        faderBindings.push_back (std::move (binding));
    }
    sayLever (fader, label, [this, valueId] { return parameterValue (valueId); });
    // A switched-off gate or limiter is dimmed to 0.6 but not disabled, so its threshold or
    // ceiling can still be set.
    attach (onId, [&fader] (float on) { fader.setAlpha (on > 0.5f ? 1.0f : 0.6f); });
}

// Call this after the part's own callbacks are assigned: it wraps those it finds, and a later
// assignment would replace the wrapper and silence the part. Each wrapper owns a copy of the
// callback it replaced and runs it before reading the text, so the text shows the new value.
template <typename Part>
void OstrelEditor::sayWhileMoving (Part& part, const juce::String& label, std::function<juce::String()> text)
{
    auto speak = [this, &part, label, text] {
        const auto b = part.getBounds().toFloat();
        sayAt ({ b.getCentreX(), b.getY() - 24.0f }, label + "  " + text());
    };
    part.onBegin = [before = part.onBegin, speak] {
        if (before)
            before();
        speak();
    };
    part.onChange = [before = part.onChange, speak] (float v) {
        if (before)
            before (v);
        speak();
    };
    // Only some parts have onStep. The test depends on the template's type, so for a part without
    // that member the block is dropped at compile time.
    if constexpr (requires { part.onStep; })
        part.onStep = [before = part.onStep, speak] (int step) {
            if (before)
                before (step);
            speak();
        };
    part.onEnd = [this, before = part.onEnd] {
        if (before)
            before();
        sayAt ({}, {});
    };
}

// Three cases: a moving view with a speed display shows the number there, a moving view without
// one shows it on the header, and the still view shows it nowhere. The header is repainted only
// when its state changes.
void OstrelEditor::showViewSpeed()
{
    // The still view stands still: its speed would be a number that never moves.
    const bool moving = windscreen == nullptr || windscreen->messageSide.view != scenery::View::still;
    const bool hud = ! skin->layout->speedHud.isEmpty();
    speedHud.setVisible (hud && moving);
    const bool onHeader = ! hud && moving;
    if (navHeader.showsSpeed != onHeader)
    {
        navHeader.showsSpeed = onHeader;
        navHeader.repaint();
    }
}

// An index without a ring is ignored.
void OstrelEditor::placeRing (size_t index, juce::Point<float> centre, float radius, float width)
{
    if (index < rings.size())
        rings[index]->place (centre, radius, width);
}

// Turns the claimed selector keys into on/off switches for the two lamps, stored together as bits:
// 1 for the left, 2 for the right, 3 for both.
void OstrelEditor::claimSearchlights()
{
    const auto& claimed = skin->layout->claimedKeys;
    if (claimed[0] < 0 && claimed[1] < 0)
        return;
    const int stored = storedInt (processor(), "searchlights", 0);
    static const char* const names[] = { "SEARCHLIGHT LEFT", "SEARCHLIGHT RIGHT" };
    for (size_t side = 0; side < 2; ++side)
    {
        const int k = claimed[side];
        if (k < 0 || k >= (int) keys().size())
            continue;
        reserveKey (k, names[side]);
        nameKey ((size_t) k, names[side]);
        auto& key = *keys()[(size_t) k];
        // The selector's handlers are removed first so that a click no longer changes a tone
        // setting. The new handler goes in after setOn, so restoring the stored state cannot write
        // it back.
        key.onToggle = nullptr;
        key.onClick = nullptr;
        key.togglesOnClick = true;
        key.setVisible (true);
        // The shift binds before the mask: a stored 2 gives 0 for side 0 and 1 for side 1, so only
        // the right key is on.
        key.setOn ((stored >> side & 1) != 0, false);
        key.onToggle = [this] (bool) {
            const auto& c = skin->layout->claimedKeys;
            // Both keys share this handler, which reads the two of them afresh instead of flipping
            // one bit. A side without a key counts as off.
            const auto isOn = [this] (int n) { return n >= 0 && n < (int) keys().size() && keys()[(size_t) n]->isOn(); };
            const int bits = (isOn (c[0]) ? 1 : 0) | (isOn (c[1]) ? 2 : 0);
            storeValue (processor(), "searchlights", bits);
            windscreen->messageSide.searchlights = bits;
        };
        refreshSelectors();
    }
    // Bits above the two lamps are dropped, so a stored 7 becomes 3.
    windscreen->messageSide.searchlights = stored & 3;
}

void OstrelEditor::addWipers()
{
    const auto& l = *skin->layout;
    if (l.wiperKeySize <= 0.0f)
        return;
    // Without a stored setting the wipers start at 1, INT. The clamp keeps the cast within the
    // four words below, whose order must match scenery::Wipers.
    wipers = static_cast<scenery::Wipers> (std::clamp (storedInt (processor(), "wipers", 1), 0, 3));
    static const char* const words[] = { "OFF", "INT", "LO", "HI" };
    for (int i = 0; i < 4; ++i)
    {
        auto key = std::make_unique<face::PushButton> (words[i]);
        key->togglesOnClick = false;
        // The painter keeps the plain pointer because the unique_ptr is moved into wiperKeys at
        // the end of the loop; the key itself stays where it is.
        key->painter = [this, i, raw = key.get()] (juce::Graphics& g, juce::Rectangle<float> bounds, bool down, float) {
            paintKey (g, bounds, *skin, faceOf (KeyFace::wiper, i, down, wipers == static_cast<scenery::Wipers> (i), raw->isMouseOver(), words[i]));
        };
        key->onClick = [this, i] {
            wipers = static_cast<scenery::Wipers> (i);
            storeValue (processor(), "wipers", i);
            windscreen->messageSide.wipers = wipers;
            // The keys compare themselves with the one shared setting, so all are repainted: the
            // one left must go dark as the new one lights.
            for (auto& each : wiperKeys)
                each->repaint();
        };
        addPart (*key);
        key->setBounds (juce::Rectangle<float> (l.wiperKeySize, l.wiperKeySize).withCentre (l.wiperKeys[(size_t) i]).toNearestInt());
        wiperKeys.push_back (std::move (key));
    }
    windscreen->messageSide.wipers = wipers;
}

// The open gesture is finished before the channel changes, so it does not run on into the next
// channel. The lever asks by the pair's even number, so detent 2 passes 4 to resolveChannel, which
// may answer with either channel of the pair.
void OstrelEditor::chooseGear (int detent)
{
    finishGesture();
    if (channels() == nullptr)
        return;
    selectChannel (channels()->resolveChannel (detent * 2));
}

// Swaps within the pair and keeps the gear: 4 becomes 5, and 5 becomes 4.
void OstrelEditor::toggleTurbo()
{
    if (channels() == nullptr)
        return;
    const int current = channels()->currentChannel();
    selectChannel ((current / 2) * 2 + (current % 2 != 0 ? 0 : 1));
}

void OstrelEditor::pose (int place)
{
    if (channels() != nullptr)
        selectChannel (channels()->resolveChannel (2 * place));
    // The place is held to the lever, so place 5 on a lever of 3 detents stands at 2.
    const int q = place < 0 ? 0 : std::min (place, gearLever.count - 1);
    gearLever.cancelDrag();
    gearLever.setDetent (q, false, false);
    // Choosing the channel may already have set the lever gliding through channelShown, so the
    // timer is stopped and the lever refreshed at its final place.
    gearLever.stopTimer();
    gearLever.refresh();
}

// ---- The console's slots -----------------------------------------------------------------

void OstrelEditor::channelShown (int channel)
{
    // Channel 5 gives gear 2 with turbo on, channel 4 the same gear with turbo off.
    const int g = channel / 2;
    const bool turbo = channel % 2 != 0;
    // A lever in the musician's hand is not moved; the release syncs it afterwards.
    if (! gearLever.isDragging() && g != gearLever.getDetent())
        gearLever.setDetent (std::max (0, g), true, false);
    if (turbo != turboKey.isOn())
        turboKey.setOn (turbo, false);

    const auto gear = gearName (g, gearLever.count);
    juce::String name;
    // The lineup is read only for a number inside it; otherwise the name stays empty.
    if (skin->nameOnHeader && channels() != nullptr && channel >= 0 && channel < channelCount (channels()))
        name = juce::String (channels()->channelLineup().channels[(size_t) channel].name).toUpperCase();
    if (gear != navHeader.getGearName() || name != navHeader.getChannelName())
    {
        navHeader.setGearName (gear);
        navHeader.setChannelName (name);
        navHeader.repaint();
    }

    if (windscreen != nullptr)
    {
        const int gears = windscreen->scene != nullptr ? windscreen->scene->gearCount() : 1;
        // The scene counts gears from 1 and may have fewer than the lever: gear index 2 becomes 3,
        // or 2 in a scene of two gears. Without a scene the count is taken as 1.
        windscreen->messageSide.gear = g < 0 ? 1 : std::min (gears, g + 1);
        windscreen->messageSide.turbo = turbo;
    }
}

// Returns true for a key it has used. With 3 detents the digits 1 to 3 belong to the lever, while
// 4 falls through and is left to others.
bool OstrelEditor::channelKey (const juce::KeyPress& key)
{
    const auto c = juce::CharacterFunctions::toUpperCase (key.getTextCharacter());
    if (c < '1')
        return false;
    if (c >= '1' && c < (juce::juce_wchar) ('1' + gearLever.count))
    {
        // During a drag the digit is still used up but does not move the lever.
        if (! gearLever.isDragging())
            gearLever.setDetent ((int) (c - '1'), true, true);
        return true;
    }
    // 0x0415 is the Cyrillic capital letter on the T key of a Russian keyboard, so the same key
    // works in both layouts. The upper-casing above covers the small letters.
    if (c == 'T' || c == (juce::juce_wchar) 0x0415)
    {
        toggleTurbo();
        return true;
    }
    return false;
}

void OstrelEditor::chooseChannel (int channel)
{
    if (channel >= 0 && channel < channelCount (channels()))
        selectChannel (channel);
}

// Selects nothing when the channel is already in the asked state, so repeated calls do not choose
// the same channel again.
void OstrelEditor::setTurbo (bool on)
{
    if (channels() == nullptr)
        return;
    const int current = channels()->currentChannel();
    if ((current % 2 != 0) != on)
        selectChannel ((current / 2) * 2 + (on ? 1 : 0));
}

// The area is the rectangle round both the header and the picture, so a gap between them also
// answers. False leaves the click to the caller.
bool OstrelEditor::clickOnPicture (juce::Point<int> stagePoint)
{
    const auto& l = *skin->layout;
    if (! l.header.getUnion (l.picture).contains (stagePoint.toFloat()))
        return false;
    showScreenMenu();
    return true;
}

void OstrelEditor::layoutPicture()
{
    // The new area is stored before the frame is asked for, so that frame can draw the glass at
    // its new place.
    storeGlassArea();
    if (glAttached)
        glContext.triggerRepaint();
}

void OstrelEditor::layoutToneModel (const ToneModel& model)
{
    // The searchlight keys are the editor's own: every tone layout leaves them where the
    // dashboard draws their holes.
    const auto& l = *skin->layout;
    // Only keys that are both claimed and reserved are put back, so this touches none until
    // claimSearchlights has reserved them.
    for (const int k : l.claimedKeys)
        if (k >= 0 && k < (int) keys().size() && reservedKeys()[(size_t) k])
        {
            keys()[(size_t) k]->setBounds (juce::Rectangle<float> (l.keySize, l.keySize).withCentre (l.keyCentres[(size_t) k]).toNearestInt());
            keys()[(size_t) k]->setVisible (true);
        }

    const auto& t = l.toneKnob;
    for (size_t i = 0; i < 6 && i + 1 < rings.size(); ++i)
    {
        auto& ring = *rings[i + 1];
        // Ring i + 1 belongs to tone knob i, since ring 0 is the drive's. A knob missing from the
        // model has its ring hidden, and a later model that has it shows the ring again.
        const auto placed = std::find_if (model.knobRows.begin(), model.knobRows.end(), [i] (const auto& k) { return k.index == (int) i; });
        if (placed == model.knobRows.end())
        {
            ring.setVisible (false);
            continue;
        }
        // The ring shrinks with its knob: at a scale of 0.5 a radius of 40 and a width of 6 become
        // 20 and 3.
        placeRing (i + 1, placed->knob.getCentre(), model.knobScale * t.radius, model.knobScale * t.width);
        ring.setVisible (true);
    }
}

// Must run on the message thread after every change of size. The render thread works from these
// copies and so never asks the component for its bounds.
void OstrelEditor::storeGlassArea()
{
    const auto area = glassAreaFor (skin->layout->windscreen, getWidth(), getHeight());
    glassArea[0] = area.getX();
    glassArea[1] = area.getY();
    glassArea[2] = area.getWidth();
    glassArea[3] = area.getHeight();
    editorSize[0] = getWidth();
    editorSize[1] = getHeight();
}

// ---- The renderer ------------------------------------------------------------------------

void OstrelEditor::newOpenGLContextCreated() { windscreen->contextCreated(); }

void OstrelEditor::renderOpenGL()
{
    using namespace juce::gl;
    // The stored sizes are logical pixels and the frame is in physical ones. At a scale of 1.5 an
    // editor 1000 wide gives a target 1500 wide, and the glass's rectangle is scaled by the same
    // factor to stay in line with the dashboard.
    const double k = glContext.getRenderingScale();
    const int targetWidth = juce::roundToInt (editorSize[0].load() * k), targetHeight = juce::roundToInt (editorSize[1].load() * k);
    glViewport (0, 0, targetWidth, targetHeight);
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    // The whole frame is cleared to black first, so nothing of the last frame remains outside the
    // glass's rectangle.
    glClear (GL_COLOR_BUFFER_BIT);
    const juce::Rectangle<int> area (glassArea[0].load(), glassArea[1].load(), glassArea[2].load(), glassArea[3].load());
    windscreen->renderArea ((area.toDouble() * k).toNearestInt(), targetWidth, targetHeight);
}

void OstrelEditor::openGLContextClosing()
{
    // The drawn mark is cleared because the picture it speaks of goes with the context; a new
    // context has to draw its own.
    windscreen->renderSide.drawn = false;
    windscreen->contextClosing();
}

// ---- Readings for the scene --------------------------------------------------------------

float OstrelEditor::speedKmh() const { return windscreen != nullptr ? windscreen->speedKmh() : 0.0f; }

// The picture is looked for before anything is built, so a missing file costs no editor and no GL
// context. The caller takes ownership of the editor returned.
juce::AudioProcessorEditor* makeEditor (AmpProcessor& processor)
{
    const auto& skin = skinOfProcessor (processor);
    const auto path = art::pathOf (skin.name, "dashboard.webp", skin.artDirVariable);
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        return nullptr;
    return new OstrelEditor (processor);
}
} // namespace ostrel
