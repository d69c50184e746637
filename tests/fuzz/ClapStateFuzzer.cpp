// Any bytes as a CLAP state stream, read by the plug-in in chunks whose size the first byte
// sets (0: the stream breaks at its end), then saved again; nothing may crash, leak or invoke
// undefined behaviour.

#include "FuzzHome.h"

#include "clap/ClapFactory.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
const clap_host host {
    { 1, 2, 0 },
    nullptr,
    "fuzz",
    "",
    "",
    "1",
    [] (const clap_host*, const char*) -> const void* { return nullptr; },
    [] (const clap_host*) {},
    [] (const clap_host*) {},
    [] (const clap_host*) {},
};

const clap_plugin* plugin()
{
    static const clap_plugin* made = [] {
        const auto& factory = clapentry::factory();
        const auto* p = factory.create_plugin (&factory, &host, clapentry::descriptors()[0].id);
        if (p == nullptr || ! p->init (p))
            std::abort();
        return p;
    }();
    return made;
}

struct Reader
{
    const std::uint8_t* data;
    std::size_t left;
    std::size_t chunk;
    bool breaksAtEnd;
};

int64_t readChunk (const clap_istream* s, void* buffer, uint64_t size)
{
    auto& r = *static_cast<Reader*> (s->ctx);
    if (r.left == 0)
        return r.breaksAtEnd ? -1 : 0;
    const std::size_t n = std::min ({ (std::size_t) size, r.chunk, r.left });
    std::memcpy (buffer, r.data, n);
    r.data += n;
    r.left -= n;
    return (int64_t) n;
}

int64_t discard (const clap_ostream*, const void*, uint64_t size) { return (int64_t) size; }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzhome::useTemporaryHome();
    juce::MessageManager::getInstance(); // the host's main thread is the message thread
    plugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Reader reader { data + 1, size - 1, data[0] == 0 ? 4096u : (std::size_t) data[0] * 17u, data[0] == 0 };
    const clap_istream in { &reader, readChunk };
    const clap_ostream out { nullptr, discard };
    const auto* p = plugin();
    const auto* state = static_cast<const clap_plugin_state*> (p->get_extension (p, CLAP_EXT_STATE));
    if (state == nullptr)
        std::abort();
    state->load (p, &in);
    state->save (p, &out);
    p->on_main_thread (p);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
