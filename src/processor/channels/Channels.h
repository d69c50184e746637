#pragma once

#include "capture/rig/Rig.h"
#include "processor/Lineup.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <vector>

class AmpProcessor;

namespace channels
{
/** The tone values of a channel by knob position; absent where the channel has no knob. */
using Tones = std::array<std::optional<float>, 6>;

/** One selector of a channel: a generic control of the device's first capture stage. */
struct Selector
{
    /** Its place in the channel's selector list (0 or 1); its parameter is preamp_sel<index + 1>. */
    int index = 0;
    /** The control's name. */
    juce::String name;
    /** The control's values, in order. */
    juce::StringArray positions;
    /** The position that applies to the channel. */
    int position = 0;
    /** The lineup holds this selector at its position. */
    bool fixed = false;
};

/** The tone controls of a device sorted by what they do; indices refer to the classified list. */
struct ControlClasses
{
    /** Continuous knobs (sweep 1 or more). */
    std::vector<int> swept;
    /** Switches of named positions that carry filter sections. */
    std::vector<int> stepped;
    /** The first control that only raises the level; -1 when none. */
    int boost = -1;

    /** Sorts a list of tone controls. */
    static ControlClasses classify (const std::vector<device::ToneControl>& controls);
    /** Neither swept nor stepped controls. */
    bool isEmpty() const noexcept { return swept.empty() && stepped.empty(); }
};

/** What an import of user impulse responses brought. */
struct ImportResult
{
    /** New entries in the list. */
    int count = 0;
    /** Index of the first new entry; -1 when none. */
    int first = -1;
    /** File names of impulse responses refused for their size. */
    juce::StringArray tooLarge;
    /** File names of dropped items not taken whole: more files than one import adds, or
        folders deeper than it enters. */
    juce::StringArray leftOut;
};

/** The most files one import of the console adds, and the folder levels it enters. */
inline constexpr int consoleDropFiles = 256;
inline constexpr int consoleDropDepth = 8;

/** The per-channel memory of a console amp: which parameters belong to a channel, their
    values for every channel (kept in the parameter tree, so they travel with the plug-in
    state and the undo history), switching the live parameters between channels, and the
    device, selectors and cabinet of the current channel. Owned by the product engine.
    Message thread only. */
class Channels
{
public:
    /** Builds the per-channel parameter set of the lineup and reads the impulse-response list. */
    Channels (AmpProcessor& processor, const Lineup& lineup);

    // ---- State and switching

    /** The channel now playing, clamped to the lineup; 0 without a channels node. */
    int currentChannel() const;
    /** The channels node of the parameter tree; invalid when there is none. */
    juce::ValueTree channelState() const;
    /** The parameter tree holds a channels node. */
    bool hasChannelState() const;
    /** The channels node, created (on the default channel) when missing. */
    juce::ValueTree ensureState();
    /** First use: creates the node on the channel whose device is chosen, or the default one;
        false when the node already exists. */
    bool initState();
    /** Stores the channel being left and plays channel n; false (nothing changed) for the
        current channel and for a channel whose device is missing from the library. */
    bool select (int n);
    /** Makes device, selectors and cabinet agree with the current channel. */
    void applyChannel();
    /** The channel a lever position for n lands on: the member of a pair last played. */
    int resolveChannel (int n) const;
    /** The whole channels state as a preset stores it; the live node is left as it is. */
    juce::ValueTree snapshot();
    /** The value the lineup presets for a parameter of a channel that never stored it. */
    float lineupValue (int channel, const juce::String& id) const;

    // ---- Parameter operations

    /** Sets a parameter by its plain value, telling the host only of real changes; unknown ids are ignored. */
    void setParameter (const juce::String& id, float plain);
    /** A parameter's plain value, snapped; 0 for an unknown id. */
    float parameterValue (const juce::String& id) const;
    /** Voicing switch k (0 fat, 1 bright, 2 depth, 3 presence) of the current channel. */
    bool switchOn (int k) const;
    /** Sets voicing switch k of the current channel. */
    void setSwitch (int k, bool on);
    /** A property of the channels node; void when missing. */
    juce::var channelValue (const juce::Identifier& key) const;
    /** Writes a property of the channels node unless it already holds v. */
    void setChannelValue (const juce::Identifier& key, const juce::var& v);
    /** A property the current channel keeps for itself (in its pair's own node); void when missing. */
    juce::var ownValue (const juce::Identifier& key) const;
    /** Writes a property the current channel keeps for itself unless it already holds v. */
    void setOwnValue (const juce::Identifier& key, const juce::var& v);
    /** The current channel's tone values by knob position. */
    Tones currentTones() const;
    /** Gives channel's tone parameters the values by position, the lineup's values elsewhere. */
    void applyTones (int channel, const Tones& values);
    /** Sets the selectors the lineup fixes for the channel, and its amp blend when it has one. */
    void applySelectors (int channel);
    /** The cabinet is switched on. */
    bool cabOn() const;
    /** Switches the cabinet on or off. */
    void setCabOn (bool on);
    /** The knob position (0..5) of the channel whose tone parameter is id; -1 for none. */
    int toneIndexOf (int channel, const juce::String& id) const;

