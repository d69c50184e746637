/*
 * Gathers the art sets of the product editors and of the test console into two lists, each built
 * on the first call for it and then handed out by reference for the rest of the run.
 */
#include "ArtSets.h"
#include "CorvaneCraft.h"
#include "CorvaneFaces.h"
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
    // The command file leads the list and the craft art is moved in behind it.
    std::vector<ArtFile> others { midiCommands (channels::corvaneLineup().pairs) };
    for (auto& file : corvaneCraftArt())
        others.push_back (std::move (file));
    return corvaneFacesSet (std::move (others));
}
} // namespace

const std::vector<ArtSet>& productSets()
{
    // Each console editor's art set joins this list.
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
