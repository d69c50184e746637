#pragma once

#include "amps/halvor/CabSketch.h"
#include "amps/halvor/Cabin.h"
#include "amps/halvor/CabinLayers.h"
#include "amps/halvor/CabinetScreen.h"
#include "amps/halvor/ChannelLever.h"
#include "amps/halvor/GrColumn.h"
#include "amps/halvor/HalvorDrive.h"
#include "amps/halvor/LightSets.h"
#include "amps/halvor/MedallionRing.h"
#include "amps/halvor/sky/Drums.h"
#include "amps/halvor/Readout.h"
#include "amps/halvor/Spots.h"
#include "face/ArtKnob.h"
#include "face/DrawnKey.h"
#include "face/Faders.h"
#include "face/SceneLevels.h"
#include "face/Steering.h"
#include "face/console/Console.h"
#include "gl/Windscreen.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AmpProcessor;

namespace halvor
{
/** The Corvane amp's editor: the console over the drawn cabin of a flying craft, with the
    telegraph lever (PARK, CLEAN, DIRTY), the effect mix faders, the compressor knob and the
    cabinet screen, in front of the sky scene. One GL context belongs to the editor: it paints
    the components and draws the scene behind them; where the display offers no GL the editor
    paints the ordinary way over the painted sky. Message thread, except the renderer's three
    callbacks. */
class HalvorEditor : public CabinSource, public face::Console, public juce::OpenGLRenderer
{
public:
    using MedallionRing = halvor::MedallionRing;
    using Spot = halvor::Spot;
    using Hover = halvor::Hover;

    explicit HalvorEditor (AmpProcessor& processor);
    ~HalvorEditor() override;

    // The console's slots.
    void channelShown (int channel) override;
    bool channelKey (const juce::KeyPress& key) override;
    void chooseChannel (int n) override;
    void addWindowSections (juce::PopupMenu& menu) override;
    void layoutPicture() override;
    /** Lays the cabin layers out for the tone model, then the tone spots. */
    void layoutToneModel (const ToneModel& model) override;
    /** The medallion, the world's parts, the stills and the poster hooks of the web export. */
    void webExtras (const juce::File& folder, juce::DynamicObject& document, juce::DynamicObject& world) override;

    // juce::OpenGLRenderer, on the context's render thread.
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // juce::Component: the wheel, the scene drag, the medallion, the instruments' names and
    // the arrow keys (Instruments.cpp).
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;
    void visibilityChanged() override;

    // CabinSource.
    const CabinLight* cabinLight() override;
    void drawnAtScale (float scale) override;

    /** "bypass" as the lever shows it: PARK while on. */
    void setParked (bool on);
    /** The wanted gear and the parked flag to the windscreen. */
    void syncDrive();
    /** The vertical blank's step: the time since the last one (0 first, at most 0.1 s), then
        the frame, the snapshot count and the tour. */
    void onVBlank();
    /** One animation step of dt seconds. */
    void advanceFrame (float dt);
    void writeSnapshots();
    void tourStep (double now);
    void tourLine (const char* step);
    void setGlow (float x);
    /** The cabin waits up to 3 s, unlit, for the sky's first frame. */
    bool waitingForSky();
    void setLandscape (int index);
    void setLandscapeFps (int fps);
    bool hasPhaser() const;
    /** Moves the lever to stop s (clamped): gliding or at once, telling onDetent or not. */
    void moveLever (int stop, bool glide, bool notify);

