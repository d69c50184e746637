#pragma once

#include "face/RowPlace.h"
#include "face/SceneLevels.h"
#include "face/SpriteWriter.h"
#include "face/WindowEventWake.h"
#include "face/console/CabinetFiles.h"
#include "face/console/ConsoleExporter.h"
#include "face/console/ConsoleMenus.h"
#include "face/console/ConsoleParts.h"
#include "face/console/ConsoleRules.h"
#include "face/console/MidiPolling.h"
#include "face/console/TapTempo.h"
#include "face/sources/LoadBreakdown.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

// AmpProcessor and the channel engine's classes are declared with the parts.
struct Product;
class Workspace;

namespace face
{
/** The editor base of the drawn-console amps: a drawn picture on a 1672 x 941 design stage
    with the standard parts laid over it, the whole stage scaled into the window with black
    bars where the aspect differs. */
class Console : public juce::AudioProcessorEditor,
                public juce::FileDragAndDropTarget,
                public juce::Timer,
                public ConsoleRules,
                public ConsoleParts
{
public:
    using Row = RowPlace;
    using ToneModel = face::ToneModel;

    using Pulse = face::Pulse;
    using After = face::After;
    using HoverSpot = face::HoverSpot;

    /** The product's processor, which the framework's editor also names. */
    using ConsoleParts::processor;

    /** The look the console takes from its amp (face/console/ConsoleLook.h). */
    using Look = ConsoleLook;

    /** Where a console amp puts the standard parts (face/console/ConsolePlaces.h). */
    using Places = ConsolePlaces;

    // ---- The editor ------------------------------------------------------------------------

    /** Builds the whole editor over a console product's processor: takes the picture over,
        copies the places and what it keeps of the look. Every parameter change the building
        makes lands in one history step. */
    Console (AmpProcessor& processor, std::unique_ptr<Picture> picture, const Places& places, const Look& look);
    /** Unhooks from the workspace and the engine first, ends a tap sequence and leaves full
        screen, then lets the parts go. */
    ~Console() override;

    // The amp editors' own slots; the base behaviour is the console's default.
    /** After every channel change: an editor moves its channel lever without notifying. */
    virtual void channelShown (int channel);
    /** An editor's own channel keys, tried before the letter keys; true = handled. */
    virtual bool channelKey (const juce::KeyPress& key);
    /** A program change asks for a channel: selected when the lineup has it. */
    virtual void chooseChannel (int channel);
    /** A mapped controller switches turbo. */
    virtual void setTurbo (bool on);
    /** The settings menu's window sections. */
    virtual void addWindowSections (juce::PopupMenu& menu);
    /** A left press on the bare stage outside the tuner; the result is not used. */
    virtual bool pressOnPicture (juce::Point<int> stagePoint);
    /** A right press on the bare stage; true ends its handling. */
    virtual bool clickOnPicture (juce::Point<int> stagePoint);
    /** The end of every resize. */
    virtual void layoutPicture();
    /** An editor's additions to the face's web export. */
    virtual void webExtras (const juce::File& folder, juce::DynamicObject& document, juce::DynamicObject& world);
    /** The channel's tone layout, for an editor that lays out parts of its own. */
    virtual void layoutToneModel (const ToneModel& model);

    /** Ends a tap sequence, selects channel n, moves the channel parameter (telling the host)
        and brings the parts along; false when the channel did not change. */
    bool selectChannel (int n);
    /** After any channel change: the editor's channel display and the cabinet slider follow. */
    void syncToChannel();
    /** Closes an open tap-tempo sequence as one history step; nothing when none is open. */
    void finishGesture();
    /** Full screen in a program's window; ignored in a plug-in and when already so. */
    void setFullScreen (bool on);
    bool isFullScreen() const noexcept { return fullScreen; }
    /** A binding whose change callback is the function, kept for the console's life; over no
        parameter when the id is unknown. */
    juce::ParameterAttachment* attach (const char* id, std::function<void (float)> changed);
    /** Binds a knob, fader or slider to a parameter: the parameter moves the widget without its
        change callback, a drag is one gesture, a double click returns to the product's
        default. Null (no binding) for an unknown id. */
    std::unique_ptr<juce::ParameterAttachment> attach (ArtKnob& widget, const juce::String& id);
    std::unique_ptr<juce::ParameterAttachment> attach (ColumnFader& widget, const juce::String& id);
    std::unique_ptr<juce::ParameterAttachment> attach (PlateSlider& widget, const juce::String& id);
    /** Lights the key while the parameter is above 0.5; a toggle sets 1 or 0 as one gesture.
        Nothing for an unknown id. */
    void bindButton (PushButton& key, const char* id);
    /** Says the text at a stage point and hides it 1500 ms later, unless a newer one came. */
    void sayForAMoment (juce::Point<float> stagePoint, const juce::String& text);
    /** From now on the fader says the label, two blanks and the text while held or moving,
        24 units above itself, and falls silent when released. Its earlier callbacks still run
        first. */
    void sayLeverAs (ColumnFader& fader, const juce::String& label, std::function<juce::String()> text);
    /** sayLeverAs with the value in decibels (decibelText). */
    void sayLever (ColumnFader& fader, const juce::String& label, std::function<float()> valueDb);
    using SelectorEntry = face::SelectorEntry;
    /** A channel's tone model from the places: knobs in the knob row, the filter keys, the
        selector keys in the selector row with their names, titles over runs, the plate. */
    static ToneModel toneModelOf (const Places& places, const ToneInputs& inputs);
    /** The tone model of a channel of the lineup. */
    ToneModel toneModelFor (int channel) const;
    /** The selector keys of a channel, from the keys not reserved. */
    std::vector<SelectorEntry> buildSelectorEntries (int channel) const;
    /** Re-reads the current channel's selectors, lights their keys, applies the tone model. */
    void refreshSelectors();
    /** Lays the current channel's tone model out on the parts, the picture and the editor. */
    void applyToneModel();
    /** Lays a tone model out: the knobs and their spots, the selector keys of the entries, the
        picture (only when the model differs) and the editor's own parts. */
    void showToneModel (const ToneModel& model);
    /** Tells the picture which of the tone model's keys are on now, by their place in its rows. */
    void showKeysLit();
    /** A selector key pressed on or off: its selector takes the key's position, as one gesture. */
    void pressSelectorKey (int key, bool on);
    /** Takes a selector key out of the pool for an editor's own use, with its hover text. */
    void reserveKey (int key, const juce::String& hoverText);

    /** Shows the panel on a sheet over the whole editor; a sheet shown before goes first. */
    void showSheet (std::unique_ptr<juce::Component> content);
    /** The DSP load panel on a sheet. */
    void showLoadReport();
    /** The amp's MIDI command text on a sheet, with a program's MIDI inputs beside it. */
    void showMidiPanel();
    /** The pulse's reading of what MIDI the audio callback recorded: a program change picks a
        channel, then the mapped controllers move their targets as one history step. */
    void pollMidi();

    // ---- Registers, history and presets
    /** Copies register from into register to (the live sound for the active one); dropped
        while another workspace store runs, nothing for an empty register or onto itself. */
    void copyRegister (int from, int to);
    /** Brings the picture's history fields, the register keys and the channel in step with
        the workspace; posts one channel fix-up for a burst of changes that left it out of line. */
    void refreshHistory();
    /** The current channel has its memory, its impulse response and smoothing in line. */
    bool channelInLine();
    /** The posted repair of a channel out of line, as one change; nothing when it is in line. */
    void fixChannel();
    /** Brings preamp smoothing in line with the drive's steps. */
    void syncPreampSmooth();
    /** Saves under a typed name, saying why not when refused or failed. */
    void savePresetAs (const juce::String& typed);

    // ---- Cabinets
    /** Rebuilds the cabinet slider for the current list (drawn cabinets or files), then
        brings the parts in line with the channel. */
    void cabinetsChanged();
    /** "CAB" over the current cabinet's name, or over "OFF" while the cabinet is off. */
    void showCabinetLegend();
    /** Makes list entry n the cabinet and switches the cabinet on. */
    void selectUserCabinet (int n);
    /** The cabinet panel on a sheet (lineups that play files). */
    void showCabs();
    /** The cabinet panel's keys on the user's files (CabinetFiles: add, rename, trash, save);
        each but the drop's addCabinets first ends a tap sequence. */
    void chooseCabsToAdd();
    void addCabinets (const juce::StringArray& files);
    void renameCab();
    void removeCab();
    void saveCab();
    /** Binds the six tone knobs to the current channel's tone parameters. */
    void bindToneKnobs();
    /** Switches the cabinet on or off and rewrites its legend. */
    void switchCabinet();

    // ---- Effect, tuner, gate and output menus; the delay legends and tap tempo
    /** The delay legends' texts, whether the delay follows its own tempo or the host's, and
        their row: "DELAY", the division and the tempo centred on one line. */
    void refreshDelayLegends();
    /** One tap on the tempo legend while the delay follows its own tempo: the first opens a
        "Tap tempo" step, each later one within 2000 ms sets the tempo of the last four intervals. */
    void tapTempo();
    /** Whether a plug-in's host gives the tempo now. */
    bool hostGivesTempo() const;
    /** Whether the delay follows its own tempo, as the legends last showed. */
    bool followsOwnTempo() const noexcept { return noHostTempo; }

    /** The tuner face's lit and muted flags from tuner_on and tuner_mute. */
    void refreshTunerFace();
    /** Ends a gate learn under way (the glass hears it ended without a result), then starts
        the hum learn. */
    void startHumLearn();

    // ---- Settings, input and drive menus; capture saving
    /** Stores how the drive knob turns and brings smoothing in line as one history step. */
    void setDriveSnaps (bool inSteps);
    /** The demo's "Play": stops a playing demo at its start, else plays (the first track
        when none was chosen yet). */
    void playDemo();
    /** Loads the demo track and plays it, whether or not the demo was playing. */
    void selectDemoTrack (int index);
    /** Offers to save the capture playing now as a plain model file; nothing when none plays. */
    void saveCapture();

    /** The parameter's value in its own range; 0 for an unknown id. */
    float parameterValue (const char* id) const;
    /** The guitar as a scene hears it (face::takeHeard): the peak and attack the audio thread
        published since the last call, taken; without a new peak the input peak's gain. */
    worlds::Ear::Heard hear();
    /** Sets the parameter by its own range, telling the host; nothing for an unknown id. */
    void setParameter (const char* id, float value);
    float stageScale() const noexcept { return fitScale (getWidth(), getHeight()); }
    juce::Point<float> stageOrigin() const noexcept { return fitOrigin (getWidth(), getHeight()); }
    /** Adds a part of an editor above everything on the stage, under the hover tag. */
    void addOverlay (juce::Component& part);
    /** A stage point's hover hint; an empty text hides it. */
    void sayAt (juce::Point<float> stagePoint, const juce::String& text);

    // juce::Component
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    // juce::Timer: the readings, every 250 ms
    void timerCallback() override;

    /** The face's web and poster export. */
    ConsoleExporter& exporter() noexcept { return web; }
    /** The console's menus. */
    ConsoleMenus& menus() noexcept { return menus_; }

    /** The one-shot delay that ends a tap sequence. */
    After& after() noexcept { return taps.closing(); }
    /** Tap tempo: a sequence open, its intervals so far; a test's seams. */
    bool gesturePending() const noexcept { return taps.pending(); }
    void setGesturePending (bool open) noexcept { taps.setPending (open); }
    const std::vector<double>& tapIntervals() const noexcept { return taps.intervals(); }
    void setTapClock (std::function<double()> clock) { taps.setClock (std::move (clock)); }


protected:
    /** Writes the pictures of one shot and records it: writePosters with the exporter's posing window
        and hidden parts. */
    virtual void writeShot (const juce::File& folder, const juce::String& name, const juce::Image& still,
                            const juce::Image& live);

private:
    /** The building in named steps, in the order build runs them. */
    void build();
    void prepareChannel();
    void placeStage();
    void placeKeys();
    void placeSliders();
    void placeLevels();
    void placeTunerAndLamps();
    void placeDoorsAndGlass();
    void placeEmblem();
    void placeReadings();
    void followWorkspace();
    void startTimersAndFocus();
    void fitWindow();
    /** The parts' bindings in named steps, in the order bindParts runs them. */
    bool isProgram() const;
    bool drawnCabinets() const;
    void switchParameter (const char* id);
    void switchGate();
    void bindParts();
    void bindDriveAndHovers();
    void bindEffectLegends();
    void bindSlidersAndFaders();
    void bindSwitches();
    void bindPanels();
    void hoverToneKnob (size_t index, bool hovered);
    void hoverKey (size_t index, bool hovered);
    void showReverbType (float value);
    float snapDrive (float value) const;
    void dragTempo (float units);
    template <typename Widget>
    std::unique_ptr<juce::ParameterAttachment> attachWidget (Widget& widget, const juce::String& id,
                                                             std::function<void (float)> show);
    float tempoDrag = 0.0f;
    bool noHostTempo = true;
    juce::ParameterAttachment* reverbAttachment = nullptr;
    juce::ParameterAttachment* divisionAttachment = nullptr;
    juce::ParameterAttachment* bpmAttachment = nullptr;
    /** The tap sequences on the tempo legend; their tempo goes through the BPM binding. */
    TapTempo taps;
    MidiPolling midi;
    CabinetFiles cabinetFiles;

    After focusGrab;
    bool fullScreen = false;
    /** Hears Escape at the program's window while full screen, wherever the focus went. */
    std::unique_ptr<juce::KeyListener> windowKeys;
    juce::Point<int> windowPosition;
    int titleBarHeight = 0;
    Workspace* hookedWorkspace = nullptr;

    // Reads the parts, and asks the amp's editor for its additions and its shots.
    friend class ConsoleExporter;
    ConsoleExporter web { *this };
    // Reach the console's bindings and its own steps.
    friend class ConsoleMenus;
    ConsoleMenus menus_ { *this };
    // The pointer's last move is never left unread while the console is open.
    juce::SharedResourcePointer<WindowEventWake> windowEvents_;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Console)
    JUCE_DECLARE_NON_COPYABLE (Console)
};

/** The refusal of a save to a file the user chose: "Not saved" with the file's full path. */
void notSaved (const juce::String& path, juce::Component* owner);
/** The about box of a console amp: the product's name, its web page and query, its mark
    (SVG text; no logo when it does not read) fitted into the square it is asked for, and
    "VarnelAmp" in every text replaced by the product's name. */
mirelka::appkit::VersionBadge::Config aboutTheProduct (const Product& product, const juce::String& markText, bool standalone);
} // namespace face
