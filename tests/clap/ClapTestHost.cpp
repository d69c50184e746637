/*
 * Plays the host's side of CLAP for the tests, against the plug-in file opened once per process.
 * The C callbacks carry no object, so each table finds its C++ owner through a context pointer set
 * in the constructor; these objects must therefore stay at one address while a plug-in uses them.
 * Most requests from the plug-in are only counted, and runCallback or pump later delivers the
 * main-thread call, descriptor events and timers. Restart requests and latency changes can instead
 * restart the plug-in from inside the callback. Event lists and memory streams supply the data for
 * process, flush, save and load.
 */
#include "ClapTestHost.h"

#include "processor/AmpProcessor.h"
#include "processor/PluginState.h"
#include "products/ProductRegistry.h"
#include "products/ProductTable.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>
#include <stdexcept>

namespace clapHost
{
namespace
{
// A steady clock, so a change of the system time cannot shorten or stretch a timeout.
double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

struct BuiltFile
{
    BuiltFile()
    {
        // Kept open for the whole test process, as a host keeps a scanned file.
        handle = dlopen (QM_CLAP_FILE, RTLD_NOW | RTLD_LOCAL);
        // Throwing here stops the test with the loader's own message instead of a crash at the
        // first use of the entry.
        if (handle == nullptr)
            throw std::runtime_error (std::string ("cannot open the CLAP file: ") + dlerror());
        entry = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));
        if (entry == nullptr || ! entry->init (QM_CLAP_FILE))
            throw std::runtime_error ("the CLAP file has no working clap_entry");
    }

    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
};
} // namespace

const clap_plugin_entry& builtEntry()
{
    // Built on the first call. If the constructor throws, the static stays unbuilt and the next
    // call tries again.
    static BuiltFile file;
    return *file.entry;
}

const clap_plugin_factory& builtFactory()
{
    auto* factory = static_cast<const clap_plugin_factory*> (builtEntry().get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr)
        throw std::runtime_error ("the CLAP file has no plug-in factory");
    return *factory;
}

//==============================================================================
TestHost::TestHost (Loop loopIn) : loop (loopIn)
{
    host.clap_version = clapVersion;
    host.host_data = this;
    host.name = "Quillmoor test host";
    host.vendor = "Quillmoor";
    host.url = "";
    host.version = "1";
    host.get_extension = getExtension;
    // The request is counted even when restartFromCallback then declines to act.
    host.request_restart = [] (const clap_host* h) {
        auto& me = self (h);
        ++me.restartRequests;
        me.restartFromCallback();
    };
    host.request_process = [] (const clap_host* h) { ++self (h).processRequests; };
    host.request_callback = [] (const clap_host* h) { ++self (h).callbackRequests; };
}

TestHost::~TestHost() = default;

// Finds the host object and records how many guarded locks the caller holds at that moment, which
// shows whether the plug-in calls its host from under a lock.
TestHost& TestHost::self (const clap_host* h)
{
    auto& me = *static_cast<TestHost*> (h->host_data);
    ++me.hostCalls;
    const size_t held = qmtest::AllocationGuard::locksHeld();
    if (held > 0)
        ++me.callsWithLocksHeld;
    // Raises the stored maximum without a lock. A failed exchange reloads most: with 1 stored and
    // 3 held, a rival that stores 4 first ends the loop, and the larger value stays.
    for (size_t most = me.mostLocksHeld.load(); held > most && ! me.mostLocksHeld.compare_exchange_weak (most, held);)
    {
    }
    return me;
}

// The settings are stored before the call, so a latency callback raised inside activate already
// finds the plug-in and can restart it with the same values.
bool TestHost::activate (const clap_plugin* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    activePlugin = plugin;
    activeRate = sampleRate;
    activeMin = minFrames;
    activeMax = maxFrames;
    return plugin->activate (plugin, sampleRate, minFrames, maxFrames);
}

