#include "ArtSets.h"
#include "OstrelFaces.h"
#include "SampleFace.h"

#include "products/Skin.h"

namespace factoryart
{
const std::vector<ArtSet>& productSets()
{
    // Each console editor's art set joins this list.
    static const std::vector<ArtSet> sets { ostrelFamilySet (ostrel::titan()), ostrelFamilySet (ostrel::mars()),
                                            ostrelFamilySet (ostrel::ice()) };
    return sets;
}

const std::vector<ArtSet>& testSets()
{
    static const std::vector<ArtSet> sets { sampleConsoleSet() };
    return sets;
}
} // namespace factoryart
