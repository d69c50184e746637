#pragma once

#include "appkit/SharedTimer.h"
#include "editor/widgets/BlockFrame.h"
#include "editor/widgets/Guard.h"
#include "editor/widgets/VoicingSelector.h"
#include "editor/widgets/ZoneSwitch.h"
#include "appkit/ui/IrWaveView.h"
#include "face/Covering.h"
#include "face/LayerCache.h"
#include "face/Spectrum.h"
#include "panel/Catalogue.h"
#include "panel/Setup.h"
#include "synth/Cabinets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class AmpProcessor;

/** The CAB panel: the cabinet's response with its filters, a sketch of a drawn cabinet over it
    and the spectra entering and leaving the cabinet behind it; the title names the cabinet and
    opens the cabinet menu; a row of slots with arrows steps through the catalogue, a second
    one through the user's response files once there are any; files dropped on it are added to
    the user folder. Bass products add a MIX rail. Message thread. */
class CabinetBlock : public BlockFrame, public juce::FileDragAndDropTarget, private mirelka::appkit::SharedTimer
{
public:
    /** An arrow beside a slot row. */
    class Step : public juce::Component
    {
    public:
        Step();
        ~Step() override;
        int direction = 1;
        std::function<void (int)> onStep;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
    };

    /** The drawn cabinet over the response; clicks pass through to the view. It is kept as a
        picture, since the response under it repaints with its live spectra. */
    class Sketch : public juce::Component, public face::CoversBelow
    {
    public:
        explicit Sketch (const pallon::Panel::Catalogue& catalogue);
        ~Sketch() override;
        /** Shows another box (-1 none) and set-up. */
        void show (int boxIndex, const pallon::Panel::Setup& boxSetup);
        /** What it shows; written through show. */
        int index = -1;
        pallon::Panel::Setup setup;
        void paint (juce::Graphics& g) override;
        /** How often the drawing was painted into its picture. */
        int drawings() const noexcept { return picture.paints(); }
        /** The picture's covered part: every paint draws it first. */
        juce::RectangleList<int> coveredArea (float pixelScale) const override
        {
            return picture.coveredArea (getWidth(), getHeight(), pixelScale);
        }

    private:
        const pallon::Panel::Catalogue& catalogue;
        face::LayerCache picture;
    };

    /** A filter switch with its caption and its parameter binding. */
    struct FilterToggle
    {
        ZoneSwitch toggle;
        juce::Label caption;
        std::unique_ptr<juce::ParameterAttachment> attachment;
    };

    /** Where an applied description came from: list 0 none, 1 catalogue, 2 built-in presets,
        3 saved presets; a saved preset's name is its file's full path. */
    struct ListChoice
    {
        int list = 0;
        int index = -1;
        juce::String name;
    };

    explicit CabinetBlock (AmpProcessor& processor);
    ~CabinetBlock() override;

    /** A right click on the response opens the frame's menu instead of the view's. */
    void pictureMenuIsBlockMenu();

    /** The current choice's place in the block's list: catalogue entries, then user files; -1. */
    int currentIndex() const;
    /** Applies entry n of the block's list. */
    void select (int n);
    /** Applies a description chosen from the menu, remembering where it came from. */
    void choosePreset (const ListChoice& choice, const pallon::State& state);
    /** Steps through the catalogue part or the user part of the list, wrapping around. */
    void step (bool userList, int delta);
    /** Steps within the part that holds the current choice (the editor's arrow keys). */
    void stepCurrent (int delta);
    /** Reads the user's response files again; shows or hides the user row. */
    void rescanUserIrs();
    /** Shows the current choice: title, slots, sketch, response. */
    void refresh (bool force, bool reapplyTrim);
    /** Where a description comes from: the remembered list first, then catalogue, built-ins, presets. */
    ListChoice locate (const pallon::State& state, const device::Cabinets::List& presets) const;
    /** The saved presets: the kind's own cabinet folder, then the builder program's. */
    device::Cabinets::List presetList() const;
    /** The cabinet menu; fills files and presets so that its ids can be resolved. */
    static juce::PopupMenu irMenu (const AmpProcessor& processor, std::vector<juce::File>& files,
                                   device::Cabinets::List* presets);
    /** Shows the cabinet menu under the title and applies its answer. */
    void showIrMenu();
    /** What a cabinet-menu answer does, with the files and presets the menu was built with. */
    void applyIrMenuResult (int id, const std::vector<juce::File>& files, const device::Cabinets::List& presets);
    /** A drawn cabinet named by its parts, for one that no list names. */
    juce::String composedDescription (const pallon::State& state) const;
    /** Writes the filter and trim parameters into the response view and keeps the trim mode
        in step with them. */
    void syncView();
    /** Reads the trim mode from cab_trim_on and cab_trim: a value within 1 ms of a fixed time
        reads as that time, any other as a timed trim of its own length; the manual mode
        holds while it is chosen. */
    void deriveTrimMode();
    /** The TRIM menu at the mouse: off, manual, the fixed times the response is long enough
        for, and the phase switch. */
    void showTrimMenu();
    /** What a trim-menu answer does (ids of trimMenu). */
    void applyTrimChoice (int id);
    /** The trim menu as showTrimMenu shows it, before the block's power item. */
    juce::PopupMenu trimMenu() const;

