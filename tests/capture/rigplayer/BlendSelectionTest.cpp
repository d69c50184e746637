// Snapping a selection to one capture and pairing a selection's captures with play slots.

#include "capture/rigplayer/BlendSelection.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using mirelka::rigplayer::CapturePair;
using mirelka::rigplayer::CaptureSelection;

// Five captured steps 0, 2, 4, 6, 8 of files 10..14 (files are not in step order on purpose).
CaptureSelection between (int lo, int hi, double blend)
{
    CaptureSelection s;
    // An entry pairs a file number with its position, so index 1 is file 10 at 2.0. Keeping index
    // and file number different makes a test fail if the code under test mixes the two up.
    s.entries = { { 12, 0.0 }, { 10, 2.0 }, { 14, 4.0 }, { 11, 6.0 }, { 13, 8.0 } };
    s.lo = lo;
    s.hi = hi;
    s.blend = s.blendCopy = blend;
    // Arbitrary values, exact in binary, that neighbourModels must hand back untouched; the
    // snapping test compares them with plain equality.
    s.beyond = s.beyondCopy = -1.5;
    s.value = 7.25;
    // A negative lo leaves both file numbers at their defaults. hi is not checked, so it must be a
    // valid index whenever lo is.
    if (lo >= 0)
    {
        s.fileLo = s.entries[(size_t) lo].file;
        s.fileHi = s.entries[(size_t) hi].file;
    }
    return s;
}

// The margin passed is 0.1, so a preferred neighbour is left only once the position is more than
// that past 0.5. With the lower one preferred, 0.55 stays and 0.65 moves; with the upper one
// preferred, 0.45 stays and 0.35 moves.
TEST (NeighbourModels, SnapsWithHysteresisAroundTheMidpoint)
{
    struct Case
    {
        const char* what;
        // lo, hi, preferred and chosen are all indices into entries, not file numbers; a preferred
        // of -1 means there is none.
        int lo, hi;
        double position;
        int preferred;
        int chosen;
    };
    const Case cases[] = {
        { "stays on the preferred lower inside the margin", 1, 2, 0.55, 1, 1 },
        { "moves to the upper past the margin", 1, 2, 0.65, 1, 2 },
        { "stays on the preferred upper inside the margin", 1, 2, 0.45, 2, 2 },
        { "moves to the lower past the margin", 1, 2, 0.35, 2, 1 },
        { "no preference: the nearer, upper at the midpoint", 1, 2, 0.5, -1, 2 },
        { "no preference: the nearer lower", 3, 4, 0.49, -1, 3 },
        { "a preference that is neither neighbour is dropped", 3, 4, 0.55, 0, 4 },
        { "equal neighbours: that entry whatever the preference", 2, 2, 0.5, 4, 2 },
        { "the ends", 0, 1, 0.0, 1, 0 },
        { "the ends", 3, 4, 1.0, 3, 4 },
    };
    for (const auto& c : cases)
    {
        CaptureSelection in = between (c.lo, c.hi, c.position);
        const CaptureSelection out = mirelka::rigplayer::neighbourModels (std::move (in), c.preferred, 0.1);
        // The expected file comes from a fresh fixture because in has been moved from by now.
        const int file = between (0, 0, 0.0).entries[(size_t) c.chosen].file;
        // Snapping collapses both neighbours onto the chosen entry and zeroes the blend, so
        // whatever reads lo, hi or the file numbers afterwards sees a single capture.
        EXPECT_EQ (out.lo, c.chosen) << c.what;
        EXPECT_EQ (out.hi, c.chosen) << c.what;
        EXPECT_EQ (out.blend, 0.0) << c.what;
        EXPECT_EQ (out.blendCopy, 0.0) << c.what;
        EXPECT_EQ (out.fileLo, file) << c.what;
        EXPECT_EQ (out.fileHi, file) << c.what;
        // Everything else is carried through.
        EXPECT_EQ (out.entries.size(), 5u) << c.what;
        EXPECT_EQ (out.beyond, -1.5) << c.what;
        EXPECT_EQ (out.beyondCopy, -1.5) << c.what;
        EXPECT_EQ (out.value, 7.25) << c.what;
    }
}

