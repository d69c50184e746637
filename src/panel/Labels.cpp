/*
 * Turns a cabinet index into label text or another index for the panel. The index look-ups go
 * through entryAt, which does the range check once, so each caller handles only a null entry and
 * returns its own empty value: an empty string for labels, -1 for numbers.
 */
#include "panel/Labels.h"

#include "panel/NameList.h"

namespace pallon
{
std::string upperCase (std::string_view text)
{
    std::string out (text);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 'a' + 'A');
    return out;
}
} // namespace pallon

namespace pallon::Panel
{
namespace
{
// The pointer refers into the catalogue's own vector and holds only while that vector is
// unchanged. The sign is tested first because a negative index cast to size_t would become huge.
const CabinetEntry* entryAt (const Catalogue& catalogue, int index)
{
    return index >= 0 && (size_t) index < catalogue.cabinets.size() ? &catalogue.cabinets[(size_t) index] : nullptr;
}
} // namespace

std::string micLabel (const Catalogue& catalogue, int index, const std::string& model)
{
    if (! model.empty())
        return upperCase (model);
    const auto* entry = entryAt (catalogue, index);
    return entry == nullptr ? std::string() : upperCase (entry->defaultMic);
}

std::string sizeLabel (const Catalogue& catalogue, int index)
{
    const auto* entry = entryAt (catalogue, index);
    if (entry == nullptr)
        return {};
    // The limits are strict, so a radius equal to one falls to the smaller size: four drivers of
    // radius 0.13 give "4x12", while 0.12f itself gives 10.
    const float r = entry->driverRadius;
    const int inches = r > 0.15f ? 15 : r > 0.12f ? 12
                                    : r > 0.095f  ? 10
                                    : r > 0.07f   ? 8
                                                  : 6;
    return std::to_string (entry->drivers.size()) + "x" + std::to_string (inches);
}

int catalogueBack (const Catalogue& catalogue, int index)
{
    const auto* entry = entryAt (catalogue, index);
    return entry == nullptr ? -1 : ownBack (catalogue, *entry);
}

int indexInList (const Catalogue& catalogue, int index)
{
    const auto* entry = entryAt (catalogue, index);
    return entry == nullptr ? -1 : NameList::indexOf (catalogue.speakerChoices, entry->speakerKey);
}

int catalogueIndexOf (const Catalogue& catalogue, std::string_view key)
{
    return catalogue.indexOf (key);
}
} // namespace pallon::Panel
