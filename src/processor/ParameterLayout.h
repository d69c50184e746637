#pragma once

#include "capture/device/DeviceLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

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
using StartSettings = device::StartSettings;
/** A capture pack of the device library. */
using Pack = device::DeviceLibrary::Pack;

/** The default device: a pack index and the start positions of its controls. */
struct DefaultPack
{
    /** Index into the product's pack list. */
    int index = 0;
    /** Start positions of the device controls. */
    StartSettings start;
};

/** Lists a product's capture packs in library order (every slot, superseded ones dropped). */
using PackScanner = juce::Array<Pack> (*) (const juce::String& productName);

/** Replaces the device library's scan for tests; null restores the scan. */
void setPackScanner (PackScanner scanner) noexcept;
/** The installed replacement of the scan, or null. */
PackScanner packScanner() noexcept;

/** Name of the factory pack every product starts with when its defaults prefer none. */
extern const juce::String defaultCaptureName;

/** Pack index 0 with unset start settings. */
DefaultPack startDefaults();
/** The default device of a pack list: the pack named like the default capture, or the preferred one. */
DefaultPack pickDefaultPack (const juce::Array<Pack>& packs, const juce::String& defaultName,
                             const std::optional<juce::String>& preferredId, bool isBass);
/** The same over the product's packs as the device library (or the installed replacement) lists them. */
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
