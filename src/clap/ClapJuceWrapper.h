#pragma once

#include "clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <memory>
#include <vector>

class AmpProcessor;

/** Serves one AmpProcessor to a CLAP host: audio ports (stereo, or mono where the processor accepts it),
    one note input port (MIDI and CLAP notes, handed to the processor as MIDI), parameters,
    state, latency, tail, render mode and the X11 editor.

    State: the processor's state block, then the wrapper's trailer with the bypass switch,
    which lives outside the processor's state. A stream without the trailer goes to the
    processor whole.

    Threads: the host's main thread is the framework's message thread. The framework's
    file descriptors (its message queue, the X11 connection) are handed to the host through
    posix-fd-support, or pumped from a host timer when the host offers only timer-support,
    so timers and asynchronous calls run on the host's main thread.

    Audio thread: safe. process and flush neither allocate nor lock: parameter changes go
    between the threads through fixed-size single-reader single-writer queues. */
class ClapJuceWrapper final : private juce::AudioProcessorListener,
                              private juce::LinuxEventLoopInternal::Listener,
                              private juce::ComponentListener,
                              private juce::AsyncUpdater
{
public:
    /** Takes ownership of the processor; the descriptor becomes the plug-in's own. */
    ClapJuceWrapper (const clap_host* host, std::unique_ptr<AmpProcessor> processor,
                     const clap_plugin_descriptor* descriptor);
    ~ClapJuceWrapper() override;

    /** The CLAP plug-in object; the host destroys the wrapper through it. */
    const clap_plugin* plugin() const noexcept { return &clapPlugin; }

    /** The wrapper behind a plug-in object made by this class. */
    static ClapJuceWrapper* fromPlugin (const clap_plugin* plugin) noexcept;

    /** The processor this wrapper owns. */
    AmpProcessor& processor() const noexcept { return *ampProcessor; }

    /** The CLAP id of a parameter's string id: FNV-1a over its UTF-8 bytes, stable across
        versions and independent of the parameter's position. */
    static clap_id idForParameter (const juce::String& stringId) noexcept;

    /** The CLAP id given to the parameter at this index of the processor's list. */
    clap_id parameterId (int index) const noexcept { return params[(size_t) index].id; }

private:
    struct Callbacks;
    friend struct Callbacks;

    struct Param
    {
        clap_id id;
        juce::AudioProcessorParameter* parameter;
        /** Null when the parameter has no range of its own (then values are 0..1). */
        juce::RangedAudioParameter* ranged;
        /** The plain value the amp's audio path reads, or null for a parameter outside its tree. */
        std::atomic<float>* raw;
    };

    /** A change made on the message thread that the host must hear of. */
    struct HostEvent
    {
        uint16_t type;
        clap_id id;
        double value;
    };

    /** The host's transport as the framework's play head. */
    struct PlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override;
        const clap_event_transport* transport = nullptr;
        double sampleRate = 0.0;
    };

    // clap_plugin
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    int32_t process (const clap_process& p) noexcept;
    const void* extension (const char* id) const noexcept;
    void onMainThread();

    // Parameters
    void buildParameterTable();
    const Param* findParam (clap_id id) const noexcept;
    double plainOf (const Param&, float normalised) const noexcept;
    float normalisedOf (const Param&, double plain) const noexcept;
    bool paramInfo (uint32_t index, clap_param_info& info) const;
    void applyEvent (const clap_event_header& event) noexcept;
    /** Adds a MIDI or note event to the MIDI of the next rendered stretch; true if it was one. */
    bool takeMidiEvent (const clap_event_header& event) noexcept;
    void applyInputEvents (const clap_input_events* in) noexcept;
    void sendHostEvents (const clap_output_events* out) noexcept;
    static bool sendFrom (juce::AbstractFifo&, const std::vector<HostEvent>&, const clap_output_events* out) noexcept;
    void pushHostEvent (uint16_t type, int index, double value);
    void tellListenersOfHostChanges();

    // State
    bool saveState (const clap_ostream& stream);
    bool loadState (const clap_istream& stream);

    // Notifications from the processor
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void handleProcessorChanges();
    /** Host calls that processor notifications asked for, made later with no lock held. */
    void handleAsyncUpdate() override;
    /** Brings the amp's parameter tree to the value the audio path already reads. */
    void syncTreeValue (const Param&);

    // Ports
    /** Channels of the input and of the output port in the selected configuration. */
    uint32_t portChannels() const noexcept { return portConfig == 1 ? 1u : 2u; }
    /** The processor's layout with both main buses set to the configuration's channels. */
    juce::AudioProcessor::BusesLayout layoutFor (clap_id config) const;
    /** True when the processor takes a mono input with a mono output. */
    bool acceptsMono() const;
    bool selectPortConfig (clap_id config);

    // Editor
    bool createEditor (const char* api, bool floating);
    void destroyEditor();
    bool editorSize (uint32_t& width, uint32_t& height) const;
    bool adjustEditorSize (uint32_t& width, uint32_t& height) const;
    bool setEditorSize (uint32_t width, uint32_t height);
    bool setEditorParent (const clap_window& window);
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    // The host's main-thread loop
    void attachEventLoop();
    void detachEventLoop();
    /** Runs the framework's event sources once; each returns at once when nothing waits. */
    static void turnEventLoop();
    void fdCallbacksChanged() override;

    // The framework stays up for as long as the wrapper lives: declared first, ended last.
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    const clap_host* host;
    std::unique_ptr<AmpProcessor> ampProcessor;
    clap_plugin clapPlugin {};

    const clap_host_params* hostParams = nullptr;
    const clap_host_latency* hostLatency = nullptr;
    const clap_host_tail* hostTail = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_gui* hostGui = nullptr;
    const clap_host_posix_fd_support* hostFds = nullptr;
    const clap_host_timer_support* hostTimers = nullptr;
    const clap_host_audio_ports* hostPorts = nullptr;

    std::vector<Param> params;
    /** (id, index) sorted by id, for look-ups on the audio thread. */
    std::vector<std::pair<clap_id, int>> paramsById;

    bool active = false;
    clap_id portConfig = 0;
    int reportedLatency = 0;
    PlayHead playHead;
    juce::AudioBuffer<float> blockView;
    /** MIDI of the stretch being rendered; its storage is reserved up front. */
    juce::MidiBuffer midiIn;
    static constexpr size_t midiCapacityBytes = 8192;
    size_t midiBytesUsed = 0;

    // Message thread to host (gestures and values made by the editor).
    static constexpr int queueSize = 2048;
    juce::AbstractFifo toHostFifo { queueSize };
    std::vector<HostEvent> toHost = std::vector<HostEvent> (queueSize);
    // Changes the processor itself makes while processing, handed out at the end of the block.
    juce::AbstractFifo audioToHostFifo { 256 };
    std::vector<HostEvent> audioToHost = std::vector<HostEvent> (256);
    // Audio thread to message thread (indices of parameters the host changed).
    juce::AbstractFifo fromHostFifo { queueSize };
    std::vector<int> fromHost = std::vector<int> (queueSize);
    std::atomic<bool> fromHostOverflow { false };
    std::atomic<bool> latencyDirty { false }, paramInfoDirty { false }, stateDirty { false };
    /** A flush of editor changes is wanted; asked for outside the parameter's notification. */
    std::atomic<bool> flushWanted { false };
    /** A restart was asked for since the last activation, so it is not asked again. */
    bool restartRequested = false;
    /** Set on the message thread while the wrapper itself moves parameters, so that the
        echo does not go back to the host. */
    bool quietParameterChanges = false;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double editorScale = 1.0;
    bool resizingForHost = false;

    std::vector<int> hostFdsRegistered;
    clap_id pumpTimer = CLAP_INVALID_ID;
    bool loopListenerRegistered = false;
    /** The host offers neither fds nor timers: the loop turns in main-thread callbacks. */
    bool loopByCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ClapJuceWrapper)
};
