/*
 * Defines the binary contract between an audio plug-in and its host as plain records of data and
 * function pointers. A host starts at the entry record, asks it for the factory by identifier, and
 * gets from the factory a plug-in object that it drives through init, activate, start_processing
 * and process, then back down in reverse. Optional features are found on both sides by passing a
 * text identifier to get_extension and casting the result to the matching record. Audio, events
 * and transport reach the plug-in together in one process record per block.
 */
#pragma once

// The part of the CLAP 1.2 C ABI that the amps and their test host use, written down from
// the published interface. Layouts, names of the records and the text identifiers follow
// the standard, so any CLAP host can talk to these records.

#include <cstdint>

// Field order, widths and signatures are the contract here: inserting, reordering or resizing a
// field makes the two sides read different offsets.
extern "C"
{
/** A CLAP version triple. */
struct clap_version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};
using clap_version_t = clap_version;

/** Identifies parameters, ports, timers and configurations. */
using clap_id = uint32_t;
/** The value that stands for no id. */
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

/** Lengths of the fixed text fields. */
inline constexpr int CLAP_NAME_SIZE = 256;
inline constexpr int CLAP_PATH_SIZE = 1024;

//==============================================================================
/** The static description of one plug-in. */
struct clap_plugin_descriptor
{
    // The member takes the name of its own type, which is why the type is written through its
    // alias.
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    /** Null-terminated list. */
    const char* const* features;
};

// Declared ahead because the function pointers below take pointers to these records before their
// layouts are known.
struct clap_host;
struct clap_process;

/** The plug-in object the host talks to. */
struct clap_plugin
{
    const clap_plugin_descriptor* desc;
    // Belongs to the plug-in. The C callbacks have no this pointer, so an implementation reaches
    // its instance through this field of the record it is handed.
    void* plugin_data;
    // Runs once after create_plugin and before the other calls; on false the host may only destroy
    // the object.
    bool (*init) (const clap_plugin*);
    void (*destroy) (const clap_plugin*);
    // Sample rate and block limits hold until deactivate, so memory that depends on them can be
    // allocated here instead of on the audio thread.
    bool (*activate) (const clap_plugin*, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const clap_plugin*);
    // Called on the audio thread while active, unlike activate, which belongs to the main thread;
    // stop_processing must come before deactivate.
    bool (*start_processing) (const clap_plugin*);
    void (*stop_processing) (const clap_plugin*);
    void (*reset) (const clap_plugin*);
    int32_t (*process) (const clap_plugin*, const clap_process*);
    // The identifier decides which record the untyped pointer leads to, so a mismatched cast goes
    // unnoticed by the compiler. Null means the extension is not offered.
    const void* (*get_extension) (const clap_plugin*, const char* id);
    // The host's answer to request_callback: the way for work raised on another thread to reach
    // the main thread.
    void (*on_main_thread) (const clap_plugin*);
};

/** What the host offers the plug-in. */
struct clap_host
{
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Usable from the plug-in's init onward, not yet inside create_plugin.
    const void* (*get_extension) (const clap_host*, const char* extension_id);
    // Asks for a later deactivate and activate, needed when something that is fixed while active
    // has to change.
    void (*request_restart) (const clap_host*);
    void (*request_process) (const clap_host*);
    void (*request_callback) (const clap_host*);
};

/** The exported record a host looks up by the symbol name "clap_entry". */
struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    // Undoes init, so it comes after the plug-ins made through the factory are destroyed.
    void (*deinit)();
    const void* (*get_factory) (const char* factory_id);
};

inline constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

/** Lists and creates the plug-ins of one file. */
struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const clap_plugin_factory*);
    const clap_plugin_descriptor* (*get_plugin_descriptor) (const clap_plugin_factory*, uint32_t index);
    // The caller ends the object's life through its own destroy function, not with delete or free.
    // Null reports failure, such as an unknown plugin_id.
    const clap_plugin* (*create_plugin) (const clap_plugin_factory*, const clap_host*, const char* plugin_id);
};

//==============================================================================
// Events

