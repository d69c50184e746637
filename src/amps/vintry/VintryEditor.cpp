/*
 * Puts the amp's controls over the cockpit picture and keeps one of three skies showing behind the
 * glass. The constructor wires lever, guard, corner faders and steering to the parameters and to
 * both moving skies, and applySky then shows the GL sky, the CPU star field or the still. While a
 * GL sky shows, paceSky runs on each display refresh, asks for frames and once a second passes
 * measurements to judgeSkyFrames and paceSoftwareSky, which may lower its scale, slow it or give
 * it up. The GL sky's callbacks read editor state, so detachGl must run before that state goes.
 */
#include "amps/vintry/VintryEditor.h"

#include "amps/vintry/Cockpit.h"
#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/EditorPlaces.h"
#include "amps/vintry/Layout.h"
#include "appkit/Prefs.h"
#include "appkit/SettingsStore.h"
#include "face/Art.h"
#include "face/Menus.h"
#include "gl/GlxProbe.h"
#include "gl/Gpu.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vintry
{
namespace
{
mirelka::appkit::SettingsStore& storeOf (const AmpProcessor& processor)
{
    return mirelka::appkit::SettingsStore::storeFor (juce::String (processor.product().name));
}

int storedInt (const AmpProcessor& processor, const char* key, int fallback)
{
    const auto value = storeOf (processor).get (juce::Identifier (key), fallback);
    return value.isInt() || value.isInt64() || value.isDouble() || value.isBool() ? (int) value : fallback;
}

// Whole-pixel bounds around the slot's point. The offsets are half the size: 65 × 0.3 = 19.5 wide
// and 76 − 1.2 = 74.8 high, which round to 20 by 75. Rounding moves the centre a little off the
// slot, and placeCornerFader takes that error out again with its transform.
juce::Rectangle<int> centredBounds (const layout::CornerSlot& slot)
{
    // Ties to even, as the design rounds.
    const auto even = [] (float v) { return (int) std::nearbyint (v); };
    return { even (slot.x - 9.75f), even (slot.y - 37.4f), even (65.0f * 0.3f), even (76.0f - (354.0f - 350.0f) * 0.3f) };
}
} // namespace

// The order must match SkyKind: the index into this list is used as the kind, both when reading
// the setting and when writing it.
const juce::StringArray& VintryEditor::skyTexts()
{
    static const juce::StringArray texts { "opengl", "cpu", "off" };
    return texts;
}

// indexOf gives −1 for an unknown text, which the max turns into 0, openGl.
int VintryEditor::skyKindOf (const juce::String& text) { return std::max (0, skyTexts().indexOf (text)); }

VintryEditor::VintryEditor (AmpProcessor& p)
    : face::Console (p, std::make_unique<Cockpit>(), vintryPlaces(), vintryLook()), monitor (p), gateFader (&cockpitArt().faderCap),
      limiterFader (&cockpitArt().faderCap), skyClock ([] { return juce::Time::getMillisecondCounterHiRes() * 0.001; }),
      litByGuitar (prefs::viewLitByGuitar (p.product())), skyPacer (this, [this] { paceSky(); })
{
    Workspace::Batch batch (processor().workspace());

    // The filter keys draw their glyphs, HIGHPASS mirrored.
    for (size_t k = 0; k < 2; ++k)
        keys()[k]->painter = [k] (juce::Graphics& g, juce::Rectangle<float> area, bool, float lit) {
            paintFilterKey (g, area, lit > 0.5f, lit, k == 0);
        };

    // The sky at the back, the still above it, the monitor in the windshield above both.
    const auto glass = layout::glass.toNearestInt();
    starField.setVisible (true);
    // addChildComponent leaves visibility alone, so the still added below stays hidden until
    // applySky decides which sky shows.
    stage().addChildComponent (starField, 0);
    starField.setBounds (glass);
    // The windshield is handed over relative to the glass's corner, as the star field's own origin
    // lies there.
    starField.setWindow (layout::windshield - layout::glass.getPosition());
    stage().addChildComponent (stillSky, 1);
    stillSky.setBounds (glass);
    stage().addChildComponent (monitor, 2);
    monitor.setBounds (layout::windshield.toNearestInt());
    monitor.band = { 0.0f, 40.0f, 1368.0f, 134.0f };
    monitor.repaint();
    monitor.fades = true;

    lever.setVisible (true);
    addOverlay (lever);
    lever.setBounds (layout::leverFrame.withLeft (layout::leverFrame.getX() - 34.0f).toNearestInt());
    // Lever positions run 0 to 3 and the drive 0 to 1, so 1.5 gives 0.5. The star field gets the
    // value even while the GL sky shows, so a later fallback carries on at the same drive.
    lever.onMove = [this] (float position) {
        const float pull = std::clamp (position / 3.0f, 0.0f, 1.0f);
        starField.drive = pull;
        if (glSky != nullptr)
            glSky->drive.store (pull);
    };
    lever.onDetent = [this] (int detent) { selectChannel (detent); };
    lever.onRelease = [this] { syncToChannel(); };

    // An environment variable can choose the starting channel. It has to be applied before the
    // lever is set below, which takes its detent from the current channel.
    if (const auto asked = juce::SystemStats::getEnvironmentVariable ("VINTRY_DETENT", {}); asked.isNotEmpty() && channels() != nullptr)
    {
        channels()->select (std::atoi (asked.toRawUTF8()));
        engine()->setChannelParameter (channels()->currentChannel());
        engine()->noteFollowed();
    }
    lever.cancelDrag();
    lever.setDetent (channels() != nullptr ? std::clamp (channels()->currentChannel(), 0, 3) : 0, false, false);
    lever.refresh();

    steering.onSteer = [this] (float value) {
        const float s = std::clamp (value, -1.0f, 1.0f);
        starField.steer = s;
        if (glSky != nullptr)
            glSky->steer.store (s);
    };

    guard.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addOverlay (guard);
    guard.setBounds (layout::turboFrame.toNearestInt());
    guard.onMenu = [this] { menus().showBoostMenu(); };
    // The parameter is the source of truth: the guard is moved only when it differs. onToggle is
    // assigned after this initial update, so filling in the first state cannot write back through
    // setTurbo.
    if (auto* boost = attach ("preamp_boost", [this] (float value) {
            const bool on = value > 0.5f;
            if (on != guard.isOn())
                guard.setOn (on, false);
        }))
        boost->sendInitialUpdate();
    guard.onToggle = [this] (bool on) { setTurbo (on); };

    gateFader.tickCount = 6;
    gateFader.majorTick = 4;
    limiterFader.tickCount = 6;
    limiterFader.majorTick = -1;
    placeCornerFader (gateFader, true, "gate_threshold", "gate_on", -70.0f, -40.0f, "GATE", [this] { menus().showGateMenu(); });
    placeCornerFader (limiterFader, false, "limiter_ceiling", "limiter_on", -3.0f, -0.1f, "LIMITER", [this] { menus().showOutputMenu(); });

    syncToChannel();

    const auto asked = juce::SystemStats::getEnvironmentVariable ("VINTRY_SKY", {});
    // A known text in the environment wins over the setting and is not written to the store.
    // Anything else falls through to the stored kind.
    skyKind = skyTexts().contains (asked) ? skyTexts().indexOf (asked) : skyKindOf (storeOf (processor()).get ("stars", "opengl").toString());

    const int window = storedInt (processor(), "window", 3);
    // Only the top is limited: a stored 9 opens view 5.
    monitor.setMode (std::min (window, 5));

    // Must follow the choice of skyKind and the lever's first detent, since a new GL sky takes its
    // starting drive from the lever.
    applySky();

    learnGlass().setVisible (true);
    addOverlay (learnGlass());
    learnGlass().setBounds (layout::tunerStrip.toNearestInt());
    learnGlass().inset = { 18.0f, 10.0f };
    // The tuner's face is hidden through its alpha, not its visible flag, while the learn glass
    // covers the same strip.
    learnGlass().onShown = [this] (bool shown) {
        const float alpha = shown ? 0.0f : 1.0f;
        if (tunerFace().getAlpha() != alpha)
            tunerFace().setAlpha (alpha);
    };
}

VintryEditor::~VintryEditor()
{
    // The render thread reads the sky: the context goes before anything it reads.
    detachGl();
}

// Also run from the destructor when there may be no GL sky. Detaching stops the render thread, and
// only then may the renderer pointer be cleared and the sky it points to be destroyed.
void VintryEditor::detachGl()
{
    frameGate.release();
    glContext.detach();
    glContext.setRenderer (nullptr);
    glSky.reset();
}

// Ties a 0..1 fader to a parameter in its own units, linearly between low and high. With the
// gate's −70..−40, a value of −55 shows at 0.5 and a position of 0.25 writes −62.5. If the
// parameter doesn't exist, the fader is still placed but has no binding.
void VintryEditor::placeCornerFader (face::ColumnFader& fader, bool gate, const char* valueId, const char* onId, float low,
                                     float high, const juce::String& label, std::function<void()> menu)
{
    const auto& slot = gate ? layout::gateSlot : layout::limiterSlot;
    fader.unit = 0.3f;
    fader.handleWidth = (65.0f - 8.0f) * 0.3f;
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor().parameters().getParameter (valueId)))
    {
        fader.defaultValue = (parameter->convertFrom0to1 (parameter->getDefaultValue()) - low) / (high - low);
        auto binding = std::make_unique<juce::ParameterAttachment> (*parameter, [&fader, low, high] (float value) {
            const float shown = std::clamp ((value - low) / (high - low), 0.0f, 1.0f);
            // Skips changes too small to matter, such as the rounding left when the fader's own
            // edit comes back from the parameter.
            if (std::abs (shown - fader.getValue()) >= 0.000001f)
                fader.setValue (shown, false);
        });
        // The fader's callbacks keep this raw pointer. It stays valid when the unique_ptr moves
        // into faderBindings and when that vector grows, because the attachment itself doesn't
        // move; the binding must live as long as the fader can be dragged.
        auto* attachment = binding.get();
        fader.onBegin = [attachment] { attachment->beginGesture(); };
        fader.onChange = [attachment, low, high] (float position) { attachment->setValueAsPartOfGesture (low + (high - low) * position); };
        fader.onEnd = [attachment] { attachment->endGesture(); };
        binding->sendInitialUpdate();
        faderBindings.push_back (std::move (binding));
    }
    fader.onRightClick = std::move (menu);
    sayLever (fader, label, [this, valueId] { return parameterValue (valueId); });
    // A switched-off gate or limiter only dims its fader to 0.6; it can still be moved.
    if (auto* on = attach (onId, [&fader] (float value) { fader.setAlpha (value > 0.5f ? 1.0f : 0.6f); }))
        on->sendInitialUpdate();
    // Past 45 degrees of tilt the fader's travel is more sideways than upright, so the cursor says
    // so.
    if (std::abs (slot.angle) > juce::MathConstants<float>::pi / 4.0f)
        fader.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);

    fader.setVisible (true);
    addOverlay (fader);
    const auto bounds = centredBounds (slot);
    fader.setBounds (bounds);
    // Three steps, in this order: shift the rounded bounds so their centre sits exactly on the
    // slot, mirror about the vertical line through the slot (x becomes 2 × slot.x − x), then
    // rotate about the slot. Mirroring after the rotation would reverse the tilt.
    auto transform = juce::AffineTransform::translation (slot.x - bounds.toFloat().getCentreX(), slot.y - bounds.toFloat().getCentreY());
    if (slot.mirrored)
        transform = transform.followedBy (juce::AffineTransform (-1.0f, 0.0f, 2.0f * slot.x, 0.0f, 1.0f, 0.0f));
    fader.setTransform (transform.followedBy (juce::AffineTransform::rotation (slot.angle, slot.x, slot.y)));
}

