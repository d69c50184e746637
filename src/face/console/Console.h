#pragma once

#include "appkit/ui/VersionBadge.h"
#include "face/ArtKnob.h"
#include "face/Emblem.h"
#include "face/Faders.h"
#include "face/LearnGlass.h"
#include "face/Legend.h"
#include "face/Meters.h"
#include "face/Picture.h"
#include "face/PushButton.h"
#include "face/RowPlace.h"
#include "face/SceneLevels.h"
#include "face/Sheet.h"
#include "face/SpriteWriter.h"
#include "face/ToneModel.h"
#include "face/TunerFace.h"
#include "face/console/After.h"
#include "face/console/CabinetFiles.h"
#include "face/console/ConsoleExporter.h"
#include "face/console/ConsoleLook.h"
#include "face/console/ConsolePlaces.h"
#include "face/console/ConsoleRules.h"
#include "face/console/ConsoleTone.h"
#include "face/console/HoverSpot.h"
#include "face/console/MidiPolling.h"
#include "face/console/Pulse.h"
#include "face/console/TapTempo.h"
#include "face/sources/GateLearner.h"
#include "face/sources/HumLearner.h"
#include "face/sources/LoadBreakdown.h"
#include "face/sources/TunerFaceSource.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

class AmpProcessor;
struct Product;
class Workspace;
namespace channels
{
class Channels;
class Engine;
class Presets;
struct Selector;
} // namespace channels

