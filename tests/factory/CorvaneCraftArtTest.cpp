// The Corvane craft the build writes into the amp's art folder: every mesh and description
// reads, every vertex (hulls and spinning parts at several turns) lies within 5 m of the
// kind's hard shapes, the channels and materials the craft shader animates are there, the
// glass pass is asked for by the greenhouse and the swarm, and a second run writes the same
// bytes, listed for the installer. Bytes files read back byte for byte.

#include "ArtSets.h"
#include "CorvaneCraft.h"

#include "amps/halvor/sky/CraftFiles.h"
#include "appkit/Folders.h"
#include "face/Art.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace
{
const juce::File testFactory { QM_TEST_FACTORY_DIR };
const juce::File installedFactory { QM_FACTORY_BUILD_DIR };

struct P3
{
    double x, y, z;
};

P3 position (const halvor::MeshData& mesh, std::uint32_t v)
{
    float f[3];
    std::memcpy (f, mesh.vertices.data() + (std::size_t) v * 40, sizeof f);
    return { f[0], f[1], f[2] };
}

float channelOf (const halvor::MeshData& mesh, std::uint32_t v)
{
    float f;
    std::memcpy (&f, mesh.vertices.data() + (std::size_t) v * 40 + 28, sizeof f);
    return f;
}

// Metres outside the nearest hard shape (negative inside).
double outside (const P3& p, const std::vector<halvor::CraftSpec::Shape>& shapes)
{
    double best = 1e9;
    for (const auto& s : shapes)
    {
        double t = 0;
        const double dx = s.bx - s.ax, dy = s.by - s.ay, dz = s.bz - s.az;
        if (s.capsule && dx * dx + dy * dy + dz * dz > 0)
            t = std::clamp (((p.x - s.ax) * dx + (p.y - s.ay) * dy + (p.z - s.az) * dz) / (dx * dx + dy * dy + dz * dz), 0.0, 1.0);
        const double cx = s.ax + t * dx, cy = s.ay + t * dy, cz = s.az + t * dz;
        best = std::min (best, std::sqrt ((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) + (p.z - cz) * (p.z - cz)) - s.radius);
    }
    return best;
}

// A part's point in model metres: turned by θ about +y, +y turned onto the axis, at the pivot.
P3 partPoint (P3 p, const halvor::CraftSpec::Part& part, double theta)
{
    p = { std::cos (theta) * p.x + std::sin (theta) * p.z, p.y, -std::sin (theta) * p.x + std::cos (theta) * p.z };
    if (part.axisY < -0.9999)
        p = { p.x, -p.y, -p.z };
    else if (part.axisY <= 0.9999)
    {
        const double l = std::hypot (part.axisZ, part.axisX), kx = part.axisZ / l, kz = -part.axisX / l;
        const double a = std::acos (part.axisY), c = std::cos (a), s = std::sin (a);
        const double dot = kx * p.x + kz * p.z;
        const P3 cross { -kz * p.y, kz * p.x - kx * p.z, kx * p.y };
        p = { p.x * c + cross.x * s + kx * dot * (1 - c), p.y * c + cross.y * s, p.z * c + cross.z * s + kz * dot * (1 - c) };
    }
    return { p.x + part.pivotX, p.y + part.pivotY, p.z + part.pivotZ };
}

std::vector<std::uint8_t> builtBytes (const juce::File& factory, const std::string& path)
{
    juce::MemoryBlock block;
    factory.getChildFile ("Faces/CorvaneAmp/craft").getChildFile (juce::String (path)).loadFileAsData (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

TEST (CorvaneCraftArt, EveryModelReadsAndLiesInsideItsHardShapes)
{
    std::set<int> glassKinds;
    std::map<int, std::set<int>> channels; // kind → channels its vertices use
    std::set<int> materials;
    for (int kind = 0; kind < 5; ++kind)
    {
        const auto mesh = halvor::parseMesh (builtBytes (testFactory, halvor::craftMeshPath (kind)));
        ASSERT_TRUE (mesh.ok) << kind;
        EXPECT_GT (mesh.vertexCount, 100u);
        EXPECT_EQ (mesh.indexCount % 3, 0u);
        const auto text = builtBytes (testFactory, halvor::craftDescriptionPath (kind));
        const auto spec = halvor::parseCraftSpec (std::string (text.begin(), text.end()));
        ASSERT_FALSE (spec.shapes.empty()) << kind;
        ASSERT_FALSE (spec.parts.empty()) << kind;
        double worst = -1e9;
        for (std::uint32_t v = 0; v < mesh.vertexCount; ++v)
        {
            worst = std::max (worst, outside (position (mesh, v), spec.shapes));
            channels[kind].insert ((int) std::floor (channelOf (mesh, v) + 0.0001));
            materials.insert (mesh.vertices[(std::size_t) v * 40 + 35]);
        }
        EXPECT_LE (worst, 5) << halvor::craftKinds[(std::size_t) kind];
        for (const auto& part : spec.parts)
        {
            const auto partMesh = halvor::parseMesh (builtBytes (testFactory, halvor::craftPartPath (kind, part.name)));
            ASSERT_TRUE (partMesh.ok) << part.name;
            double partWorst = -1e9;
            for (const double theta : { 0.0, 0.7, 1.9, 3.3, 5.1 })
                for (std::uint32_t v = 0; v < partMesh.vertexCount; ++v)
                    partWorst = std::max (partWorst, outside (partPoint (position (partMesh, v), part, theta), spec.shapes));
            EXPECT_LE (partWorst, 5) << halvor::craftKinds[(std::size_t) kind] << " " << part.name;
        }
        // Swaying shapes follow channel 3, which each such kind describes.
        for (const auto& s : spec.shapes)
            if (s.type == 3)
            {
                EXPECT_GT (spec.A[3][0], 0) << kind;
                EXPECT_GT (s.weight, 0) << kind;
            }
        if (halvor::hasGlassPass (mesh, spec))
            glassKinds.insert (kind);
    }
    EXPECT_EQ (glassKinds, (std::set<int> { 3, 4 }));
    // The swarm's bell on 4 and its strands on 1, 2 and 5; fins and streamers on 3 and 6.
    for (const int c : { 1, 2, 4, 5 })
        EXPECT_TRUE (channels[4].count (c)) << c;
    std::set<int> all;
    for (const auto& [kind, used] : channels)
        all.insert (used.begin(), used.end());
    for (const int c : { 0, 1, 2, 3, 4, 5, 6 })
        EXPECT_TRUE (all.count (c)) << c;
    EXPECT_EQ (materials, (std::set<int> { 0, 1, 2, 3 }));
}

TEST (CorvaneCraftArt, TwoRunsWriteTheSameBytesListedForTheInstaller)
{
    const auto a = factoryart::corvaneCraftFiles(), b = factoryart::corvaneCraftFiles();
    ASSERT_EQ (a.size(), b.size());
    const auto list = installedFactory.getChildFile ("factory-files.txt").loadFileAsString();
    int meshes = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].path, b[i].path);
        EXPECT_TRUE (a[i].bytes == b[i].bytes) << a[i].path;
        EXPECT_TRUE (builtBytes (installedFactory, a[i].path) == a[i].bytes) << a[i].path;
        EXPECT_TRUE (list.contains ("\nFaces/CorvaneAmp/craft/" + juce::String (a[i].path) + "\n")) << a[i].path;
        meshes += juce::String (a[i].path).endsWith (".mesh");
    }
    EXPECT_EQ (a.size() - (std::size_t) meshes, 5u); // one description a kind
    EXPECT_TRUE (list.contains ("\nFaces/CorvaneAmp/midi.txt\n"));
}

