/*
 * Presents one AmpProcessor to a CLAP host as a C plug-in object, whose static callbacks recover
 * the wrapper from plugin_data and forward to its methods. Parameter changes cross threads through
 * fixed queues: one carries the indices of parameters the host moved to the main thread, two carry
 * changes from the processor or the editor out to the host. News that must wait is kept in flags,
 * which onMainThread and handleAsyncUpdate work off. The host's fds, its timer or its callbacks
 * drive the framework's event loop, attached in init and detached at the very end of the
 * destructor.
 */
#include "clap/ClapJuceWrapper.h"

#include "clap/ClapDisplay.h"
#include "processor/AmpProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
// Audio-ports configurations: stereo in and out, and mono in and out where the amp takes it.
constexpr clap_id stereoConfig = 0;
constexpr clap_id monoConfig = 1;


// Null stands for an extension the host does not offer, so the pointers fetched with this are
// tested before they are called through.
template <typename Ext>
const Ext* hostExtension (const clap_host* host, const char* id)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    return static_cast<const Ext*> (host->get_extension (host, id));
}

// The capacity counts the terminating zero: a field of 256 bytes holds at most 255 bytes of text.
void copyText (char* dest, size_t capacity, const juce::String& text)
{
    if (capacity == 0)
        return;
    // Stops at a character boundary, so a cut never leaves half a UTF-8 sequence.
    text.copyToUTF8 (dest, capacity);
}

// Also false when no message manager exists. pushHostEvent chooses its queue by this answer, so it
// has to be right on the audio thread too.
bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

/** The wrappers whose loop is attached, main thread only: a host may give several of them one
    host record, and so one set of fd registrations. */
std::vector<ClapJuceWrapper*>& attachedWrappers()
{
    static std::vector<ClapJuceWrapper*> wrappers;
    return wrappers;
}
} // namespace

//==============================================================================
// The C entry points of the plug-in object and its extensions.
struct ClapJuceWrapper::Callbacks
{
    // Relies on plugin_data, which the constructor sets to the wrapper. Neither the plug-in
    // pointer nor that field is tested, so a host must pass the object it was given.
    static ClapJuceWrapper& w (const clap_plugin* p) { return *ClapJuceWrapper::fromPlugin (p); }

