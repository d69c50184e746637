/*
 * Builds a product's parameter layout. createLayout collects the starting values in a
 * ChannelDefaults record, passes it to addBaseParameters for the shared parameters and then lets
 * the product append its own, for which the compressor, drive and phaser builders stand ready. The
 * base step also lists the product's capture packs and picks one, whose index and start positions
 * become the defaults of the device controls. The only state kept between calls is the installed
 * pack scanner, so a replacement must be set before the layout is created to have an effect.
 */
#include "processor/ParameterLayout.h"

#include "processor/ConstantTables.h"
#include "processor/ParameterIds.h"
#include "processor/PluginState.h"
#include "processor/Product.h"
#include "synth/FactoryIrTable.h"

#include <atomic>
#include <cmath>

namespace params
{
namespace
{
// Null means that the device library's own scan is used. Atomic, so that setting and reading it
// from different threads is well defined.
std::atomic<PackScanner> installedScanner { nullptr };

// A range whose centre sits at the middle of the control.
juce::NormalisableRange<float> centredRange (float start, float end, float step, float centre)
{
    // JUCE maps a value to the control as proportion ^ skew, so this solves proportion ^ skew =
    // 0.5 for the centre. For 0.5 to 2 with centre 1 the proportion is 1/3 and the skew about
    // 0.63. The centre must lie strictly between start and end: at start the logarithm has no
    // finite value, at end the divisor is zero.
    const auto skew = std::log (0.5) / std::log ((double) (centre - start) / (double) (end - start));
    return { start, end, step, (float) skew };
}

// The 1 is JUCE's version hint, the same for each parameter built through this helper.
juce::ParameterID pid (const juce::String& id) { return { id, 1 }; }

void addSwitch (Layout& layout, const juce::String& id, const juce::String& name, bool on)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (pid (id), name, on));
}

// This overload takes a ready range and an optional unit label; the one below builds the range
// from plain numbers and leaves the label empty.
void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               juce::NormalisableRange<float> range, float value, const juce::String& label = {})
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        pid (id), name, range, value, juce::AudioParameterFloatAttributes().withLabel (label)));
}

// A skew below 1 gives the low end more of the control's travel. With 0.5 the middle of the
// control sits a quarter of the way up the range, as 0.5 ^ (1 / 0.5) = 0.25.
void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               float start, float end, float step, float value, float skew = 1.0f)
{
    addFloat (layout, id, name, juce::NormalisableRange<float> (start, end, step, skew), value);
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                const juce::StringArray& entries, int index)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (id), name, entries, index));
}

// The factory IRs' choice also takes the names they formerly had, which hosts may have kept
// as the parameter's text.
void addCabinetIrChoice (Layout& layout)
{
    // A former name yields its row number as the choice index, so the rows of the former table
    // must stay in the order of choices::cabinetIr. Former names are tested first and win over an
    // equal current name.
    const auto valueFromText = [] (const juce::String& text) {
        const auto& former = formerFactoryIrNames();
        for (size_t r = 0; r < former.size(); ++r)
            if (text == former[r].displayName)
                return (int) r;
        return choices::cabinetIr.indexOf (text);
    };
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        pid ("cab_ir"), "Cabinet IR", choices::cabinetIr, pluginstate::defaultFactoryCabinetRow,
        juce::AudioParameterChoiceAttributes().withValueFromStringFunction (valueFromText)));
}

void addInt (Layout& layout, const juce::String& id, const juce::String& name, int lo, int hi, int value)
{
    layout.add (std::make_unique<juce::AudioParameterInt> (pid (id), name, lo, hi, value));
}
} // namespace

// Compared with Pack::displayName() for exact equality, so a change of spelling here loses the
// match.
const juce::String defaultCaptureName { "Varnel Crunch" };

void setPackScanner (PackScanner scanner) noexcept { installedScanner.store (scanner); }

PackScanner packScanner() noexcept { return installedScanner.load(); }

DefaultPack startDefaults() { return {}; }

