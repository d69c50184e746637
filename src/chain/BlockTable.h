#pragma once

#include <array>
#include <cstdint>

/** One block of the signal chain: its name, switch, presence switch and load-meter slots. */
struct BlockEntry
{
    /** Name shown in the chain strip and the load breakdown. */
    const char* label;
    /** 1 for the amp's core stages (AMP, CAB IR). */
    std::uint8_t core;
    /** The block's power switch, or null when it has none. */
    const char* onParameter;
    /** Load-meter slot its time is booked to; noLoadSlot for none. */
    std::int32_t loadSlot;
    /** A further load-meter slot of the block; noLoadSlot for none. */
    std::int32_t secondLoadSlot;
    /** Whether the block is in the user's chain, or null when it always is. */
    const char* presentParameter;
};

/** Block numbers, in display order. The chain runs DRIVE before OCTAVE and ENVELOPE. */
namespace blocks
{
enum Number : int
{
    in = 0, tuner, gate, comp, octave, envelope, drive, amp, chorus, phaser, delay, reverb, cabinet, limiter, out,
    count
};
} // namespace blocks

/** The slot number that means "no load-meter slot". */
inline constexpr std::int32_t noLoadSlot = 16;

/** The fifteen chain blocks in display order. */
extern const std::array<BlockEntry, blocks::count> blockTable;

/** Labels of the sixteen load-meter slots; slot 0 is the whole chunk. */
extern const std::array<const char*, 16> loadSlotLabels;
