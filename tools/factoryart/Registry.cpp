#include "ArtSets.h"
#include "CorvaneCraft.h"
#include "OstrelFaces.h"
#include "SampleFace.h"
#include "VintryFace.h"

#include "products/Lineups.h"
#include "products/Skin.h"

namespace factoryart
{
namespace
{
ArtSet corvaneSet()
{
    ArtSet set { "CorvaneAmp", { midiCommands (channels::corvaneLineup().pairs) } };
    for (auto& file : corvaneCraftArt())
        set.files.push_back (std::move (file));
    return set;
}
} // namespace

const std::vector<ArtSet>& productSets()
{
    // Each console editor's art set joins this list.
    // The Corvane amp's pictures are still to come; its command text and craft are here.
    static const std::vector<ArtSet> sets {
        ostrelFamilySet (ostrel::titan()),
        ostrelFamilySet (ostrel::mars()),
        ostrelFamilySet (ostrel::ice()),
        corvaneSet(),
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