// ---- The sky -----------------------------------------------------------------------------

void VintryEditor::applySky()
{
    // Safe to call repeatedly: with a GL sky already up and still wanted, neither branch runs and
    // only visibility and geometry are refreshed. A failure or a fallback leaves skyKind as
    // chosen, so the stored wish for OpenGL is kept.
    if (skyKind != openGl || glFailed || skyBehind)
    {
        if (glSky != nullptr)
            detachGl();
    }
    else if (glSky == nullptr)
    {
        glSky = std::make_unique<GlSky> (glContext, processor().hostName());
        // Drive, steering and callbacks are filled in before the context is attached, so the
        // render thread finds them ready at its first frame.
        glSky->drive.store (std::clamp ((float) lever.getDetent() / 3.0f, 0.0f, 1.0f));
        glSky->steer.store (steering.value());
        glSky->heard = [this] { return hear(); };
        // Captures the cell itself and not the editor, as this is read on the render thread;
        // relaxed order is enough for a lone flag.
        glSky->listening = [cell = litByGuitar] { return cell != nullptr && cell->load (std::memory_order_relaxed); };
        if (! gpu::displayOffersGl())
        {
            // No GL on this display: a context would never start and the editor stay blank.
            glSky.reset();
            glFailed = true;
        }
        else
        {
            // All pacing counters start over with a new context, as its frame counts and readings
            // have nothing to do with the last one's. skyScale is kept, so a scale already found
            // too slow isn't tried again.
            skyShownSince = lastSkyFrame = lastSkyWindow = rasterAtWindow = renderAtWindow = -1.0;
            slowWindows = calmWindows = behindWindows = framesAtWindow = framesAtPace = 0;
            skyFramesAtWindow = -1;
            glSky->renderScale.store (skyScale);
            glContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
            glContext.setRenderer (glSky.get());
            glContext.setComponentPaintingEnabled (true);
            // Paced by the display's refresh (paceSky): a software renderer would otherwise draw
            // as many frames as it can, on every core it has.
            glContext.setContinuousRepainting (false);
            glContext.setImageCacheSize (32 * 1024 * 1024);
            // The version, the renderer and component painting are set up above because JUCE
            // expects them before the context is attached.
            glContext.attachTo (*this);
            frameGate.frameRate = [this] { return skyFrameRate; };
            frameGate.gateChildrenOf (*this);
            // A one-shot check. The editor may be closed or the sky changed before it fires, hence
            // the weak reference and the null test. On failure glFailed is set first, so that
            // applySky takes the GL sky down instead of keeping it.
            juce::Timer::callAfterDelay (glCheckMs, [weak = juce::WeakReference<VintryEditor> (this)] {
                if (weak == nullptr || weak->glSky == nullptr || ! weak->glSky->hasFailed())
                    return;
                weak->glFailed = true;
                weak->applySky();
            });
        }
    }
    // With the GL sky this makes exactly one of the three show: a missing GL sky means the star
    // field, unless the kind is off.
    starField.setVisible (glSky == nullptr && skyKind != off);
    stillSky.setVisible (glSky == nullptr && skyKind == off);
    pushSkyGeometry();
}

