#pragma once

// A minimal host for the LADSPA and LV2 plug-ins Debian packages, so that open
// implementations of our effect blocks run beside ours in the same benchmark harness. For
// the benchmarks only: nothing of it, and no plug-in, is ever linked into the product.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace peers
{
/** Which plug-in, and the settings that match ours. */
struct PeerSpec
{
    enum class Kind
    {
        ladspa, ///< `where` is a file below /usr/lib/ladspa, `id` the plug-in's label
        lv2,    ///< `id` is the plug-in's URI; `where` is unused
    };
    Kind kind = Kind::ladspa;
    std::string where;
    std::string id;
    /** Control inputs by LADSPA port name or LV2 port symbol; the rest keep their defaults. */
    std::vector<std::pair<std::string, float>> controls;
};

/** One or two instances of a plug-in that process a stereo block: a plug-in with one audio
    input and output runs once per channel. */
class Peer
{
public:
    /** Loads and activates the plug-in at the rate for blocks of at most maxBlock frames;
        `error` says why when it returns null. */
    static std::unique_ptr<Peer> open (const PeerSpec& spec, double sampleRate, int maxBlock, std::string& error);

    virtual ~Peer() = default;

    /** Processes n frames of two channels in place. */
    virtual void process (float* const* channels, int n) noexcept = 0;
};
} // namespace peers