    // clap_plugin
    static bool init (const clap_plugin* p) { return w (p).init(); }
    // The clap_plugin struct is a member of the wrapper, so the pointer is dead once this returns.
    static void destroy (const clap_plugin* p) { delete &w (p); }
    static bool activate (const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    {
        return w (p).activate (rate, minFrames, maxFrames);
    }
    static void deactivate (const clap_plugin* p) { w (p).deactivate(); }
    // Nothing is left to start here: activate has already prepared the amp.
    static bool startProcessing (const clap_plugin*) { return true; }
    static void stopProcessing (const clap_plugin*) {}
    static void reset (const clap_plugin* p) { w (p).processor().reset(); }
    static int32_t process (const clap_plugin* p, const clap_process* pr)
    {
        return pr != nullptr ? w (p).process (*pr) : CLAP_PROCESS_ERROR;
    }
    static const void* getExtension (const clap_plugin* p, const char* id) { return w (p).extension (id); }
    static void onMainThread (const clap_plugin* p) { w (p).onMainThread(); }

    // audio-ports
    static uint32_t portCount (const clap_plugin*, bool) { return 1; }
    static bool portGet (const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info)
    {
        if (index != 0 || info == nullptr)
            return false;
        const uint32_t channels = w (p).portChannels();
        *info = {};
        info->id = 0;
        copyText (info->name, sizeof (info->name), isInput ? "Input" : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = channels;
        info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        // Both sides always have the same channels, so the amp can work in place.
        info->in_place_pair = 0;
        return true;
    }

    // audio-ports-config: stereo first, then mono when the amp accepts it
    static uint32_t configCount (const clap_plugin* p) { return w (p).acceptsMono() ? 2 : 1; }
    // Index 0 is stereo and index 1 is mono. The bound comes from configCount, so index 1 is
    // refused for an amp that takes no mono layout.
    static bool configGet (const clap_plugin* p, uint32_t index, clap_audio_ports_config* c)
    {
        if (index >= configCount (p) || c == nullptr)
            return false;
        const bool stereo = index == 0;
        *c = {};
        c->id = stereo ? stereoConfig : monoConfig;
        copyText (c->name, sizeof (c->name), stereo ? "Stereo" : "Mono");
        c->input_port_count = 1;
        c->output_port_count = 1;
        c->has_main_input = true;
        c->main_input_channel_count = stereo ? 2 : 1;
        c->main_input_port_type = stereo ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
        c->has_main_output = true;
        c->main_output_channel_count = stereo ? 2 : 1;
        c->main_output_port_type = stereo ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
        return true;
    }
    static bool configSelect (const clap_plugin* p, clap_id id) { return w (p).selectPortConfig (id); }

    // note-ports: one MIDI input, so that foot controllers reach the amp
    static uint32_t notePortCount (const clap_plugin*, bool isInput) { return isInput ? 1 : 0; }
    static bool notePortGet (const clap_plugin*, uint32_t index, bool isInput, clap_note_port_info* info)
    {
        if (index != 0 || ! isInput || info == nullptr)
            return false;
        *info = {};
        info->id = 0;
        // Both dialects are offered because takeMidiEvent reads raw MIDI events as well as CLAP
        // note-on and note-off events.
        info->supported_dialects = CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_CLAP;
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
        copyText (info->name, sizeof (info->name), "MIDI In");
        return true;
    }

    // params
    static uint32_t paramCount (const clap_plugin* p) { return (uint32_t) w (p).params.size(); }
    static bool paramGetInfo (const clap_plugin* p, uint32_t index, clap_param_info* info)
    {
        return info != nullptr && w (p).paramInfo (index, *info);
    }
    static bool paramGetValue (const clap_plugin* p, clap_id id, double* value)
    {
        auto& self = w (p);
        const auto* param = self.findParam (id);
        if (param == nullptr || value == nullptr)
            return false;
        *value = self.plainOf (*param, param->parameter->getValue());
        return true;
    }
    static bool paramValueToText (const clap_plugin* p, clap_id id, double value, char* out, uint32_t capacity)
    {
        auto& self = w (p);
        const auto* param = self.findParam (id);
        if (param == nullptr || out == nullptr || capacity == 0)
            return false;
        // The host speaks in plain values and the parameter in normalised ones. A value that is
        // not finite yields the text of the current setting, because normalisedOf falls back to
        // it.
        copyText (out, capacity, param->parameter->getText (self.normalisedOf (*param, value), 64));
        return true;
    }
    static bool paramTextToValue (const clap_plugin* p, clap_id id, const char* text, double* value)
    {
        auto& self = w (p);
        const auto* param = self.findParam (id);
        if (param == nullptr || text == nullptr || value == nullptr)
            return false;
        // The parsed value is limited to 0..1 before it is turned into a plain one, so text beyond
        // the range gives the nearest end of it.
        const auto normalised = param->parameter->getValueForText (juce::String::fromUTF8 (text));
        *value = self.plainOf (*param, juce::jlimit (0.0f, 1.0f, normalised));
        return true;
    }
    // Exchanges parameter events without rendering. Incoming changes are applied before outgoing
    // ones are sent; MIDI events in the list are passed over, since this path reaches applyEvent
    // alone.
    static void paramFlush (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
    {
        auto& self = w (p);
        self.applyInputEvents (in);
        self.sendHostEvents (out);
        // applyEvent has merely queued the indices of the changed parameters. The callback brings
        // the host to onMainThread, where the listeners are told.
        if (self.fromHostFifo.getNumReady() > 0 || self.fromHostOverflow.load())
            self.host->request_callback (self.host);
    }

    // state
    static bool stateSave (const clap_plugin* p, const clap_ostream* s) { return s != nullptr && w (p).saveState (*s); }
    static bool stateLoad (const clap_plugin* p, const clap_istream* s) { return s != nullptr && w (p).loadState (*s); }

    // latency and tail
    static uint32_t latencyGet (const clap_plugin* p)
    {
        // A negative latency would turn into a huge number in the cast: -1 would read as
        // 4294967295.
        return (uint32_t) std::max (0, w (p).processor().getLatencySamples());
    }
    static uint32_t tailGet (const clap_plugin* p)
    {
        auto& proc = w (p).processor();
        const double seconds = proc.getTailLengthSeconds();
        const double rate = proc.getSampleRate();
        // CLAP reads any tail from the largest int32 upwards as endless. An infinite tail gives
        // the largest uint32, and a finite one is capped at the int32 limit: 2 seconds at 48000 Hz
        // give 96000 frames.
        if (std::isinf (seconds))
            return std::numeric_limits<uint32_t>::max();
        // Written as negated comparisons so that NaN ends here as well as zero and negative
        // values. The rate is zero until the processor has been given one.
        if (! (seconds > 0.0) || ! (rate > 0.0))
            return 0;
        return (uint32_t) std::min (seconds * rate, (double) std::numeric_limits<int32_t>::max());
    }

    // render
    static bool renderHardRealtime (const clap_plugin*) { return false; }
    static bool renderSet (const clap_plugin* p, int32_t mode)
    {
        if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
            return false;
        w (p).processor().setNonRealtime (mode == CLAP_RENDER_OFFLINE);
        return true;
    }

    // gui
    static bool guiIsApiSupported (const clap_plugin*, const char* api, bool floating)
    {
        return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating;
    }
    static bool guiPreferredApi (const clap_plugin*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    }
    static bool guiCreate (const clap_plugin* p, const char* api, bool floating) { return w (p).createEditor (api, floating); }
    static void guiDestroy (const clap_plugin* p) { w (p).destroyEditor(); }
    static bool guiSetScale (const clap_plugin* p, double scale)
    {
        auto& self = w (p);
        // The negated test also refuses NaN. The size conversions divide by editorScale, so it has
        // to stay above zero.
        if (! (scale > 0.0))
            return false;
        // Kept even when no editor is open: createEditor applies it to the next one.
        self.editorScale = scale;
        if (self.editor != nullptr)
            self.editor->setScaleFactor ((float) scale);
        return true;
    }
    static bool guiGetSize (const clap_plugin* p, uint32_t* width, uint32_t* height)
    {
        return width != nullptr && height != nullptr && w (p).editorSize (*width, *height);
    }
    static bool guiCanResize (const clap_plugin* p)
    {
        auto& self = w (p);
        return self.editor != nullptr && self.editor->isResizable();
    }
    static bool guiResizeHints (const clap_plugin* p, clap_gui_resize_hints* hints)
    {
        auto& self = w (p);
        if (self.editor == nullptr || hints == nullptr)
            return false;
        const bool resizable = self.editor->isResizable();
        *hints = {};
        hints->can_resize_horizontally = resizable;
        hints->can_resize_vertically = resizable;
        if (auto* c = self.editor->getConstrainer(); c != nullptr && c->getFixedAspectRatio() > 0.0)
        {
            // The ratio is given in thousandths: a fixed ratio of 1.5 becomes 1500 to 1000.
            hints->preserve_aspect_ratio = true;
            hints->aspect_ratio_width = (uint32_t) juce::roundToInt (c->getFixedAspectRatio() * 1000.0);
            hints->aspect_ratio_height = 1000;
        }
        return true;
    }
    static bool guiAdjustSize (const clap_plugin* p, uint32_t* width, uint32_t* height)
    {
        return width != nullptr && height != nullptr && w (p).adjustEditorSize (*width, *height);
    }
    static bool guiSetSize (const clap_plugin* p, uint32_t width, uint32_t height) { return w (p).setEditorSize (width, height); }
    static bool guiSetParent (const clap_plugin* p, const clap_window* window)
    {
        return window != nullptr && w (p).setEditorParent (*window);
    }
    // Floating windows are refused by guiIsApiSupported, so there is no window of ours to attach
    // to another or to give a title.
    static bool guiSetTransient (const clap_plugin*, const clap_window*) { return false; }
    static void guiSuggestTitle (const clap_plugin*, const char*) {}
    static bool guiShow (const clap_plugin* p)
    {
        auto& self = w (p);
        if (self.editor == nullptr)
            return false;
        self.editor->setVisible (true);
        clapdisplay::flushFrameworkDisplay();
        return true;
    }
    static bool guiHide (const clap_plugin* p)
    {
        auto& self = w (p);
        if (self.editor == nullptr)
            return false;
        self.editor->setVisible (false);
        clapdisplay::flushFrameworkDisplay();
        return true;
    }

    // main-thread services
    static void onFd (const clap_plugin*, int fd, uint32_t)
    {
        // The loop finds the callback by the fd alone, so it does not matter which instance the
        // host names. An fd handed to another wrapper in detachEventLoop therefore keeps working.
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }
    static void onTimer (const clap_plugin*, clap_id)
    {
        // The only timers registered are loop timers, and the loop is the whole library's: a
        // host that gives instances one record may hand any of their timers to any of them.
        turnEventLoop();
    }

    // These tables are filled by position: the functions must stand in the order of the members of
    // the CLAP structs.
    static constexpr clap_plugin_audio_ports audioPorts { portCount, portGet };
    static constexpr clap_plugin_audio_ports_config audioPortsConfig { configCount, configGet, configSelect };
    static constexpr clap_plugin_note_ports notePorts { notePortCount, notePortGet };
    static constexpr clap_plugin_params paramsExt { paramCount, paramGetInfo, paramGetValue,
                                                    paramValueToText, paramTextToValue, paramFlush };
    static constexpr clap_plugin_state state { stateSave, stateLoad };
    static constexpr clap_plugin_latency latency { latencyGet };
    static constexpr clap_plugin_tail tail { tailGet };
    static constexpr clap_plugin_render render { renderHardRealtime, renderSet };
    static constexpr clap_plugin_gui gui { guiIsApiSupported, guiPreferredApi, guiCreate, guiDestroy,
                                           guiSetScale, guiGetSize, guiCanResize, guiResizeHints,
                                           guiAdjustSize, guiSetSize, guiSetParent, guiSetTransient,
                                           guiSuggestTitle, guiShow, guiHide };
    static constexpr clap_plugin_posix_fd_support fds { onFd };
    static constexpr clap_plugin_timer_support timers { onTimer };
};

//==============================================================================
ClapJuceWrapper::ClapJuceWrapper (const clap_host* hostIn, std::unique_ptr<AmpProcessor> processorIn,
                                  const clap_plugin_descriptor* descriptor)
    : host (hostIn), ampProcessor (std::move (processorIn))
{
    jassert (ampProcessor != nullptr && host != nullptr);

    // The host keeps a pointer to this struct and reads the wrapper's address out of it, so the
    // wrapper must stay where it was allocated.
    clapPlugin.desc = descriptor;
    clapPlugin.plugin_data = this;
    clapPlugin.init = Callbacks::init;
    clapPlugin.destroy = Callbacks::destroy;
    clapPlugin.activate = Callbacks::activate;
    clapPlugin.deactivate = Callbacks::deactivate;
    clapPlugin.start_processing = Callbacks::startProcessing;
    clapPlugin.stop_processing = Callbacks::stopProcessing;
    clapPlugin.reset = Callbacks::reset;
    clapPlugin.process = Callbacks::process;
    clapPlugin.get_extension = Callbacks::getExtension;
    clapPlugin.on_main_thread = Callbacks::onMainThread;

    ampProcessor->setPlayHead (&playHead);
    ampProcessor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    // The table keeps the processor's parameter order, so an index from a listener callback is
    // also an index into params.
    buildParameterTable();
    // Reserved now so that takeMidiEvent can add messages on the audio thread without allocating.
    midiIn.ensureSize (midiCapacityBytes);
    // The starting point for the comparison in activate: a latency that differs by then is
    // reported to the host.
    reportedLatency = ampProcessor->getLatencySamples();
    // Comes after buildParameterTable, because the listener callbacks index the table it fills.
    ampProcessor->addListener (this);
}

ClapJuceWrapper::~ClapJuceWrapper()
{
    // Cancelled first, so that no pending handleAsyncUpdate runs into a wrapper that is being
    // taken apart.
    cancelPendingUpdate();
    // The editor refers to the processor and has to go before it.
    destroyEditor();
    ampProcessor->removeListener (this);
    // Covers a host that destroys the plug-in without deactivating it.
    if (active)
        ampProcessor->releaseResources();
    ampProcessor->setPlayHead (nullptr);
    ampProcessor.reset();
    // Detached after the editor and the processor are gone, so that fd changes during their
    // teardown still reach fdCallbacksChanged.
    detachEventLoop();
}

ClapJuceWrapper* ClapJuceWrapper::fromPlugin (const clap_plugin* plugin) noexcept
{
    return static_cast<ClapJuceWrapper*> (plugin->plugin_data);
}

// A 32-bit FNV-1a hash over the UTF-8 bytes of the string id. Hosts store these numbers in
// sessions and automation, so changing either the hash or a string id cuts the link to saved data.
clap_id ClapJuceWrapper::idForParameter (const juce::String& stringId) noexcept
{
    // Unsigned on purpose: the multiplication is meant to wrap round.
    uint32_t hash = 2166136261u;
    for (auto* c = stringId.toRawUTF8(); *c != 0; ++c)
        hash = (hash ^ (uint8_t) *c) * 16777619u;
    // The all-ones value means "no parameter" to a host.
    return hash == CLAP_INVALID_ID ? hash - 1 : hash;
}

//==============================================================================
bool ClapJuceWrapper::init()
{
    // Fetched here and not in the constructor, because CLAP lets a plug-in query host extensions
    // from init onwards.
    hostParams = hostExtension<clap_host_params> (host, CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency> (host, CLAP_EXT_LATENCY);
    hostTail = hostExtension<clap_host_tail> (host, CLAP_EXT_TAIL);
    hostState = hostExtension<clap_host_state> (host, CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui> (host, CLAP_EXT_GUI);
    hostFds = hostExtension<clap_host_posix_fd_support> (host, CLAP_EXT_POSIX_FD_SUPPORT);
    hostTimers = hostExtension<clap_host_timer_support> (host, CLAP_EXT_TIMER_SUPPORT);
    hostPorts = hostExtension<clap_host_audio_ports> (host, CLAP_EXT_AUDIO_PORTS);
    // Needs the fd and timer extensions fetched above to choose how the loop is driven.
    attachEventLoop();
    return true;
}

bool ClapJuceWrapper::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    // A second activation without a deactivation is refused, and the negated test catches a NaN
    // rate as well.
    if (active || ! (sampleRate > 0.0) || maxFrames == 0)
        return false;

    playHead.sampleRate = sampleRate;
    // Set before prepareToPlay so that getSampleRate and getBlockSize already answer correctly
    // inside it. tailGet uses that rate later.
    ampProcessor->setRateAndBufferSizeDetails (sampleRate, (int) maxFrames);
    ampProcessor->prepareToPlay (sampleRate, (int) maxFrames);
    active = true;
    // Lets a later latency change ask for a restart again. latencyDirty can be dropped as well,
    // since the comparison below covers whatever prepareToPlay changed.
    restartRequested = false;
    latencyDirty = false;

    // A latency change is reported during activation, the one place CLAP allows it, and as
    // the last step: a host may deactivate and activate again from inside the call.
    const int latencyNow = ampProcessor->getLatencySamples();
    if (latencyNow != reportedLatency)
    {
        // Stored before the host is called: if the host activates again from inside the call, the
        // same latency counts as reported and is not sent twice.
        reportedLatency = latencyNow;
        if (hostLatency != nullptr)
            hostLatency->changed (host);
    }
    return true;
}

void ClapJuceWrapper::deactivate()
{
    // Keeps releaseResources paired with a successful activation when a host deactivates twice.
    if (! active)
        return;
    ampProcessor->releaseResources();
    active = false;
}

int32_t ClapJuceWrapper::process (const clap_process& p) noexcept
{
    if (! active || p.audio_outputs_count < 1 || p.audio_outputs == nullptr)
        return CLAP_PROCESS_ERROR;

    const uint32_t channels = portChannels();
    const auto& output = p.audio_outputs[0];
    // 32-bit buffers are required, matching the single precision set in the constructor.
    if (output.data32 == nullptr || output.channel_count < channels)
        return CLAP_PROCESS_ERROR;

    const juce::ScopedNoDenormals noDenormals;
    const uint32_t frames = p.frames_count;
    float* const* out = output.data32;
    const clap_audio_buffer* input = p.audio_inputs_count > 0 ? p.audio_inputs : nullptr;

    // The amp works in place on the output: bring the input there first.
    for (uint32_t ch = 0; ch < channels; ++ch)
    {
        // A channel the host does not supply becomes silence. With a mono input and a stereo amp
        // the left channel is copied and the right one is filled with zeros.
        const float* in = (input != nullptr && input->data32 != nullptr && ch < input->channel_count)
                              ? input->data32[ch]
                              : nullptr;
        // Nothing is copied when the host already works in place. memmove is used because input
        // and output memory may overlap.
        if (in == nullptr)
            std::fill (out[ch], out[ch] + frames, 0.0f);
        else if (in != out[ch])
            std::memmove (out[ch], in, frames * sizeof (float));
    }

    if (ampProcessor->isSuspended())
    {
        // A suspended processor must not be run, so the block is silent. Parameter events are
        // still applied, so the amp resumes with the host's current values.
        for (uint32_t ch = 0; ch < output.channel_count; ++ch)
            std::fill (out[ch], out[ch] + frames, 0.0f);
        applyInputEvents (p.in_events);
        sendHostEvents (p.out_events);
        return CLAP_PROCESS_CONTINUE;
    }

    // The transport belongs to the host for the length of this call, which is why the pointer is
    // cleared again once rendering is over.
    playHead.transport = p.transport;

    // Events split the block so that every change lands on its own sample.
    auto render = [&] (uint32_t start, uint32_t length) {
        // Happens when an event sits at the very end of the block. Its MIDI stays in the buffer
        // and goes to the next piece that has frames.
        if (length == 0)
            return;
        // The view points into the host's output memory, so processBlock writes its result
        // straight there.
        blockView.setDataToReferTo (const_cast<float**> (out), (int) channels, (int) start, (int) length);
        ampProcessor->processBlock (blockView, midiIn);
        // Emptied after each piece, or the next one would play the same messages again.
        midiIn.clear();
        midiBytesUsed = 0;
    };

    // With 512 frames and events at 100 and 300, the pieces are 0 to 99, 100 to 299 and 300 to
    // 511. Each event is applied after the frames before it are rendered and ahead of its own.
    uint32_t position = 0;
    const uint32_t count = p.in_events != nullptr ? p.in_events->size (p.in_events) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* event = p.in_events->get (p.in_events, i);
        if (event == nullptr)
            continue;
        // A time beyond the block is pulled back to its end. A time before the current position
        // takes effect at that position, so rendering never goes backwards.
        const uint32_t at = std::min (event->time, frames);
        if (at > position)
        {
            render (position, at - position);
            position = at;
        }
        // takeMidiEvent returns true for MIDI it has dropped too, so what arrives at applyEvent is
        // not a MIDI message.
        if (! takeMidiEvent (*event))
            applyEvent (*event);
    }
    render (position, frames - position);

    // Without a transport the play head reports an empty position, instead of reading host memory
    // that is no longer valid.
    playHead.transport = nullptr;
    sendHostEvents (p.out_events);

    // Telling listeners and reporting latency belong on the main thread. request_callback is among
    // the host calls CLAP allows from any thread.
    if (fromHostFifo.getNumReady() > 0 || fromHostOverflow.load (std::memory_order_relaxed)
        || latencyDirty.load (std::memory_order_relaxed))
        host->request_callback (host);

    return CLAP_PROCESS_CONTINUE;
}

const void* ClapJuceWrapper::extension (const char* id) const noexcept
{
    if (id == nullptr)
        return nullptr;

    struct Entry
    {
        const char* id;
        const void* ext;
    };
    static constexpr Entry table[] = {
        { CLAP_EXT_AUDIO_PORTS, &Callbacks::audioPorts },
        { CLAP_EXT_AUDIO_PORTS_CONFIG, &Callbacks::audioPortsConfig },
        { CLAP_EXT_NOTE_PORTS, &Callbacks::notePorts },
        { CLAP_EXT_PARAMS, &Callbacks::paramsExt },
        { CLAP_EXT_STATE, &Callbacks::state },
        { CLAP_EXT_LATENCY, &Callbacks::latency },
        { CLAP_EXT_TAIL, &Callbacks::tail },
        { CLAP_EXT_RENDER, &Callbacks::render },
        { CLAP_EXT_POSIX_FD_SUPPORT, &Callbacks::fds },
        { CLAP_EXT_TIMER_SUPPORT, &Callbacks::timers },
    };
    for (const auto& e : table)
        if (std::strcmp (e.id, id) == 0)
            return e.ext;

    // Kept out of the table because it depends on the processor: one without an editor offers no
    // gui extension.
    if (std::strcmp (id, CLAP_EXT_GUI) == 0 && ampProcessor->hasEditor())
        return &Callbacks::gui;

    return nullptr;
}

void ClapJuceWrapper::onMainThread()
{
    // Runs first, so that flags raised by the listeners it tells are dealt with in the same turn
    // by handleProcessorChanges.
    tellListenersOfHostChanges();
    handleProcessorChanges();
    if (loopByCallbacks)
    {
        turnEventLoop();
        // Asked again at once: without fds or timers these callbacks are the loop's only turns.
        host->request_callback (host);
    }
}

//==============================================================================
void ClapJuceWrapper::buildParameterTable()
{
    const auto& all = ampProcessor->getParameters();
    params.reserve ((size_t) all.size());
    paramsById.reserve ((size_t) all.size());

    for (int i = 0; i < all.size(); ++i)
    {
        auto* parameter = all[i];
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        // A parameter without a string id takes its position as text, for example "3" for the
        // fourth one. Its CLAP id then holds only as long as its place in the list.
        const auto stringId = withId != nullptr ? withId->getParameterID() : juce::String (i);
        auto id = idForParameter (stringId);

        // Two string ids with one hash would make one of them unreachable: the later one
        // moves to the next free id, and the clash is reported so that it gets renamed.
        auto taken = [this] (clap_id candidate) {
            return std::any_of (params.begin(), params.end(), [candidate] (const Param& p) { return p.id == candidate; });
        };
        if (taken (id))
        {
            std::fprintf (stderr, "ClapJuceWrapper: parameter '%s' shares its CLAP id %u with another\n",
                          stringId.toRawUTF8(), id);
            // Steps over the reserved id: after 4294967294 comes 0.
            do
                id = id + 1 == CLAP_INVALID_ID ? 0 : id + 1;
            while (taken (id));
        }

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Raw is set only where ranged is set too. applyEvent relies on this when it goes through
        // ranged after testing raw alone.
        auto* raw = ranged != nullptr && withId != nullptr ? ampProcessor->parameters().getRawParameterValue (stringId) : nullptr;
        params.push_back ({ id, parameter, ranged, raw });
        paramsById.emplace_back (id, i);
    }
    // findParam searches by halves and needs this order. The second member of a pair is the index
    // into params, which itself stays in the processor's order.
    std::sort (paramsById.begin(), paramsById.end());
}

const ClapJuceWrapper::Param* ClapJuceWrapper::findParam (clap_id id) const noexcept
{
    // Pairing the id with the smallest int makes the search stop at the first entry that has this
    // id, whatever its index.
    const auto it = std::lower_bound (paramsById.begin(), paramsById.end(), std::make_pair (id, std::numeric_limits<int>::min()));
    if (it == paramsById.end() || it->first != id)
        return nullptr;
    return &params[(size_t) it->second];
}

// Plain values are what the host sees and stores. A linear range of 0 to 10 turns 0.5 into 5; a
// parameter without a range has the same value in both forms.
double ClapJuceWrapper::plainOf (const Param& p, float normalised) const noexcept
{
    return p.ranged != nullptr ? (double) p.ranged->convertFrom0to1 (normalised) : (double) normalised;
}

float ClapJuceWrapper::normalisedOf (const Param& p, double plain) const noexcept
{
    // NaN and infinity stand for "no change": applyEvent then finds the value equal to the current
    // one and stops.
    if (! std::isfinite (plain))
        return p.parameter->getValue();
    if (p.ranged != nullptr)
        return p.ranged->convertTo0to1 ((float) plain);
    return juce::jlimit (0.0f, 1.0f, (float) plain);
}

bool ClapJuceWrapper::paramInfo (uint32_t index, clap_param_info& info) const
{
    if (index >= params.size())
        return false;

    const auto& p = params[index];
    auto* parameter = p.parameter;
    info = {};
    info.id = p.id;
    // The cookie is merely handed out; events are matched to parameters by id in applyEvent.
    info.cookie = parameter;
    copyText (info.name, sizeof (info.name), parameter->getName (CLAP_NAME_SIZE - 1));
    info.module[0] = 0;

    if (p.ranged != nullptr)
    {
        const auto& range = p.ranged->getNormalisableRange();
        // The limits are in the units plainOf returns, so values, defaults and limits agree.
        info.min_value = range.start;
        info.max_value = range.end;
    }
    else
    {
        info.min_value = 0.0;
        info.max_value = 1.0;
    }
    info.default_value = plainOf (p, parameter->getDefaultValue());

    // Stepped means whole-number values to a CLAP host: choices, switches and integer ranges.
    bool wholeSteps = parameter->isDiscrete() || parameter->isBoolean();
    if (p.ranged != nullptr)
    {
        const auto& range = p.ranged->getNormalisableRange();
        // An interval of 1 starting at -12 counts as stepped. An interval of 0.5 does not, nor
        // does an interval of 1 starting at 0.5, whose values would not be whole numbers. A
        // continuous range with interval 0 fails the first test.
        wholeSteps = wholeSteps
                     || (range.interval >= 1.0f && std::floor (range.interval) == range.interval
                         && std::floor (range.start) == range.start);
    }
    if (wholeSteps)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    // A choice is discrete and so already carries the stepped flag, which CLAP wants beside this
    // one.
    if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
        info.flags |= CLAP_PARAM_IS_ENUM;
    if (parameter->isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (parameter == ampProcessor->getBypassParameter())
        info.flags |= CLAP_PARAM_IS_BYPASS;
    return true;
}

void ClapJuceWrapper::applyEvent (const clap_event_header& event) noexcept
{
    // The size is checked before the cast below, so an event too short to hold a value is never
    // read as one.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE
        || event.size < sizeof (clap_event_param_value))
        return;

    const auto& e = reinterpret_cast<const clap_event_param_value&> (event);
    const auto* param = findParam (e.param_id);
    if (param == nullptr)
        return;

    const float normalised = normalisedOf (*param, e.value);
    // Dropping equal values keeps a host that repeats a value from queuing needless notifications.
    if (normalised == param->parameter->getValue())
        return;

    // setValue calls no listeners, which keeps their work off the audio thread and sends no event
    // back to the host.
    param->parameter->setValue (normalised);
    // The amp's audio path reads the tree's plain value, which the tree's own listener would
    // write only on the message thread: written here, it takes effect on the event's frame.
    if (param->raw != nullptr)
        param->raw->store (param->ranged->convertFrom0to1 (param->parameter->getValue()));

    // The listeners (the editor, the state tree) hear of it on the message thread.
    const int index = (int) (param - params.data());
    // The queue holds indices, not values: the main thread reads the value current at that time,
    // so quick successive changes end in the latest one. When the queue is full, the overflow flag
    // has all parameters announced instead.
    const auto scope = fromHostFifo.write (1);
    if (scope.blockSize1 == 1)
        fromHost[(size_t) scope.startIndex1] = index;
    else
        fromHostOverflow.store (true, std::memory_order_relaxed);
}

// True means the event was MIDI and is dealt with, even if it was dropped. False leaves it for
// applyEvent.
bool ClapJuceWrapper::takeMidiEvent (const clap_event_header& event) noexcept
{
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return false;

    uint8_t bytes[3] {};
    int length = 0;
    if (event.type == CLAP_EVENT_MIDI && event.size >= sizeof (clap_event_midi))
    {
        const auto& e = reinterpret_cast<const clap_event_midi&> (event);
        // Whole channel and system messages only: running status and SysEx have no place here.
        if (e.data[0] < 0x80 || e.data[0] == 0xf0 || e.data[0] == 0xf7)
            return true;
        // The first byte decides the length: 0x90 gives 3, while a program change at 0xC0 gives 2
        // and the third byte is ignored.
        length = juce::MidiMessage::getMessageLengthFromFirstByte (e.data[0]);
        std::memcpy (bytes, e.data, sizeof (bytes));
    }
    else if ((event.type == CLAP_EVENT_NOTE_ON || event.type == CLAP_EVENT_NOTE_OFF)
             && event.size >= sizeof (clap_event_note))
    {
        const auto& e = reinterpret_cast<const clap_event_note&> (event);
        if (e.channel < 0 || e.channel > 15 || e.key < 0 || e.key > 127)
            return true; // a wildcard note names no MIDI note
        // Maps 0..1 to 0..127 with rounding: 0.5 gives 63.5 and so 64.
        const auto velocity = (uint8_t) juce::jlimit (0, 127, (int) std::lround (juce::jlimit (0.0, 1.0, e.velocity) * 127.0));
        // The channel fills the low four bits, so a note-on for channel 2 gives 0x92. The range
        // check above keeps it from spilling into the message type.
        bytes[0] = (uint8_t) ((event.type == CLAP_EVENT_NOTE_ON ? 0x90 : 0x80) | e.channel);
        bytes[1] = (uint8_t) e.key;
        // A note-on of velocity 0 would read as a note-off.
        bytes[2] = event.type == CLAP_EVENT_NOTE_ON ? std::max<uint8_t> (velocity, 1) : velocity;
        length = 3;
    }
    else
    {
        return false;
    }

    // The buffer's storage was reserved: beyond it the message is dropped, not allocated for.
    const size_t needed = (size_t) length + sizeof (int32_t) + sizeof (uint16_t);
    // The count includes the position and the length that the MIDI buffer stores with a message:
    // three bytes of MIDI take 3 + 4 + 2 = 9.
    if (midiBytesUsed + needed > midiCapacityBytes)
        return true;
    // Position 0 is right because process has already split the block at this event, so the
    // message opens the next piece.
    midiIn.addEvent (bytes, length, 0);
    midiBytesUsed += needed;
    return true;
}

// Applies parameter events at once and ignores their times, for calls that render no frames
// through the amp.
void ClapJuceWrapper::applyInputEvents (const clap_input_events* in) noexcept
{
    if (in == nullptr)
        return;
    const uint32_t count = in->size (in);
    for (uint32_t i = 0; i < count; ++i)
        if (const auto* event = in->get (in, i))
            applyEvent (*event);
}

void ClapJuceWrapper::sendHostEvents (const clap_output_events* out) noexcept
{
    // If the host refuses an event from the first queue, the second is not tried in this call.
    if (out != nullptr && sendFrom (audioToHostFifo, audioToHost, out))
        sendFrom (toHostFifo, toHost, out);
}

bool ClapJuceWrapper::sendFrom (juce::AbstractFifo& fifo, const std::vector<HostEvent>& events,
                                const clap_output_events* out) noexcept
{
    while (fifo.getNumReady() > 0)
    {
        int start1, size1, start2, size2;
        // Read in two steps, with finishedRead coming after the host has accepted the event. A
        // refused event thus stays at the front of the queue and order is kept.
        fifo.prepareToRead (1, start1, size1, start2, size2);
        const auto& e = events[(size_t) start1];

        bool pushed = false;
        if (e.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value v {};
            v.header = { sizeof (v), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            v.param_id = e.id;
            // In CLAP -1 matches anything, so the value is for the parameter as a whole and not
            // for one note, port, channel or key.
            v.note_id = -1;
            v.port_index = -1;
            v.channel = -1;
            v.key = -1;
            v.value = e.value;
            pushed = out->try_push (out, &v.header);
        }
        else
        {
            // Gesture begin and end share this struct and differ in the header's type alone.
            clap_event_param_gesture g {};
            g.header = { sizeof (g), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0 };
            g.param_id = e.id;
            pushed = out->try_push (out, &g.header);
        }

        if (! pushed)
            return false; // kept for the next block
        fifo.finishedRead (1);
    }
    return true;
}

void ClapJuceWrapper::pushHostEvent (uint16_t type, int index, double value)
{
    if (index < 0 || index >= (int) params.size())
        return;

    const HostEvent event { type, params[(size_t) index].id, value };

    // Off the message thread this is the processor moving a parameter while it processes:
    // that queue has the audio thread as its only writer and empties at the end of the block.
    if (! isMessageThread())
    {
        const auto scope = audioToHostFifo.write (1);
        // A full queue drops the event, because the audio thread must not wait. No flush is
        // requested on this path, since process itself sends the queue.
        if (scope.blockSize1 == 1)
            audioToHost[(size_t) scope.startIndex1] = event;
        return;
    }

    const auto scope = toHostFifo.write (1);
    if (scope.blockSize1 != 1)
        return; // the host has not taken events for a long while; the value stays readable
    toHost[(size_t) scope.startIndex1] = event;

    // The host then calls process or flush, which hands the event over. Asked for once this
    // notification is over: the parameter holds its listener lock while it notifies.
    flushWanted = true;
    // Leads to handleAsyncUpdate, which asks the host for the flush on the message thread.
    triggerAsyncUpdate();
}

void ClapJuceWrapper::tellListenersOfHostChanges()
{
    // The notifications below also come back to this wrapper as a listener of the processor. The
    // flag makes it ignore them, or the host would receive its own changes as new ones.
    const juce::ScopedValueSetter<bool> quiet (quietParameterChanges, true);

    if (fromHostOverflow.exchange (false))
    {
        fromHostFifo.reset();
        // Some indices were lost, so the queue no longer tells which parameters moved. Each one is
        // announced, changed or not.
        for (auto& p : params)
        {
            p.parameter->sendValueChangedMessageToListeners (p.parameter->getValue());
            syncTreeValue (p);
        }
        return;
    }

    while (fromHostFifo.getNumReady() > 0)
    {
        int index = -1;
        {
            // The inner scope gives the slot back before the listeners run, so slow listeners do
            // not keep the queue full.
            const auto scope = fromHostFifo.read (1);
            index = fromHost[(size_t) scope.startIndex1];
        }
        const auto& p = params[(size_t) index];
        p.parameter->sendValueChangedMessageToListeners (p.parameter->getValue());
        syncTreeValue (p);
    }
}

void ClapJuceWrapper::syncTreeValue (const Param& p)
{
    // The tree's listener finds the plain value already written and leaves the tree alone, so
    // the saved state, the registers and the history would miss the change without this.
    if (p.raw == nullptr || p.ranged == nullptr)
        return;
    auto child = ampProcessor->parameters().state.getChildWithProperty ("id", p.ranged->getParameterID());
    const float value = p.raw->load();
    // Equal values are not written, which spares the tree's listeners a needless change. The null
    // undo manager keeps host automation out of the undo history.
    if (child.isValid() && (! child.hasProperty ("value") || (float) child.getProperty ("value") != value))
        child.setProperty ("value", value, nullptr);
}

//==============================================================================
bool ClapJuceWrapper::saveState (const clap_ostream& stream)
{
    juce::MemoryBlock blob;
    ampProcessor->getStateInformation (blob);

    // The bypass switch is the host's to save, and CLAP hosts save only the state.
    if (auto* bypass = ampProcessor->getBypassParameter())
        pluginstate::appendBypassTrailer (blob, bypass->getValue() >= 0.5f);

    auto* data = static_cast<const char*> (blob.getData());
    uint64_t left = blob.getSize();
    while (left > 0)
    {
        // A host may take less than it is offered, so the rest is offered again: 10000 bytes might
        // go as 4096, 4096 and 1808. Zero or a negative result counts as failure, which also keeps
        // the loop from running for ever.
        const int64_t written = stream.write (&stream, data, left);
        if (written <= 0 || (uint64_t) written > left)
            return false;
        data += written;
        left -= (uint64_t) written;
    }
    return true;
}

bool ClapJuceWrapper::loadState (const clap_istream& stream)
{
    juce::MemoryBlock blob;
    char chunk[4096];
    for (;;)
    {
        // The whole stream is collected before the processor sees any of it. Short reads are fine;
        // zero marks the end.
        const int64_t got = stream.read (&stream, chunk, sizeof (chunk));
        if (got == 0)
            break;
        if (got < 0 || got > (int64_t) sizeof (chunk))
            return false; // a broken stream leaves the current state as it is
        blob.append (chunk, (size_t) got);
    }

    // A stream that ends in our trailer carries the bypass switch after the processor's block.
    const auto [size, bypassed] = pluginstate::withoutBypassTrailer (blob.getData(), blob.getSize());
    // setStateInformation takes its size as an int, so a larger block is refused before the cast
    // could change its value.
    if (size > (size_t) std::numeric_limits<int>::max())
        return false;

    {
        // Loading may move many parameters. The host learns of them through the single rescan
        // below, not through one event for each.
        const juce::ScopedValueSetter<bool> quiet (quietParameterChanges, true);
        ampProcessor->setStateInformation (blob.getData(), (int) size);
        // A negative value means the stream had no trailer, and the switch then stays as it is.
        if (auto* bypass = ampProcessor->getBypassParameter(); bypass != nullptr && bypassed >= 0)
            bypass->setValueNotifyingHost ((float) bypassed);
    }

    if (hostParams != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    // Work such as a restart for a changed latency is asked for now. The flags are cleared as they
    // are read, so the update still pending does not repeat it.
    handleProcessorChanges();
    return true;
}

//==============================================================================
void ClapJuceWrapper::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // Silences the main thread's own notifications. A parameter the processor moves on another
    // thread in the meantime still reaches the host.
    if (quietParameterChanges && isMessageThread())
        return;
    if (index >= 0 && index < (int) params.size())
        pushHostEvent (CLAP_EVENT_PARAM_VALUE, index, plainOf (params[(size_t) index], value));
}

void ClapJuceWrapper::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // Gestures made on the message thread share a queue with the values set there, so the host
    // gets begin, values and end in the order they happened.
    pushHostEvent (CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0);
}

void ClapJuceWrapper::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    pushHostEvent (CLAP_EVENT_PARAM_GESTURE_END, index, 0.0);
}

void ClapJuceWrapper::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // The flags gather changes: several before the next update lead to one report of each kind.
    if (details.latencyChanged)
        latencyDirty = true;
    if (details.parameterInfoChanged)
        paramInfoDirty = true;
    if (details.nonParameterStateChanged)
        stateDirty = true;

    // The host hears of it on its main thread, later: whoever changed the processor may hold
    // a lock, and a host may answer by deactivating and preparing the processor again.
    triggerAsyncUpdate();
}

void ClapJuceWrapper::handleAsyncUpdate()
{
    // Cleared before the host is called, so a change made during the call raises the flag again
    // and is not lost.
    if (flushWanted.exchange (false) && hostParams != nullptr)
        hostParams->request_flush (host);
    handleProcessorChanges();
}

void ClapJuceWrapper::handleProcessorChanges()
{
    if (latencyDirty.exchange (false))
    {
        // A running plug-in may change its latency only through a restart; an inactive one
        // reports it when it is activated.
        if (active && ampProcessor->getLatencySamples() != reportedLatency && ! restartRequested)
        {
            // Set before the request and cleared by the next activation, so repeated latency
            // changes ask for one restart.
            restartRequested = true;
            host->request_restart (host);
        }
    }
    if (paramInfoDirty.exchange (false) && hostParams != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    if (stateDirty.exchange (false) && hostState != nullptr)
        hostState->mark_dirty (host);
}

//==============================================================================
juce::AudioProcessor::BusesLayout ClapJuceWrapper::layoutFor (clap_id config) const
{
    const auto set = config == monoConfig ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    // Starts from the current layout so that buses beyond the main input and output keep their
    // channels.
    auto layout = ampProcessor->getBusesLayout();
    layout.getChannelSet (true, 0) = set;
    layout.getChannelSet (false, 0) = set;
    return layout;
}

bool ClapJuceWrapper::acceptsMono() const
{
    // A question only: the processor's current layout is left untouched.
    return ampProcessor->checkBusesLayoutSupported (layoutFor (monoConfig));
}

bool ClapJuceWrapper::selectPortConfig (clap_id config)
{
    // The channel count must not change under a running amp, so the host has to deactivate first.
    if (active || (config != stereoConfig && config != monoConfig))
        return false;
    if (! ampProcessor->setBusesLayout (layoutFor (config)))
        return false;

    // Recorded after the processor has agreed, so a refused layout leaves the earlier choice in
    // force.
    portConfig = config;
    return true;
}

//==============================================================================
bool ClapJuceWrapper::createEditor (const char* api, bool floating)
{
    // One editor at a time: a second create fails until destroyEditor has run.
    if (editor != nullptr || ! Callbacks::guiIsApiSupported (&clapPlugin, api, floating))
        return false;

    editor.reset (ampProcessor->createEditorIfNeeded());
    if (editor == nullptr)
        return false;

    if (editorScale != 1.0)
        editor->setScaleFactor ((float) editorScale);
    // Added after the scale is set, so that applying the scale does not send the host a resize
    // request.
    editor->addComponentListener (this);
    return true;
}

void ClapJuceWrapper::destroyEditor()
{
    if (editor == nullptr)
        return;
    // Removed before the editor is deleted, so that its teardown cannot call back into the
    // wrapper.
    editor->removeComponentListener (this);
    editor.reset();
    clapdisplay::flushFrameworkDisplay();
}

bool ClapJuceWrapper::editorSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    // The host counts in window pixels and the editor in unscaled units: 800 units at a scale of
    // 1.5 are 1200 pixels.
    width = (uint32_t) juce::roundToInt (editor->getWidth() * editorScale);
    height = (uint32_t) juce::roundToInt (editor->getHeight() * editorScale);
    return true;
}

bool ClapJuceWrapper::adjustEditorSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr || ! editor->isResizable())
        return false;

    // Goes from pixels to editor units, applies the editor's limits there and converts back, so
    // the host receives a size the editor accepts.
    auto bounds = juce::Rectangle<int> (juce::roundToInt (width / editorScale), juce::roundToInt (height / editorScale));
    // Bottom and right are marked as the moving edges, which keeps the top left corner in place.
    // The large area stands in for a screen, so screen edges do not limit the size.
    if (auto* c = editor->getConstrainer())
        c->checkBounds (bounds, editor->getBounds(), { 0, 0, 1 << 16, 1 << 16 }, false, false, true, true);
    width = (uint32_t) juce::roundToInt (bounds.getWidth() * editorScale);
    height = (uint32_t) juce::roundToInt (bounds.getHeight() * editorScale);
    return true;
}

