#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <vector>

struct Product;

/** What a product's channel-defaults hook may change in the common parameter layout.
    The members start at the values the layout uses when no hook changes them. */
struct ChannelDefaults
{
    /** Identifier of the capture pack preferred as the default device; none for no preference. */
    std::optional<juce::String> captureId;
    /** Name of the reverb_type default; a name not in the list gives the first entry. */
    juce::String reverbType { "Plate" };
    /** reverb_mix default, percent. */
    float reverbMix = 30.0f;
    /** delay_mix default, percent. */
    float delayMix = 0.0f;
    /** stereo_mode default; the layout step replaces it by the automatic stereo mode. */
    int stereoMode = 0;
    /** delay_on default. */
    bool delayOn = true;
    /** reverb_on default. */
    bool reverbOn = true;
    /** Compressor mix ("comp") default, 0..1. */
    float comp = 0.5f;
    /** Whether the bass low-pass starts on. */
    bool bassLpfOn = false;
    /** comp_on default. */
    bool compOn = true;
    /** Whether the envelope filter is in the strip. */
    bool filterPresent = true;
    /** Whether the reverb is in the strip. */
    bool reverbPresent = false;
    /** comp_present default. */
    bool compPresent = false;
    /** preamp_eq_b1_hz default. */
    float b1Hz = 400.0f;
    /** Wet share of the amp blend. */
    float ampBlend = 1.0f;
    /** out_boost default, dB. */
    float outBoost = 3.0f;
    /** Set by the layout step for a bass product; selects the bass rule of the default pack. */
    bool isBass = false;
};

namespace params
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

/** Start positions of a capture pack's controls. */
struct StartSettings
{
    /** The six knob values, 0..1. */
    std::array<float, 6> knobs { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    /** The two selector positions. */
    std::array<int, 2> selectors { 0, 0 };
};

/** The default device: a pack index and the start positions of its controls. */
struct DefaultPack
{
    /** Index into the product's pack list. */
    int index = 0;
    /** Start positions of the device controls. */
    StartSettings start;
};

/** What the default pack choice reads of one tone control of a capture stage. */
struct PackToneControl
{
    /** The control's "default" text. */
    juce::String defaultText;
    /** The control's "reference" text, used when the default text is empty. */
    juce::String referenceText;
    /** Step count of a sweep control; 0 or less for a control of named positions. */
    int sweep = 0;
    /** Names of the positions, in order. */
    juce::StringArray positions;
};

/** What the default pack choice reads of one selector control of a capture stage. */
struct PackSelector
{
    /** "channel", "gain", "boost", "topology" or anything else. */
    juce::String role;
    /** The selector's value texts, in order. */
    juce::StringArray values;
};

/** One stage of a pack's rig description. */
struct PackStage
{
    /** "nam", "ir", "eq" or another kind. */
    juce::String kind;
    /** Tone controls in order. */
    std::vector<PackToneControl> toneControls;
    /** Selector controls in order. */
    std::vector<PackSelector> selectors;
};

/** The fields of a device-library pack that the layout reads. */
struct PackInfo
{
    /** The pack's name. */
    juce::String name;
    /** Used in place of the name when the name is empty. */
    juce::String alias;
    /** The pack's identifier, matched against a preferred capture id. */
    juce::String identifier;
    /** The rig's chain of stages. */
    std::vector<PackStage> rig;
};

/** Lists a product's capture packs in library order (every pack kind, superseded ones dropped). */
using PackScanner = std::vector<PackInfo> (*) (const juce::String& productName);

/** Installs the device library's pack listing; null lists no packs. */
void setPackScanner (PackScanner scanner) noexcept;
/** The installed pack listing, or null. */
PackScanner packScanner() noexcept;

/** Name of the factory pack every product starts with when its defaults prefer none. */
extern const juce::String defaultCaptureName;

/** Pack index 0 with unset start settings. */
DefaultPack startDefaults();
/** Start positions of a pack's controls, read from the first capture stage of its rig. */
StartSettings startSettings (const PackInfo& pack);
/** The default device of a pack list: the pack named like the default capture, or the preferred one. */
DefaultPack pickDefaultPack (const std::vector<PackInfo>& packs, const juce::String& defaultName,
                             const std::optional<juce::String>& preferredId, bool isBass);
/** The same over the product's packs as the installed pack listing gives them. */
DefaultPack pickDefaultPack (const juce::String& productName, const juce::String& defaultName,
                             const std::optional<juce::String>& preferredId, bool isBass);

/** A range with step 0.1 whose centre sits at the middle of the control. */
juce::NormalisableRange<float> skewedRange (float start, float end, float centre);

/** 0 Mono for bass; else 2 Stereo Space standalone; else 1 Stereo with two or more inputs, else 0. */
int autoStereoMode (bool isBass, bool standalone, int inputChannels) noexcept;

/** Appends the 76 parameters every product shares, in their fixed order. */
void addBaseParameters (Layout& layout, const juce::String& productName, const ChannelDefaults& defaults);
/** Appends the compressor family, taking comp mix, on and present from the record. */
void addCompressor (Layout& layout, const ChannelDefaults& defaults);
/** Appends the seven compressor controls. */
void addCompressorControls (Layout& layout, int characterIndex, float mix, bool on);
/** Appends the drive family. */
void addDrive (Layout& layout);
/** Appends the phaser family. */
void addPhaser (Layout& layout);

/** The whole layout of a product: defaults hook, automatic stereo mode, base, product hook. */
Layout createLayout (const Product& product, bool standalone, int inputChannels);
} // namespace params
