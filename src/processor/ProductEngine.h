#pragma once

#include <optional>

class AmpProcessor;

/** The per-product logic a processor may own beside the chain (the console amps' channel
    handling); made by the product's engine factory at the end of construction and deleted
    before the processor's members go. Message thread, except channelTag. */
class ProductEngine
{
public:
    virtual ~ProductEngine() = default;
    /** One timer tick: keeps the product's channel and its parameter in step; returns the channel followed. */
    virtual int followChannel() = 0;
    /** After a restore: takes the restored channel as followed, so that only a channel parameter
        that differs from it (a state saved before its switch ran) is a move; returns it. */
    virtual int adoptChannel() = 0;
    /** The current channel's own amp blend, when it sets one. */
    virtual std::optional<float> channelTag() const = 0;
};
