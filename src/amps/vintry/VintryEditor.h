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
    int shownSkyKind() const noexcept { return skyKind == openGl && glFailed ? cpu : skyKind; }

    /** Whether a stage point lies where the cockpit art lets the sky through. */
    bool seesSky (juce::Point<float> stagePoint) const;

    Space starField;
    StillSky stillSky;
    face::Monitor monitor;
    int skyKind = openGl;
    juce::OpenGLContext glContext;
    std::unique_ptr<GlSky> glSky;
    bool glFailed = false;
    face::Steering steering;
    bool dragging = false;
    float dragStartX = 0.0f;
    Lever lever;
    GuardButton guard;
    face::ColumnFader gateFader, limiterFader;

    /** How long a GL sky has to start before the editor falls back to the star field. */
    int glCheckMs = 800;

private:
    void placeCornerFader (face::ColumnFader& fader, bool gate, const char* valueId, const char* onId, float low, float high,
                           const juce::String& label, std::function<void()> menu);
    void detachGl();

    std::atomic<bool>* const litByGuitar;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> faderBindings;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VintryEditor)
    JUCE_DECLARE_NON_COPYABLE (VintryEditor)
};

/** The Vintry product's editor over a prepared processor, or null where "cockpit.webp" is
    missing or a folder (the caller shows its factory-missing editor). */
juce::AudioProcessorEditor* makeEditor (AmpProcessor& processor);
} // namespace vintry