void TestHost::restartFromCallback()
{
    // Only on the main thread, and not from inside its own restart twice over.
    if (! restartsFromCallbacks || activePlugin == nullptr || std::this_thread::get_id() != mainThread || restartDepth > 1)
        return;
    // The depth lets one restart nest in another: entry at 0 and at 1 goes ahead, and a third at 2
    // is turned away, which ends the recursion when activate itself reports a change.
    ++restartDepth;
    ++reentrantRestarts;
    activePlugin->deactivate (activePlugin);
    // The callback has no result to return, so a failed activation is kept as a count for the test
    // to check.
    if (! activePlugin->activate (activePlugin, activeRate, activeMin, activeMax))
        ++failedReactivations;
    --restartDepth;
}

// CLAP requires init straight after creation. A plug-in that fails it is destroyed here, so the
// caller gets either a ready plug-in, which it must destroy, or null.
const clap_plugin* TestHost::create (const clap_plugin_factory& factory, const char* id)
{
    const auto* plugin = factory.create_plugin (&factory, &host, id);
    if (plugin != nullptr && ! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        return nullptr;
    }
    return plugin;
}

// Runs the main loop for about the given time, and at least once, even for 0 milliseconds.
void TestHost::pump (const clap_plugin* plugin, int milliseconds)
{
    const auto* fdExt = extension<clap_plugin_posix_fd_support> (plugin, CLAP_EXT_POSIX_FD_SUPPORT);
    const auto* timerExt = extension<clap_plugin_timer_support> (plugin, CLAP_EXT_TIMER_SUPPORT);
    const double end = nowMs() + milliseconds;

    do
    {
        // Rebuilt each round, so descriptors that the plug-in adds or removes count from the next
        // round on. The short poll timeout also keeps the loop from spinning when there is nothing
        // to watch.
        std::vector<pollfd> polled;
        for (const int fd : fds)
            polled.push_back ({ fd, POLLIN, 0 });
        ::poll (polled.data(), polled.size(), 2);
        // poll reports errors and hang-ups without being asked. If data is readable as well, the
        // plug-in is told to read.
        for (const auto& p : polled)
            if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && fdExt != nullptr)
                fdExt->on_fd (plugin, p.fd, (p.revents & POLLIN) != 0 ? CLAP_POSIX_FD_READ : CLAP_POSIX_FD_ERROR);

        for (auto& t : timers)
            if (nowMs() >= t.nextMs && timerExt != nullptr)
            {
                // Counted from now and not from the missed time, so late ticks are not made up: a
                // 30 ms timer due at 100 and served at 145 fires once and is next due at 175.
                t.nextMs = nowMs() + t.periodMs;
                timerExt->on_timer (plugin, t.id);
            }

        runCallback (plugin);
    } while (nowMs() < end);
}

bool TestHost::runCallback (const clap_plugin* plugin)
{
    // The exchange folds waiting requests into one call, so three requests give one
    // on_main_thread. A request made during that call stays for the next round.
    if (callbackRequests.exchange (0) == 0)
        return false;
    plugin->on_main_thread (plugin);
    return true;
}

