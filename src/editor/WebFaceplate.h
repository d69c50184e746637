#pragma once

#include "capture/device/DeviceLibrary.h"
#include "synth/IrLists.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AmpEditor;
class AmpProcessor;
class CabinetBlock;
class DelayBlock;
class Knob;
class ReverbBlock;
class RiffPlayer;
class VoicingSelector;
class VolumeColumn;

/** The flagship editor written to a folder for a web page: "places.json" (the document),
    "cabin.png" and "cabin@1x.png" (the whole editor at twice and once the stage units), the
    sprites under "sprites/" and "done.txt", written last. Rectangles are in stage units, the
    editor's unzoomed pixels. The export puts the processor and the editor into one fixed
    state first (freeze) and back afterwards (thaw), so every export looks the same whatever
    the user had set. Lives for one export. Developer tooling: `VARNELAMP_WEB_EXPORT` starts
    it, nothing in the editor reaches it. Message thread. */
class WebFaceplate
{
public:
    /** The milliseconds the developer switches wait after the editor opened. */
    static constexpr int delayMs = 3000;
    /** The most decimal places a number of the document carries. */
    static constexpr int documentDecimals = 15;

    /** For the editor (not owned) and its processor, into the folder. */
    WebFaceplate (AmpEditor& editor, const juce::File& folder);
    /** Releases the members and restores nothing: write thaws by itself. */
    ~WebFaceplate();

    /** Exports the editor into the folder 3000 ms later, only when the editor still exists
        then; the wait goes with the GUI when that shuts down first. */
    static void exportAfterOpening (AmpEditor& editor, const juce::File& folder);
    /** The live shot into the folder 3000 ms later, only when the editor still exists then:
        the direct-input recording played through the amp, then the editor shot while it
        plays (playAndShoot). The faceplate is kept until the GUI shuts down. */
    static void liveShotAfterOpening (AmpEditor& editor, const juce::File& shot, const juce::File& directInput);

    // The live shot: the riff looped through the amp in real time, the editor shot as it plays.
    /** The milliseconds the riff plays before the shot. */
    static constexpr int livePlayMs = 9000;
    /** Reads the riff, freezes, applies the live-shot switches, prepares the processor for the
        riff and starts its player; the shot follows livePlayMs later. A riff that cannot be
        read gives "no riff: " and its path in "done.txt" and ends the shot, nothing frozen;
        a folder that cannot be made gets nothing and ends it too. */
    void playAndShoot (const juce::File& riff);
    /** The editor and the amp set from the VARNELAMP_LIVE_SHOT_ switches: width, device,
        glyphs, open, picture, the shot's settings, compressor, drive, loudness tag and
        spectra, then the editor fitted. */
    void applyLiveSwitches();
    /** The shot: "live.png" at the switches' scale and "live-16x9.png", then the player
        stopped, the processor given back to its host, "done.txt" and the end. */
    void shootLive (RiffPlayer& player);
    /** The riff's player while the shot runs; null before. */
    RiffPlayer* livePlayer() const noexcept { return player.get(); }

    /** The whole export. Writes nothing at all when the folder cannot be made. */
    void write();
    /** The fixed state: block switches, tone, reverb, delay, cabinet and trims, the editor's
        rows, EQ row, demo strip, spectra, picture mode and loudness tag. */
    void freeze();
    /** Every parameter back (host told), the restorers last first, "AmpChannels" back. */
    void thaw();

    // The describers of the document's values; those not built yet answer an empty value.
    /** "places": where the amp, delay, reverb and cabinet blocks, the columns, the tuner, the
        emblem, the chrome, the layout strip and the footer lie, each control with its
        parameter; the live parts with their sprites, left out of the cabin; the poster
        patches. Every parameter it moves is back when it returns. */
    juce::var describePlaces();
    /** The reference sprites, stored at the end of "look": the gain, both mixes and every EQ
        band at their ends and default, the columns at three levels, the EQ curve with every
        band at its ends and middle. Everything moved is put back. */
    juce::var describeReferences();
    /** The control as it is now, as "ref-" + key + "-" + label + ".png" under the label. */
    void shootReference (juce::var& states, const juce::String& label, const juce::String& key, juce::Component& control);
    /** "posters": each pack of the entry holding the selected pack chosen in turn, the whole
        editor written at both scales, the device selector's sprite and the channel keys',
        lit for the pack's own key; the pack selected before is chosen again. Empty without
        such an entry, and nothing is chosen or written. */
    juce::var shootPosters();
    /** "device": that entry's name and one record per pack, naming the device sprites the
        posters write; void without such an entry. */
    juce::var describeDevice();
    /** "lineup": the entry's channels with the settings each opens with, the channel memory's
        rules, and the room, delay, cabinet and cut settings as they stand. */
    juce::var describeLineup();
    /** "look": the editor's colours, font and the drawing constants of its knob, EQ curve,
        meter column, shape view and tuner. The same in every export. */
    juce::var describeLook() const;