/** Header of every event. */
struct clap_event_header
{
    // Bytes of the whole event, header included, so a reader can copy or skip a type it does not
    // know. A clap_event_midi has a 16-byte header, 5 bytes of content and 3 of padding: 24.
    uint32_t size;
    // Frame offset inside the current block: 0 is its first sample, and frames_count - 1 the last.
    uint32_t time;
    // Qualifies type: the numbers below hold only in the core space, so check both before casting
    // the header to a larger record.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum : uint16_t
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

enum : uint32_t
{
    // Marks an event the user is playing now, as opposed to one played back from a sequence.
    CLAP_EVENT_IS_LIVE = 1u << 0,
    CLAP_EVENT_DONT_RECORD = 1u << 1,
};

/** A new plain value of one parameter. */
struct clap_event_param_value
{
    clap_event_header header;
    clap_id param_id;
    // The pointer the plug-in gave in clap_param_info, returned to spare it a lookup. It can be
    // null, and then param_id has to find the parameter.
    void* cookie;
    // In this field and the next three, -1 is a wildcard; with -1 in all four the value applies to
    // the whole parameter, not to one voice.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // Needs 8-byte alignment, so on a 64-bit platform padding follows key: the value sits at
    // offset 48 and the record takes 56 bytes.
    double value;
};

/** A note starting or ending, in the CLAP note dialect. */
struct clap_event_note
{
    clap_event_header header;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // Runs from 0 to 1, not over MIDI's 0 to 127.
    double velocity;
};

/** One MIDI 1.0 message of up to three bytes. */
struct clap_event_midi
{
    clap_event_header header;
    uint16_t port_index;
    uint8_t data[3];
};

/** The start or end of a user's change of one parameter. */
struct clap_event_param_gesture
{
    clap_event_header header;
    // Begin and end events enclose the value changes of one drag, which lets a host record them as
    // one touch.
    clap_id param_id;
};

// Each HAS flag tells whether the matching transport fields carry meaning; without it their
// contents must not be used.
enum : uint32_t
{
    CLAP_TRANSPORT_HAS_TEMPO = 1u << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1u << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1u << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7,
};

/** Fixed-point scale of beat and second times. */
inline constexpr int64_t CLAP_BEATTIME_FACTOR = int64_t (1) << 31;
// Times are integers in units of 2^-31: 1.5 seconds is stored as 3221225472. Convert to double
// before dividing, or the fraction is lost.
inline constexpr int64_t CLAP_SECTIME_FACTOR = int64_t (1) << 31;

/** The host's transport at the start of a block. */
struct clap_event_transport
{
    clap_event_header header;
    uint32_t flags;
    int64_t song_pos_beats;
    int64_t song_pos_seconds;
    double tempo;
    // Tempo change per sample, which holds until the next transport event; 0 means a steady tempo.
    double tempo_inc;
    int64_t loop_start_beats;
    int64_t loop_end_beats;
    int64_t loop_start_seconds;
    int64_t loop_end_seconds;
    int64_t bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
};

/** Events the host hands in, sorted by time. */
struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const clap_input_events*);
    // The host owns the event, so copy whatever must outlast the process or flush call. index has
    // to stay below size.
    const clap_event_header* (*get) (const clap_input_events*, uint32_t index);
};

/** Where the plug-in hands events back. */
struct clap_output_events
{
    void* ctx;
    // Events go in by rising time. False means the event was not taken, so a sender that must not
    // lose it has to keep it.
    bool (*try_push) (const clap_output_events*, const clap_event_header* event);
};

//==============================================================================
// Processing

/** One port's channels for one block. */
struct clap_audio_buffer
{
    // A block comes in one sample format: either this or data64 is filled. The 64-bit form needs a
    // port that declared support for it.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // One bit per channel, bit 0 for channel 0, set when that channel holds a single value
    // throughout: 3 marks both sides of a stereo port. It is a hint, and the samples must still be
    // written.
    uint64_t constant_mask;
};