// The tables are static, so the pointers handed out stay valid after the return and serve every
// TestHost; what differs between hosts is reached through the host argument.
const void* TestHost::getExtension (const clap_host* asking, const char* extensionId)
{
    auto& testHost = self (asking);

    static constexpr clap_host_params params {
        [] (const clap_host* h, uint32_t flags) { ++self (h).paramRescans; self (h).lastRescanFlags = flags; },
        [] (const clap_host*, clap_id, uint32_t) {},
        [] (const clap_host* h) { ++self (h).flushRequests; },
    };
    static constexpr clap_host_latency latency { [] (const clap_host* h) {
        auto& me = self (h);
        ++me.latencyChanges;
        // No plug-in is known before the first TestHost::activate, so a change reported earlier is
        // counted but its latency is not read. The value is taken before the restart, which may
        // change it.
        if (me.activePlugin != nullptr)
            if (const auto* ext = extension<clap_plugin_latency> (me.activePlugin, CLAP_EXT_LATENCY))
                me.latencyAtLastChange = ext->get (me.activePlugin);
        me.restartFromCallback();
    } };
    static constexpr clap_host_state state { [] (const clap_host* h) { ++self (h).dirtyMarks; } };
    static constexpr clap_host_gui gui {
        [] (const clap_host*) {},
        [] (const clap_host* h, uint32_t, uint32_t) { ++self (h).resizeRequests; return true; },
        [] (const clap_host*) { return true; },
        [] (const clap_host*) { return true; },
        [] (const clap_host*, bool) {},
    };
    static constexpr clap_host_posix_fd_support fdSupport {
        [] (const clap_host* h, int fd, uint32_t) {
            auto& f = self (h).fds;
            // A descriptor can be registered once; a second attempt is refused and would otherwise
            // be polled twice.
            if (std::find (f.begin(), f.end(), fd) != f.end())
                return false;
            f.push_back (fd);
            return true;
        },
        [] (const clap_host* h, int fd, uint32_t) {
            // Modifying only reports whether the descriptor is known. The flags are ignored, as
            // pump watches for input alone.
            auto& f = self (h).fds;
            return std::find (f.begin(), f.end(), fd) != f.end();
        },
        [] (const clap_host* h, int fd) {
            auto& f = self (h).fds;
            const auto it = std::find (f.begin(), f.end(), fd);
            if (it == f.end())
                return false;
            f.erase (it);
            return true;
        },
    };
    static constexpr clap_host_timer_support timerSupport {
        [] (const clap_host* h, uint32_t period, clap_id* id) {
            auto& me = self (h);
            *id = me.nextTimer++;
            // First due one full period after registration.
            me.timers.push_back ({ *id, period, nowMs() + period });
            return true;
        },
        [] (const clap_host* h, clap_id id) {
            auto& t = self (h).timers;
            const auto before = t.size();
            t.erase (std::remove_if (t.begin(), t.end(), [id] (const Timer& x) { return x.id == id; }), t.end());
            // A changed size means the id was found, so an unknown timer reports false.
            return t.size() != before;
        },
    };

    // Copied to a string so that the names compare by content and not by address. Loop::fds offers
    // descriptors and timers, Loop::none neither, and any other loop timers only.
    const std::string name (extensionId);
    if (name == CLAP_EXT_PARAMS) return &params;
    if (name == CLAP_EXT_LATENCY) return &latency;
    if (name == CLAP_EXT_STATE) return &state;
    if (name == CLAP_EXT_GUI) return &gui;
    if (name == CLAP_EXT_POSIX_FD_SUPPORT && testHost.loop == Loop::fds) return &fdSupport;
    if (name == CLAP_EXT_TIMER_SUPPORT && testHost.loop != Loop::none) return &timerSupport;
    return nullptr;
}

//==============================================================================
InputEvents::InputEvents()
{
    // Room for 1024 events, so adding up to that many neither reallocates nor moves events that
    // get has handed out.
    events.reserve (1024);
    list.ctx = this;
    list.size = [] (const clap_input_events* l) {
        return (uint32_t) static_cast<InputEvents*> (l->ctx)->events.size();
    };
    // The header is the event's first member, so its address also leads to the whole event. An
    // index past the end gives null.
    list.get = [] (const clap_input_events* l, uint32_t i) -> const clap_event_header* {
        auto& e = static_cast<InputEvents*> (l->ctx)->events;
        return i < e.size() ? &e[i].header : nullptr;
    };
}

// Appends in call order without sorting. The size is that of the whole event, not of the header,
// and -1 in the four note fields addresses the parameter as a whole and no single note.
void InputEvents::addValue (uint32_t frame, clap_id id, double value)
{
    clap_event_param_value e {};
    e.header = { sizeof (e), frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = id;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    events.push_back (e);
}

OutputEvents::OutputEvents()
{
    list.ctx = this;
    list.try_push = [] (const clap_output_events* l, const clap_event_header* h) {
        auto& me = *static_cast<OutputEvents*> (l->ctx);
        // capacity lets a test make the queue smaller than its storage, while the second check
        // protects the storage itself. False tells the plug-in that the event was not taken.
        if (me.count >= me.capacity || me.count >= me.received.size())
            return false;
        // Copies the fields out, since the plug-in's event need not outlive this call.
        Event e { h->type, CLAP_INVALID_ID, 0.0 };
        if (h->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* v = reinterpret_cast<const clap_event_param_value*> (h);
            e.id = v->param_id;
            e.value = v->value;
        }
        else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            e.id = reinterpret_cast<const clap_event_param_gesture*> (h)->param_id;
        }
        me.received[me.count++] = e;
        return true;
    };
}

