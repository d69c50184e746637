#pragma once

#include "panel/Catalogue.h"

#include <string>
#include <string_view>

// The cabinet panels' labels and look-ups over a given catalogue: an editor passes its own
// kind's catalogue, so two editors of different kinds never read each other's lists.
namespace pallon
{
/** A copy with a to z turned into A to Z; every other byte, UTF-8 included, unchanged. */
std::string upperCase (std::string_view text);
} // namespace pallon

namespace pallon::Panel
{
/** A microphone's label: its model upper-cased, else the default microphone of the cabinet at
    the index upper-cased; empty for an empty model and an index outside the catalogue. */
std::string micLabel (const Catalogue& catalogue, int index, const std::string& model);

/** The cabinet's speaker count, "x" and speaker size in inches, as in "4x10"; empty for an
    index outside the catalogue. */
std::string sizeLabel (const Catalogue& catalogue, int index);

/** The cabinet's own back (0 closed, 1 ported, 2 open, 3 half); -1 for an index outside the
    catalogue. */
int catalogueBack (const Catalogue& catalogue, int index);

/** The position of the cabinet's own speaker in the catalogue's speaker keys; -1 for an index
    outside the catalogue or a speaker the keys do not hold. */
int indexInList (const Catalogue& catalogue, int index);

/** The index of the first cabinet named key; -1 when none is. */
int catalogueIndexOf (const Catalogue& catalogue, std::string_view key);
} // namespace pallon::Panel
