#pragma once

class AmpProcessor;

/** The per-product logic a processor may own beside the chain (the console amps' channel
    handling); made by the product's engine factory at the end of construction and deleted
    before the processor's members go. Message thread. */
class ProductEngine
{
public:
    virtual ~ProductEngine() = default;
};
