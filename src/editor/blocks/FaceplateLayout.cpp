/*
 * Turns a width, a height and the chain's flags into one rectangle per slot, with integer
 * arithmetic and no state kept between calls. Row::take packs blocks from the left; the limiter,
 * and in the bass layout the blocks after the cabinet, claim the right end of the bottom row
 * first. Every size is cut to what is left, so a small faceplate yields zero-sized rectangles
 * rather than negative ones, and such slots still count as shown.
 */
#include "editor/blocks/FaceplateLayout.h"

#include <algorithm>
#include <vector>

namespace faceplate
{
namespace
{
constexpr int gapX = 14;
constexpr int rowGap = 12;

/** Packs one row from the left: each block takes its width, then a gap, both cut to what is left. */
struct Row
{
    Layout& layout;
    int y, height;
    int x = 0;
    int remaining;

    // The order of calls decides who gets room. With 300 px remaining, a width of 80 leaves 206
    // after its gap, and a following 250 is cut to 206 with no gap behind it.
    void take (Slot s, int width)
    {
        const int w = std::clamp (width, 0, remaining);
        layout.bounds[(size_t) s] = { x, y, w, height };
        layout.shown[(size_t) s] = true;
        x += w;
        remaining -= w;
        const int gap = std::min (remaining, gapX);
        x += gap;
        remaining -= gap;
    }
};

/** The delay and the reverb on the given side of the cabinet, in chain order. */
std::vector<Slot> sideOfCabinet (const Chain& chain, bool after)
{
    std::vector<Slot> out;
    // The delay is tested first, so it precedes the reverb when both sit on one side.
    if (chain.has (delay) && chain.delayAfterCabinet == after)
        out.push_back (delay);
    if (chain.has (reverb) && chain.reverbAfterCabinet == after)
        out.push_back (reverb);
    return out;
}

// Rows start at y = 2, so the 4 px leave 2 above and 2 below.
int innerHeight (int height) { return std::max (0, height - 4); }
} // namespace

Layout guitar (int width, int height, const Chain& chain)
{
    Layout layout;
    const int W = std::max (0, width);
    const int H = innerHeight (height);

    const int topHeight = std::min (H, 200);
    Row top { layout, 2, topHeight, 0, W };
    top.take (gate, 80);
    if (chain.has (comp))
        top.take (comp, 320);
    if (chain.has (drive))
        top.take (drive, 250);
    top.take (amp, top.remaining);

    const int gap = std::min (H - topHeight, rowGap);
    const int bottomHeight = std::min (H - topHeight - gap, 200);
    const int y = 2 + topHeight + gap;
    const int limiterWidth = std::min (W, 80);
    layout.bounds[limiter] = { W - limiterWidth, y, limiterWidth, bottomHeight };
    layout.shown[limiter] = true;

    int space = W - limiterWidth;
    space -= std::min (space, gapX);
    Row bottom { layout, y, bottomHeight, 0, space };
    if (chain.has (chorus))
        bottom.take (chorus, 256);

    auto shared = sideOfCabinet (chain, false);
    shared.push_back (cabinet);
    const auto after = sideOfCabinet (chain, true);
    shared.insert (shared.end(), after.begin(), after.end());
    // n counts the blocks still to place, so rounding leaves its pixels to the later ones.
    for (size_t i = 0; i < shared.size(); ++i)
    {
        // With 906 px for three blocks the widths come to 292, 293 and 293, plus two gaps.
        const int n = (int) (shared.size() - i);
        bottom.take (shared[i], std::max (0, (bottom.remaining - gapX * (n - 1)) / n));
    }
    return layout;
}

Layout bass (int width, int height, const Chain& chain)
{
    Layout layout;
    const int W = std::max (0, width);
    const int H = innerHeight (height);

    const int topHeight = std::min (H, 180);
    // Height is handed out from the top down, so a short faceplate loses its bottom row first.
    int rest = H - topHeight;
    const int gap1 = std::min (rest, rowGap);
    rest -= gap1;
    const int middleHeight = std::min (rest, 200);
    rest -= middleHeight;
    const int gap2 = std::min (rest, rowGap);
    rest -= gap2;
    const int bottomHeight = std::min (rest, 180);
    const int middleY = 2 + topHeight + gap1;
    const int bottomY = middleY + middleHeight + gap2;

    Row top { layout, 2, topHeight, 0, W };
    top.take (gate, 80);
    const int R = top.remaining;
    const bool octaveOn = chain.has (octave), envelopeOn = chain.has (envelope);
    // 836 is 320 for the compressor, two gaps and 244 for each of the others; 578 is the same sum
    // with one of them. At R = 1136 the compressor gets 420 and the others 344 each.
    if (octaveOn && envelopeOn)
    {
        // Beyond the width all three need, the compressor takes a third of the extra.
        top.take (comp, std::max (0, R - 836) / 3 + 320);
        top.take (octave, std::max (0, (top.remaining - gapX) / 2));
        top.take (envelope, top.remaining);
    }
    else if (octaveOn || envelopeOn)
    {
        top.take (comp, std::max (0, R - 578) / 3 + 320);
        top.take (octaveOn ? octave : envelope, top.remaining);
    }
    else
    {
        top.take (comp, R);
    }

    layout.bounds[amp] = { 0, middleY, W, middleHeight };
    layout.shown[amp] = true;

    const int limiterWidth = std::min (W, 80);
    layout.bounds[limiter] = { W - limiterWidth, bottomY, limiterWidth, bottomHeight };
    layout.shown[limiter] = true;

    int space = W - limiterWidth;
    space -= std::min (space, gapX);
    // right and space stay equal as they shrink. At W = 1200 both start at 1106; with both effects
    // after the cabinet, the reverb spans 850 to 1106 and the delay 580 to 836, leaving 566.
    int right = space;
    const auto after = sideOfCabinet (chain, true);
    // From the limiter leftwards: the block last in the chain sits next to it.
    for (auto it = after.rbegin(); it != after.rend(); ++it)
    {
        const int w = std::min (space, 256);
        layout.bounds[(size_t) *it] = { right - w, bottomY, w, bottomHeight };
        layout.shown[(size_t) *it] = true;
        space -= w;
        const int gap = std::min (space, gapX);
        space -= gap;
        right -= w + gap;
    }

    Row bottom { layout, bottomY, bottomHeight, 0, space };
    if (chain.has (chorus))
        bottom.take (chorus, 256);
    for (auto s : sideOfCabinet (chain, false))
        bottom.take (s, 256);
    // Placed last, the cabinet fills whatever lies between the two packed ends.
    layout.bounds[cabinet] = { bottom.x, bottomY, bottom.remaining, bottomHeight };
    layout.shown[cabinet] = true;
    return layout;
}

// The heights are the full rows plus the 4 px margin: 180 + 200 + 180 and two gaps make 584, 200 +
// 200 and one gap make 412. With no guitar row open the full-height flag has no effect.
int preferredHeight (bool bassRows, bool ampRow, bool otherRow, bool fullHeight)
{
    if (bassRows)
        return 588;
    if (! ampRow && ! otherRow)
        return 4;
    if (fullHeight || (ampRow && otherRow))
        return 416;
    return 204;
}
} // namespace faceplate
