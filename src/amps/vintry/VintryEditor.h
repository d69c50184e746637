#pragma once

// The Vintry amp's editor: the console over the cockpit picture, with the sky seen through the
// windshield (on OpenGL, as a star field drawn on the CPU, or as a still picture), the monitor
// inside the windshield, the channel lever, the turbo guard, the gate and limiter faders tilted
// into the lower corners, and steering by a drag across the sky or the arrow keys.

#include "amps/vintry/GlSky.h"
#include "amps/vintry/GuardButton.h"
#include "amps/vintry/Lever.h"
#include "amps/vintry/Space.h"
#include "face/Faders.h"
#include "face/Steering.h"
#include "face/console/Console.h"
#include "face/console/Monitor.h"
#include "gl/FrameGate.h"

#include <juce_opengl/juce_opengl.h>

#include <memory>
#include <vector>

class AmpProcessor;

namespace vintry
{
class VintryEditor : public face::Console
{
public:
    explicit VintryEditor (AmpProcessor& processor);
    ~VintryEditor() override;

    /** The sky kinds: the index the editor keeps and the text the settings keep ("stars"). */
    enum SkyKind
    {
        openGl = 0,
        cpu = 1,
        off = 2
    };
    static const juce::StringArray& skyTexts();
    /** The kind a stored text names; 0 for anything else. */
    static int skyKindOf (const juce::String& text);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;

    void channelShown (int channel) override;
    bool channelKey (const juce::KeyPress& key) override;
    void chooseChannel (int channel) override;
    void setTurbo (bool on) override;
    void addWindowSections (juce::PopupMenu& menu) override;
    void layoutPicture() override;
    /** The cockpit's additions to the console's web export: its sprites, the sky stills,
        "cockpit.json", its entries of the document and the world, the posing of the live
        posters and the corner faders' places. */
    void webExtras (const juce::File& folder, juce::DynamicObject& document, juce::DynamicObject& world) override;
    /** Puts the cockpit at channel n for a poster: selects it and stands the lever at its
        detent (0 … 3) at once, no glide running. */
    void poseChannel (int n);

    /** Makes the shown sky agree with the kind and with whether OpenGL failed. */
    void applySky();
    /** Stores the kind, writes its text under "stars", then applySky. */
    void setSkyKind (int kind);
    /** Hands the GL sky its rectangles in window pixels. */
    void pushSkyGeometry();
    /** The glass and the windshield in the pixels of an editor of that size: the stage scaled
        to fit and letterboxed. */
    struct SkyPlaces
    {
        juce::Rectangle<float> sky, windshield;
    };
    static SkyPlaces skyPlacesFor (int width, int height);
    /** The window menu, at the mouse. */
    void showWindowMenu();
    /** The kind the menu ticks: OpenGL shows as CPU once it failed. */
    int shownSkyKind() const noexcept { return skyKind == openGl && (glFailed || skyBehind) ? cpu : skyKind; }

    /** Whether a stage point lies where the cockpit art lets the sky through. */
    bool seesSky (juce::Point<float> stagePoint) const;

    Space starField;
    StillSky stillSky;
    face::Monitor monitor;
    int skyKind = openGl;
    juce::OpenGLContext glContext;
    /** The console's repaints, gathered into at most one GL frame a sky frame. */
    scenery::FrameGate frameGate;
    std::unique_ptr<GlSky> glSky;
    bool glFailed = false;
    face::Steering steering;
    bool dragging = false;
    float dragStartX = 0.0f;
    Lever lever;
    GuardButton guard;
    face::ColumnFader gateFader, limiterFader;

    /** How long a GL sky that cannot draw is shown before the editor falls back to the star
        field. */
    int glCheckMs = 800;
    /** How long a shown GL sky's context has to start before the editor falls back. */
    double glStartSeconds = 3.0;
    /** The most frames a second the GL sky is drawn at. */
    int skyFrameRate = 60;
    /** Seconds on a monotonic clock for the sky's pace; tests step their own. */
    std::function<double()> skyClock;
    /** The display's refresh step while a GL sky shows: asks for its next frame when one is
        due, and falls back to the star field when its context never started or it cannot
        draw. Public for tests. */
    void paceSky();
    /** Once a second while the GL sky draws, with the frames of that second and their median
        draw time: slow seconds (the sky's quad over half a frame, or fewer than three quarters
        of the frames asked) lower its render scale (1, 0.75, 0.5) after three, calm ones raise
        it after thirty; at 0.5, five seconds behind the frame rate hand the sky to the star
        field. */
    void judgeSkyFrames (float frameMs, int frames);

    /** The share of one core a software renderer's sky frames may take, as the windscreen
        allows its scenes: each frame's GL work (its rasteriser threads and the render thread,
        the editor's composite with it) keeps the next one back. */
    static constexpr double softwareShare = 0.4;
    /** The longest wait between a software renderer's sky frames. */
    static constexpr double softwareLongestInterval = 0.5;
    /** The least time between sky frames on a software renderer whose frames cost seconds of
        GL work each: seconds / share, at most softwareLongestInterval and no sooner than the
        frame rate asks. */
    static double softwareSkyInterval (double seconds, int frameRate) noexcept;
    /** Once a second on a software renderer: the GL work since the last call (the rasteriser
        threads' and the render thread's seconds, −1 where unknown) over the sky frames drawn
        meanwhile (skyFrames, the count so far) sets the sky's interval; where the work is
        unknown, the quad's median time (frameMs) on each rasteriser thread. Public for tests,
        which give their own readings. */
    void paceSoftwareSky (double rasteriserSeconds, double renderSeconds, int skyFrames, float frameMs);
    /** The sky frames a second the editor asks for now. */
    double askedSkyRate() const noexcept;

    /** The GL sky's render scale, kept across the skies of this editor. */
    float skyScale = 1.0f;
    /** The GL sky fell behind its frame rate even at its lowest scale (a software renderer);
        choosing OpenGL again keeps it from falling for that again. */
    bool skyBehind = false, keepsGlSky = false;

private:
    void placeCornerFader (face::ColumnFader& fader, bool gate, const char* valueId, const char* onId, float low, float high,
                           const juce::String& label, std::function<void()> menu);
    void detachGl();

    std::atomic<bool>* const litByGuitar;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> faderBindings;
    /** When the GL sky was first paced while shown (−1: not yet), and its last frame asked. */
    double skyShownSince = -1.0, lastSkyFrame = -1.0, lastSkyWindow = -1.0;
    int slowWindows = 0, calmWindows = 0, behindWindows = 0, framesAtWindow = 0, framesAtPace = 0;
    /** The GL work's readings and the sky frames at the last software window (−1: none yet). */
    double rasterAtWindow = -1.0, renderAtWindow = -1.0;
    int skyFramesAtWindow = -1;
    /** Last, so that it is gone before anything it reaches. */
    juce::VBlankAttachment skyPacer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VintryEditor)
    JUCE_DECLARE_NON_COPYABLE (VintryEditor)
};

/** The Vintry product's editor over a prepared processor, or null where "cockpit.webp" is
    missing or a folder (the caller shows its factory-missing editor). */
juce::AudioProcessorEditor* makeEditor (AmpProcessor& processor);
} // namespace vintry
