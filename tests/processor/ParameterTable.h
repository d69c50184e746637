/*
 * Builds the list of parameters a host is expected to see for a product, as plain rows a test can
 * compare with a running processor. Small builder functions turn one line of arguments into a row,
 * and larger ones group rows into the shared base set and the optional compressor, drive and
 * phaser sets. productRows joins them: it takes the base set, overwrites some defaults, appends
 * the product's own rows and ends with bypass. Row order is part of the result. Nothing is read
 * from the processor, so a changed default, range or text must be changed here by hand too.
 */
#pragma once

// The parameter layout as hosts must see it, written out row by row, shared by the tests that
// compare a processor's parameters with it directly and through a plug-in host.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace qmtest
{
// Tells which fields of a row carry meaning. Only ch fills the choices, and only fl and flc can
// give a skew other than 1 or a centre other than 0. The range fields are filled for each kind.
enum class Kind
{
    Switch,
    Float,
    Choice,
    Int
};

/** One expected parameter. For Float: start, end, step and either a skew or a centre (non-zero). */
struct ParamRow
{
    // The id is the key by which setDefault finds a row. Names can repeat: preamp_eq_b3_on and
    // preamp_eq_b3_db both carry Amp EQ B3. The pointers own nothing, so whatever they point to
    // must outlive the row; string literals do.
    const char* id;
    const char* name;
    Kind kind;
    // The builders below fill these by position, so a field moved or inserted here shifts the
    // values in each of them. A centre of 0 means that none is given and the skew counts.
    float start = 0, end = 1, step = 0, skew = 1, centre = 0;
    float value = 0;       // plain default (index for a choice, 0/1 for a switch)
    const char* text = ""; // the host's text at the default
    std::vector<const char*> choices {};
    // No builder takes a label. It stays empty unless the row is changed after building, as
    // driveRows and phaserRows do.
    const char* label = "";
};

// A switch is a range of 0 to 1 in steps of 1, so true gives value 1 with text On and false gives
// 0 with Off.
inline ParamRow sw (const char* id, const char* name, bool on) { return { id, name, Kind::Switch, 0, 1, 1, 1, 0, on ? 1.0f : 0.0f, on ? "On" : "Off" }; }
// The skew comes last, behind the text, and 1 means linear. The Q rows pass 0.5, which in JUCE
// puts a value a quarter of the way through the range at half of the control's travel.
inline ParamRow fl (const char* id, const char* name, float s, float e, float st, float v, const char* text, float skew = 1)
{
    return { id, name, Kind::Float, s, e, st, skew, 0, v, text };
}
// Takes a centre in place of a skew. The order is step, centre, default: preamp_eq_lpf_hz passes
// 8000 and then 10000, so its centre is 8000 and its default 10000.
inline ParamRow flc (const char* id, const char* name, float s, float e, float st, float c, float v, const char* text)
{
    return { id, name, Kind::Float, s, e, st, 1, c, v, text };
}
// The index must lie inside the list, since the default text is read from that entry. An empty
// list is therefore not allowed.
inline ParamRow ch (const char* id, const char* name, std::vector<const char*> list, int index)
{
    // The size and the text are read before the list is moved away below. Five slopes with index 1
    // give an end of 4, a value of 1 and the text 12.
    ParamRow r { id, name, Kind::Choice, 0, (float) list.size() - 1, 1, 1, 0, (float) index, list[(size_t) index] };
    r.choices = std::move (list);
    return r;
}
// Integer ranges are stored as floats, which hold these small numbers exactly; preamp_device runs
// from 0 to 127 in steps of 1.
inline ParamRow in (const char* id, const char* name, int lo, int hi, int v, const char* text)
{
    return { id, name, Kind::Int, (float) lo, (float) hi, 1, 1, 0, (float) v, text };
}

// Shared by several rows. ch takes its list by value, so the move inside it empties only its own
// copy and never these.
inline const std::vector<const char*> slopes { "6", "12", "18", "24", "48" };
inline const std::vector<const char*> prePost { "PRE", "POST" };

/** The 76 parameters every product starts with, at the defaults of a product without hooks
    and without capture packs. */
inline std::vector<ParamRow> baseRows()
{
    // Each text is written by hand next to its value and shows as many decimals as the step has:
    // step 1 gives 3, step 0.1 gives 0.0, step 0.001 gives 0.500. A changed default therefore
    // needs both edited. For a choice only the index is given and the text follows from it: cab_ir
    // has 31 entries, so it ends at 30, and index 29 reads RED GIANT.
    return {
        sw ("tuner_on", "Tuner", true),
        sw ("tuner_mute", "Tuner Mute", false),
        sw ("preamp_on", "Amp", true),
        sw ("reverb_on", "Reverb", true),
        fl ("in_trim", "Input Trim", -24, 24, 0.1f, 0, "0.0"),
        fl ("out_trim", "Output Trim", -24, 24, 0.1f, 0, "0.0"),
        sw ("limiter_on", "Limiter", true),
        fl ("limiter_ceiling", "Limiter Ceiling", -3, -0.1f, 0.1f, -0.3f, "-0.3"),
        fl ("out_boost", "Boost Level", -3, 9, 1, 3, "3"),
        sw ("gate_on", "Gate", false),
        fl ("gate_threshold", "Gate Threshold", -80, -10, 1, -50, "-50"),
        ch ("gate_pos", "Gate Mute At", { "Start", "End" }, 1),
        ch ("gate_decay", "Gate Decay", { "Normal", "Metal" }, 0),
        ch ("preamp_eq_mode", "Amp EQ", { "Device Tone", "Universal EQ" }, 0),
        sw ("preamp_smooth", "Amp Smooth", false),
        in ("preamp_sel1", "Amp Select 1", 0, 15, 0, "0"),
        in ("preamp_sel2", "Amp Select 2", 0, 15, 0, "0"),
        in ("preamp_device", "Amp Device", 0, 127, 0, "0"),
        fl ("preamp_meas1", "Amp 1", 0, 1, 0.001f, 0.5f, "0.500"),
        fl ("preamp_meas2", "Amp 2", 0, 1, 0.001f, 0.5f, "0.500"),
        fl ("preamp_meas3", "Amp 3", 0, 1, 0.001f, 0.5f, "0.500"),
        fl ("preamp_meas4", "Amp 4", 0, 1, 0.001f, 0.5f, "0.500"),
        fl ("preamp_meas5", "Amp 5", 0, 1, 0.001f, 0.5f, "0.500"),
        fl ("preamp_meas6", "Amp 6", 0, 1, 0.001f, 0.5f, "0.500"),
        fl ("preamp_gain", "Gain", 0, 10, 0.01f, 5, "5.00"),
        sw ("preamp_boost", "Amp Boost", false),
        sw ("preamp_eq_hpf_on", "Amp EQ HPF", false),
        flc ("preamp_eq_hpf_hz", "Amp EQ HPF Freq", 0, 1000, 0.1f, 80, 80, "80.0"),
        ch ("preamp_eq_hpf_slope", "Amp EQ HPF Slope", slopes, 1),
        sw ("preamp_eq_lpf_on", "Amp EQ LPF", false),
        flc ("preamp_eq_lpf_hz", "Amp EQ LPF Freq", 1200, 20000, 0.1f, 8000, 10000, "10000.0"),
        ch ("preamp_eq_lpf_slope", "Amp EQ LPF Slope", slopes, 1),
        fl ("preamp_eq_lo_db", "Amp EQ Lo", -15, 15, 0.1f, 0, "0.0"),
        flc ("preamp_eq_lo_hz", "Amp EQ Lo Freq", 30, 500, 0.1f, 100, 100, "100.0"),
        fl ("preamp_eq_hi_db", "Amp EQ Hi", -15, 15, 0.1f, 0, "0.0"),
        flc ("preamp_eq_hi_hz", "Amp EQ Hi Freq", 1500, 16000, 0.1f, 6000, 8000, "8000.0"),
        fl ("preamp_eq_b1_db", "Amp EQ B1", -15, 15, 0.1f, 0, "0.0"),
        flc ("preamp_eq_b1_hz", "Amp EQ B1 Freq", 60, 3000, 0.1f, 400, 400, "400.0"),
        fl ("preamp_eq_b1_q", "Amp EQ B1 Q", 0.3f, 6, 0.01f, 1, "1.00", 0.5f),
        fl ("preamp_eq_b2_db", "Amp EQ B2", -15, 15, 0.1f, 0, "0.0"),
        flc ("preamp_eq_b2_hz", "Amp EQ B2 Freq", 300, 12000, 0.1f, 2500, 2500, "2500.0"),
        fl ("preamp_eq_b2_q", "Amp EQ B2 Q", 0.3f, 6, 0.01f, 1, "1.00", 0.5f),
        sw ("preamp_eq_b3_on", "Amp EQ B3", false),
        fl ("preamp_eq_b3_db", "Amp EQ B3", -15, 15, 0.1f, 0, "0.0"),
        flc ("preamp_eq_b3_hz", "Amp EQ B3 Freq", 100, 12000, 0.1f, 3000, 3000, "3000.0"),
        fl ("preamp_eq_b3_q", "Amp EQ B3 Q", 1, 18, 0.01f, 8, "8.00", 0.5f),
        sw ("cab_on", "Cabinet", true),
        sw ("cab_hpf_on", "Cab HPF", false),
        fl ("cab_hpf_hz", "Cab HPF Hz", 0, 1000, 1, 80, "80", 0.5f),
        ch ("cab_hpf_slope", "Cab HPF Slope", slopes, 1),
        sw ("cab_lpf_on", "Cab LPF", false),
        fl ("cab_lpf_hz", "Cab LPF Hz", 1200, 20000, 10, 7000, "7000", 0.5f),
        ch ("cab_lpf_slope", "Cab LPF Slope", slopes, 1),
        sw ("cab_trim_on", "Cab Trim", false),
        fl ("cab_trim", "Cab Trim Length", 0.001f, 1, 0.001f, 1, "1.000"),
        sw ("cab_phase", "Cab Phase", false),
        ch ("stereo_mode", "Stereo Mode", { "Mono", "Stereo", "Stereo Space" }, 1),
        sw ("pack_level_comp", "Pack Level Comp", true),
        ch ("cab_ir", "Cabinet IR",
            { "COMET TAIL", "SOLAR WIND", "NEBULA DRIFT", "GAS GIANT", "ICE MOON",
              "ORBIT DECAY", "STAR NURSERY", "QUASAR GLOW", "WHITE DWARF", "PARSEC",
              "METEOR SHOWER", "PLANET FORGE", "ECLIPSE", "AURORA BAND", "LAGRANGE POINT",
              "STARDUST", "ROCHE LIMIT", "MAGNETAR", "ZODIAC LIGHT", "TIDAL LOCK",
              "SUPERNOVA", "DARK MATTER", "ION CAVITY", "EVENT HORIZON", "CORONAL FLARE", "BROWN DWARF",
              "ACCRETION GAP", "DUST CLOUD", "BLUE SHIFT", "RED GIANT", "PULSAR BEAM" },
            29),
        sw ("delay_on", "Delay", true),
        sw ("delay_sync", "Delay Sync", true),
        sw ("delay_host_tempo", "Delay Follows Host", true),
        ch ("delay_div", "Delay Division",
            { "1/1", "1/2.", "1/2", "1/2T", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16.", "1/16", "1/16T" }, 5),
        fl ("delay_bpm", "Delay BPM", 40, 240, 0.1f, 120, "120.0"),
        fl ("delay_time_ms", "Delay Time", 20, 2000, 1, 350, "350", 0.5f),
        fl ("delay_repeats", "Delay Repeats", 0, 100, 0.1f, 35, "35.0"),
        fl ("delay_dark", "Delay Dark", 0, 100, 0.1f, 45, "45.0"),
        fl ("delay_offset", "Delay Offset", -30, 30, 0.1f, 0, "0.0"),
        fl ("delay_mix", "Delay Mix", 0, 100, 0.1f, 0, "0.0"),
        ch ("delay_place", "Delay Place", prePost, 0),
        ch ("reverb_type", "Reverb", { "Ambience", "Room", "Hall", "Plate", "Spring", "Modulated" }, 3),
        fl ("reverb_mix", "Mix", 0, 100, 0.1f, 30, "30.0"),
        flc ("reverb_decay", "Reverb Decay", 0.5f, 2, 0.01f, 1, 1, "1.00"),
        fl ("reverb_predelay", "Reverb Predelay", 0, 100, 1, 0, "0"),
        flc ("reverb_hpf_hz", "Reverb HPF Hz", 40, 500, 0.1f, 120, 120, "120.0"),
        ch ("reverb_place", "Reverb Place", prePost, 0),
    };
}

// The argument does not add or remove rows. All eight are there either way, and it only sets the
// default of comp_present.
inline std::vector<ParamRow> compressorRows (bool present)
{
    return {
        sw ("comp_on", "Comp", true),
        fl ("comp", "Comp Mix", 0, 1, 0.001f, 0.5f, "0.500"),
        ch ("comp_attack", "Comp Attack", { "Slow", "Med", "Fast" }, 1),
        ch ("comp_release", "Comp Release", { "Auto", "Fast", "Slow" }, 0),
        ch ("comp_character", "Comp Character", { "Smooth", "Punchy", "Opto", "FET", "Squash" }, 2),
        fl ("comp_threshold", "Comp Threshold", -48, 0, 0.1f, -24, "-24.0"),
        fl ("comp_ratio", "Comp Ratio", 1.5f, 10, 0.01f, 4, "4.00", 0.5f),
        sw ("comp_present", "Comp In Strip", present),
    };
}

inline std::vector<ParamRow> driveRows()
{
    // Built apart from the list because the label has to be set on a named row before it is copied
    // in.
    auto volume = fl ("drive_volume", "Drive Volume", -12, 12, 0.1f, 0, "0.0");
    volume.label = "dB";
    return {
        sw ("drive_present", "Drive In Strip", false),
        sw ("drive_on", "Drive", true),
        fl ("drive_gain", "Drive Gain", 0, 10, 0.01f, 5, "5.00"),
        fl ("drive_tone", "Drive Tone", 0, 10, 0.01f, 5, "5.00"),
        volume,
    };
}

inline std::vector<ParamRow> phaserRows()
{
    // The mix and the rate need labels, so both are built first; the order of the finished rows is
    // that of the list below, with the switch ahead of them.
    auto mix = fl ("phaser_mix", "Phaser Mix", 0, 100, 0.1f, 50, "50.0");
    mix.label = "%";
    auto rate = fl ("phaser_rate", "Phaser Rate", 0.05f, 8, 0.01f, 0.5f, "0.50", 0.4f);
    rate.label = "Hz";
    return {
        sw ("phaser_on", "Phaser", false),
        mix,
        rate,
        fl ("phaser_depth", "Phaser Depth", 0, 1, 0.001f, 0.7f, "0.700"),
        fl ("phaser_feedback", "Phaser Feedback", 0, 0.5f, 0.001f, 0.3f, "0.300"),
        ch ("phaser_stages", "Phaser Stages", { "4", "6" }, 0),
        ch ("phaser_place", "Phaser Place", prePost, 0),
    };
}

/** Sets one base row's default (by id) to another value and text. */
inline void setDefault (std::vector<ParamRow>& rows, const char* id, float value, const char* text)
{
    // The search does not stop at the first match, and an id that no row has changes nothing
    // without any sign of it. The id is compared as text, not as a pointer.
    for (auto& r : rows)
        if (juce::String (r.id) == id)
        {
            r.value = value;
            // For a choice the given text is ignored and the entry at the new index is used, so
            // the value must be a valid index there.
            r.text = r.kind == Kind::Choice ? r.choices[(size_t) value] : text;
        }
}

/** Every parameter of a product in host order (bypass last), at the processor's defaults
    when it runs as a plug-in with its stereo input. */
inline std::vector<ParamRow> productRows (const juce::String& product)
{
    // A fresh copy for each call, so the defaults changed below never leak into another product's
    // table.
    auto rows = baseRows();
    const auto append = [&rows] (const std::vector<ParamRow>& more) { rows.insert (rows.end(), more.begin(), more.end()); };
    // Used by the two products that share six channel entries; OstrelAmp spells out its own list
    // of four.
    const std::vector<const char*> zivuz6 { "Clean", "Clean Turbo", "Crunch", "Crunch Turbo", "Hi-Gain", "Hi-Gain Turbo" };

    if (product == "VarnelAmp")
    {
        // The append order is the host order: 76 base rows, 8 compressor rows, 5 drive rows and
        // bypass make 90 for this product.
        append (compressorRows (false));
        append (driveRows());
    }
    else if (product == "CorvaneAmp")
    {
        // Defaults are changed while the table holds only base rows, and these ids are all base
        // rows.
        setDefault (rows, "reverb_mix", 15, "15.0");
        append ({ ch ("halvor_channel", "Channel", { "Clean", "Dirty" }, 0) });
        append (compressorRows (true));
        append (phaserRows());
    }
    else if (product == "VintryAmp")
    {
        setDefault (rows, "reverb_mix", 20, "20.0");
        setDefault (rows, "delay_mix", 15, "15.0");
        append ({ ch ("vintry_channel", "Channel", { "Clean", "Edge", "Crunch", "Hi-Gain" }, 0) });
    }
    else if (product == "OstrelAmp")
    {
        setDefault (rows, "reverb_mix", 15, "15.0");
        setDefault (rows, "delay_mix", 15, "15.0");
        append ({ ch ("zivuz_channel", "Channel", { "Crunch", "Crunch Turbo", "Hi-Gain", "Hi-Gain Turbo" }, 0) });
    }
    else if (product == "TamselAmp" || product == "KelbryAmp")
    {
        setDefault (rows, "reverb_mix", 20, "20.0");
        setDefault (rows, "delay_mix", 15, "15.0");
        // The two products differ only here: KelbryAmp keeps the base default of 3 for out_boost.
        if (product == "TamselAmp")
            setDefault (rows, "out_boost", 0, "0");
        append ({ ch ("zivuz_channel", "Channel", zivuz6, 0) });
    }
    // Must stay behind the branches so that bypass is last for each product. A name that matches
    // no branch gets the plain base rows and this one.
    append ({ sw ("bypass", "Bypass", false) });
    return rows;
}
} // namespace qmtest