    /** The parameters stored per channel. */
    const juce::StringArray& perChannelParameterIds() const noexcept { return perChannelIds; }
    /** Every tone parameter any channel uses. */
    const juce::StringArray& toneParameterIds() const noexcept { return toneIds; }
    /** The lineup this object keeps the channels of. */
    const Lineup& channelLineup() const noexcept { return lineup; }

    // ---- Device controls

    /** Index of the channel's device in the library; -1 when missing. */
    int deviceIndex (int channel) const;
    /** Copies of the first six tone controls of the device's first capture stage. */
    std::vector<device::ToneControl> deviceControls (int channel) const;
    /** The parameter of tone knob position k; empty for none. */
    juce::String toneParameterId (int channel, int k) const;
    /** The names of the channel's tone knobs. */
    juce::StringArray knobNames (int channel) const;
    /** The channel's tone controls in knob order. */
    std::vector<device::ToneControl> orderedControls (int channel) const;
    /** The channel's selectors, at most two. */
    std::vector<Selector> channelSelectors (int channel) const;
    /** Bass products: the parameter of the channel's k-th stepped control; empty otherwise. */
    juce::String steppedMeasId (int channel, int k) const;
    /** Bass products: the parameter of the channel's boost control; empty otherwise. */
    juce::String boostMeasId (int channel) const;
    /** Position of the knob named for a role (0 bass, 1 middle, else treble); -1 for none. */
    int knobIndexOf (int channel, int role) const;
    /** The product is a bass amp. */
    bool isBass() const;

    // ---- Cabinets and user impulse responses (ChannelCabinets.cpp)

    /** The current channel's cabinet slot. */
    int drawnCabinet() const;
    /** Chooses slot n for the current channel and requests its synthesis. */
    void selectCabinet (int n);
    /** Catalogue name of lineup cabinet n. */
    juce::String cabinetName (int n) const;
    /** Description text of lineup cabinet n. */
    juce::String cabinetDescription (int n) const;
    /** Requests the synthesis of a description unless it is in effect or pending. */
    void requestDrawn (const juce::String& description);
    /** The drawn description in effect or pending. */
    juce::String drawnDescription();
    /** Requests a live preview of slot n. */
    void previewCabinet (int n);
    /** The channels-node key of lineup cabinet n's description. */
    static juce::Identifier slotKey (int n);

    /** Reads the impulse-response list again. */
    void loadUserIrs();
    /** The impulse-response files offered, full paths: the factory entries, then the user's. */
    const juce::StringArray& userIrPaths() const noexcept { return irPaths; }
    /** How many leading userIrPaths entries are factory entries. */
    int factoryIrEntries() const noexcept { return factoryIrCount; }
    /** The list entry in use; -1 when none. */
    int userIrIndex();
    /** Name of the user impulse response in use; empty for none. */
    juce::String userIrInUse() const;
    /** The entry in use no longer matches the processor state. */
    bool userIrChanged();
    /** Content id of entry i. */
    juce::String userIrId (int i);
    /** Loads entry n unless it is in use. */
    void selectUserIr (int n);
    /** Loads the entry of that name, else the default entry. */
    void selectUserIrNamed (const juce::String& name);
    /** The lineup's default entry; -1 for an empty list. */
    int defaultUserIr() const;
    /** Factory entry n relative to the factory IR folder; empty otherwise. */
    juce::String factoryIrName (int n) const;
    /** Points the processor's impulse-response labels at a file. */
    void relabelUserIr (const juce::String& path);
    /** Moves user entry n to the trash and lets the channels that kept it take the default;
        false, with the reason in words when asked, when refused or failed. */
    bool removeUserIr (int n, juce::String* whyNot = nullptr);
    /** Renames user entry n inside its folder and in every channel that kept it; false when
        refused or failed. */
    bool renameUserIr (int n, const juce::String& newName);
    /** Copies files into the user IR folder. */
    ImportResult importUserIrs (const juce::StringArray& paths);
    /** Forgets the drawing last asked for, which a restored sound has dropped. */
    void forgetRequestedDrawing() noexcept { pendingDescription = {}; }

private:
    /** Cached content id of a list entry. */
    struct IrId
    {
        juce::String id;
        bool known = false;
    };

    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    int clampChannel (int n) const noexcept;
    int pairBase (int n) const noexcept;
    const LineupChannel& entryOf (int channel) const;
    const device::RigStage* firstCaptureStage (int channel) const;
    void storeChannelState (juce::ValueTree child);
    void applyChannelState (int channel, const juce::ValueTree& child);
    void applyDevice();
    static juce::ValueTree channelNode (juce::ValueTree node, int i, bool create);

    AmpProcessor& processor;
    const Lineup& lineup;
    juce::StringArray perChannelIds;
    juce::StringArray toneIds;
    // The impulse-response list and the drawn-cabinet request memory.
    juce::StringArray irPaths;
    int factoryIrCount = 0;
    std::vector<IrId> irIdCache;
    juce::String pendingDescription;
    juce::String requestedFrom;
};
} // namespace channels