void VintryEditor::paceSky()
{
    // Time spent hidden must not count towards glStartSeconds or towards a frame rate, so both
    // clocks are cleared and start again at the first refresh once shown.
    if (glSky == nullptr || ! isShowing())
    {
        skyShownSince = lastSkyWindow = -1.0;
        return;
    }
    const double t = skyClock();
    if (skyShownSince < 0.0)
        skyShownSince = t;
    const double shown = t - skyShownSince;
    const bool neverStarted = ! glSky->hasStarted() && shown >= glStartSeconds;
    // The check after attaching may have run before a late-shown context was made.
    if (neverStarted || (glSky->hasFailed() && shown * 1000.0 >= glCheckMs))
    {
        if (neverStarted)
            gpu::writeLog (processor().hostName(), {}, "the sky: no GL context could be made");
        // Nothing here clears this flag again, so the editor stays off OpenGL until it is closed.
        glFailed = true;
        applySky();
        return;
    }
    if (! glSky->hasStarted())
        return;
    if (lastSkyWindow < 0.0 || t - lastSkyWindow >= 1.0)
    {
        // The first pass after showing only sets a baseline. Later ones divide by the time that
        // really passed: 45 frames in 1.5 seconds count as 30 a second.
        const int drawn = glSky->skyFramesDrawn();
        const float ms = glSky->takeFrameMs();
        if (lastSkyWindow >= 0.0)
            judgeSkyFrames (ms, (int) std::lround ((drawn - framesAtWindow) / (t - lastSkyWindow)));
        framesAtWindow = drawn;
        lastSkyWindow = t;
        // judgeSkyFrames may have given up the GL sky through applySky, leaving the pointer null.
        if (glSky == nullptr)
            return;
        // Comes after the judging, so those frames were compared with the rate asked while they
        // were drawn, not with the new interval.
        if (glSky->softwareThreads() > 0)
            paceSoftwareSky (gpu::rasteriserSeconds(), glSky->renderSeconds(), glSky->skyFramesDrawn(), ms);
    }
    // The console's parts ask for frames too when they repaint (the monitor every 16 ms): a
    // frame is asked only when the sky was not drawn for a whole frame's time.
    if (glSky->skyFramesDrawn() != framesAtPace)
    {
        framesAtPace = glSky->skyFramesDrawn();
        lastSkyFrame = t;
    }
    else if (t - lastSkyFrame >= 1.0 / askedSkyRate() - 0.004)
    {
        // Noted when asking, not when drawn, so a slow frame isn't asked for again at every
        // refresh. The 4 ms of slack lets a slightly early refresh count: at 60 a second a frame
        // is due after about 12.7 ms, so a 60 Hz display asks on each refresh and a 120 Hz one on
        // every second.
        lastSkyFrame = t;
        glContext.triggerRepaint();
    }
}

