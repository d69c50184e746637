#pragma once

#include "amps/ostrel/GearLever.h"
#include "amps/ostrel/Screen.h"
#include "amps/ostrel/Skin.h"
#include "face/Faders.h"
#include "face/KnobRing.h"
#include "face/PushButton.h"
#include "face/console/Console.h"
#include "face/console/Monitor.h"
#include "gl/FrameGate.h"
#include "gl/Windscreen.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AmpProcessor;

namespace ostrel
{
/** The editor of the Tamsel, Ostrel and Kelbry amps: the console over the skin's dashboard,
    with a windscreen across its top whose scene the amp drives, the gear lever and TURBO key
    choosing the channel, the gate and limiter column faders, the knob rings, the navigation
    header and speed display, and the skin's own keys (learn, searchlights, wipers).

    One GL context is attached to the whole editor: it paints the components into its frame
    and draws the windscreen's scene into the glass's rectangle. Where no context can be made
    the editor paints the ordinary way and the glass shows the "1993" view. */
class OstrelEditor : public face::Console, public juce::OpenGLRenderer
{
public:
    explicit OstrelEditor (AmpProcessor& processor);
    ~OstrelEditor() override;

    /** Tells the editor which clicks on the glass open the window menu. */
    class GlassClicks : public juce::MouseListener
    {
    public:
        std::function<void()> onRightPress;
        void mouseDown (const juce::MouseEvent& event) override;
    };

    // The console's slots.
    void channelShown (int channel) override;
    bool channelKey (const juce::KeyPress& key) override;
    void chooseChannel (int channel) override;
    void setTurbo (bool on) override;
    void addWindowSections (juce::PopupMenu& menu) override;
    bool clickOnPicture (juce::Point<int> stagePoint) override;
    void layoutPicture() override;
    void layoutToneModel (const ToneModel& model) override;
    /** The dashboard's additions to the face's web export. */
    void webExtras (const juce::File& folder, juce::DynamicObject& document, juce::DynamicObject& world) override;

    // juce::OpenGLRenderer, on the context's render thread.
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** The musician's choice of the glass's view: stored, and the editor's GL taken up again for
        the GPU view where the glass fell from it. */
    void chooseView (scenery::View view);

    /** The monitor and header's menu of the five screen views. */
    void showScreenMenu();
    /** The screen menu's items. */
    void addScreenViews (juce::PopupMenu& menu);
    /** The window menu a right press on the glass opens. */
    void showWindowMenu();

    /** Puts the face at a lever place for a poster: the channel the place's pair remembers,
        and the lever standing on the place's detent (held to the lever's) at once, no glide. */
    void pose (int place);

    /** The speed the header and speed display show, in km/h. */
    float speedKmh() const;
    /** The GL context is attached to the editor; false where the display offers no GL. */
    bool paintsThroughGl() const noexcept { return glAttached; }

    /** The gear's name among d detents: "CLEAN", "CRUNCH", "HI-GAIN" read from the end. */
    static juce::String gearName (int gear, int detents);
    /** The lever's detents for a lineup of that many channels and that many notches. */
    static int detentsFor (int lineupSize, int notchCount) noexcept;
    /** The glass's rectangle in editor pixels for an editor of that size. */
    static juce::Rectangle<int> glassAreaFor (juce::Rectangle<float> windscreen, int width, int height) noexcept;
    /** The frame-rate cap for a stored "landscape_fps". */
    static int frameRateFor (int storedFps) noexcept;
    /** The view a stored "landscape" text selects: the GPU world for anything unknown. */
    static scenery::View viewOf (const juce::String& stored);
    /** The text "landscape" stores for a view; empty for any other number. */
    static juce::String landscapeText (scenery::View view);

    const Skin* const skin;
    std::unique_ptr<scenery::Windscreen> windscreen;
    juce::OpenGLContext glContext;
    /** The parts' repaints, gathered into at most one GL frame a windscreen frame. */
    scenery::FrameGate frameGate;
    /** The glass in editor pixels: written on the message thread, read on the render thread. */
    std::array<std::atomic<int>, 4> glassArea {};
    /** The editor's size as the glass was last computed, for the render thread. */
    std::array<std::atomic<int>, 2> editorSize {};
    GlassClicks glassClicks;
    GearLever gearLever;
    face::PushButton turboKey { "TURBO" };
    face::ColumnFader gateFader, limiterFader;
    std::vector<std::unique_ptr<face::KnobRing>> rings;
    NavHeader navHeader;
    SpeedHud speedHud;
    face::Monitor monitor;
    GlassFilm glassFilm;
    face::PushButton learnGateKey { "LEARN GATE" }, learnHumKey { "LEARN HUM" };
    /** The learner the learn glass shows. */
    enum class Learner
    {
        none = -1,
        gate = 0,
        hum = 1
    };
    Learner learning = Learner::none;
    std::vector<std::unique_ptr<face::PushButton>> wiperKeys;
    /** As the keys show it; stored as its number in "wipers". */
    scenery::Wipers wipers = scenery::Wipers::interval;
    /** The setting "view_lit_by_guitar", cached for the render thread. */
    std::atomic<bool>* const litByGuitar;

    /** The speed shows where the view moves: the still view has none. */
    void showViewSpeed();

private:
    /** From now on the part says the label and its value text at its top while it is held or
        moves, and falls silent when released; its earlier callbacks still run first. */
    template <typename Part>
    void sayWhileMoving (Part& part, const juce::String& label, std::function<juce::String()> text);
    void bindFader (face::ColumnFader& fader, const juce::Rectangle<float>& place, const char* valueId, const char* onId,
                    float low, float high, const juce::String& label);
    void toggleTurbo();
    void chooseGear (int detent);
    void placeRing (size_t index, juce::Point<float> centre, float radius, float width);
    void claimSearchlights();
    void addWipers();
    void startGl();
    /** The editor paints the ordinary way from now on: a software renderer spends far more
        on compositing each of its GL frames than the "1993" view costs to draw. */
    void stopGl();
    void storeGlassArea();
    void addPart (juce::Component& part);

    bool glAttached = false;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> faderBindings;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OstrelEditor)
    JUCE_DECLARE_NON_COPYABLE (OstrelEditor)
};

/** The family's editor over a prepared processor: the Ostrel editor, or null where the
    product's "dashboard.webp" is missing (the caller shows its factory-missing editor). */
juce::AudioProcessorEditor* makeEditor (AmpProcessor& processor);
} // namespace ostrel