namespace face
{
/** The editor base of the drawn-console amps: a drawn picture on a 1672 x 941 design stage
    with the standard parts laid over it, the whole stage scaled into the window with black
    bars where the aspect differs. */
class Console : public juce::AudioProcessorEditor,
                public juce::FileDragAndDropTarget,
                public juce::Timer,
                public ConsoleRules
{
public:
    using Row = RowPlace;
    using ToneModel = face::ToneModel;

    using Pulse = face::Pulse;
    using After = face::After;
    using HoverSpot = face::HoverSpot;

    /** The look the console takes from its amp (face/console/ConsoleLook.h). */
    using Look = ConsoleLook;

    /** One piece of the console's art for the web export. */
    struct Sprite
    {
        juce::String name;
        juce::Image image;
    };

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
    /** The menu of register key n: copies of its sound to each other register. */
    void showRegisterMenu (int n);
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
    /** The preset menu at the preset reading. */
    void showPresetMenu();
    /** What a preset menu choice does, with the names, current preset and whether its file
        existed as the menu opened. */
    void choosePreset (int result, const juce::StringArray& names, const juce::String& current, bool known);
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
    /** The menu of drawn cabinets (lineups that draw theirs). */
    void showDrawnCabs();
    /** The cabinet panel's keys on the user's files (CabinetFiles: add, rename, trash, save);
        each but the drop's addCabinets first ends a tap sequence. */
    void chooseCabsToAdd();
    void addCabinets (const juce::StringArray& files);
    void renameCab();
    void removeCab();
    void saveCab();
    /** Binds the six tone knobs to the current channel's tone parameters. */
    void bindToneKnobs();
    /** The cabinet menu that a right press on the cabinet legend or slider opens. */
    void showCabinetMenu();
    /** Switches the cabinet on or off and rewrites its legend. */
    void switchCabinet();

    // ---- Effect, tuner, gate and output menus; the delay legends and tap tempo
    /** The reverb types and, where the product has one, the reverb's place, at the reverb legend. */
    void showReverbMenu();
    /** The delay divisions, with the host's tempo in a plug-in, at the division legend. */
    void showDelayMenu();
    /** Adds the divisions (ids 1 … 13, the current one ticked) and, in a plug-in, a greyed line
        with the host's tempo. */
    void addDelayDivisions (juce::PopupMenu& menu);
    /** Sets the delay division (0 … 12) as one complete gesture; nothing out of range. */
    void chooseDelayDivision (int index);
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

    /** The tuner menu at the pointer: on, mute, the reference pitch and the display. */
    void showTunerMenu();
    /** The tuner menu's items, for a menu of an editor's own that offers them. */
    juce::PopupMenu tunerMenu();
    /** The gate menu at the pointer: learn, on, threshold, closing and muting point. */
    void showGateMenu();
    /** The limiter menu at the pointer: on and the ceilings. */
    void showOutputMenu();
    /** Adds the "TURBO OUTPUT" section of boost levels. */
    void addBoostLevels (juce::PopupMenu& menu);
    /** A menu of the boost levels alone at the pointer, for the amp editors' turbo controls. */
    void showBoostMenu();
    /** The tuner face's lit and muted flags from tuner_on and tuner_mute. */
    void refreshTunerFace();
    /** Ends a gate learn under way (the glass hears it ended without a result), then starts
        the hum learn. */
    void startHumLearn();

    // ---- Settings, input and drive menus; capture saving
    /** The settings menu at the mouse pointer: the window sections, the input line, how the
        drive turns, the stereo mode, the gate, the MIDI panel in a program and the demo. */
    void showSettingsMenu();
    /** The input lines at the mouse pointer, or the settings menu when there are none. */
    void showInputMenu();
    /** Adds the input items, under an "IN" header naming the choice when asked; false when
        there is nothing to choose (one input channel and no program inputs). */
    bool addInputLines (juce::PopupMenu& menu, bool withHeader);
    /** What the input choice is: the program's routing, "both, in Stereo", or the line. */
    juce::String inputSummary() const;
    /** Stores how the drive knob turns and brings smoothing in line as one history step. */
    void setDriveSnaps (bool inSteps);
    /** The demo's "Play": stops a playing demo at its start, else plays (the first track
        when none was chosen yet). */
    void playDemo();
    /** Loads the demo track and plays it, whether or not the demo was playing. */
    void selectDemoTrack (int index);
    /** The drive menu at the mouse pointer: how the drive turns and saving the capture. */
    void showDriveMenu();
    /** Offers to save the capture playing now as a plain model file; nothing when none plays. */
    void saveCapture();
    /** A menu item whose action runs on the console while it lives. */
    juce::PopupMenu::Item choiceItem (const juce::String& text, int itemId, bool ticked, std::function<void (Console&)> action);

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
    /** Adds a menu item running the action on the console while it lives. Its id counts the
        menu's items that are not separators, plus 1. */
    void addChoice (juce::PopupMenu& menu, const juce::String& text, bool ticked, std::function<void (Console&)> action,
                    bool enabled = true);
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

    // ---- What the amp editors and the tests reach of the console
    /** The product's processor; its channel engine and memory, null for a product without them. */
    AmpProcessor& processor() const noexcept { return processor_; }
    channels::Engine* engine() const noexcept { return engine_; }
    channels::Channels* channels() const noexcept { return channels_; }
    /** What the console keeps of its amp's places and look. */
    const Places& places() const noexcept { return places_; }
    const Look& look() const noexcept { return look_; }
    /** The pieces of art the web export writes as sprites. */
    std::vector<Sprite>& sprites() noexcept { return sprites_; }
    /** The design stage and the standard parts on it. */
    juce::Component& stage() noexcept { return stage_; }
    Picture* picture() const noexcept { return picture_.get(); }
    NameTag& nameTag() noexcept { return nameTag_; }
    ArtKnob& drive() noexcept { return drive_; }
    const std::array<std::unique_ptr<ArtKnob>, 6>& toneKnobs() const noexcept { return toneKnobs_; }
    const std::array<std::unique_ptr<HoverSpot>, 6>& toneSpots() const noexcept { return toneSpots_; }
    /** 0 HIGHPASS, 1 LOWPASS, 2 … 7 the selector keys. */
    const std::array<std::unique_ptr<PushButton>, 8>& keys() const noexcept { return keys_; }
    PushButton& undoKey() noexcept { return undoKey_; }
    PushButton& redoKey() noexcept { return redoKey_; }
    const std::array<std::unique_ptr<PushButton>, 4>& registerKeys() const noexcept { return registerKeys_; }
    /** Reverb mix, delay mix, cabinet. */
    const std::array<std::unique_ptr<PlateSlider>, 3>& sliders() const noexcept { return sliders_; }
    Legend& reverbLegend() noexcept { return reverbLegend_; }
    Legend& cabinetLegend() noexcept { return cabinetLegend_; }
    Legend& tempoLegend() noexcept { return tempoLegend_; }
    Legend& divisionLegend() noexcept { return divisionLegend_; }
    Legend& bpmLegend() noexcept { return bpmLegend_; }
    ColumnFader& inFader() noexcept { return inFader_; }
    ColumnFader& outFader() noexcept { return outFader_; }
    SegmentMeter& inMeter() noexcept { return inMeter_; }
    SegmentMeter& outMeter() noexcept { return outMeter_; }
    const std::array<std::unique_ptr<Lamp>, 4>& lamps() const noexcept { return lamps_; }
    Legend& gateLegend() noexcept { return gateLegend_; }
    Legend& limiterLegend() noexcept { return limiterLegend_; }
    TunerFace& tunerFace() noexcept { return tunerFace_; }
    GateLearner& gateLearner() noexcept { return gateLearner_; }
    HumLearner& humLearner() noexcept { return humLearner_; }
    LearnGlass& learnGlass() noexcept { return learnGlass_; }
    Emblem& emblem() noexcept { return emblem_; }
    Legend& versionLegend() noexcept { return versionLegend_; }
    mirelka::appkit::VersionBadge* badge() const noexcept { return badge_.get(); }
    Legend& loadLegend() noexcept { return loadLegend_; }
    Legend& memoryLegend() noexcept { return memoryLegend_; }
    Legend& presetLegend() noexcept { return presetLegend_; }
    /** The sheet shown over the editor; null when none is. */
    Sheet* sheet() const noexcept { return sheet_.get(); }
    /** Lets the sheet go at once, where a dismissal waits a turn of the message loop. */
    void closeSheet() noexcept { sheet_.reset(); }
    /** The product's presets; null without channels. */
    channels::Presets* presets() const noexcept { return presets_.get(); }
    /** The one-shot delay (a tap sequence's end), the readings' pulse and the hint's hiding. */
    After& after() noexcept { return taps.closing(); }
    Pulse& pulse() noexcept { return pulse_; }
    After& sayHide() noexcept { return sayHide_; }
    /** Tap tempo: a sequence open, its intervals so far; a test's seams. */
    bool gesturePending() const noexcept { return taps.pending(); }
    void setGesturePending (bool open) noexcept { taps.setPending (open); }
    const std::vector<double>& tapIntervals() const noexcept { return taps.intervals(); }
    /** The drive knob snaps to the capture steps; a channel fix-up is posted. */
    bool driveSnaps() const noexcept { return driveSnaps_; }
    bool fixPending() const noexcept { return fixPending_; }
    /** The tone knobs' bindings and the ids they were made for (empty: unbound). */
    const std::array<std::unique_ptr<juce::ParameterAttachment>, 6>& toneAttachments() const noexcept
    {
        return toneAttachments_;
    }
    const std::array<juce::String, 6>& toneBound() const noexcept { return toneBound_; }
    /** The current channel's selector keys, tone model and the keys' hover names. */
    const std::vector<SelectorEntry>& selectorEntries() const noexcept { return selectorEntries_; }
    /** Replaces the selector keys' entries, for a test that lays out its own. */
    void setSelectorEntries (std::vector<SelectorEntry> entries) { selectorEntries_ = std::move (entries); }
    const ToneModel& toneModel() const noexcept { return toneModel_; }
    const std::array<juce::String, 8>& keyNames() const noexcept { return keyNames_; }
    /** Renames a key's hover name (0 … 7), for an editor that gives a reserved key its own. */
    void nameKey (size_t key, const juce::String& name) { keyNames_.at (key) = name; }
    /** The keys taken out of the selectors' pool (reserveKey). */
    const std::array<bool, 8>& reservedKeys() const noexcept { return reservedKeys_; }
    /** Ticks of the reading timer since construction (the construction's own call is 0). */
    int ticks() const noexcept { return ticks_; }
    /** Test seams: where a channel's selectors and tone knobs come from, the taps' clock
        and the memory reading's source. */
    void setSelectorsOf (std::function<std::vector<channels::Selector> (int channel)> source)
    {
        selectorsOf_ = std::move (source);
    }
    void setToneKnobsOf (std::function<std::vector<std::pair<juce::String, juce::String>> (int channel)> source)
    {
        toneKnobsOf_ = std::move (source);
    }
    void setTapClock (std::function<double()> clock) { taps.setClock (std::move (clock)); }
    void setMemoryMegabytes (std::function<double()> source) { memoryMegabytes_ = std::move (source); }


protected:
    /** Writes the pictures of one shot and records it: writePosters with the exporter's posing window
        and hidden parts. */
    virtual void writeShot (const juce::File& folder, const juce::String& name, const juce::Image& still,
                            const juce::Image& live);

private:
    AmpProcessor& processor_;
    /** The console product's channel engine and memory; null for a product without one. */
    channels::Engine* const engine_;
    channels::Channels* const channels_;

    Places places_;
    std::vector<Sprite> sprites_;
    Look look_;

    /** The 1672 x 941 design stage that holds every part, scaled into the window. */
    juce::Component stage_;
    std::unique_ptr<Picture> picture_;
    NameTag nameTag_;

    ArtKnob drive_;
    std::array<std::unique_ptr<ArtKnob>, 6> toneKnobs_;
    std::array<std::unique_ptr<HoverSpot>, 6> toneSpots_;
    /** 0 HIGHPASS, 1 LOWPASS, 2 … 7 the selector keys. */
    std::array<std::unique_ptr<PushButton>, 8> keys_;
    PushButton undoKey_ { "UNDO" }, redoKey_ { "REDO" };
    std::array<std::unique_ptr<PushButton>, 4> registerKeys_;
    /** Reverb mix, delay mix, cabinet. */
    std::array<std::unique_ptr<PlateSlider>, 3> sliders_;
    Legend reverbLegend_, cabinetLegend_, tempoLegend_, divisionLegend_, bpmLegend_;
    Pulse pulse_;
    ColumnFader inFader_, outFader_;
    /** The drive knob snaps to the capture steps ("drive_steps"). */
    bool driveSnaps_ = false;
    SegmentMeter inMeter_, outMeter_;
    std::array<std::unique_ptr<Lamp>, 4> lamps_;
    Legend gateLegend_, limiterLegend_;
    TunerFaceSource tunerSource_;
    TunerFace tunerFace_;
    GateLearner gateLearner_;
    HumLearner humLearner_;
    LearnGlass learnGlass_;
    Emblem emblem_;
    Legend versionLegend_;
    std::unique_ptr<mirelka::appkit::VersionBadge> badge_;
    Legend loadLegend_;
    std::unique_ptr<Sheet> sheet_;
    Legend memoryLegend_, presetLegend_;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments_;
    /** The product's presets; null without channels. */
    std::unique_ptr<channels::Presets> presets_;
    /** A channel fix-up is posted and has not run yet. */
    bool fixPending_ = false;
    /** The tone knobs' bindings and the ids they were made for (empty: unbound). */
    std::array<std::unique_ptr<juce::ParameterAttachment>, 6> toneAttachments_;
    std::array<juce::String, 6> toneBound_;

    std::vector<SelectorEntry> selectorEntries_;
    /** Where a channel's selectors come from: the channel's device, or a test's script. */
    std::function<std::vector<channels::Selector> (int channel)> selectorsOf_;
    /** A channel's tone knobs as (name, parameter id) in knob order, for the tone model and
        the MIDI map; empty takes the channel's own. A test seam, like selectorsOf. */
    std::function<std::vector<std::pair<juce::String, juce::String>> (int channel)> toneKnobsOf_;
    std::array<bool, 8> reservedKeys_ {};
    /** The current channel's tone model. */
    ToneModel toneModel_;

    /** The number of the latest momentary hint. */
    int sayGeneration_ = 0;
    /** Hides the momentary hint when the newest one's time is up. */
    After sayHide_;
    /** The keys' hover names: HIGHPASS and LOWPASS where the face has them, the selector keys' own. */
    std::array<juce::String, 8> keyNames_;

    /** The memory in use in megabytes: the working set in a program, 0 in a plug-in. */
    std::function<double()> memoryMegabytes_;
    /** Ticks of the reading timer since construction (the construction's own call is 0). */
    int ticks_ = 0;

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
    void showMenuFor (juce::Point<float> stagePoint, bool onStage);
    void showAtMouse (juce::PopupMenu menu);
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
