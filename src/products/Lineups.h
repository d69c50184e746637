#pragma once

#include "processor/Lineup.h"

/** The console amps' channel lineups: the data of the product rows. */
namespace channels
{
/** Gives the lineup the twelve built-in cabinets and sets its cabinet-slots flag. */
Lineup withTopCabinets (Lineup lineup);
/** The common lineup of the Ostrel family over its channel list. */
Lineup zivuzLineup (std::vector<LineupChannel> channels);

/** The Corvane lineup ("halvor"). */
const Lineup& corvaneLineup();
/** The Vintry lineup ("vintry"). */
const Lineup& vintryLineup();
/** The Tamsel lineup ("zivuz", six channels). */
const Lineup& tamselLineup();
/** The Ostrel lineup ("zivuz", four channels). */
const Lineup& ostrelLineup();
/** The Kelbry lineup ("zivuz", six channels). */
const Lineup& kelbryLineup();
} // namespace channels
