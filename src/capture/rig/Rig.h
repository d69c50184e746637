#pragma once

// A capture pack's rig description ("rig.json") as plain value records, its reader, and the
// settings operations that pick a capture file for a set of control values. Plain C++ over
// JSON, no JUCE: the reader runs on any thread and is fuzzed on its own.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device
{
/** Control name to value text. */
using Settings = std::map<std::string, std::string>;

/** A stage's high-pass or low-pass filter; off while hz or db_per_oct is 0. */
struct StageFilter
{
    /** Corner frequency in Hz; 0 when off. */
    double hz = 0.0;
    /** Slope in dB per octave; 0 when off. */
    int db_per_oct = 0;
    /** "pre" or "post" as written (others are stored too). */
    std::string placement = "post";
};

/** A capture's alignment with the clean reference, as the rig description states it. */
struct CleanMatchSpec
{
    /** Delay of the capture behind the reference, in samples (0 to 48000). */
    int lag_samples = 0;
    /** +1 or -1. */
    int polarity = 1;
    /** Corner frequencies of up to two first-order all-pass sections, in Hz. */
    std::vector<double> allpass_hz;
};

/** One capture file of a nam stage. */
struct RigFile
{
    /** The capture's file name inside the pack. */
    std::string file;
    /** Control name to the value text at which this capture was taken. */
    Settings settings;
    /** The capture's level when blended, in dB. */
    double input_db = 0.0;
    /** Lag relative to the other captures, -48000 to 48000 samples. */
    std::optional<int> lag_samples;
    /** Absolute input lag, -48000 to 48000 samples. */
    std::optional<int> input_lag_samples;
    /** +1 or -1. */
    std::optional<int> polarity;
    /** Training epochs, 0 or more. */
    std::optional<int> epochs;
    /** Error-to-signal ratio, finite and 0 or more. */
    std::optional<double> esr;
    /** Set only when the document's object is complete. */
    std::optional<CleanMatchSpec> clean_match;
};

/** One control whose values choose among a stage's captures. */
struct RigControl
{
    /** What the control stands for; mapped exactly from its word. */
    enum class Role
    {
        channel = 0,
        gain = 1,
        boost = 2,
        topology = 3,
        generic = 4
    };

    /** The control's name, the key of the files' settings. */
    std::string name;
    /** Its role. */
    Role role = Role::generic;
    /** Value texts in order. */
    std::vector<std::string> values;
    /** Display labels in order. */
    std::vector<std::string> labels;
    /** Step count of a numbered control; 0 for none. */
    int sweep = 0;

    /** The value a fresh stage starts at (as stored, untrimmed); empty without values. */
    std::string defaultValue() const;
};

/** The captures of a nam stage. */
struct CaptureSet
{
    /** The gear model, or the rig's name when that is empty. */
    std::string title;
    /** Copy of the rig's identity. */
    std::string rig_id;
    /** Copy of the stage's slot word. */
    std::string slot;
    /** Controls with a name and values, in order. */
    std::vector<RigControl> controls;
    /** Files with a name, in order. */
    std::vector<RigFile> files;

    /** Every control's name to its default value (a later equal name overwrites). */
    Settings defaultSettings() const;
    /** The first file whose settings equal the map exactly, or null. */
    const RigFile* exactFile (const Settings& settings) const;
    /** Sets one control in the map and returns the file to play (the map follows that file's
        settings), or null with the map as it was. */
    const RigFile* chooseFile (Settings& settings, const std::string& name, const std::string& value) const;
};

/** The frequency grid of level curves. */
struct ToneGrid
{
    /** Lowest frequency in Hz. */
    double f_lo = 20.0;
    /** Highest frequency in Hz. */
    double f_hi = 20000.0;
    /** Point count; 0 for no grid. */
    int points = 0;
};

/** The range over which a measured curve can be trusted; stored as written. */
struct TrustedRange
{
    /** Lower edge in Hz. */
    double lo_hz = 0.0;
    /** Upper edge in Hz. */
    double hi_hz = 0.0;
    /** Grid index of the lower edge. */
    int lo_index = 0;
    /** Grid index of the upper edge. */
    int hi_index = 0;
    /** Level span in dB. */
    double span_db = 0.0;
    /** Level count. */
    int levels = 0;
};

/** One fixed filter section of a tone position. */
struct ToneSection
{
    /** The section's shape; mapped exactly from its word. */
    enum class Type
    {
        low_shelf = 0,
        bell = 1,
        high_shelf = 2,
        tilt = 3
    };

    /** Shape. */
    Type type = Type::bell;
    /** Centre or corner frequency in Hz. */
    double hz = 0.0;
    /** Quality factor. */
    double q = 0.0;
    /** Gain in dB. */
    double gain_db = 0.0;
    /** Tilt pivot, 0 to 1; 0.5 for the other types. */
    double pivot = 0.5;
};

/** One section of a swept tone control, following the control around its reference. */
struct SweptSection
{
    /** Shape. */
    ToneSection::Type type = ToneSection::Type::bell;
    /** Frequency in Hz at the reference. */
    double hz = 0.0;
    /** Q at the reference. */
    double q = 0.0;
    /** Gain in dB at deflection -1 and +1. */
    std::array<double, 2> range_db { 0.0, 0.0 };
    /** Tilt pivot as written. */
    double pivot = 0.5;
    /** Frequency at deflection -1 and +1; 0 for no change on that side. */
    std::array<double, 2> hz_at { 0.0, 0.0 };
    /** Q at deflection -1 and +1; 0 for no change on that side. */
    std::array<double, 2> q_at { 0.0, 0.0 };
    /** Name of the frequency control that sets this section's frequency and Q; may be empty. */
    std::string hz_by;
};

/** One position of a tone control. */
struct TonePosition
{
    /** Value text. */
    std::string value;
    /** Display label. */
    std::string label;
    /** Place on a swept control, 0 to 1. */
    double norm = 0.0;
    /** Level in dB (level positions). */
    double level_db = 0.0;
    /** Response in dB on the control's grid (level positions). */
    std::vector<double> db;
    /** Fixed sections (section positions). */
    std::vector<ToneSection> sections;
    /** Frequency in Hz (frequency positions). */
    double hz = 0.0;
    /** Q (frequency positions in q mode). */
    double q = 0.0;
};

/** A control of the captured device played with filters. */
struct ToneControl
{
    /** Name. */
    std::string name;
    /** Step count; 0 for a control of named positions. */
    int sweep = 0;
    /** "pre" or "post". */
    std::string placement = "post";
    /** Value text of the neutral position. */
    std::string reference;
    /** Other controls' values at which the curves were measured. */
    Settings operating_point;
    /** Start value; empty for the reference. */
    std::string default_value;
    /** Grid of the level curves. */
    ToneGrid grid;
    /** Trusted range. */
    TrustedRange trusted;
    /** Positions (level, section or frequency kind). */
    std::vector<TonePosition> positions;
    /** Swept sections. */
    std::vector<SweptSection> sections;

    /** Frequency and Q of a frequency selector at a value text: the position of that text,
        else (numbered controls) geometric in hz and linear in q between the neighbouring
        positions by norm. False when nothing matches or a neighbour has no frequency. */
    bool valueAt (const std::string& text, double& hz, double& q) const;
};

/** One position of a blend. */
struct BlendPosition
{
    /** Value text. */
    std::string value;
    /** Display label. */
    std::string label;
    /** Place on a swept blend, 0 to 1. */
    double norm = 0.0;
    /** Dry path level in dB. */
    double dry_db = -120.0;
    /** Wet path level in dB. */
    double wet_db = 0.0;
};

/** How the captured signal mixes with the dry signal, position by position. */
struct Blend
{
    /** Name. */
    std::string name;
    /** Step count; 0 for named positions. */
    int sweep = 0;
    /** Value text of the neutral position. */
    std::string reference;
    /** Stored as written. */
    std::string dry_end;
    /** Stored as written. */
    std::string law = "linear";
    /** Stored as written. */
    bool gains_measured = false;
    /** +1 or -1. */
    int polarity = 1;
    /** Start value. */
    std::string default_value;
    /** Other controls' values at which the blend was measured. */
    Settings operating_point;
    /** Grid of the dry response. */
    ToneGrid grid;
    /** Trusted range. */
    TrustedRange trusted;
    /** Dry path response in dB on the grid. */
    std::vector<double> dry;
    /** Dry path level in dB. */
    double dry_level_db = 0.0;
    /** Positions. */
    std::vector<BlendPosition> positions;
};

/** One stage of a rig's chain. */
struct RigStage
{
    /** The stage's kind; mapped exactly from its word. */
    enum class Kind
    {
        nam = 0,
        ir = 1,
        eq = 2,
        other = 3
    };

    /** Kind. */
    Kind kind = Kind::other;
    /** The "kind" word as written. */
    std::string kind_name;
    /** Slot word the device library classifies by. */
    std::string slot;
    /** Gear maker. */
    std::string make;
    /** Gear model. */
    std::string model;
    /** Gear type. */
    std::string type;
    /** Gear year; 0 when unknown. */
    int year = 0;
    /** Gear serial number. */
    std::string serial_number;
    /** Where the gear was designed. */
    std::string designed_in;
    /** Where the gear was made. */
    std::string made_in;
    /** Gear link; https only. */
    std::string gear_url;
    /** Tone type word. */
    std::string tone_type;
    /** Stored as written. */
    std::string voicing;
    /** Stored as written. */
    std::string circuit;
    /** Stage input gain in dB. */
    double input_db = 0.0;
    /** Stage output gain in dB. */
    double output_db = 0.0;
    /** High-pass filter. */
    StageFilter high_pass;
    /** Low-pass filter. */
    StageFilter low_pass;
    /** Captures (nam stages). */
    CaptureSet captures;
    /** Tone controls (nam stages). */
    std::vector<ToneControl> tones;
    /** Blends (nam stages). */
    std::vector<Blend> blends;
    /** Impulse-response files (ir stages). */
    std::vector<std::string> ir_files;
    /** EQ model name (eq stages). */
    std::string eq_model;
    /** EQ defaults (eq stages). */
    Settings eq_defaults;
    /** Hidden EQ controls (eq stages). */
    std::vector<std::string> eq_hidden;
    /** The EQ shapes tone only (eq stages). */
    bool tone_only = false;
    /** The EQ's curve is shown (eq stages). */
    bool show_curve = true;
};

/** A whole rig description. */
struct Rig
{
    /** Identity of the rig. */
    std::string rig_id;
    /** Display name. */
    std::string name;
    /** Stored as written. */
    std::string modeled_by;
    /** Family the rig belongs to. */
    std::string family_id;
    /** Stored as written. */
    std::string picture;
    /** Link; https only. */
    std::string url;
    /** Stages in document order. */
    std::vector<RigStage> chain;
};

/** Reads a rig description. The valid flag (may be null) is true when the document was
    accepted with a "chain" array; a rejected document gives an empty Rig. Never throws on
    content. */
Rig readRigJson (std::string_view document, bool* valid = nullptr);

/** "nam", "ir", "eq" to their kinds, anything else to other. */
RigStage::Kind kindOf (std::string_view word);
/** "channel", "gain", "boost", "topology" to their roles, anything else to generic. */
RigControl::Role roleOf (std::string_view word);
/** A "high_pass" or "low_pass" value; off unless hz is finite above 0 and db_per_oct above 0. */
StageFilter readStageFilter (const nlohmann::json& value);
/** Fills a frequency position's hz (and q in q mode); false when they break their rules. */
bool readPositionHz (const nlohmann::json& position, bool qMode, TonePosition& into);
/** Fills one fixed section; false when it breaks its rules. */
bool readToneSection (const nlohmann::json& section, ToneSection& into);
/** Fills one swept section; false when it breaks its rules. */
bool readSweptSection (const nlohmann::json& section, SweptSection& into);
/** A type word to its section type; empty for any other word. */
std::optional<ToneSection::Type> sectionTypeOf (std::string_view word);

/** The text without leading and trailing C white space. */
std::string trimmed (std::string_view text);
/** The trimmed text's value when it is 1 to 6 decimal digits, else -1. */
int trimmedNumber (std::string_view text);
} // namespace device