bool ClapJuceWrapper::setEditorSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr)
        return false;
    // setSize calls componentMovedOrResized before it returns. The flag stops that call from
    // asking the host for the size it has just set.
    const juce::ScopedValueSetter<bool> fromHostSide (resizingForHost, true);
    editor->setSize (juce::roundToInt (width / editorScale), juce::roundToInt (height / editorScale));
    return true;
}

bool ClapJuceWrapper::setEditorParent (const clap_window& window)
{
    if (editor == nullptr || window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0)
        return false;
    editor->setOpaque (true);
    // Given the host's X11 window as parent, the editor becomes a child inside it and not a window
    // of its own.
    editor->addToDesktop (0, reinterpret_cast<void*> (static_cast<uintptr_t> (window.x11)));
    editor->setVisible (true);
    clapdisplay::flushFrameworkDisplay();
    return true;
}

void ClapJuceWrapper::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The editor changed its own size: the host resizes the window it gave us.
    if (! wasResized || resizingForHost || hostGui == nullptr)
        return;
    uint32_t width = 0, height = 0;
    if (editorSize (width, height))
        hostGui->request_resize (host, width, height);
}

//==============================================================================
void ClapJuceWrapper::attachEventLoop()
{
    // Fds are preferred because they wake the loop when something arrives. A timer of 10 ms is the
    // next choice, and a chain of main-thread callbacks is used when neither is available.
    if (hostFds != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        loopListenerRegistered = true;
        // The listener hears of later changes alone, so the fds that already exist are registered
        // by calling it once by hand.
        fdCallbacksChanged();
    }
    else if (hostTimers != nullptr)
    {
        // A refused timer leaves the id invalid, which leads to the callback chain below.
        if (! hostTimers->register_timer (host, 10, &pumpTimer))
            pumpTimer = CLAP_INVALID_ID;
    }
    if (pumpTimer == CLAP_INVALID_ID && ! loopListenerRegistered)
    {
        loopByCallbacks = true;
        host->request_callback (host);
    }
    attachedWrappers().push_back (this);
}