// One pass looks for two packs: the first whose rigId is the preferred id and the first whose
// display name is defaultName. The named pack supplies index and start positions; a preferred pack
// then replaces the index alone. With the named pack at 3 and the preferred one at 5, the result
// is index 5 with the start positions of pack 3. When nothing matches, the index stays 0 and the
// start settings stay unset.
DefaultPack pickDefaultPack (const juce::Array<Pack>& packs, const juce::String& defaultName,
                             const std::optional<juce::String>& preferredId, bool isBass)
{
    auto result = startDefaults();
    int preferred = -1;
    bool named = false;

    for (int i = 0; i < packs.size(); ++i)
    {
        const auto& pack = packs.getReference (i);
        if (preferred < 0 && preferredId.has_value() && pack.rigId == *preferredId)
            preferred = i;
        // Only the first pack of that name counts, so later duplicates change nothing.
        if (! named && pack.displayName() == defaultName)
        {
            named = true;
            result.index = i;
            result.start = pack.startSettings();
        }
    }

    if (preferred >= 0)
        result.index = preferred;

    // For bass the knobs come from the pack finally chosen, while the selectors stay those of the
    // named pack. This also covers a list without any match, where pack 0 supplies the knobs; the
    // bounds check keeps an empty list from being indexed.
    if (isBass && result.index >= 0 && result.index < packs.size())
        result.start.knobs = packs.getReference (result.index).startSettings().knobs;

    return result;
}

DefaultPack pickDefaultPack (const juce::String& productName, const juce::String& defaultName,
                             const std::optional<juce::String>& preferredId, bool isBass)
{
    // Loaded once, so the pointer tested for null is the pointer called, even if another thread
    // replaces the scanner in between.
    const auto scanner = packScanner();
    auto packs = scanner != nullptr ? scanner (productName)
                                    : device::DeviceLibrary::scan (productName, device::DeviceLibrary::Slot::any, true);
    // Picked before the packs are cleared, since the choice reads the list. The result is an index
    // and start settings, not a reference into the array.
    const auto pick = pickDefaultPack (packs, defaultName, preferredId, isBass);
    device::DeviceLibrary::clearPacks (packs);
    return pick;
}

juce::NormalisableRange<float> skewedRange (float start, float end, float centre)
{
    return centredRange (start, end, 0.1f, centre);
}

// The order of the tests is the priority: a bass product gives 0 even standalone with two inputs,
// and standalone gives 2 whatever the input count.
int autoStereoMode (bool isBass, bool standalone, int inputChannels) noexcept
{
    if (isBass)
        return 0;
    if (standalone)
        return 2;
    return inputChannels >= 2 ? 1 : 0;
}