    /** The trim follows no time (0), one of the fixed times or a time set from elsewhere (1),
        or the dragged marker (2). */
    enum TrimMode
    {
        trimOff = 0,
        trimTimed = 1,
        trimManual = 2
    };
    int trimModeNow() const { return trimMode; }
    /** The timed mode's length in ms. */
    double trimTime() const { return trimMs; }

    void layoutBody (juce::Rectangle<int> body) override;
    void paintBody (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics& g) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** One 33 ms tick: the choice, the user folder every 90 ticks while showing, the spectra. */
    void timerCallback() override;

    // The parts, for the editor and for tests.
    const juce::String& titleText() const { return title; }
    VoicingSelector& titleButton() { return irSelector; }
    mirelka::appkit::IrWaveView& view() { return waveView; }
    Sketch& sketchView() { return sketch; }
    CabinetSlots& catalogueRow() { return catalogueSlots; }
    CabinetSlots& userRow() { return userSlots; }
    Step& arrow (bool userList, int direction);
    FilterToggle& filterToggle (int i) { return toggles[(size_t) i]; }
    GuardRail* mix() { return mixRail.get(); }
    const std::vector<juce::File>& userFiles() const { return userIrFiles; }
    const ListChoice& remembered() const { return chosen; }
    bool isDragHovering() const { return dragHover; }
    face::SpectrumAnalyser& analyser (int i) { return *spectra[(size_t) i]; }
    /** How often the user folder was scanned. */
    int userScans() const { return scans; }

private:
    int catalogueSize() const;
    const device::Cabinets::List& catalogue() const;
    juce::String entryName (const ListChoice& where, const device::Cabinets::List& presets) const;
    juce::String relativeToUserFolder (const juce::File& file) const;
    void paintSpectra (juce::Graphics& g, juce::Rectangle<float> area) const;
    void setParameter (const char* id, float plain);

    bool showsCurrentResponse() const;

    juce::String lastIrKey;
    int trimMode = trimOff;
    double trimMs = 0.0;
    bool applyingTrim = false; // a menu choice writes the trim: its echoes must not derive the mode
    bool lastTrimOn = false;
    juce::String title;
    AmpProcessor& processor;
    const int& kind;
    const pallon::Panel::Catalogue& panelSetup;
    std::unique_ptr<GuardRail> mixRail;
    CabinetSlots catalogueSlots;
    Step cataloguePrev, catalogueNext;
    CabinetSlots userSlots;
    Step userPrev, userNext;
    ListChoice chosen;
    int rescanCountdown = 0;
    int scans = 0;
    std::vector<juce::File> userIrFiles;
    bool dragHover = false;
    VoicingSelector irSelector;
    mirelka::appkit::IrWaveView waveView;
    Sketch sketch;
    std::array<FilterToggle, 3> toggles;
    std::unique_ptr<juce::ParameterAttachment> irAttachment;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> viewAttachments;
    std::array<std::unique_ptr<face::SpectrumAnalyser>, 2> spectra;
    face::SpectraShown spectraShown;
    // The product's spectra setting, read by the timer and the paint, looked up once: its cell
    // stays where it is.
    const std::atomic<bool>* spectraSetting = nullptr;
};