    /** A spot over the area rounded to whole stage units, on top of the stage under the tag,
        naming it and running the action on a click; kept in spots. */
    Spot& spot (juce::Rectangle<float> area, const juce::String& name, std::function<void()> action);
    /** The tone spots again, one over each tone label that has a sign; hides the tag when the
        pointer rested on one of the old ones. */
    void layToneSpots();
    /** Names the component (and what lies inside it) on the tag while the pointer is over it. */
    void nameOnHover (juce::Component& component, const juce::String& name);
    /** Shows the name 14 units above the middle of the area's top edge, or hides the tag. */
    void showName (juce::Rectangle<float> area, const juce::String& name, bool entering);
    // The effect faders and their menus (EffectMenus.cpp).
    enum class Effect
    {
        delay,
        phaser,
        reverb
    };
    face::ColumnFader& effectFader (Effect e) noexcept;
    /** The effect's menu, built afresh: the delay divisions or reverb types with the place,
        or the whole phaser menu. */
    juce::PopupMenu buildEffectMenu (Effect e);
    /** What a chosen id of the effect's menu does; unknown ids do nothing. */
    void applyEffectChoice (Effect e, int id);
    /** The phaser fader shows the mix while "phaser_on" is on, else 0. */
    void syncPhaserFader();
    /** "OFF", or the phaser mix in whole percent. */
    juce::String phaserText() const;

    // The cabinet screen and the sketch (Wiring.cpp).
    /** A drag reached cabinet n: it is heard, not chosen. */
    void browseCabinet (int n);
    /** The drag ended on cabinet n: chosen, and the cabinet switched on, if a pick came first. */
    void pickCabinet (int n);
    /** The browsed cabinet's name, else the chosen one's without its number, else "OFF". */
    juce::String cabinetText() const;
    /** The description the sketch draws: the browsed cabinet's, else the playing drawn one's. */
    juce::String sketchText() const;
    /** A drawn cabinet's name without its number: "07: 4x12 OPEN" reads "4x12 OPEN"; a name
        whose part before ": " is not all digits stays whole. */
    static juce::String withoutNumber (const juce::String& name);
    /** The history and register keys as the cabin draws them: key i, 0 UNDO, 1 REDO, 2 … 5 A … D. */
    void paintHistoryKey (juce::Graphics& g, int i, juce::Rectangle<float> area, bool pressed);

    /** The GL context is attached; false where the display offers no GL. */
    bool paintsThroughGl() const noexcept { return glAttached; }
    /** The frame rate a stored "landscape_fps" gives. */
    static int frameRateFor (int storedFps) noexcept { return storedFps < 60 ? 30 : 60; }
    /** The mode a stored "landscape" gives: its place in "world", "1993", "still", else 0. */
    static int landscapeIndex (const juce::String& stored);

    /** Seconds of the performance counter; tests step their own. */
    std::function<double()> now;