// Takes its variable defaults from two sources: the record d, and the picked pack for device,
// selectors and knobs. d.isBass must be set by now, because the pick depends on it.
void addBaseParameters (Layout& layout, const juce::String& productName, const ChannelDefaults& d)
{
    // Lists the packs anew on each call, so each layout built costs one scan.
    const auto pick = pickDefaultPack (productName, defaultCaptureName, d.captureId, d.isBass);
    const juce::String prefix { preampPrefix };
    const juce::String amp { "Amp" };
    const auto eq = [&] (const char* band) { return amp + " EQ " + band; };

    addSwitch (layout, "tuner_on", "Tuner", true);
    addSwitch (layout, "tuner_mute", "Tuner Mute", false);
    addSwitch (layout, "preamp_on", amp, true);
    addSwitch (layout, "reverb_on", "Reverb", d.reverbOn);
    addFloat (layout, "in_trim", "Input Trim", -24.0f, 24.0f, 0.1f, 0.0f);
    addFloat (layout, "out_trim", "Output Trim", -24.0f, 24.0f, 0.1f, 0.0f);
    addSwitch (layout, "limiter_on", "Limiter", true);
    addFloat (layout, "limiter_ceiling", "Limiter Ceiling", -3.0f, -0.1f, 0.1f, -0.3f);
    addFloat (layout, "out_boost", "Boost Level", -3.0f, 9.0f, 1.0f, d.outBoost);
    addSwitch (layout, "gate_on", "Gate", false);
    addFloat (layout, "gate_threshold", "Gate Threshold", -80.0f, -10.0f, 1.0f, -50.0f);
    // Defaults of choices are zero-based positions in their lists: 1 is the second entry.
    // Reordering a list in choices therefore changes what these numbers select.
    addChoice (layout, "gate_pos", "Gate Mute At", choices::gateMuteAt, 1);
    addChoice (layout, "gate_decay", "Gate Decay", choices::gateDecay, 0);
    addChoice (layout, eqModeId (prefix), amp + " EQ", choices::eqMode, 0);
    addSwitch (layout, smoothId (prefix), amp + " Smooth", false);
    addInt (layout, selectorId (prefix, 0), amp + " Select 1", 0, 15, pick.start.selectors[0]);
    addInt (layout, selectorId (prefix, 1), amp + " Select 2", 0, 15, pick.start.selectors[1]);
    addInt (layout, deviceId (prefix), amp + " Device", 0, 127, pick.index);
    // Ids and names both count from one: k = 0 makes "preamp_meas1", shown as "Amp 1", and takes
    // knobs[0].
    for (int k = 0; k < 6; ++k)
        addFloat (layout, measId (k), amp + " " + juce::String (k + 1), 0.0f, 1.0f, 0.001f,
                  pick.start.knobs[(size_t) k]);
    addFloat (layout, "preamp_gain", "Gain", 0.0f, 10.0f, 0.01f, 5.0f);
    addSwitch (layout, "preamp_boost", amp + " Boost", false);

    addSwitch (layout, preampEqId ("hpf_on"), eq ("HPF"), false);
    // The centre shapes the control and need not be the default. Here both are 80, so the control
    // starts at its middle; the low-pass below is centred on 8000 but starts at 10000.
    addFloat (layout, preampEqId ("hpf_hz"), eq ("HPF Freq"), skewedRange (0.0f, 1000.0f, 80.0f), 80.0f);
    addChoice (layout, hpfSlopeId(), eq ("HPF Slope"), choices::slope, 1);
    addSwitch (layout, preampEqId ("lpf_on"), eq ("LPF"), false);
    addFloat (layout, preampEqId ("lpf_hz"), eq ("LPF Freq"), skewedRange (1200.0f, 20000.0f, 8000.0f), 10000.0f);
    addChoice (layout, preampEqId ("lpf_slope"), eq ("LPF Slope"), choices::slope, 1);
    addFloat (layout, preampEqId ("lo_db"), eq ("Lo"), -15.0f, 15.0f, 0.1f, 0.0f);
    addFloat (layout, preampEqId ("lo_hz"), eq ("Lo Freq"), skewedRange (30.0f, 500.0f, 100.0f), 100.0f);
    addFloat (layout, preampEqId ("hi_db"), eq ("Hi"), -15.0f, 15.0f, 0.1f, 0.0f);
    addFloat (layout, preampEqId ("hi_hz"), eq ("Hi Freq"), skewedRange (1500.0f, 16000.0f, 6000.0f), 8000.0f);

    addFloat (layout, bandGainId (0), eq ("B1"), -15.0f, 15.0f, 0.1f, 0.0f);
    addFloat (layout, bandFreqId (0), eq ("B1 Freq"), skewedRange (60.0f, 3000.0f, 400.0f), d.b1Hz);
    // With skew 0.5 the middle of the control is 0.3 + 0.25 * 5.7, about 1.73.
    addFloat (layout, bandQId (0), eq ("B1 Q"), 0.3f, 6.0f, 0.01f, 1.0f, 0.5f);
    addFloat (layout, bandGainId (1), eq ("B2"), -15.0f, 15.0f, 0.1f, 0.0f);
    addFloat (layout, bandFreqId (1), eq ("B2 Freq"), skewedRange (300.0f, 12000.0f, 2500.0f), 2500.0f);
    addFloat (layout, bandQId (1), eq ("B2 Q"), 0.3f, 6.0f, 0.01f, 1.0f, 0.5f);
    // The third band has a switch of its own, unlike the first two, and a narrower default: Q 8
    // against 1.
    addSwitch (layout, preampEqId ("b3_on"), eq ("B3"), false);
    addFloat (layout, bandGainId (2), eq ("B3"), -15.0f, 15.0f, 0.1f, 0.0f);
    addFloat (layout, bandFreqId (2), eq ("B3 Freq"), skewedRange (100.0f, 12000.0f, 3000.0f), 3000.0f);
    addFloat (layout, bandQId (2), eq ("B3 Q"), 1.0f, 18.0f, 0.01f, 8.0f, 0.5f);

    addSwitch (layout, "cab_on", "Cabinet", true);
    addSwitch (layout, "cab_hpf_on", "Cab HPF", false);
    addFloat (layout, "cab_hpf_hz", "Cab HPF Hz", 0.0f, 1000.0f, 1.0f, 80.0f, 0.5f);
    addChoice (layout, "cab_hpf_slope", "Cab HPF Slope", choices::slope, 1);
    addSwitch (layout, "cab_lpf_on", "Cab LPF", false);
    addFloat (layout, "cab_lpf_hz", "Cab LPF Hz", 1200.0f, 20000.0f, 10.0f, 7000.0f, 0.5f);
    addChoice (layout, "cab_lpf_slope", "Cab LPF Slope", choices::slope, 1);
    addSwitch (layout, "cab_trim_on", "Cab Trim", false);
    addFloat (layout, "cab_trim", "Cab Trim Length", 0.001f, 1.0f, 0.001f, 1.0f);
    addSwitch (layout, "cab_phase", "Cab Phase", false);
    addChoice (layout, "stereo_mode", "Stereo Mode", choices::stereoMode, d.stereoMode);
    addSwitch (layout, "pack_level_comp", "Pack Level Comp", true);
    addCabinetIrChoice (layout);

    addSwitch (layout, "delay_on", "Delay", d.delayOn);
    addSwitch (layout, "delay_sync", "Delay Sync", true);
    addSwitch (layout, "delay_host_tempo", "Delay Follows Host", true);
    addChoice (layout, "delay_div", "Delay Division", choices::delayDivisions, 5);
    addFloat (layout, "delay_bpm", "Delay BPM", 40.0f, 240.0f, 0.1f, 120.0f);
    // The skew puts 515 ms at the middle of the control: 20 + 0.25 * 1980.
    addFloat (layout, "delay_time_ms", "Delay Time", 20.0f, 2000.0f, 1.0f, 350.0f, 0.5f);
    addFloat (layout, "delay_repeats", "Delay Repeats", 0.0f, 100.0f, 0.1f, 35.0f);
    addFloat (layout, "delay_dark", "Delay Dark", 0.0f, 100.0f, 0.1f, 45.0f);
    addFloat (layout, "delay_offset", "Delay Offset", -30.0f, 30.0f, 0.1f, 0.0f);
    addFloat (layout, "delay_mix", "Delay Mix", 0.0f, 100.0f, 0.1f, d.delayMix);
    addChoice (layout, "delay_place", "Delay Place", choices::place, 0);

    // indexOf gives -1 for an unknown name; jmax turns that into entry 0, keeping the default
    // index valid.
    addChoice (layout, "reverb_type", "Reverb", choices::reverbType, juce::jmax (0, choices::reverbType.indexOf (d.reverbType)));
    addFloat (layout, "reverb_mix", "Mix", 0.0f, 100.0f, 0.1f, d.reverbMix);
    addFloat (layout, "reverb_decay", "Reverb Decay", centredRange (0.5f, 2.0f, 0.01f, 1.0f), 1.0f);
    addFloat (layout, "reverb_predelay", "Reverb Predelay", 0.0f, 100.0f, 1.0f, 0.0f);
    addFloat (layout, "reverb_hpf_hz", "Reverb HPF Hz", skewedRange (40.0f, 500.0f, 120.0f), 120.0f);
    addChoice (layout, "reverb_place", "Reverb Place", choices::place, 0);
}

