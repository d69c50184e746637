#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace face
{
/** A digest of what a part draws: the values its paint reads, each rounded to what a pixel can
    show (a row, a column, a colour's 8-bit channels, a text). A part that ticks keeps the key of
    the picture it last asked for and repaints only when the tick's key differs, so an idle
    part costs its host no composite at all. FNV-1a over 64-bit words; allocates nothing. */
class DrawnKey
{
public:
    /** Adds an integer: a count, a flag, a packed colour, a text's hash. */
    DrawnKey& add (std::int64_t v) noexcept
    {
        auto u = (std::uint64_t) v;
        for (int i = 0; i < 8; ++i, u >>= 8)
            hash = (hash ^ (u & 0xffu)) * 0x100000001b3ull;
        return *this;
    }

    /** Adds a position in pixels at the nearest whole pixel (a NaN counts as one value). */
    DrawnKey& pixel (float px) noexcept { return add (std::isfinite (px) ? (std::int64_t) std::lround (px) : INT64_MIN); }

    /** Adds a value as it is, bit for bit, where any change shows (a strobe's phase). */
    DrawnKey& exact (float v) noexcept { return add ((std::int64_t) std::bit_cast<std::uint32_t> (v)); }

    std::uint64_t value() const noexcept { return hash; }
    bool operator== (const DrawnKey&) const noexcept = default;

private:
    std::uint64_t hash = 0xcbf29ce484222325ull;
};

/** The key of the picture a part last asked for, and whether a new one differs. */
class DrawnState
{
public:
    /** True, and keeps the key, when it differs from the one kept (always after forget). */
    bool changed (const DrawnKey& key) noexcept
    {
        if (known && key == last)
            return false;
        last = key;
        known = true;
        return true;
    }

    /** Keeps the key of a picture asked for by other means (a setter's repaint). */
    void keep (const DrawnKey& key) noexcept
    {
        last = key;
        known = true;
    }

    /** The next key counts as changed: the part's picture was asked for by other means. */
    void forget() noexcept { known = false; }

private:
    DrawnKey last;
    bool known = false;
};
} // namespace face