    std::function<void (const juce::String&)> openLink;
    /** The lights, wheel and drums the cabin drawing reads. */
    CabinState cabin;
    float& channelLight = cabin.channelLight;
    float& shownLight = cabin.shownLight;
    float& glowLight = cabin.glowLight;
    float& steerAngle = cabin.steerAngle;
    LightSets lightSets;
    LightMix blends;
    /** The blends hold pictures (emptied with the light sets). */
    bool blended = false;
    bool stillMode = false;
    float steerTilt = 0.0f;
    face::Steering steering;
    /** The instruments: the pointer's gesture (0 none, 1 the wheel, 2 the scene), the wheel's
        grab, the medallion's press, the instrument named under the pointer, the heading, the
        gauges' readings, the note drums and the note they show. */
    int dragMode = 0;
    bool wheelHeld = false, wheelGrabValid = false, medallionPressed = false;
    float wheelGrabAngle = 0.0f, dragStartX = 0.0f;
    juce::String hoverName;
    float heading = 0.0f;
    Readings& readings = cabin.readings;
    NoteDrums noteDrums;
    juce::String noteText;
    /** The scene's drift in steering units; the guitar's levels since the last step. */
    float sceneDrift = 0.0f;
    worlds::Ear listener;
    double frameClock = 0.0;
    juce::VBlankAttachment vblank;
    StandInSky standInSky;
    /** Sockets, plates, labels and signs over the cabin picture, and the cabin art where the
        sky does not show it; lets clicks through. */
    CabinLayers cabinLayers;
    std::function<bool()> skyShowing;
    std::unique_ptr<scenery::Windscreen> windscreen;
    HalvorDrive* drive = nullptr;
    bool lastSkyShowing = false, ready = false, skySeen = false, skyWaitOver = false;
    double skyWaitStart = 0.0;
    juce::OpenGLContext glContext;
    /** Where the scene is drawn in the window at scale 1, and the editor's size beside it: the
        render thread reads both, never the component. */
    std::array<std::atomic<int>, 4> sceneViewport {};
    std::array<std::atomic<int>, 2> editorSize {};
    std::atomic<float> heardLevel { 0.0f }, heardAttack { 1.0f };
    solvey::ChannelLever lever;
    std::unique_ptr<juce::ParameterAttachment> bypassAttachment;
    bool parked = false;
    face::ColumnFader delayFader, phaserFader, reverbFader;
    face::ArtKnob compKnob;
    solvey::GrColumn squeeze;
    solvey::CabinetScreen cabinetScreen;
    std::unique_ptr<solvey::Readout> readout;
    CabSketch sketch;
    int browsedCabinet = -1;
    /** The fixed spots, and the ones over the tone labels that every tone model rebuilds. */
    std::vector<std::unique_ptr<Spot>> spots;
    std::vector<std::unique_ptr<Spot>> toneSpots;
    /** The glowing ring round the centre instrument; a click there opens the product's page. */
    MedallionRing medallion;
    /** The hover names of the editor's and the console's widgets. */
    std::vector<std::unique_ptr<Hover>> hovers;
    bool webExport = false;
    bool skyForced = false;
    juce::Image still;
    /** The folder of the web export running now, where its shots keep the still. */
    juce::File webFolder;
    float steerValue = 0.0f;
    bool steerFixed = false;
    int tunerNote = -1;
    float tunerCents = 0.0f;
    juce::File snapshotFile, tourFile;
    double tourStart = 0.0, tourLast = -1.0;
    juce::String poseName;
    int frameCount = 0;
    /** The setting "view_lit_by_guitar", cached for the render thread. */
    std::atomic<bool>* const litByGuitar;

private:
    void stepSteering (float dt);
    void stepReadings (float dt);
    void stepTuner();
    /** Keys of the wheel's, a gauge's needle's and the drums' pictures as drawn now: where the
        rim or the needle's tip is turned to, or how far the drums have rolled, to the nearest
        window pixel. */
    face::DrawnKey wheelKey() const;
    face::DrawnKey gaugeKey (int kind) const;
    face::DrawnKey drumsKey() const;
    /** Window pixels per stage unit: the stage's scale on the display's. */
    float pixelsPerUnit() const;
    /** Repaints the wheel, each gauge and the drums whose picture moved by a pixel since it
        was last asked for. */
    void repaintMovedInstruments();
    /** The whole cabin and its layers, which draws every instrument as it stands now. */
    void repaintCabinWhole();
    void repaintInstruments (juce::Rectangle<int> area);

    /** The instruments' pictures last asked for. */
    face::DrawnState wheelDrawn, drumsDrawn;
    std::array<face::DrawnState, 7> gaugesDrawn;

    /** Shows the effect's menu beside its fader; one of separators only is not shown. */
    void showEffectMenu (Effect e);
    void wirePhaser();
    void wireMixFader (face::ColumnFader& fader, const char* id, const char* name, Effect e);
    void wireCompKnob();
    void wireKeys();
    void wireCabinetScreen();
    void followLever (int stop);
    void setBypass (float value);
    void readSwitches();
    /** The hover names, the lever stops' and the fixed spots, then the tone spots. */
    void placeSpots();
    void startGl();
    Cabin& cabinPicture();
    float lightScaleNow() const;

    bool glAttached = false;
    juce::ParameterAttachment* phaserOn = nullptr;
    juce::ParameterAttachment* phaserMix = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HalvorEditor)
    JUCE_DECLARE_NON_COPYABLE (HalvorEditor)
};
} // namespace halvor