/** Everything of one block. */
struct clap_process
{
    // A running sample count for comparing blocks, or -1 when the host has none.
    int64_t steady_time;
    uint32_t frames_count;
    // Null when the host has no transport, so test it before reading the tempo.
    const clap_event_transport* transport;
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

enum : int32_t
{
    // Failure is 0 here, so this status must not be read like the bool results of the other calls.
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    // Keeps processing going for the length that the tail extension reports.
    CLAP_PROCESS_TAIL = 3,
    // Lets the host stop calling until a new event or a change at the audio input.
    CLAP_PROCESS_SLEEP = 4,
};

//==============================================================================
// Audio ports

inline constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
inline constexpr const char* CLAP_PORT_MONO = "mono";
inline constexpr const char* CLAP_PORT_STEREO = "stereo";

enum : uint32_t
{
    // At most one main port per direction, and it sits at index 0.
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

struct clap_audio_port_info
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // Id of the port on the other side that may share its buffer, or CLAP_INVALID_ID for none.
    // With a shared buffer, writing output overwrites input not yet read.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports
{
    uint32_t (*count) (const clap_plugin*, bool is_input);
    bool (*get) (const clap_plugin*, uint32_t index, bool is_input, clap_audio_port_info* info);
};

// Names may change while the plug-in is active; the other kinds of change need it deactivated
// first.
enum : uint32_t
{
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1u << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1u << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1u << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1u << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1u << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1u << 5,
};

struct clap_host_audio_ports
{
    bool (*is_rescan_flag_supported) (const clap_host*, uint32_t flag);
    void (*rescan) (const clap_host*, uint32_t flags);
};

inline constexpr const char* CLAP_EXT_AUDIO_PORTS_CONFIG = "clap.audio-ports-config";

struct clap_audio_ports_config
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
};

struct clap_plugin_audio_ports_config
{
    uint32_t (*count) (const clap_plugin*);
    bool (*get) (const clap_plugin*, uint32_t index, clap_audio_ports_config* config);
    // Replaces the whole port layout, so it is allowed only while deactivated, and earlier port
    // information is stale afterwards.
    bool (*select) (const clap_plugin*, clap_id config_id);
};

//==============================================================================
// Note ports

inline constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";

enum : uint32_t
{
    CLAP_NOTE_DIALECT_CLAP = 1u << 0,
    CLAP_NOTE_DIALECT_MIDI = 1u << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1u << 3,
};

struct clap_note_port_info
{
    clap_id id;
    uint32_t supported_dialects;
    // One bit only, taken from supported_dialects, which may combine several.
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports
{
    uint32_t (*count) (const clap_plugin*, bool is_input);
    bool (*get) (const clap_plugin*, uint32_t index, bool is_input, clap_note_port_info* info);
};

//==============================================================================
// Parameters

inline constexpr const char* CLAP_EXT_PARAMS = "clap.params";

enum : uint32_t
{
    // Values are whole numbers though they travel as double; a host converts them with a cast to
    // integer.
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};

struct clap_param_info
{
    // Stays the same across versions of a plug-in, because saved automation refers to it; the
    // index passed to get_info is just a position in the list.
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    // Group path with slashes between its levels, which hosts can show as a tree.
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params
{
    uint32_t (*count) (const clap_plugin*);
    bool (*get_info) (const clap_plugin*, uint32_t param_index, clap_param_info* info);
    bool (*get_value) (const clap_plugin*, clap_id param_id, double* out_value);
    // The capacity counts the terminating zero: a buffer of 8 holds 7 characters of text.
    bool (*value_to_text) (const clap_plugin*, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin*, clap_id param_id, const char* text, double* out_value);
    // Carries parameter events when no process call is running, so that edits still arrive while
    // audio is stopped. It never runs at the same time as process.
    void (*flush) (const clap_plugin*, const clap_input_events* in, const clap_output_events* out);
};

enum : uint32_t
{
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    // Covers changes that invalidate what the host knows, such as added or removed parameters, and
    // needs a deactivated plug-in.
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

struct clap_host_params
{
    void (*rescan) (const clap_host*, uint32_t flags);
    void (*clear) (const clap_host*, clap_id param_id, uint32_t flags);
    void (*request_flush) (const clap_host*);
};

//==============================================================================
// State

inline constexpr const char* CLAP_EXT_STATE = "clap.state";

struct clap_istream
{
    // A call may deliver fewer bytes than asked, so readers loop until they have enough, meet 0 or
    // get a negative result; the same care applies to writing.
    void* ctx;
    /** Bytes read, 0 at the end, negative on error. */
    int64_t (*read) (const clap_istream*, void* buffer, uint64_t size);
};

struct clap_ostream
{
    void* ctx;
    /** Bytes written, negative on error. */
    int64_t (*write) (const clap_ostream*, const void* buffer, uint64_t size);
};

struct clap_plugin_state
{
    bool (*save) (const clap_plugin*, const clap_ostream* stream);
    bool (*load) (const clap_plugin*, const clap_istream* stream);
};

struct clap_host_state
{
    // Tells the host that the state differs from the last save. A parameter change sent as an
    // event already implies it.
    void (*mark_dirty) (const clap_host*);
};

//==============================================================================
// Latency, tail, render

inline constexpr const char* CLAP_EXT_LATENCY = "clap.latency";

struct clap_plugin_latency
{
    // Counted in samples. Hosts use it to line up tracks, so it has to stay constant while the
    // plug-in is active.
    uint32_t (*get) (const clap_plugin*);
};

struct clap_host_latency
{
    void (*changed) (const clap_host*);
};

inline constexpr const char* CLAP_EXT_TAIL = "clap.tail";

struct clap_plugin_tail
{
    // Counted in samples; a value of INT32_MAX or more means the sound never dies away.
    uint32_t (*get) (const clap_plugin*);
};

struct clap_host_tail
{
    void (*changed) (const clap_host*);
};

inline constexpr const char* CLAP_EXT_RENDER = "clap.render";

enum : int32_t
{
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

struct clap_plugin_render
{
    bool (*has_hard_realtime_requirement) (const clap_plugin*);
    bool (*set) (const clap_plugin*, int32_t mode);
};

//==============================================================================
// Editor windows

inline constexpr const char* CLAP_EXT_GUI = "clap.gui";
inline constexpr const char* CLAP_WINDOW_API_X11 = "x11";

struct clap_window
{
    const char* api;
    // All members share storage, and the api text tells which one is valid: with "x11" read the
    // x11 window number, not a pointer.
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    // Width and height of the ratio count only when preserve_aspect_ratio is set.
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin*, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin*, const char** api, bool* is_floating);
    // Makes the editor without showing it; scale, size and parent are settled next, then show is
    // called.
    bool (*create) (const clap_plugin*, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin*);
    bool (*set_scale) (const clap_plugin*, double scale);
    bool (*get_size) (const clap_plugin*, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin*);
    bool (*get_resize_hints) (const clap_plugin*, clap_gui_resize_hints* hints);
    // Rewrites the wanted size to the nearest one the editor can take, without resizing; set_size
    // then applies it.
    bool (*adjust_size) (const clap_plugin*, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin*, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin*, const clap_window* window);
    bool (*set_transient) (const clap_plugin*, const clap_window* window);
    void (*suggest_title) (const clap_plugin*, const char* title);
    bool (*show) (const clap_plugin*);
    bool (*hide) (const clap_plugin*);
};

struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host*);
    bool (*request_resize) (const clap_host*, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host*);
    bool (*request_hide) (const clap_host*);
    // With was_destroyed true the window is already gone, and the host still calls the editor's
    // destroy to finish.
    void (*closed) (const clap_host*, bool was_destroyed);
};

//==============================================================================
// Main-thread services on Linux

inline constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";

struct clap_plugin_timer_support
{
    void (*on_timer) (const clap_plugin*, clap_id timer_id);
};

struct clap_host_timer_support
{
    // The host writes the new id through timer_id, and on_timer later receives that id, which
    // tells several timers apart.
    bool (*register_timer) (const clap_host*, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host*, clap_id timer_id);
};

inline constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";

enum : uint32_t
{
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support
{
    void (*on_fd) (const clap_plugin*, int fd, uint32_t flags);
};

struct clap_host_posix_fd_support
{
    bool (*register_fd) (const clap_host*, int fd, uint32_t flags);
    bool (*modify_fd) (const clap_host*, int fd, uint32_t flags);
    // Comes before the descriptor is closed, since the system may give the same number to another
    // file.
    bool (*unregister_fd) (const clap_host*, int fd);
};
} // extern "C"

/** The version this file implements. */
inline constexpr clap_version clapVersion { 1, 2, 7 };
