#pragma once

#include "capture/rig/Rig.h"

#include <cstdint>
#include <vector>

namespace mirelka::rigplayer
{
/** Where a rig's gain control lies among the captured steps, and the files it falls between.
    The rig player's capture selection fills it; a fresh one selects nothing. */
struct CaptureSelection
{
    /** One captured step of the gain control. */
    struct Entry
    {
        std::int32_t file = -1; ///< index into the captures' files
        double position = 0.0;  ///< the captured step
    };

    std::vector<Entry> entries; ///< captured steps, sorted by position, positions unique
    std::int32_t lo = -1;       ///< entry of the lower neighbour, -1 when none
    std::int32_t hi = -1;       ///< entry of the upper neighbour
    double blend = 0.0;         ///< share of hi, 0..1
    double beyond = 0.0;        ///< dB outside the captured range
    std::int32_t fileLo = -1;   ///< file of the first capture to play, -1 when none
    std::int32_t fileHi = -1;   ///< file of the second capture
    double blendCopy = 0.0;     ///< blend as it stood when the files were written
    double beyondCopy = 0.0;    ///< beyond as it stood when the files were written
    double value = 0.0;         ///< the gain position the selection was made for
};

/** The two captures to play in play slots 0 and 1, and how to mix them. */
struct CapturePair
{
    std::int32_t fileA = -1; ///< file for play slot 0, -1 when none
    std::int32_t fileB = -1; ///< file for play slot 1, -1 when none
    double weightB = 0.0;    ///< share of play slot 1
    double positionA = 0.0;  ///< captured step of fileA
    double positionB = 0.0;  ///< captured step of fileB
    double levelA = 0.0;     ///< input_db of fileA, 0 when none
    double levelB = 0.0;     ///< input_db of fileB, 0 when none
};

/** Snaps a selection between two neighbouring captures to one of them, for controls that
    switch rather than blend: the preferred entry (the one played last, -1 when none) is
    kept while the position is within margin of the midpoint, so a control resting there
    does not flip back and forth. The entries are moved into the result. */
CaptureSelection neighbourModels (CaptureSelection selection, std::int32_t preferred, double margin);

/** The pair of play slots for a selection: captured steps alternate between the slots by the
    parity of their entry index (even in slot 0, odd in slot 1), so moving on to the next gap
    keeps the shared capture where it plays and loads only one new one. Levels are the files'
    input_db; an index outside the capture set's files gives 0. */
CapturePair blendPair (const CaptureSelection& selection, const device::CaptureSet& captures);
} // namespace mirelka::rigplayer
