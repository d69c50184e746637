/*
 * Hosts LADSPA and LV2 plug-ins behind the one Peer interface, so a caller can run either kind on
 * stereo blocks in place. Peer::open picks the host class by the spec's kind, loads the plug-in,
 * counts its audio inputs to choose one stereo instance or two mono ones, and connects the ports
 * to buffers in Wiring before activating. Process then only copies samples in, runs the instances
 * and copies samples out, through the shared playThrough. The buffers are sized at opening, so a
 * block passed to process must not be longer than the maxBlock given to open.
 */
#include "PluginHost.h"

#include <ladspa.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace peers
{
namespace
{
// Buffers every instance reads and writes: two channels in, two out, controls and atoms.
struct Wiring
{
    // Each holds maxBlock samples. The plug-ins keep raw pointers into these vectors once their
    // ports are connected, so none may be resized or reassigned while an instance lives.
    std::vector<float> in[2], out[2];
    std::vector<float> controls;      // one per port
    std::vector<float> scratch;       // audio ports beyond the two channels
    std::vector<std::uint64_t> atoms; // event ports: an empty sequence each
};

// Copies the channels into each instance's inputs, runs it and copies its outputs back: two
// instances take a channel each, one takes both.
template <typename Run>
void playThrough (Wiring* wiring, size_t instances, float* const* channels, int n, Run run) noexcept
{
    // The instance count alone carries the mode: with two, instance 0 handles the left channel and
    // instance 1 the right, each through its own in[0] and out[0]; with one, in[0], in[1] and
    // out[0], out[1] serve left and right.
    const bool perChannel = instances == 2;
    for (size_t k = 0; k < instances; ++k)
    {
        Wiring& w = wiring[k];
        for (int c = 0; c < (perChannel ? 1 : 2); ++c)
            std::memcpy (w.in[(size_t) c].data(), channels[perChannel ? (int) k : c], sizeof (float) * (size_t) n);
        // Inputs and outputs are separate buffers, so the plug-in need not support in-place
        // processing. The copy back overwrites the caller's channels, which lets a following peer
        // take this one's result as its input.
        run (k);
        for (int c = 0; c < (perChannel ? 1 : 2); ++c)
            std::memcpy (channels[perChannel ? (int) k : c], w.out[(size_t) c].data(), sizeof (float) * (size_t) n);
    }
}

// Where the peer's settings name a control `name`, its value.
bool asked (const PeerSpec& spec, const std::string& name, float& value)
{
    // The match is exact, case and punctuation included, and the first entry of that name wins.
    // Without a match the value stays untouched, so callers pass in the default and keep it.
    for (const auto& [n, v] : spec.controls)
        if (n == name)
        {
            value = v;
            return true;
        }
    return false;
}

//------------------------------------------------------------------------------------------
// LADSPA: the descriptor's hints give each control its default.
float ladspaDefault (const LADSPA_PortRangeHint& hint, double rate)
{
    // A missing bound stands in as 0 below and 1 above. Bounds hinted as sample-rate multiples are
    // scaled first: an upper bound of 0.5 at 48000 Hz becomes 24000.
    const auto h = hint.HintDescriptor;
    float lo = LADSPA_IS_HINT_BOUNDED_BELOW (h) ? hint.LowerBound : 0.0f;
    float hi = LADSPA_IS_HINT_BOUNDED_ABOVE (h) ? hint.UpperBound : 1.0f;
    if (LADSPA_IS_HINT_SAMPLE_RATE (h))
        lo *= (float) rate, hi *= (float) rate;
    // Both bounds must be positive for the logarithmic path, because the logarithm of 0 is not
    // finite; a range starting at 0 is interpolated linearly instead.
    const bool logarithmic = LADSPA_IS_HINT_LOGARITHMIC (h) && lo > 0.0f && hi > 0.0f;
    // Position t runs from lo at 0 to hi at 1. For bounds 20 and 20000, t = 0.5 gives about 632 on
    // the logarithmic scale and 10010 on the linear one.
    auto between = [&] (float t) {
        return logarithmic ? std::exp (std::log (lo) * (1.0f - t) + std::log (hi) * t) : lo * (1.0f - t) + hi * t;
    };
    switch (h & LADSPA_HINT_DEFAULT_MASK)
    {
        case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
        case LADSPA_HINT_DEFAULT_LOW: return between (0.25f);
        case LADSPA_HINT_DEFAULT_MIDDLE: return between (0.5f);
        case LADSPA_HINT_DEFAULT_HIGH: return between (0.75f);
        case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
        // The fixed defaults are literal values, not positions in the range, so neither the bounds
        // nor the sample rate affects them.
        case LADSPA_HINT_DEFAULT_0: return 0.0f;
        case LADSPA_HINT_DEFAULT_1: return 1.0f;
        case LADSPA_HINT_DEFAULT_100: return 100.0f;
        case LADSPA_HINT_DEFAULT_440: return 440.0f;
        // No default hinted: the lower bound, already scaled by the rate where that applies, or 0
        // if there is none.
        default: return LADSPA_IS_HINT_BOUNDED_BELOW (h) ? lo : 0.0f;
    }
}

// Runs one LADSPA plug-in from a shared library. Handles and descriptor are valid only while that
// library stays loaded, which fixes the order of teardown.
class LadspaPeer : public Peer
{
public:
    ~LadspaPeer() override
    {
        // Also runs after an open that failed halfway: the list then holds just the instances that
        // were created, and it is empty if the library or the label was not found, so the
        // descriptor is not touched.
        for (auto* h : handles)
        {
            // LADSPA lets a plug-in leave activate and deactivate null; cleanup is mandatory. The
            // library is closed last, since the descriptor and the functions called here live in
            // it.
            if (descriptor->deactivate != nullptr)
                descriptor->deactivate (h);
            descriptor->cleanup (h);
        }
        if (library != nullptr)
            dlclose (library);
    }

    bool open (const PeerSpec& spec, double rate, int maxBlock, std::string& error)
    {
        const std::string file = "/usr/lib/ladspa/" + spec.where;
        // RTLD_NOW resolves the library's functions here, so an unresolved symbol fails the
        // opening instead of surfacing in a later run.
        library = dlopen (file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return error = "cannot open " + file, false;
        auto find = (LADSPA_Descriptor_Function) dlsym (library, "ladspa_descriptor");
        // A library can hold several plug-ins; LADSPA ends its list with a null descriptor. If the
        // entry point is missing the loop does not start, and the case is reported as a plug-in
        // not found.
        for (unsigned long i = 0; find != nullptr && descriptor == nullptr; ++i)
        {
            const auto* d = find (i);
            if (d == nullptr)
                break;
            if (spec.id == d->Label)
                descriptor = d;
        }
        if (descriptor == nullptr)
            return error = "no plug-in " + spec.id + " in " + file, false;

        int audioIn = 0;
        for (unsigned long p = 0; p < descriptor->PortCount; ++p)
            audioIn += LADSPA_IS_PORT_AUDIO (descriptor->PortDescriptors[p]) && LADSPA_IS_PORT_INPUT (descriptor->PortDescriptors[p]);
        // Two or more audio inputs mean a stereo plug-in that one instance can serve; with fewer,
        // each channel gets an instance of its own and the two keep separate state.
        const int instances = audioIn >= 2 ? 1 : 2;
        for (auto& w : wiring)
        {
            for (int c = 0; c < 2; ++c)
                w.in[c].assign ((size_t) maxBlock, 0.0f), w.out[c].assign ((size_t) maxBlock, 0.0f);
            w.controls.assign (descriptor->PortCount, 0.0f);
            w.scratch.assign ((size_t) maxBlock * 8, 0.0f);
        }
        for (int k = 0; k < instances; ++k)
        {
            // LADSPA takes the rate as a whole number, so a fraction is cut off.
            LADSPA_Handle h = descriptor->instantiate (descriptor, (unsigned long) rate);
            if (h == nullptr)
                return error = "cannot instantiate " + spec.id, false;
            // Stored before anything else is done with it, so the destructor releases this
            // instance even if creating the next one fails.
            handles.push_back (h);
            Wiring& w = wiring[(size_t) k];
            int ins = 0, outs = 0, spare = 0;
            for (unsigned long p = 0; p < descriptor->PortCount; ++p)
            {
                const auto d = descriptor->PortDescriptors[p];
                float* where = nullptr;
                if (LADSPA_IS_PORT_AUDIO (d))
                {
                    // One instance per channel takes that channel; a stereo one takes both.
                    auto& bank = LADSPA_IS_PORT_INPUT (d) ? w.in : w.out;
                    // Inputs and outputs are counted separately. A mono instance uses the first
                    // port of each direction and a stereo one the first two; further audio ports
                    // go to scratch, which has eight slots of maxBlock samples, so a ninth spare
                    // port shares slot 0.
                    int& used = LADSPA_IS_PORT_INPUT (d) ? ins : outs;
                    where = used < (instances == 2 ? 1 : 2) ? bank[(size_t) (instances == 2 ? 0 : used)].data()
                                                            : w.scratch.data() + (size_t) maxBlock * (size_t) (spare++ % 8);
                    ++used;
                }
                else
                {
                    // Output controls need a valid address too, as the plug-in writes to them, but
                    // settings are looked up only for inputs.
                    float v = ladspaDefault (descriptor->PortRangeHints[p], rate);
                    if (LADSPA_IS_PORT_INPUT (d))
                        asked (spec, descriptor->PortNames[p], v);
                    w.controls[p] = v;
                    where = &w.controls[p];
                }
                // LADSPA reads and writes through these addresses on each run, so connecting once
                // is enough as long as the buffers stay put.
                descriptor->connect_port (h, p, where);
            }
            if (descriptor->activate != nullptr)
                descriptor->activate (h);
        }
        return true;
    }

    void process (float* const* channels, int n) noexcept override
    {
        // After a successful open there are one or two handles, which is the count playThrough
        // reads the channel layout from.
        playThrough (wiring, handles.size(), channels, n, [&] (size_t k) { descriptor->run (handles[k], (unsigned long) n); });
    }

private:
    void* library = nullptr;
    // Owned by the library, not by this object.
    const LADSPA_Descriptor* descriptor = nullptr;
    std::vector<LADSPA_Handle> handles;
    Wiring wiring[2];
};

//------------------------------------------------------------------------------------------
// LV2 through lilv, with the features the packaged plug-ins ask for: URIDs, options and a
// bounded block length.
struct Urids
{
    // The two containers mirror each other: the URI with number u sits at names[u - 1].
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto* self = static_cast<Urids*> (handle);
        // Numbers start at 1 because LV2 reserves 0 for "no URID". The third distinct URI gets 3,
        // and asking for a known one returns its earlier number without adding an entry.
        auto [it, added] = self->ids.emplace (uri, (LV2_URID) self->names.size() + 1);
        if (added)
            self->names.push_back (uri);
        return it->second;
    }
    static const char* unmap (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto* self = static_cast<Urids*> (handle);
        return urid >= 1 && urid <= self->names.size() ? self->names[urid - 1].c_str() : nullptr;
    }
};

// Runs one LV2 plug-in. The feature and option structures handed to it point at members of this
// object, so the object must stay at one address while instances exist; Peer::open keeps it on the
// heap.
class Lv2Peer : public Peer
{
public:
    ~Lv2Peer() override
    {
        // Instances go before the world that holds the plug-in data they were made from.
        for (auto* i : instances)
        {
            lilv_instance_deactivate (i);
            lilv_instance_free (i);
        }
        if (world != nullptr)
            lilv_world_free (world);
    }

    bool open (const PeerSpec& spec, double rate, int maxBlock, std::string& error)
    {
        world = lilv_world_new();
        // Reads the installed LV2 bundles, a cost of each opening and not of process.
        lilv_world_load_all (world);
        LilvNode* uri = lilv_new_uri (world, spec.id.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        if (plugin == nullptr)
            return error = "no LV2 plug-in " + spec.id, false;

        LilvNode* audio = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
        LilvNode* control = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
        LilvNode* input = lilv_new_uri (world, LILV_URI_INPUT_PORT);
        LilvNode* atom = lilv_new_uri (world, LV2_ATOM__AtomPort);
        const uint32_t ports = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (ports, 0.0f);
        // lilv reports NaN for a port without a default, which is why the values are checked for
        // finiteness before use.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        int audioIn = 0;
        for (uint32_t p = 0; p < ports; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
            audioIn += lilv_port_is_a (plugin, port, audio) && lilv_port_is_a (plugin, port, input);
        }
        const int count = audioIn >= 2 ? 1 : 2;

        map = { &urids, &Urids::map };
        unmap = { &urids, &Urids::unmap };
        blockLength = maxBlock;
        sampleRate = (float) rate;
        // Option keys, value types and the plug-in's own lookups share one table, so equal URIs
        // compare as equal numbers on both sides.
        const LV2_URID intType = Urids::map (&urids, LV2_ATOM__Int), floatType = Urids::map (&urids, LV2_ATOM__Float);
        // Options carry a pointer to their value, so the block lengths and the rate are members,
        // set before instantiation. The plug-in is told to expect 1 to maxBlock samples per run.
        options[0] = { LV2_OPTIONS_INSTANCE, 0, Urids::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int), intType, &blockLength };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, Urids::map (&urids, LV2_BUF_SIZE__minBlockLength), sizeof (int), intType, &one };
        options[2] = { LV2_OPTIONS_INSTANCE, 0, Urids::map (&urids, LV2_BUF_SIZE__nominalBlockLength), sizeof (int), intType, &blockLength };
        options[3] = { LV2_OPTIONS_INSTANCE, 0, Urids::map (&urids, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float),
                       floatType, &sampleRate };
        // The zero key and null value end the option array.
        options[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        features[0] = { LV2_URID__map, &map };
        features[1] = { LV2_URID__unmap, &unmap };
        features[2] = { LV2_OPTIONS__options, options };
        features[3] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* list[] = { &features[0], &features[1], &features[2], &features[3], nullptr };
        const LV2_URID sequence = Urids::map (&urids, LV2_ATOM__Sequence);

        for (int k = 0; k < count; ++k)
        {
            LilvInstance* instance = lilv_plugin_instantiate (plugin, rate, list);
            if (instance == nullptr)
                return error = "cannot instantiate " + spec.id, false;
            instances.push_back (instance);
            Wiring& w = wiring[(size_t) k];
            for (int c = 0; c < 2; ++c)
                w.in[c].assign ((size_t) maxBlock, 0.0f), w.out[c].assign ((size_t) maxBlock, 0.0f);
            w.controls.assign (ports, 0.0f);
            w.scratch.assign ((size_t) maxBlock * 16, 0.0f);
            // 512 eight-byte words give each port index 4096 bytes, used only by atom ports, and
            // the 64-bit element type gives the alignment atoms need.
            w.atoms.assign ((size_t) ports * 512, 0);
            int ins = 0, outs = 0, spare = 0;
            for (uint32_t p = 0; p < ports; ++p)
            {
                const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
                const bool isInput = lilv_port_is_a (plugin, port, input);
                void* where = nullptr;
                if (lilv_port_is_a (plugin, port, audio))
                {
                    auto& bank = isInput ? w.in : w.out;
                    // The same rule as for LADSPA ports, with sixteen scratch slots: in a stereo
                    // instance a third audio input, such as a side chain, reads scratch instead of
                    // a channel.
                    int& used = isInput ? ins : outs;
                    where = used < (count == 2 ? 1 : 2) ? bank[(size_t) (count == 2 ? 0 : used)].data()
                                                        : w.scratch.data() + (size_t) maxBlock * (size_t) (spare++ % 16);
                    ++used;
                }
                else if (lilv_port_is_a (plugin, port, control))
                {
                    float v = std::isfinite (defaults[p]) ? defaults[p] : 0.0f;
                    // Settings for LV2 are matched against the port's symbol, not its display
                    // name.
                    if (isInput)
                        asked (spec, lilv_node_as_string (lilv_port_get_symbol (plugin, port)), v);
                    w.controls[p] = v;
                    where = &w.controls[p];
                }
                else if (lilv_port_is_a (plugin, port, atom))
                {
                    // An empty sequence in; room for 4 kB of events out.
                    auto* header = reinterpret_cast<LV2_Atom_Sequence*> (w.atoms.data() + (size_t) p * 512);
                    header->atom.type = sequence;
                    // An atom's size leaves out its own 8-byte header. An input of just the 8-byte
                    // sequence body holds no events; an output announces the rest of its slot,
                    // 4096 - 8 = 4088 bytes.
                    header->atom.size = isInput ? sizeof (LV2_Atom_Sequence_Body) : 4096 - sizeof (LV2_Atom);
                    header->body.unit = 0;
                    header->body.pad = 0;
                    where = header;
                }
                else
                    where = w.scratch.data() + (size_t) maxBlock * (size_t) (spare++ % 16);
                // Ports of other types were given scratch space, so each port has an address
                // before the instance is activated.
                lilv_instance_connect_port (instance, p, where);
            }
            lilv_instance_activate (instance);
        }
        for (auto* n : { audio, control, input, atom })
            lilv_node_free (n);
        return true;
    }

    void process (float* const* channels, int n) noexcept override
    {
        playThrough (wiring, instances.size(), channels, n, [&] (size_t k) { lilv_instance_run (instances[k], (uint32_t) n); });
    }

private:
    LilvWorld* world = nullptr;
    std::vector<LilvInstance*> instances;
    Wiring wiring[2];
    Urids urids;
    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    int blockLength = 64, one = 1;
    float sampleRate = 48000.0f;
    LV2_Options_Option options[5] {};
    LV2_Feature features[4] {};
};
} // namespace

// Returns null with the reason in error when opening fails; the half-opened peer is destroyed on
// the way out and its destructor releases what it had acquired.
std::unique_ptr<Peer> Peer::open (const PeerSpec& spec, double sampleRate, int maxBlock, std::string& error)
{
    if (spec.kind == PeerSpec::Kind::ladspa)
    {
        auto peer = std::make_unique<LadspaPeer>();
        if (peer->open (spec, sampleRate, maxBlock, error))
            return peer;
        return nullptr;
    }
    auto peer = std::make_unique<Lv2Peer>();
    if (peer->open (spec, sampleRate, maxBlock, error))
        return peer;
    return nullptr;
}
} // namespace peers
