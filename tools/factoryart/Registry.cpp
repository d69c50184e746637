#include "ArtSets.h"
#include "OstrelFaces.h"
#include "SampleFace.h"
#include "VintryFace.h"

#include "products/Lineups.h"
#include "products/Skin.h"

namespace factoryart
{
const std::vector<ArtSet>& productSets()
{
    // Each console editor's art set joins this list.
    // The amp whose pictures are still to come gets its command text already.
    static const std::vector<ArtSet> sets {
        ostrelFamilySet (ostrel::titan()),
        ostrelFamilySet (ostrel::mars()),
        ostrelFamilySet (ostrel::ice()),
        { "CorvaneAmp", { midiCommands (channels::corvaneLineup().pairs) } },
        vintrySet(),
    };
    return sets;
}

const std::vector<ArtSet>& testSets()
{
    static const std::vector<ArtSet> sets { sampleConsoleSet() };
    return sets;
}
} // namespace factoryart