// At 60 frames a second, 0.02 s of work gives 0.05 s between frames (20 a second), 0.004 s would
// give 0.01 s but is held at 1/60 s, and 0.3 s would give 0.75 s but is held at 0.5 s.
double VintryEditor::softwareSkyInterval (double seconds, int frameRate) noexcept
{
    return std::clamp (seconds / softwareShare, 1.0 / std::max (frameRate, 1), softwareLongestInterval);
}

// An interval of 0 means no limit beyond skyFrameRate; 0.05 s means 20 a second.
double VintryEditor::askedSkyRate() const noexcept
{
    const double interval = glSky != nullptr ? glSky->skyInterval.load() : 0.0;
    return interval > 0.0 ? std::min ((double) skyFrameRate, 1.0 / interval) : (double) skyFrameRate;
}

// The two readings are running totals, so the work is their growth since the last call. If the
// rasterisers went from 10.0 to 10.3 s and the render thread from 2.0 to 2.1 s over 20 frames,
// each frame cost 0.02 s. Without readings, 5 ms on 4 threads gives the same 0.02 s. The first
// call only records, and a window without new frames leaves the interval as it was.
void VintryEditor::paceSoftwareSky (double raster, double render, int drawn, float frameMs)
{
    if (glSky == nullptr)
        return;
    const bool known = raster >= 0.0 && render >= 0.0;
    if (skyFramesAtWindow >= 0 && drawn > skyFramesAtWindow)
    {
        // Where the rasterisers' time cannot be read, the quad's time on each of them.
        const double perFrame = known && rasterAtWindow >= 0.0 && renderAtWindow >= 0.0
                                    ? std::max (0.0, (raster - rasterAtWindow) + (render - renderAtWindow)) / (drawn - skyFramesAtWindow)
                                    : std::max (0.0f, frameMs) * 0.001 * std::max (glSky->softwareThreads(), 1);
        glSky->skyInterval.store (softwareSkyInterval (perFrame, skyFrameRate));
    }
    skyFramesAtWindow = drawn;
    // One unknown reading discards both, so the next window can't subtract from a half-known base.
    rasterAtWindow = known ? raster : -1.0;
    renderAtWindow = known ? render : -1.0;
}

