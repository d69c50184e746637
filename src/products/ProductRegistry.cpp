#include "products/ProductRegistry.h"

#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include <cstring>
#include <new>

namespace
{
struct RegistryEntry
{
    const char* code;
    const Product& (*product)();
};

constexpr RegistryEntry registry[] = {
    { "Vamp", products::varnel },
    { "Vntr", products::vintry },
    { "Ostr", products::ostrel },
    { "Klby", products::kelbry },
    { "Tmsl", products::tamsel },
    { "Hlvr", products::corvane },
};
} // namespace

const Product* productForCode (const char* code)
{
    if (code == nullptr)
        return nullptr;

    for (const auto& entry : registry)
        if (std::strcmp (entry.code, code) == 0)
            return &entry.product();

    return nullptr;
}

std::unique_ptr<AmpProcessor> ProductRegistry (const ProductTableRow& row)
{
    const auto* product = productForCode (row.code);
    if (product == nullptr)
        return nullptr;

    // A processor that cannot be allocated is none; one whose constructor throws releases
    // its memory and passes the exception on.
    return std::unique_ptr<AmpProcessor> (new (std::nothrow) AmpProcessor (*product));
}