void ClapJuceWrapper::turnEventLoop()
{
    // Runs over a copy of the list, so a callback may add or remove fds meanwhile. The callbacks
    // are called without first checking for waiting data.
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapJuceWrapper::detachEventLoop()
{
    if (loopListenerRegistered)
    {
        // Stops fdCallbacksChanged from altering the fd list while it is handed over below.
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        loopListenerRegistered = false;
    }
    auto& attached = attachedWrappers();
    // Taken out before the search, so that this wrapper cannot be chosen as its own heir.
    attached.erase (std::remove (attached.begin(), attached.end(), this), attached.end());
    // Another instance on the same host record may rely on these registrations (a host that
    // refuses a second one of an fd): it takes over those it does not hold itself.
    const auto heir = std::find_if (attached.begin(), attached.end(),
                                    [this] (const ClapJuceWrapper* other) { return other->host == host && other->hostFds != nullptr; });
    for (const int fd : hostFdsRegistered)
    {
        // If this wrapper holds fd 7 and the heir does not, the registration stays with the host
        // and 7 moves to the heir's list, to be released when the heir goes. With no heir it is
        // unregistered here.
        auto* theirs = heir != attached.end() ? &(*heir)->hostFdsRegistered : nullptr;
        if (theirs != nullptr && std::find (theirs->begin(), theirs->end(), fd) == theirs->end())
            theirs->push_back (fd);
        else if (hostFds != nullptr)
            hostFds->unregister_fd (host, fd);
    }
    hostFdsRegistered.clear();
    // Ends the callback chain: a late onMainThread no longer asks for another turn.
    loopByCallbacks = false;

    if (pumpTimer != CLAP_INVALID_ID && hostTimers != nullptr)
        hostTimers->unregister_timer (host, pumpTimer);
    pumpTimer = CLAP_INVALID_ID;
}

void ClapJuceWrapper::fdCallbacksChanged()
{
    if (hostFds == nullptr)
        return;

    const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    // Fds the loop has dropped go first, then new ones are added. erase returns the next position,
    // so the iterator moves on by itself only when nothing is removed.
    for (auto it = hostFdsRegistered.begin(); it != hostFdsRegistered.end();)
    {
        if (std::find (wanted.begin(), wanted.end(), *it) == wanted.end())
        {
            hostFds->unregister_fd (host, *it);
            it = hostFdsRegistered.erase (it);
        }
        else
        {
            ++it;
        }
    }
    // An fd is noted only when the host has accepted it. A refused one is therefore tried again at
    // the next change.
    for (const int fd : wanted)
        if (std::find (hostFdsRegistered.begin(), hostFdsRegistered.end(), fd) == hostFdsRegistered.end()
            && hostFds->register_fd (host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
            hostFdsRegistered.push_back (fd);
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> ClapJuceWrapper::PlayHead::getPosition() const
{
    PositionInfo info;
    const auto* t = transport;
    if (t == nullptr)
        return info;

    // CLAP sends beats and seconds as fixed-point integers; dividing by the factor restores the
    // fraction, so one and a half times the factor becomes 1.5.
    const auto beats = [] (int64_t v) { return (double) v / (double) CLAP_BEATTIME_FACTOR; };
    const auto seconds = [] (int64_t v) { return (double) v / (double) CLAP_SECTIME_FACTOR; };

    // Fields without their flag stay unset, so the processor can tell an unknown tempo from a real
    // one.
    if ((t->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        info.setBpm (t->tempo);
    if ((t->flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0)
        info.setTimeSignature (TimeSignature { t->tsig_num, t->tsig_denom });
    if ((t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        info.setPpqPosition (beats (t->song_pos_beats));
        info.setPpqPositionOfLastBarStart (beats (t->bar_start));
        info.setBarCount (t->bar_number);
        // Loop points are given in beats and so are set only within the beats timeline. The
        // looping state further down follows its flag alone.
        if ((t->flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0)
            info.setLoopPoints (LoopPoints { beats (t->loop_start_beats), beats (t->loop_end_beats) });
    }
    if ((t->flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        info.setTimeInSeconds (seconds (t->song_pos_seconds));
        // Derived from seconds with the rate stored in activate: 2.5 seconds at 48000 Hz are
        // sample 120000.
        info.setTimeInSamples ((int64_t) std::llround (seconds (t->song_pos_seconds) * sampleRate));
    }
    info.setIsPlaying ((t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    info.setIsRecording ((t->flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((t->flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
    return info;
}