// At 60 frames a second the budget is 16.7 ms: a window is slow above 8.3 ms or below 45 frames. A
// negative time means no measurement, and a window with neither time nor frames is not judged,
// leaving the counters alone.
void VintryEditor::judgeSkyFrames (float e, int frames)
{
    if (glSky == nullptr || (e < 0.0f && frames <= 0))
        return;
    // The sky's quad may take half a frame; the console's composite needs the rest.
    const float budget = 1000.0f / (float) skyFrameRate;
    // Fewer frames than asked: on a software renderer its pace asks fewer than the frame rate.
    const bool fewFrames = (float) frames < 0.75f * (float) askedSkyRate();
    if (e > budget * 0.5f || fewFrames)
    {
        calmWindows = 0;
        // Behind is stricter than slow: it needs the lowest scale and a quad over the whole
        // budget, or too few frames. At scale 0.5, 10 ms is slow but resets this count, so the GL
        // sky stays. The 0.51 only separates 0.5 from 0.75 without comparing floats for equality.
        behindWindows = skyScale < 0.51f && (e > budget || fewFrames) ? behindWindows + 1 : 0;
        if (behindWindows >= 5 && ! keepsGlSky)
        {
            gpu::writeLog (processor().hostName(), {},
                           "the sky: " + juce::String (frames) + " frames a second, " + juce::String (e, 1)
                               + " ms each at scale 0.5; the star field draws it");
            skyBehind = true;
            applySky();
            // applySky has just destroyed the GL sky, and the code below would use it.
            return;
        }
        // Three slow windows in a row take one step, 1 to 0.75 or 0.75 to 0.5; the count then
        // restarts, so the new scale gets its own three.
        if (++slowWindows >= 3 && skyScale > 0.51f)
        {
            skyScale = skyScale > 0.76f ? 0.75f : 0.5f;
            slowWindows = 0;
            glSky->renderScale.store (skyScale);
        }
        return;
    }
    slowWindows = behindWindows = 0;
    const float up = skyScale < 0.74f ? 0.75f : 1.0f;
    // The draw time grows with the pixels: the square of the scale's step.
    const float ratio = up / skyScale;
    // Raises the scale only if the predicted time leaves room: from 0.5 to 0.75 the pixels grow
    // 2.25 times, so at 60 frames a second the quad must now take under about 2.6 ms. Keeping the
    // prediction under 0.35 of the budget, well below the 0.5 that counts as slow, stops the scale
    // from swinging up and down.
    if (skyScale < 0.99f && e * ratio * ratio < budget * 0.35f)
    {
        if (++calmWindows >= 30)
        {
            skyScale = up;
            calmWindows = 0;
            glSky->renderScale.store (skyScale);
        }
    }
    else
        calmWindows = 0;
}