TEST (ArtSets, BytesFilesReadBackByteForByte)
{
    const juce::MemoryBlock bytes ("a\0b\r\n\xff", 6);
    factoryart::ArtSet set { "Test", {} };
    factoryart::ArtFile file;
    file.name = "deep/part.mesh";
    file.bytes = [bytes] { return bytes; };
    set.files.push_back (file);
    qmtest::TempDir dir;
    const juce::File folder (juce::String (dir.path().string()));
    juce::String error;
    ASSERT_TRUE (factoryart::writeSets (folder, { set }, error)) << error;
    juce::MemoryBlock back;
    ASSERT_TRUE (folder.getChildFile ("Faces/Test/deep/part.mesh").loadFileAsData (back));
    EXPECT_TRUE (back == bytes);
    EXPECT_EQ (folder.getChildFile ("factory-files.txt").loadFileAsString(), "Faces/Test/deep/part.mesh\n");
    // A changed file is written again.
    ASSERT_TRUE (folder.getChildFile ("Faces/Test/deep/part.mesh").replaceWithText ("changed"));
    ASSERT_TRUE (factoryart::writeSets (folder, { set }, error)) << error;
    juce::MemoryBlock again;
    ASSERT_TRUE (folder.getChildFile ("Faces/Test/deep/part.mesh").loadFileAsData (again));
    EXPECT_TRUE (again == bytes);
}
} // namespace
