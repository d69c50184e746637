// Rows of equal controls laid out from the row formulas: packed, shrunk to the least scale and
// dropping what no longer fits, evenly in cells, spread; the counts that fit, and the rows that
// give nothing. The least scale of 0 runs under the undefined-behaviour sanitizer too.

#include "face/RowPlace.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
face::RowPlace row (float width, float pitch, float item, float least, bool spread = false, bool evenly = false)
{
    face::RowPlace p;
    p.area = { 100.0f, 50.0f, width, 40.0f };
    p.pitch = pitch;
    p.itemWidth = item;
    p.minScale = least;
    p.spread = spread;
    p.evenly = evenly;
    return p;
}

TEST (RowLayout, CentresAndScalesFromTheFormulas)
{
    struct Case
    {
        const char* label;
        face::RowPlace place;
        int count;
        float scale;
        std::vector<float> xs; // centres, relative to the strip's left edge
    };
    const float third = 400.0f / 480.0f;
    const Case cases[] = {
        // need 480 in 400: s = 0.8333, centres 83.33 apart about the middle.
        { "packed, shrunk", row (400, 100, 80, 0.5f), 5, third, { 200 - 2 * 100 * third, 200 - 100 * third, 200, 200 + 100 * third, 200 + 2 * 100 * third } },
        // s would be 0.8333 < 0.9: floor((444.4 - 80) / 100) + 1 = 4 controls at 0.9, 90 apart.
        { "packed, dropping", row (400, 100, 80, 0.9f), 5, 0.9f, { 65, 155, 245, 335 } },
        { "packed, room to spare", row (400, 100, 80, 1.0f), 2, 1.0f, { 150, 250 } },
        // fitCount 4: two controls spread over the span of four, 300 apart.
        { "spread", row (400, 100, 80, 1.0f, true), 2, 1.0f, { 50, 350 } },
        { "spread but full", row (400, 100, 80, 1.0f, true), 4, 1.0f, { 50, 150, 250, 350 } },
        { "even", row (600, 100, 80, 1.0f, false, true), 3, 1.0f, { 100, 300, 500 } },
        // s = 0.75 below 0.9: floor(600 / 90) = 6 cells of 100.
        { "even, dropping", row (600, 100, 80, 0.9f, false, true), 8, 0.9f, { 50, 150, 250, 350, 450, 550 } },
        { "no count", row (400, 100, 80, 1.0f), 0, 1.0f, {} },
        { "no pitch", row (400, 0, 80, 1.0f), 3, 1.0f, {} },
        { "no width", row (400, 100, 0, 1.0f), 3, 1.0f, {} },
        // A least scale of 0 fits nothing, so spreading has no span to reach for.
        { "least scale 0, spread", row (400, 100, 80, 0.0f, true), 2, 1.0f, { 150, 250 } },
        { "least scale 0, even", row (600, 100, 80, 0.0f, true, true), 3, 1.0f, { 100, 300, 500 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto layout = face::layoutRow (c.place, c.count);
        EXPECT_NEAR (layout.scale, c.scale, 1e-5f);
        ASSERT_EQ (layout.centres.size(), c.xs.size());
        for (size_t i = 0; i < c.xs.size(); ++i)
        {
            EXPECT_NEAR (layout.centres[i].x, 100.0f + c.xs[i], 1e-3f) << i;
            EXPECT_FLOAT_EQ (layout.centres[i].y, 70.0f);
        }
    }
}

TEST (RowLayout, FitCounts)
{
    struct Case
    {
        const char* label;
        face::RowPlace place;
        int fit;
    };
    const Case cases[] = {
        { "packed", row (400, 100, 80, 0.9f), 4 },
        { "packed at full scale", row (400, 100, 80, 1.0f), 4 },
        { "packed, one wider than the strip", row (50, 100, 80, 1.0f), 0 },
        { "even", row (600, 100, 80, 0.9f, false, true), 6 },
        { "no pitch", row (400, 0, 80, 1.0f), 0 },
        { "no width", row (400, 100, 0, 1.0f), 0 },
        { "least scale 0", row (400, 100, 80, 0.0f), 0 },
        { "least scale 0, even", row (400, 100, 80, 0.0f, false, true), 0 },
        { "negative least scale", row (400, 100, 80, -1.0f), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.place.fitCount(), c.fit) << c.label;
}
} // namespace