void VintryEditor::setSkyKind (int kind)
{
    skyKind = kind;
    // Choosing OpenGL after it fell behind gives it another try, and keepsGlSky then stops
    // judgeSkyFrames from handing it over again. A glFailed sky is not revived here.
    if (kind == openGl && skyBehind)
    {
        skyBehind = false;
        keepsGlSky = true;
    }
    storeOf (processor()).set ("stars", kind >= 0 && kind < skyTexts().size() ? skyTexts()[kind] : juce::String());
    applySky();
}

// Fits the 1672 × 941 stage. A 1672 × 1141 editor gives scale 1 with 100 pixels above; 2000 × 941
// gives scale 1 with 164 at the left. The extra pixel of height keeps the width's scale when the
// height was rounded down, and the max keeps the offset from going negative in that case.
VintryEditor::SkyPlaces VintryEditor::skyPlacesFor (int width, int height)
{
    const float w = (float) width, h = (float) height;
    const float s = h + 1.0f >= w / 1672.0f * 941.0f ? w / 1672.0f : h / 941.0f;
    const float ox = (float) juce::roundToInt (std::max ((w - 1672.0f * s) / 2.0f, 0.0f));
    const float oy = (float) juce::roundToInt (std::max ((h - 941.0f * s) / 2.0f, 0.0f));
    const auto place = [s, ox, oy] (juce::Rectangle<float> r) { return (r * s).translated (ox, oy); };
    return { place (layout::glass), place (layout::windshield) };
}