bool drawsDefaultCabinet (uint32_t factoryIndex)
{
    // The flagship draws its default cabinet; a console draws its channel's cabinet.
    const auto& product = ProductRegistry (productTable().at (factoryIndex))->product();
    return product.defaultDrawnCabinet != nullptr || product.makeEngine != nullptr;
}

// Answers from the saved state alone, as a host would see it. A missing state extension or a
// failed save counts as no cabinet.
bool stateHoldsCabinet (const clap_plugin* plugin)
{
    const auto* state = extension<clap_plugin_state> (plugin, CLAP_EXT_STATE);
    MemoryOut out;
    if (state == nullptr || ! state->save (plugin, out.clap()))
        return false;
    const auto unwrapped = pluginstate::withoutBypassTrailer (out.bytes.data(), out.bytes.size());
    const auto tree = pluginstate::treeFromBlock (out.bytes.data(), (int) unwrapped.size);
    // A missing child comes back as an invalid tree with no children, so it needs no check of its
    // own.
    return tree.getChildWithName (pluginstate::embeddedIrsType).getNumChildren() > 0;
}

bool pumpUntilCabinetDrawn (TestHost& host, const clap_plugin* plugin, int timeoutMs)
{
    return pumpUntil (
        host, plugin, [plugin] { return stateHoldsCabinet (plugin); }, timeoutMs);
}

// The condition is tested before the first pump and again after the last, so one that already
// holds succeeds even with a timeout of 0. The wait can overrun by about one step.
bool pumpUntil (TestHost& host, const clap_plugin* plugin, const std::function<bool()>& condition, int timeoutMs,
                int stepMs)
{
    const double end = nowMs() + timeoutMs;
    while (! condition())
    {
        if (nowMs() > end)
            return false;
        host.pump (plugin, stepMs);
    }
    return true;
}

// Takes at most chunk bytes per write, so the plug-in must repeat until all is written: 10 bytes
// with a chunk of 4 go as 4, 4 and 2.
MemoryOut::MemoryOut (uint64_t chunkIn, bool failIn) : chunk (chunkIn), fail (failIn)
{
    stream.ctx = this;
    stream.write = [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t {
        auto& me = *static_cast<MemoryOut*> (s->ctx);
        if (me.fail)
            return -1;
        const auto n = std::min (size, me.chunk);
        me.bytes.insert (me.bytes.end(), static_cast<const char*> (data), static_cast<const char*> (data) + n);
        return (int64_t) n;
    };
}

MemoryIn::MemoryIn (std::vector<char> bytesIn, uint64_t chunkIn, bool failIn)
    : bytes (std::move (bytesIn)), chunk (chunkIn), fail (failIn)
{
    stream.ctx = this;
    stream.read = [] (const clap_istream* s, void* data, uint64_t size) -> int64_t {
        auto& me = *static_cast<MemoryIn*> (s->ctx);
        // A failing stream lets the first read through and breaks on the next, which tests a load
        // that stops halfway.
        if (me.fail && me.position > 0)
            return -1;
        // The smallest of request, chunk and remainder. At the end it is 0, which CLAP reads as
        // end of stream.
        const auto n = std::min ({ size, me.chunk, (uint64_t) (me.bytes.size() - me.position) });
        std::memcpy (data, me.bytes.data() + me.position, n);
        me.position += n;
        // Moves the position off 0 even if the first read gave nothing, so the second read fails
        // for an empty source too.
        if (me.fail)
            me.position = std::max<size_t> (me.position, 1);
        return (int64_t) n;
    };
}
} // namespace clapHost