    // The controls' describers: each gives a place with what the page needs to show and move
    // the control itself, shoots the sprite it opens with and leaves it out of the cabin.
    /** A volume column: its parameter and name from its side, its fader travel, grip and
        meter in stage units, and "open-" + name + ".png". */
    juce::var describeColumn (VolumeColumn& column, const juce::String& name);
    /** A knob: its dial under the caption row, its look, range, value and default (when the
        parameter exists), its texts at every tenth of its travel, and "open-" + name + ".png". */
    juce::var describeKnob (Knob& knob, const juce::String& parameterId, const juce::String& name);
    /** A choice selector, a direct child of the block: one sprite per position, cut from the
        whole editor over the area the selector covers in any of them; the choices' texts are
        appended to texts. Void when there is no such parameter. The parameter ends where it was. */
    juce::var describeChoice (juce::Component& block, VoicingSelector& selector, const juce::String& parameterId,
                              const juce::String& prefix, const std::vector<int>& positions, juce::StringArray& texts);

    // The block parts' pictures in each state; every parameter moved is set back at once.
    /** The cabinet picture under its four cut states, stored in the target under the name at
        the position; cab_ir is already set to that cabinet. */
    void describeCabPictures (const juce::StringArray& names, int position, CabinetBlock& block, juce::var& target);
    /** The cabinet picture as it is now, under the state's label. */
    void shootCabPicture (juce::var& states, const juce::String& cabinet, const juce::String& label, CabinetBlock& block);
    /** A switch's place with its parameter, its off and on sprites and the one it opens with;
        left out of the cabin. */
    juce::var describeSwitch (juce::Component& toggle, const juce::String& parameterId, const juce::String& spriteName);
    /** The switch as it is now, under "on" or "off". */
    void shootSwitch (juce::var& states, bool on, const juce::String& spriteName, juce::Component& toggle);
    /** The reverb picture as it is now, under the name of type v; reverb_type is set to v. */
    void shootReverbPicture (juce::var& target, const juce::StringArray& names, int v, ReverbBlock& block);
    /** The delay comb as it is now, under n; delay_mix is set to n. */
    void shootDelayComb (juce::var& target, int n, DelayBlock& block);
    /** The place with "param" set to the id. */
    static juce::var withParam (juce::var place, const juce::String& parameterId);

    // The operations every describer shares.
    /** The component's area (its own coordinates; empty: the whole component) drawn at scale
        2 and written as a sprite; returns its relative path. */
    juce::String spriteOf (const juce::String& name, juce::Component& component, juce::Rectangle<float> area);
    /** Writes the image as "sprites/" + name and lists its opaque box; returns that path. */
    juce::String writeSprite (const juce::String& name, const juce::Image& image);
    /** Writes the image as PNG at the path under the folder, replacing a file there. */
    void writePng (const juce::String& relativePath, const juce::Image& image) const;
    /** The whole editor on a transparent image of the stage times s, whatever its zoom. */
    juce::Image renderEditor (float s) const;
    /** renderEditor (2) cut to the stage rectangle doubled, as an image of its own. */
    juce::Image cabinCrop (juce::Rectangle<float> stageArea) const;
    /** The component's area (empty: the whole component) as a place in stage units. */
    juce::var placeOf (const juce::Component& component, juce::Rectangle<float> area) const;
    /** Adds the place with its name to the poster patches, unless the component or a parent
        below the editor is hidden or under one unit wide or high. */
    void addPosterPatch (const juce::String& name, const juce::Component& component, juce::Rectangle<float> area);
    /** Whether the component and its parents below the editor are visible and at least a unit
        wide and high on the stage. */
    bool showsOnStage (const juce::Component& component) const;
    /** The parameter's text for its value (at most 64 characters); empty when it is missing. */
    juce::String paramText (const juce::String& id) const;
    /** The parameter's value in its own units, snapped; 0 when it is missing. */
    float paramPlain (const juce::String& id) const;
    /** Sets the normalised value, host told, keeping the first value met in savedValues. */
    void setParam (const juce::String& id, float normalised);
    /** setParam with the plain value snapped and converted. */
    void setParamPlain (const juce::String& id, float plain);
    /** setParam with the first whole step whose text is the text; nothing without one. */
    void setParamText (const juce::String& id, const juce::String& text);

    /** The stage: the editor at zoom 1, its content width plus 4 by its design height. */
    juce::Rectangle<int> stage() const;

