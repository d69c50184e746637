// Any bytes as a cabinet preset document. What parses is written; what is written must
// measure to its own length, parse again to an equal tree, and write again to the same text.

#include "synth/tml/Document.h"

#include "../synth/tml/TreeEqual.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace pallon::tml;
    const auto parsed = parse (reinterpret_cast<const char*> (data), size);
    const auto* tree = std::get_if<Table> (&parsed);
    if (tree == nullptr)
        return 0;
    const auto text = write (*tree);
    const auto measured = measure (*tree);
    if (measured.failed != ! text.has_value() || (text && measured.length != text->size()))
        __builtin_trap();
    if (! text)
        return 0;
    const auto again = parse (text->data(), text->size());
    const auto* reparsed = std::get_if<Table> (&again);
    if (reparsed == nullptr || ! tmltest::equalTables (*reparsed, *tree) || write (*reparsed) != text)
        __builtin_trap();
    return 0;
}