void VintryEditor::pushSkyGeometry()
{
    if (glSky == nullptr)
        return;
    const auto shownPlaces = skyPlacesFor (getWidth(), getHeight());
    glSky->setPlaces (shownPlaces.sky, shownPlaces.windshield, { (float) getWidth(), (float) getHeight() });
}

// Looks the point up in the picture's own pixels: with art 3344 wide, stage point (100, 50) is
// pixel (200, 100). Nearly transparent, an alpha under 16 of 255, counts as sky. Without valid art
// no point does, so drags never steer.
bool VintryEditor::seesSky (juce::Point<float> p) const
{
    const auto& art = cockpitArt().cockpit;
    if (! art.isValid() || ! layout::glass.contains (p))
        return false;
    const float f = (float) art.getWidth() / 1672.0f;
    const int x = (int) (p.x * f), y = (int) (p.y * f);
    return art.getBounds().contains (x, y) && art.getPixelAt (x, y).getAlpha() < 16;
}

// ---- Steering ----------------------------------------------------------------------------

void VintryEditor::mouseDown (const juce::MouseEvent& event)
{
    // Only presses landing on the stage itself can steer; those on its child components go to the
    // console.
    if (! event.mods.isRightButtonDown() && event.eventComponent == &stage())
    {
        const auto p = event.getEventRelativeTo (&stage()).position;
        if (seesSky (p))
        {
            dragging = true;
            // The arrow keys steer only while the editor itself has the focus, so a press on the
            // sky takes it.
            grabKeyboardFocus();
            dragStartX = p.x;
            return;
        }
    }
    Console::mouseDown (event);
}

void VintryEditor::mouseDrag (const juce::MouseEvent& event)
{
    // Full steering takes a quarter of 1368, that is 342 stage units: a drag of 171 to the right
    // gives 0.5. Longer drags are clamped to ±1 in onSteer.
    if (dragging)
        steering.set (face::Steering::drag,
                      (event.getEventRelativeTo (&stage()).position.x - dragStartX) / std::max (0.25f * 1368.0f, 40.0f));
    else
        Console::mouseDrag (event);
}

void VintryEditor::mouseUp (const juce::MouseEvent& event)
{
    if (! dragging)
    {
        Console::mouseUp (event);
        return;
    }
    dragging = false;
    steering.set (face::Steering::drag, 0.0f);
    // A press and release on the sky without a drag is a click, which opens the menu.
    if (! event.mouseWasDraggedSinceMouseDown())
        showWindowMenu();
}

bool VintryEditor::keyPressed (const juce::KeyPress& key)
{
    // Swallows the arrows so the console doesn't act on them too; the steering itself comes from
    // keyStateChanged, which also notices the release.
    if (hasKeyboardFocus (false) && (key.getKeyCode() == juce::KeyPress::leftKey || key.getKeyCode() == juce::KeyPress::rightKey))
        return true;
    return Console::keyPressed (key);
}

bool VintryEditor::keyStateChanged (bool)
{
    return hasKeyboardFocus (false) && steering.pollArrowKeys();
}

// Without the focus a key's release would go unnoticed here and the steering would stay held.
void VintryEditor::focusLost (FocusChangeType) { steering.set (face::Steering::keys, 0.0f); }

void VintryEditor::visibilityChanged()
{
    if (isVisible())
        return;
    // A hidden editor may never get its mouse-up or key release, so the drag and every steering
    // input are dropped. Two inputs are written directly and the last goes through set.
    dragging = false;
    steering.inputs[face::Steering::drag] = 0.0f;
    steering.inputs[face::Steering::keys] = 0.0f;
    steering.set (face::Steering::control, 0.0f);
}

// ---- The console's slots -----------------------------------------------------------------