    /** The editor being exported. */
    AmpEditor& editor;
    /** The editor's processor. */
    AmpProcessor& processor;
    /** The export folder. */
    const juce::File folder;
    /** Each parameter's normalised value before the export first changed it, by id. */
    std::map<std::string, float> savedValues;
    /** The freeze's undo actions, run last first by the thaw. */
    std::vector<std::function<void()>> restorers;
    /** Parts drawn as sprites of their own, hidden while the cabin picture is taken. */
    std::vector<juce::Component*> hiddenForCabin;
    /** One entry per sprite written: its relative path to its opaque box. */
    juce::var sprites;
    /** The poster patches, in the order added. */
    juce::Array<juce::var> posterPatches;
    /** The processor state's "AmpChannels" as the freeze found it; invalid when absent. */
    juce::ValueTree savedChannels;

private:
    /** Releases the processor when the editor is deleted while the riff plays: the player
        must not outlive a host's processor, which goes after its editor. */
    struct CloseWatch final : juce::ComponentListener
    {
        explicit CloseWatch (WebFaceplate& owner) : faceplate (owner) {}
        void componentBeingDeleted (juce::Component&) override;
        WebFaceplate& faceplate;
    };
    /** The player stopped and the processor given back to its host at the host's rate and
        block size; nothing when that was done already. */
    void releaseProcessor();
    /** The player and the processor released, the text in "done.txt", the end. */
    void finishLive (const juce::String& doneText);
    /** A program's message loop stops; inside a plug-in host nothing ends. */
    void endLiveShot() const;

    /** The amp panel's device selector widened and aligned, in the panel. */
    juce::Rectangle<float> deviceSelectorArea() const;
    /** The device entry of the amp panel's library that holds the selected pack, or null. */
    const device::DeviceLibrary::Device* selectedEntry() const;
    /** The component's top left on the stage: its position and its parents' below the editor. */
    juce::Point<float> stageOrigin (const juce::Component& component) const;
    juce::RangedAudioParameter* parameter (const juce::String& id) const;

    /** Whether the processor runs in a program, whose message loop the live shot may stop. */
    const bool inProgram;
    std::unique_ptr<RiffPlayer> player;
    std::unique_ptr<CloseWatch> closeWatch;
    juce::Component::SafePointer<AmpEditor> shotEditor;
    /** The host's rate and block size before the riff's, given back after the shot. */
    double hostRate = 0.0;
    int hostBlock = 0;
    bool processorReleased = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebFaceplate)
    JUCE_DECLARE_NON_COPYABLE (WebFaceplate)
};

/** The export's free helpers. */
namespace web
{
/** Lower case, every character that is not a letter or digit a "-", no "--", no "-" at either
    end: "Crunch #2" gives "crunch-2". */
juce::String slug (const juce::String& text);
/** The smallest rectangle holding every pixel of alpha 129 or more (every pixel of an RGB
    image); (0, 0, 0, 0) when none does. */
juce::Rectangle<float> opaqueBox (const juce::Image& image);
/** "#rrggbbaa", alpha last. */
juce::String colourText (juce::Colour colour);
/** A place {"x", "y", "w", "h"}. */
juce::var rectVar (juce::Rectangle<float> r);
/** A new empty JSON object. */
juce::var newObject();
/** The plain value snapped to a legal value of the parameter's range, mapped to 0..1. */
float normalisedOf (const juce::RangedAudioParameter& parameter, float plain);
/** A pack's tone type as a word: "clean", "edge", "crunch", "high-gain", "modern"; below 0
    counts as 0, above 4 as 4. */
juce::String toneWord (int toneType);
/** A selector's bounds widened by 6 each side and aligned outward to the sprites' pixels. */
juce::Rectangle<float> deviceArea (juce::Rectangle<float> selector);
/** A channel key's rectangle with a unit of margin, aligned outward to the sprites' pixels. */
juce::Rectangle<float> keyArea (juce::Rectangle<float> key);
/** In a brand component of that size: the square emblem at its left (empty, the whole
    component, when it is too low) and the brand patch to its right. */
std::pair<juce::Rectangle<float>, juce::Rectangle<float>> brandAreas (int width, int height);
/** The cabinet choices 21 to 30 that the list names, each with its factory file (empty where
    the factory list has none) and the sprite name the page may look for. */
juce::var irCatalog (const juce::StringArray& choices, const irs::FactoryList& factory);

/** Runs the work on the message thread ms later; the wait goes with the GUI when that shuts
    down first, and the work never runs then. */
void after (int ms, std::function<void()> work);
/** A leading decimal integer: blanks skipped, an optional sign, digits; anything else ends the
    number; no digits give 0. Held within the int range. */
int leadingInteger (const juce::String& text);
/** The live shot's picture scale: the text as a decimal number (none: 2; not a number: 0)
    held to 1..8. */
float liveScale (const char* text);
/** The amp panel's picture mode a name selects after blanks are trimmed ("SHAPE" 0 to "EQ" 7,
    exact case); -1 for none. */
int pictureMode (const juce::String& name);
/** The picture centred on an opaque 16:9 canvas of the ground colour, 196 higher than the
    picture with it 98 from the top; a picture wider than the canvas is cut at both sides. */
juce::Image liveCanvas (const juce::Image& picture);
/** A file or folder an environment switch names: a relative text is taken from the working
    directory, as a shell would; an empty one names nothing. */
juce::File switchFile (const juce::String& text);
/** In a test: called instead of stopping the message loop when a live shot ends in a program. */
void setLoopStopForTests (std::function<void()> stop);
} // namespace web
