#pragma once

#include "processor/Product.h"

namespace qmtest
{
/** A bass amp: no product of the line-up is one yet, but the processor must serve it. */
inline const Product& bassProduct()
{
    static const Product p = []
    {
        Product b;
        b.name = "TestBass";
        b.kind = bass;
        return b;
    }();
    return p;
}
} // namespace qmtest