void VintryEditor::channelShown (int channel)
{
    // The lever has four detents, so it is clamped, while the still sky gets the channel as it
    // came. A lever being dragged is left in the hand.
    const int detent = std::clamp (channel, 0, 3);
    if (! lever.isDragging() && detent != lever.getDetent())
        lever.setDetent (detent, true, false);
    if (channel != stillSky.channelShown())
        stillSky.setChannel (channel);
}

// '3' goes to detent 2. The key counts as handled even during a lever drag, when it moves nothing.
bool VintryEditor::channelKey (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    if (c < '1' || c > '4')
        return false;
    if (! lever.isDragging())
        lever.setDetent (std::min ((int) (c - '1'), lever.count - 1), true, true);
    return true;
}

void VintryEditor::chooseChannel (int channel)
{
    // Out-of-range channels are ignored, not clamped.
    if (channel < 0 || channel > 3 || lever.isDragging())
        return;
    lever.setDetent (std::min (channel, lever.count - 1), true, true);
}

void VintryEditor::setTurbo (bool on)
{
    auto* parameter = processor().parameters().getParameter ("preamp_boost");
    if (parameter == nullptr)
        return;
    // The gesture tells the host that this is one complete user edit. The guard isn't touched
    // here: it follows through its attachment to the same parameter.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (on ? 1.0f : 0.0f));
    parameter->endChangeGesture();
}

void VintryEditor::layoutPicture() { pushSkyGeometry(); }

void VintryEditor::addWindowSections (juce::PopupMenu& menu)
{
    menu.addSectionHeader ("WINDOW");
    const auto& names = face::Monitor::viewNames();
    // A hidden monitor ticks entry 0, "Stars only".
    const int shownView = monitor.isVisible() ? monitor.getMode() : 0;
    for (int i = 0; i < names.size(); ++i)
        menus().addChoice (menu, i == 0 ? juce::String ("Stars only") : names[i], shownView == i, [i] (Console& c) {
            auto& self = static_cast<VintryEditor&> (c);
            storeOf (self.processor()).set ("window", i);
            self.monitor.setMode (i);
        });
    if (juce::JUCEApplicationBase::isStandaloneApp())
        menus().addChoice (menu, "Full screen", isFullScreen(), [] (Console& c) { c.setFullScreen (! c.isFullScreen()); });

    menu.addSectionHeader ("STARS");
    // Ticks what is really drawn, so CPU is ticked after a fallback although skyKind still says
    // openGl.
    const int shown = shownSkyKind();
    menus().addChoice (
        menu, glFailed ? juce::String::fromUTF8 ("OpenGL \xe2\x80\x94 not available here") : juce::String ("OpenGL"), shown == openGl,
        [] (Console& c) { static_cast<VintryEditor&> (c).setSkyKind (openGl); }, ! glFailed);
    menus().addChoice (menu, "CPU", shown == cpu, [] (Console& c) { static_cast<VintryEditor&> (c).setSkyKind (cpu); });
    menus().addChoice (menu, "Off", shown == off, [] (Console& c) { static_cast<VintryEditor&> (c).setSkyKind (off); });
    const bool lit = litByGuitar != nullptr && litByGuitar->load();
    menus().addChoice (
        menu, "Lit by the guitar", lit,
        [lit] (Console& c) {
            auto& self = static_cast<VintryEditor&> (c);
            // The cell first: the render thread reads it every frame, never the file.
            if (self.litByGuitar != nullptr)
                self.litByGuitar->store (! lit);
            prefs::writeBool (self.processor().product(), prefs::keys::viewLitByGuitar, ! lit);
        },
        shown == openGl);
}

void VintryEditor::showWindowMenu()
{
    finishGesture();
    juce::PopupMenu menu;
    addWindowSections (menu);
    // Each item runs its own action; the chosen number carries nothing more.
    ui::showListAt (menu, ui::atPointer (this), [] (int) {});
}

juce::AudioProcessorEditor* makeEditor (AmpProcessor& processor)
{
    // Checked before anything is built; otherwise the caller gets a new editor and owns it.
    const auto path = art::pathOf (artFolderName, "cockpit.webp", artDirVariable);
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        return nullptr;
    return new VintryEditor (processor);
}
} // namespace vintry