// Takes plain values instead of the record, so a caller can choose the character and add the
// controls without "comp_present".
void addCompressorControls (Layout& layout, int characterIndex, float mix, bool on)
{
    addSwitch (layout, "comp_on", "Comp", on);
    addFloat (layout, "comp", "Comp Mix", 0.0f, 1.0f, 0.001f, mix);
    addChoice (layout, "comp_attack", "Comp Attack", choices::compAttack, 1);
    addChoice (layout, "comp_release", "Comp Release", choices::compRelease, 0);
    addChoice (layout, "comp_character", "Comp Character", choices::compCharacter, characterIndex);
    addFloat (layout, "comp_threshold", "Comp Threshold", -48.0f, 0.0f, 0.1f, -24.0f);
    addFloat (layout, "comp_ratio", "Comp Ratio", 1.5f, 10.0f, 0.01f, 4.0f, 0.5f);
}

void addCompressor (Layout& layout, const ChannelDefaults& defaults)
{
    // Looked up by name, so the default follows the entry if the list is reordered. The name must
    // stay in choices::compCharacter, because nothing here replaces the -1 of a failed lookup.
    addCompressorControls (layout, choices::compCharacter.indexOf ("Opto"), defaults.comp, defaults.compOn);
    addSwitch (layout, "comp_present", "Comp In Strip", defaults.compPresent);
}

