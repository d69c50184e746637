#include "face/Showing.h"

#include "face/Gestures.h"

namespace face
{
namespace
{
// The last window asked about, when, and its answer. The pointer is only compared, never
// followed, so a window gone meanwhile does no harm.
struct LastAnswer
{
    const juce::ComponentPeer* peer = nullptr;
    juce::uint32 at = 0;
    bool minimised = false;
};

LastAnswer last;
int queries = 0;
} // namespace

bool showing (const juce::Component& component)
{
    if (! onScreen (component))
        return false;
    auto* peer = component.getPeer();
    const auto now = juce::Time::getMillisecondCounter();
    if (peer != last.peer || now - last.at >= minimisedCheckMs)
    {
        last = { peer, now, peer->isMinimised() };
        ++queries;
    }
    return ! last.minimised;
}

int minimisedQueries() noexcept
{
    return queries;
}
} // namespace face
