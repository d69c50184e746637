#include "products/Skin.h"

namespace ostrel
{
// The family's rows over the product rows' lineups.
const Skin& titan()
{
    static const Skin skin = buildSkin (titanRow, channels::tamselLineup());
    return skin;
}

const Skin& mars()
{
    static const Skin skin = buildSkin (marsRow, channels::ostrelLineup());
    return skin;
}

const Skin& ice()
{
    static const Skin skin = buildSkin (iceRow, channels::kelbryLineup());
    return skin;
}
} // namespace ostrel