void addDrive (Layout& layout)
{
    addSwitch (layout, "drive_present", "Drive In Strip", false);
    addSwitch (layout, "drive_on", "Drive", true);
    addFloat (layout, "drive_gain", "Drive Gain", 0.0f, 10.0f, 0.01f, 5.0f);
    addFloat (layout, "drive_tone", "Drive Tone", 0.0f, 10.0f, 0.01f, 5.0f);
    // The braced range selects the overload that accepts a unit label.
    addFloat (layout, "drive_volume", "Drive Volume", { -12.0f, 12.0f, 0.1f }, 0.0f, "dB");
}

void addPhaser (Layout& layout)
{
    addSwitch (layout, "phaser_on", "Phaser", false);
    addFloat (layout, "phaser_mix", "Phaser Mix", { 0.0f, 100.0f, 0.1f }, 50.0f, "%");
    // The fourth number is the skew: at 0.4 the middle of the control is about 1.46 Hz, from 0.05
    // + 0.5 ^ 2.5 * 7.95.
    addFloat (layout, "phaser_rate", "Phaser Rate", { 0.05f, 8.0f, 0.01f, 0.4f }, 0.5f, "Hz");
    addFloat (layout, "phaser_depth", "Phaser Depth", 0.0f, 1.0f, 0.001f, 0.7f);
    addFloat (layout, "phaser_feedback", "Phaser Feedback", 0.0f, 0.5f, 0.001f, 0.3f);
    addChoice (layout, "phaser_stages", "Phaser Stages", choices::phaserStages, 0);
    addChoice (layout, "phaser_place", "Phaser Place", choices::place, 0);
}

// Both product hooks are optional; without them the layout is the shared parameters with the
// record's own starting values, apart from the stereo mode and the bass flag.
Layout createLayout (const Product& product, bool standalone, int inputChannels)
{
    ChannelDefaults defaults;
    if (product.fillChannelDefaults != nullptr)
        product.fillChannelDefaults (product, defaults);
    // Worked out after the hook, so a product cannot override it.
    defaults.stereoMode = autoStereoMode (product.kind == ProductKind::bass, standalone, inputChannels);
    // Must precede addBaseParameters, which reads the flag for the pack choice. It is only ever
    // raised here, so a true set by the hook stays.
    if (product.kind == ProductKind::bass)
        defaults.isBass = true;

    Layout layout;
    addBaseParameters (layout, product.name, defaults);
    // Runs last, so the product's parameters follow the shared ones. The hook is given the layout
    // but not the defaults record.
    if (product.addParameters != nullptr)
        product.addParameters (product, layout);
    return layout;
}
} // namespace params
