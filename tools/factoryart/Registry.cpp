#include "ArtSets.h"
#include "SampleFace.h"

namespace factoryart
{
const std::vector<ArtSet>& productSets()
{
    // Each console editor's art set joins this list.
    static const std::vector<ArtSet> sets;
    return sets;
}

const std::vector<ArtSet>& testSets()
{
    static const std::vector<ArtSet> sets { sampleConsoleSet() };
    return sets;
}
} // namespace factoryart
