/*
 * Turns a selection between captured steps into what the two play slots run. neighbourModels
 * collapses a selection onto a single entry, and blendPair spreads a selection, snapped or not,
 * over slots 0 and 1. Both work from their arguments alone and keep nothing between calls.
 */
#include "capture/rigplayer/BlendSelection.h"

#include <cmath>
#include <utility>

namespace mirelka::rigplayer
{
namespace
{
bool isEntry (const CaptureSelection& s, std::int32_t index) noexcept
{
    return index >= 0 && (std::size_t) index < s.entries.size();
}

double levelOf (const device::CaptureSet& captures, std::int32_t file) noexcept
{
    return file >= 0 && (std::size_t) file < captures.files.size() ? captures.files[(std::size_t) file].input_db : 0.0;
}
} // namespace

CaptureSelection neighbourModels (CaptureSelection n, std::int32_t preferred, double margin)
{
    // Nothing to snap between, or neighbours that are not entries (nothing to read a file from).
    if (n.lo < 0 || ! isEntry (n, n.lo) || ! isEntry (n, n.hi))
        return n;

    // With margin 0.1 and preferred equal to hi, a blend of 0.45 stays on hi, while 0.39 goes to
    // lo.
    const bool keepPreferred = n.lo != n.hi && (preferred == n.lo || preferred == n.hi)
                               && std::abs (n.blend - 0.5) < margin;
    const std::int32_t choice = keepPreferred ? preferred : (n.blend >= 0.5 ? n.hi : n.lo);

    n.lo = n.hi = choice;
    n.blend = 0.0;
    n.fileLo = n.fileHi = n.entries[(std::size_t) choice].file;
    n.blendCopy = 0.0;
    return n;
}

CapturePair blendPair (const CaptureSelection& s, const device::CaptureSet& captures)
{
    CapturePair pair;
    if (s.fileLo < 0)
        return pair;

    // With lo 1, hi 2 and blendCopy 0.25, hi's file goes to slot 0 and slot 1 gets weight 0.75,
    // which is still lo's share. A snapped odd entry gets weight 1 in slot 1.
    const bool swapped = s.lo >= 0 && (s.lo % 2) == 1;
    pair.fileA = swapped ? s.fileHi : s.fileLo;
    pair.fileB = swapped ? s.fileLo : s.fileHi;
    pair.weightB = swapped ? 1.0 - s.blendCopy : s.blendCopy;

    if (s.lo >= 0)
    {
        const std::int32_t entryA = swapped ? s.hi : s.lo;
        const std::int32_t entryB = swapped ? s.lo : s.hi;
        pair.positionA = isEntry (s, entryA) ? s.entries[(std::size_t) entryA].position : 0.0;
        pair.positionB = isEntry (s, entryB) ? s.entries[(std::size_t) entryB].position : 0.0;
    }

    pair.levelA = levelOf (captures, pair.fileA);
    pair.levelB = levelOf (captures, pair.fileB);
    return pair;
}
} // namespace mirelka::rigplayer
