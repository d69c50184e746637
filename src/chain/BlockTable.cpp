/*
 * Holds the constant rows that describe the chain's blocks and the names of the load-meter slots.
 * Rows are found by position, so they must keep the order of blocks::Number; a missing row would
 * still compile and leave an empty one at the end. A row leads on to its labels: AMP, row 7, books
 * to slots 7 and 8, labelled AMP and AMP EQ.
 */
#include "chain/BlockTable.h"

// The tables read as columns.
// clang-format off
const std::array<BlockEntry, blocks::count> blockTable { {
    { "IN",       0, nullptr,      noLoadSlot,          noLoadSlot,       nullptr },
    { "TUNER",    0, "tuner_on",   loadslots::tuner,    noLoadSlot,       nullptr },
    { "GATE",     0, "gate_on",    loadslots::gate,     noLoadSlot,       nullptr },
    { "COMP",     0, "comp_on",    loadslots::comp,     noLoadSlot,       "comp_present" },
    { "OCTAVE",   0, "octave_on",  loadslots::octave,   noLoadSlot,       "octave_present" },
    { "ENVELOPE", 0, "filter_on",  loadslots::envelope, noLoadSlot,       "filter_present" },
    { "DRIVE",    0, "drive_on",   loadslots::drive,    noLoadSlot,       "drive_present" },
    { "AMP",      1, "preamp_on",  loadslots::amp,      loadslots::ampEq, nullptr },
    { "CHORUS",   0, "chorus_on",  loadslots::chorus,   noLoadSlot,       "chorus_present" },
    { "PHASER",   0, "phaser_on",  loadslots::phaser,   noLoadSlot,       nullptr },
    { "DELAY",    0, "delay_on",   loadslots::delay,    noLoadSlot,       "delay_present" },
    { "REVERB",   0, "reverb_on",  loadslots::reverb,   noLoadSlot,       "reverb_present" },
    { "CAB IR",   1, "cab_on",     loadslots::cabinet,  noLoadSlot,       nullptr },
    { "LIMIT",    0, "limiter_on", loadslots::limiter,  noLoadSlot,       nullptr },
    { "OUT",      0, nullptr,      loadslots::out,      noLoadSlot,       nullptr },
} };

// Follows the order of loadslots::Slot. noLoadSlot is one past the last label, so test for it
// before indexing.
const std::array<const char*, loadslots::count> loadSlotLabels { {
    "TOTAL", "TUNER", "GATE", "COMP", "OCTAVE", "ENVELOPE", "DRIVE", "AMP", "AMP EQ",
    "CHORUS", "PHASER", "DELAY", "REVERB", "CAB", "LIMIT", "OUT",
} };
// clang-format on
