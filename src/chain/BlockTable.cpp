#include "chain/BlockTable.h"

const std::array<BlockEntry, blocks::count> blockTable { {
    { "IN",       0, nullptr,      noLoadSlot, noLoadSlot, nullptr },
    { "TUNER",    0, "tuner_on",   1,          noLoadSlot, nullptr },
    { "GATE",     0, "gate_on",    2,          noLoadSlot, nullptr },
    { "COMP",     0, "comp_on",    3,          noLoadSlot, "comp_present" },
    { "OCTAVE",   0, "octave_on",  4,          noLoadSlot, "octave_present" },
    { "ENVELOPE", 0, "filter_on",  5,          noLoadSlot, "filter_present" },
    { "DRIVE",    0, "drive_on",   6,          noLoadSlot, "drive_present" },
    { "AMP",      1, "preamp_on",  7,          8,          nullptr },
    { "CHORUS",   0, "chorus_on",  9,          noLoadSlot, "chorus_present" },
    { "PHASER",   0, "phaser_on",  10,         noLoadSlot, nullptr },
    { "DELAY",    0, "delay_on",   11,         noLoadSlot, "delay_present" },
    { "REVERB",   0, "reverb_on",  12,         noLoadSlot, "reverb_present" },
    { "CAB IR",   1, "cab_on",     13,         noLoadSlot, nullptr },
    { "LIMIT",    0, "limiter_on", 14,         noLoadSlot, nullptr },
    { "OUT",      0, nullptr,      15,         noLoadSlot, nullptr },
} };

const std::array<const char*, 16> loadSlotLabels { {
    "TOTAL", "TUNER", "GATE", "COMP", "OCTAVE", "ENVELOPE", "DRIVE", "AMP", "AMP EQ",
    "CHORUS", "PHASER", "DELAY", "REVERB", "CAB", "LIMIT", "OUT",
} };
