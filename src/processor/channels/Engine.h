#pragma once

#include "processor/ProductEngine.h"
#include "processor/channels/Channels.h"

#include <functional>
#include <memory>

namespace channels
{
/** The console amps' product engine: follows the channel choice parameter once per timer tick,
    switching the channel when the parameter moved and moving the parameter when the channel
    changed under it, and presets a channel on first use. Message thread. */
class Engine : public ProductEngine
{
public:
    /** The engine factory of the console products. */
    static std::unique_ptr<ProductEngine> create (AmpProcessor& processor, const Lineup& lineup);

    Engine (AmpProcessor& processor, const Lineup& lineup);

    int followChannel() override;
    int adoptChannel() override;
    std::optional<float> channelTag() const override;

    /** The channel the parameter shows; the current channel without a channel parameter. */
    int channelFromParameter() const;
    /** Moves the channel parameter to channel n, telling the host. */
    void setChannelParameter (int n);
    /** Selects channel n and brings the parameter along; false when the channel was refused. */
    bool switchTo (int n);
    /** Sets a parameter by plain value, telling the host only of real changes. */
    void setPlain (const juce::String& id, float plain);
    /** Sets what a freshly used channel starts from; full also presets the channel's own sound. */
    void resetForChannel (bool full);

    /** Takes the channel the parameter shows as followed, after an editor switched both. */
    void noteFollowed() { lastFollowed = channelFromParameter(); }
    /** Called after a step followed a host's move of the channel parameter; the editor sets
        and clears it. */
    std::function<void()> onChannelFollowed;

    /** The per-channel memory. */
    Channels& channels() noexcept { return channels_; }
    /** The channel the parameter showed after the last step. */
    int lastFollowedChannel() const noexcept { return lastFollowed; }

private:
    AmpProcessor& processor;
    Channels channels_;
    juce::RangedAudioParameter* channelParameter = nullptr;
    int lastFollowed = 0;
};
} // namespace channels
