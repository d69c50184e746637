#pragma once

#include "clap/ClapAbi.h"

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace clapHost
{
/** The built CLAP file, opened once for the test process through clap_entry. */
const clap_plugin_entry& builtEntry();

/** The plug-in factory of the built file. */
const clap_plugin_factory& builtFactory();

/** What the host offers the plug-ins it makes; a mode leaves out main-thread services (none:
    neither fds nor timers, so a plug-in has only request_callback). One host may make several
    plug-ins on its one record, as some hosts do. */
enum class Loop
{
    fds,
    timerOnly,
    none
};

/** A small CLAP host that records what plug-ins ask of it and runs their main-thread
    services (file descriptors and timers) when asked to pump. Main thread only, except
    the request flags, which any thread may set. */
class TestHost
{
public:
    explicit TestHost (Loop loop = Loop::fds);
    ~TestHost();
    TestHost (const TestHost&) = delete;
    TestHost& operator= (const TestHost&) = delete;

    /** The host record to hand to a factory. */
    const clap_host* clap() const noexcept { return &host; }

    /** Creates and initialises a plug-in; null when the factory refuses. */
    const clap_plugin* create (const clap_plugin_factory& factory, const char* id);

    /** Runs registered fds and due timers of this plug-in, and its main-thread callback
        when requested, for about this long. */
    void pump (const clap_plugin* plugin, int milliseconds);

    /** Runs the plug-in's main-thread callback if it asked for one; true if it did. */
    bool runCallback (const clap_plugin* plugin);

    /** Activates the plug-in and remembers how, for a host that restarts it on its own. */
    bool activate (const clap_plugin* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames);

    /** Like Qtractor: deactivate and activate the plug-in again from inside its
        latency->changed and request_restart calls on the main thread. */
    bool restartsFromCallbacks = false;
    /** Restarts done from inside callbacks, and activations that failed in one. */
    int reentrantRestarts = 0, failedReactivations = 0;
    /** The plug-in's latency as the host read it in the last latency->changed. */
    uint32_t latencyAtLastChange = 0;

    /** Host calls made so far, and those made while the calling thread held a mutex (the
        lock interposers count them; 0 in sanitizer builds), with the most held at once. */
    std::atomic<int> hostCalls { 0 }, callsWithLocksHeld { 0 };
    std::atomic<size_t> mostLocksHeld { 0 };

    std::vector<int> fds;
    struct Timer
    {
        clap_id id;
        uint32_t periodMs;
        double nextMs;
    };
    std::vector<Timer> timers;

    std::atomic<int> callbackRequests { 0 }, restartRequests { 0 }, processRequests { 0 };
    std::atomic<int> flushRequests { 0 };
    int latencyChanges = 0, paramRescans = 0, dirtyMarks = 0, resizeRequests = 0;
    uint32_t lastRescanFlags = 0;

private:
    static const void* getExtension (const clap_host*, const char* id);
    /** The host behind a record; every callback passes through here and is checked. */
    static TestHost& self (const clap_host* h);
    /** Deactivates and activates the remembered plug-in when the mode asks for it. */
    void restartFromCallback();

    const clap_plugin* activePlugin = nullptr;
    double activeRate = 0.0;
    uint32_t activeMin = 0, activeMax = 0;
    int restartDepth = 0;
    std::thread::id mainThread = std::this_thread::get_id();

    clap_host host {};
    Loop loop;
    clap_id nextTimer = 1;
};

/** Input events for one block: built before processing, read without allocating. */
class InputEvents
{
public:
    InputEvents();
    /** Adds a parameter value event at a frame; events must be added in time order. */
    void addValue (uint32_t frame, clap_id id, double value);
    void clear() noexcept { events.clear(); }
    const clap_input_events* clap() const noexcept { return &list; }

private:
    std::vector<clap_event_param_value> events;
    clap_input_events list {};
};

/** Collects what a plug-in hands back, in a fixed buffer (no allocation while pushing). */
class OutputEvents
{
public:
    OutputEvents();
    const clap_output_events* clap() const noexcept { return &list; }

    struct Event
    {
        uint16_t type;
        clap_id id;
        double value;
    };
    std::array<Event, 256> received {};
    size_t count = 0;
    /** Refuses every push after this many, to show what a full host queue does. */
    size_t capacity = 256;

private:
    clap_output_events list {};
};

/** An output stream into memory that takes at most `chunk` bytes per write. */
struct MemoryOut
{
    explicit MemoryOut (uint64_t chunkIn = UINT64_MAX, bool failIn = false);
    const clap_ostream* clap() const noexcept { return &stream; }
    std::vector<char> bytes;
    uint64_t chunk;
    bool fail;
    clap_ostream stream {};
};

/** An input stream from memory that gives at most `chunk` bytes per read. */
struct MemoryIn
{
    MemoryIn (std::vector<char> bytesIn, uint64_t chunkIn = UINT64_MAX, bool failIn = false);
    const clap_istream* clap() const noexcept { return &stream; }
    std::vector<char> bytes;
    size_t position = 0;
    uint64_t chunk;
    bool fail;
    clap_istream stream {};
};

/** Whether the amp at this index of the factory draws a cabinet after construction: the
    flagship its default one, a console its channel's. */
bool drawsDefaultCabinet (uint32_t factoryIndex);

/** Whether the plug-in's saved state embeds a cabinet response (a drawn cabinet, once its
    synthesis has landed). */
bool stateHoldsCabinet (const clap_plugin* plugin);

/** Pumps the host until the plug-in's drawn cabinet has landed in its state; false
    when it has not within the time-out. Once it has, every later instance of the file finds
    it drawn at construction. */
bool pumpUntilCabinetDrawn (TestHost& host, const clap_plugin* plugin, int timeoutMs = 60000);

/** Pumps the host until the condition holds; false when it has not within the time-out. The
    condition is asked once before the first pump and after every pump of stepMs (longer for a
    costly condition, so that asking it leaves the loop its time). */
bool pumpUntil (TestHost& host, const clap_plugin* plugin, const std::function<bool()>& condition,
                int timeoutMs = 60000, int stepMs = 5);

/** A typed extension of a plug-in, or null. */
template <typename Ext>
const Ext* extension (const clap_plugin* plugin, const char* id)
{
    return static_cast<const Ext*> (plugin->get_extension (plugin, id));
}
} // namespace clapHost
