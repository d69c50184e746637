#include "panel/Surface.h"

namespace pallon::ui
{
namespace
{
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

Look& look()
{
    static Look theLook;
    return theLook;
}
} // namespace pallon::ui
