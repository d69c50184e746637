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
#include "face/Sheet.h"
#include "face/ToneModel.h"
#include "face/TunerFace.h"
#include "face/console/After.h"
#include "face/console/ConsoleLook.h"
#include "face/console/ConsolePlaces.h"
#include "face/console/ConsoleTone.h"
#include "face/console/HoverSpot.h"
#include "face/console/Pulse.h"
#include "face/sources/GateLearner.h"
#include "face/sources/HumLearner.h"
#include "face/sources/TunerFaceSource.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class AmpProcessor;
namespace channels
{
class Channels;
class Engine;
class Presets;
struct Selector;
} // namespace channels

namespace face
{
/** What a console is made of: its processor and the channel engine behind it, the places and
    look it keeps, the design stage with the standard parts on it, and the state those parts
    show (the tone knobs' bindings, the selector keys, the readings' counters). The console
    builds on this record and alone writes it; the amp editors and the tests read it. */
class ConsoleParts
{
public:
    /** One piece of the console's art for the web export. */
    struct Sprite
    {
        juce::String name;
        juce::Image image;
    };

    /** Makes the parts over the processor from the places and the look's art; the console
        places and binds them. */
    ConsoleParts (AmpProcessor& processor, std::unique_ptr<Picture> picture, const ConsolePlaces& places,
                  const ConsoleLook& look);
    ~ConsoleParts();

    /** The product's processor; its channel engine and memory, null for a product without them. */
    AmpProcessor& processor() const noexcept { return processor_; }
    channels::Engine* engine() const noexcept { return engine_; }
    channels::Channels* channels() const noexcept { return channels_; }
    /** What the console keeps of its amp's places and look. */
    const ConsolePlaces& places() const noexcept { return places_; }
    const ConsoleLook& look() const noexcept { return look_; }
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
    /** The readings' pulse and the hint's hiding. */
    Pulse& pulse() noexcept { return pulse_; }
    After& sayHide() noexcept { return sayHide_; }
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
    void setMemoryMegabytes (std::function<double()> source) { memoryMegabytes_ = std::move (source); }

private:
    friend class Console;
    friend class ConsoleExporter;

    AmpProcessor& processor_;
    /** The console product's channel engine and memory; null for a product without one. */
    channels::Engine* const engine_;
    channels::Channels* const channels_;

    ConsolePlaces places_;
    std::vector<Sprite> sprites_;
    ConsoleLook look_;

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

    JUCE_DECLARE_NON_COPYABLE (ConsoleParts)
};
} // namespace face
