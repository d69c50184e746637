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

// The numbers read as one line each.
// clang-format off
/** Block numbers, in display order. The chain runs DRIVE before OCTAVE and ENVELOPE. */
namespace blocks
{
enum Number : int
{
    in = 0, tuner, gate, comp, octave, envelope, drive, amp, chorus, phaser, delay, reverb, cabinet, limiter, out,
    count
};
} // namespace blocks

/** The load-meter slots, each a share of the chunk's time: total is the whole chunk; the
    amp books its stage and its EQ apart, and out is what the limiter's span leaves. */
namespace loadslots
{
enum Slot : std::int32_t
{
    total = 0, tuner, gate, comp, octave, envelope, drive, amp, ampEq, chorus, phaser, delay, reverb, cabinet, limiter, out,
    count
};
} // namespace loadslots

// clang-format on

/** The slot number that means "no load-meter slot". */
inline constexpr std::int32_t noLoadSlot = loadslots::count;

/** The fifteen chain blocks in display order. */
extern const std::array<BlockEntry, blocks::count> blockTable;

/** Labels of the load-meter slots, by slot. */
extern const std::array<const char*, loadslots::count> loadSlotLabels;