TEST (NeighbourModels, WithoutNeighboursTheSelectionIsReturnedAsItIs)
{
    // No entries (a selection by exact settings), and neighbour indices that are not entries.
    CaptureSelection exact;
    exact.fileLo = exact.fileHi = 3;
    // A blend other than 0 shows that no snapping took place, since a snapped selection would come
    // back with 0.
    exact.blend = exact.blendCopy = 0.7;
    CaptureSelection broken = between (1, 2, 0.7);
    // Index 9 lies past the five entries while lo stays valid, so one bad neighbour is enough to
    // leave the selection alone.
    broken.hi = 9;
    for (const auto& s : { exact, broken })
    {
        const auto out = mirelka::rigplayer::neighbourModels (s, -1, 0.1);
        EXPECT_EQ (out.lo, s.lo);
        EXPECT_EQ (out.hi, s.hi);
        EXPECT_EQ (out.fileLo, s.fileLo);
        EXPECT_EQ (out.blendCopy, 0.7);
    }
}

// The entry with the even index goes to slot A and the odd one to slot B, so a capture shared by
// two adjacent gaps keeps its slot as the selection moves across it. When lo is odd the two swap
// and weightB becomes 1 - blend: entries 3 and 4 at 0.25 give files 13 and 11 with a weightB of
// 0.75.
TEST (BlendPair, AssignsPlaySlotsByEntryParity)
{
    device::CaptureSet captures;
    // Fifteen files cover the fixture's numbers 10 to 14 as well as file 4 of the settings-only
    // case.
    for (int i = 0; i < 15; ++i)
    {
        device::RigFile file;
        file.file = "capture" + std::to_string (i) + ".namz";
        // Halves are exact in binary, which allows the levels to be compared with EXPECT_EQ
        // further down.
        file.input_db = 0.5 * i; // file i at i/2 dB
        captures.files.push_back (file);
    }

    struct Case
    {
        const char* what;
        CaptureSelection s;
        CapturePair expected;
    };
    CaptureSelection none;
    CaptureSelection exact; // chosen by settings alone: no entries
    exact.fileLo = exact.fileHi = 4;
    CaptureSelection outside = between (1, 2, 0.4);
    // 99 is past the fifteen files. The pair still has to report that number, and only its level
    // falls back to 0. As lo is odd, it is slot A that receives it.
    outside.fileHi = 99;
    // Both neighbours are entry 3, which is odd, so the swap rule still applies and weightB is 1 -
    // 0.0 = 1.0, with the same file in both slots.
    CaptureSelection equal = between (3, 3, 0.0);
    const Case cases[] = {
        { "nothing selected", none, { -1, -1, 0.0, 0.0, 0.0, 0.0, 0.0 } },
        { "one capture by settings", exact, { 4, 4, 0.0, 0.0, 0.0, 2.0, 2.0 } },
        { "even lower entry plays in slot 0", between (0, 1, 0.3), { 12, 10, 0.3, 0.0, 2.0, 6.0, 5.0 } },
        { "odd lower entry swaps the slots", between (3, 4, 0.25), { 13, 11, 0.75, 8.0, 6.0, 6.5, 5.5 } },
        { "the next gap keeps step 2's file in slot 0", between (2, 3, 0.9), { 14, 11, 0.9, 4.0, 6.0, 7.0, 5.5 } },
        { "equal positions (one step)", equal, { 11, 11, 1.0, 6.0, 6.0, 5.5, 5.5 } },
        { "a file outside the set has level 0", outside, { 99, 10, 0.6, 4.0, 2.0, 0.0, 5.0 } },
        { "top end", between (4, 4, 0.0), { 13, 13, 0.0, 8.0, 8.0, 6.5, 6.5 } },
    };
    for (const auto& c : cases)
    {
        const CapturePair p = mirelka::rigplayer::blendPair (c.s, captures);
        EXPECT_EQ (p.fileA, c.expected.fileA) << c.what;
        EXPECT_EQ (p.fileB, c.expected.fileB) << c.what;
        // The swapped cases compute 1 - blend, as in 1 - 0.4, so the weight gets a tolerance for
        // rounding.
        EXPECT_DOUBLE_EQ (p.weightB, c.expected.weightB) << c.what;
        EXPECT_EQ (p.positionA, c.expected.positionA) << c.what;
        EXPECT_EQ (p.positionB, c.expected.positionB) << c.what;
        EXPECT_EQ (p.levelA, c.expected.levelA) << c.what;
        EXPECT_EQ (p.levelB, c.expected.levelB) << c.what;
    }

    // An empty capture set: every level is 0.
    const CapturePair p = mirelka::rigplayer::blendPair (between (0, 1, 0.5), device::CaptureSet {});
    // The file number comes from the selection, not from the set, so it survives even when the set
    // has no such file.
    EXPECT_EQ (p.fileA, 12);
    EXPECT_EQ (p.levelA, 0.0);
    EXPECT_EQ (p.levelB, 0.0);
}
} // namespace
