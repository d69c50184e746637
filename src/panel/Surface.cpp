/*
 * Supplies the colour arithmetic of the drawing layer and the one Look that its painters share.
 * The arithmetic works on ARGB words and leaves the look untouched.
 */
#include "panel/Surface.h"

#include <algorithm>
#include <cmath>

namespace pallon::ui
{
namespace
{
// L is deduced as Look or const Look, so one switch serves both overloads of colour. A slot
// outside 0 to 9, negative ones included, gives textFaint.
template <typename L>
auto& slotOf (L& look, int slot)
{
    switch (slot)
    {
        case 0: return look.accent;
        case 1: return look.violet;
        case 2: return look.violetLight;
        case 3: return look.background;
        case 4: return look.surface;
        case 5: return look.sunken;
        case 6: return look.violetFaint;
        case 7: return look.violetSoft;
        case 8: return look.text;
        case 9: return look.textDim;
        default: return look.textFaint;
    }
}
} // namespace

std::uint32_t& Look::colour (int slot)
{
    return slotOf (*this, slot);
}

std::uint32_t Look::colour (int slot) const
{
    return slotOf (*this, slot);
}

std::uint32_t scaled (std::uint32_t argb, double factor)
{
    // nearbyint rounds halves to even in the default rounding mode.
    const double alpha = std::nearbyint ((double) (argb >> 24) * factor);
    // The clamp comes before the cast because converting a negative double to an unsigned integer
    // is undefined. A factor of 0.5 turns alpha 255 into 128 and alpha 85 into 42.
    return withAlpha (argb, (std::uint32_t) std::clamp (alpha, 0.0, 255.0));
}

std::uint32_t lightened (std::uint32_t argb, float k)
{
    std::uint32_t out = argb & 0xff000000u;
    for (int shift : { 16, 8, 0 })
    {
        const auto c = (double) ((argb >> shift) & 0xffu);
        // A k of 1 keeps the channel and 0 makes it 255; 100 with k 0.5 gives 177.5, cut to 177.
        const auto lifted = std::clamp ((int) (255.0 - (255.0 - c) * (double) k), 0, 255);
        out |= (std::uint32_t) lifted << shift;
    }
    return out;
}

Look& look()
{
    static Look theLook;
    return theLook;
}
} // namespace pallon::ui
