// The craft files: the mesh reader against bytes written here, including headers whose sizes
// wrap on 32 bits; the description reader's table of lines; the glass pass; and the loading
// that hands descriptions to the traffic, over folders with broken files (also under ASan).

#include "CraftSupport.h"

#include "amps/halvor/sky/CraftFiles.h"
#include "amps/halvor/sky/HalvorCraft.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace
{
using craftsupport::meshBytes;
using craftsupport::Vertex;
using halvor::CraftSpec;
using halvor::MeshData;
using halvor::parseCraftSpec;
using halvor::parseMesh;

std::vector<std::uint8_t> header (std::uint32_t V, std::uint32_t I, std::size_t size)
{
    std::vector<std::uint8_t> b (size, 0);
    std::memcpy (b.data(), "CBMESH1", 7);
    for (int i = 0; i < 4; ++i)
    {
        // Low byte first, whatever the host's order: 107374183 is 0x06666667 and goes out as 67 66
        // 66 06.
        b[(std::size_t) (8 + i)] = (std::uint8_t) (V >> (8 * i));
        b[(std::size_t) (12 + i)] = (std::uint8_t) (I >> (8 * i));
    }
    return b;
}

TEST (SkyCraftFiles, MeshSizesMagicAndIndices)
{
    // Sixteen bytes with both counts at 0 are a complete file, not an error.
    const auto empty = parseMesh (header (0, 0, 16));
    EXPECT_TRUE (empty.ok);
    EXPECT_EQ (empty.vertexCount, 0u);
    for (int a = 0; a < 3; ++a)
    {
        // With no vertex the bounds stay inside out, min above max, so they mean something only
        // when vertexCount is not 0.
        EXPECT_EQ (empty.min[(std::size_t) a], 1e9f);
        EXPECT_EQ (empty.max[(std::size_t) a], -1e9f);
    }

    // Each axis has its smallest and largest value on different vertices, so bounds taken from a
    // single vertex would fail the min and max checks below.
    const std::vector<Vertex> tri { { { 1, -2, 3 } }, { { -4, 5, 0.5f }, 0, 2.25f, 0x102030, 1 }, { { 0, 0, -7 } } };
    const auto good = meshBytes (tri, { 0, 1, 2, 2, 1, 0 });
    // A 16-byte header, 40 bytes a vertex and 4 an index: 16 + 120 + 24 = 160. The cases below are
    // cut from, or added to, this length.
    ASSERT_EQ (good.size(), 16u + 3 * 40 + 6 * 4);

    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool ok;
    };
    auto shortByOne = good;
    shortByOne.pop_back();
    auto longer = good;
    longer.insert (longer.end(), { 9, 9, 9 });
    auto magic = good;
    // Index 6 is the last of the seven magic letters, so a comparison that stopped one letter
    // early would let this through.
    magic[6] = '2';
    auto eighth = good;
    eighth[7] = 0xff; // not read
    auto pastVertices = meshBytes (tri, { 0, 1, 3 });
    // 16 + 40 V + 4 I wraps to 40 on 32 bits with V = 107374183: a 40-byte file must not pass.
    const Case cases[] {
        { "whole", good, true },
        { "one byte short", shortByOne, false },
        { "bytes after the indices", longer, true },
        { "another magic", magic, false },
        { "the eighth byte", eighth, true },
        { "a cut header", std::vector<std::uint8_t> (good.begin(), good.begin() + 15), false },
        { "nothing", {}, false },
        { "an index past the vertices", pastVertices, false },
        { "a wrapping vertex count", header (107374183u, 0, 40), false },
        { "a wrapping index count", header (0, 0x40000000u, 16), false },
        { "both counts at their largest", header (0xffffffffu, 0xffffffffu, 64), false },
    };
    // The index count wraps too: 0x40000000 indices of 4 bytes are 2^32, which is 0 on 32 bits, so
    // a bare 16-byte header would look complete.
    for (const auto& c : cases)
    {
        const auto mesh = parseMesh (c.bytes);
        EXPECT_EQ (mesh.ok, c.ok) << c.what;
        // A refused file must leave nothing half read behind. The file with index 3 over three
        // vertices has the right length and is refused for its contents alone, yet its vertices
        // must not remain either.
        if (! c.ok)
        {
            EXPECT_TRUE (mesh.vertices.empty() && mesh.indices.empty() && mesh.vertexCount == 0) << c.what;
        }
    }

    const auto mesh = parseMesh (good);
    EXPECT_EQ (mesh.vertexCount, 3u);
    EXPECT_EQ (mesh.indexCount, 6u);
    EXPECT_EQ (mesh.indices, (std::vector<std::uint32_t> { 0, 1, 2, 2, 1, 0 }));
    EXPECT_EQ (mesh.min, (std::array<float, 3> { -4, -2, -7 }));
    EXPECT_EQ (mesh.max, (std::array<float, 3> { 1, 5, 3 }));
    // The vertex bytes are kept exactly as they stand in the file, starting right after the
    // header.
    EXPECT_TRUE (std::equal (mesh.vertices.begin(), mesh.vertices.end(), good.begin() + 16));
    EXPECT_EQ (parseMesh (nullptr, 100).ok, false);
}

TEST (SkyCraftFiles, DescriptionLines)
{
    using V4 = CraftSpec::Vec4;
    const CraftSpec defaults;
    for (std::size_t c = 0; c < 8; ++c)
    {
        // The slots, as the rows below show them: A holds amp, period, wave, then lift or bulge; B
        // holds gulp and radius. Only period and gulp start at something other than 0.
        EXPECT_EQ (defaults.A[c], (V4 { 0, 10, 0, 0 }));
        EXPECT_EQ (defaults.B[c], (V4 { 3, 0, 0, 0 }));
    }

    struct Case
    {
        const char* text;
        std::size_t channel;
        V4 A, B;
    };
    // Period and gulp fall back to 10 and 3 when given as 0 or nan. A bulge wins over a lift on
    // the same line, a repeated key keeps its last value, an unknown key is passed over, and
    // channel 5.9 is cut to 5.
    const Case cases[] {
        { "channel 3 x amp 0.2", 3, { 0.2f, 10, 0, 0 }, { 3, 0, 0, 0 } },
        { "channel 3 x amp", 3, { 0, 10, 0, 0 }, { 3, 0, 0, 0 } },
        { "channel 2 x lift 0.4", 2, { 0, 10, 0, 0.4f }, { 3, 0, 0, 0 } },
        { "channel 2 x bulge 0.1 lift 0.4", 2, { 0, 10, 0, 0.1f }, { 3, 0, 0, 0 } },
        { "channel 2 x lift nan", 2, { 0, 10, 0, 0 }, { 3, 0, 0, 0 } },
        { "channel 1 x period 0 gulp 0 radius 0.5", 1, { 0, 10, 0, 0 }, { 3, 0.5f, 0, 0 } },
        { "channel 1 x period nan gulp nan amp nan wave nan", 1, { 0, 10, 0, 0 }, { 3, 0, 0, 0 } },
        { "channel 5.9 x period 4 wave 0.7 gulp 2 amp 1 amp 3 colour 9", 5, { 3, 4, 0.7f, 0 }, { 2, 0, 0, 0 } },
        { "channel\t7  x\tamp 1.5\r", 7, { 1.5f, 10, 0, 0 }, { 3, 0, 0, 0 } },
        { "channel 4 x amp oops", 4, { 0, 10, 0, 0 }, { 3, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto spec = parseCraftSpec (c.text);
        EXPECT_EQ (spec.A[c.channel], c.A) << c.text;
        EXPECT_EQ (spec.B[c.channel], c.B) << c.text;
    }

    // Lines that change nothing.
    for (const char* ignored : { "channel 8 x amp 1", "channel -1 x amp 1", "channel nan x amp 1", "channel 3", "hard cube 0 0 0 1",
                                 "spin part.mesh 0 0 0 0 1 0", "Hard sphere 0 0 0 1", "# hard sphere 0 0 0 1", "hard", "" })
    {
        // Channels run from 0 to 7, words are case-sensitive, and a spin line without its last
        // number, the turns per second, is dropped whole.
        const auto spec = parseCraftSpec (ignored);
        EXPECT_TRUE (spec.parts.empty() && spec.shapes.empty()) << ignored;
        EXPECT_EQ (spec.A, defaults.A) << ignored;
        EXPECT_EQ (spec.B, defaults.B) << ignored;
    }

    // Unlike a short spin line, a short hard line still adds its shape, which is why five shapes
    // come out of five hard lines here.
    const auto spec = parseCraftSpec ("spin fan.mesh 1 2 3 0 0 1 0.5 extra\n"
                                      "hard sphere 1 2 2 0.5\n"
                                      "hard capsule 0 -5 0 0 5 0 2 moves 3 0.75\n"
                                      "hard sphere 1 2 moves\n"
                                      "hard sphere 0 0 0 1 moves 3.9\n"
                                      "hard capsule 1 2\n"
                                      "spin b.mesh x 0 0 0 1 0 2");
    ASSERT_EQ (spec.parts.size(), 2u);
    EXPECT_EQ (spec.parts[0].name, "fan.mesh");
    EXPECT_EQ (spec.parts[0].pivotZ, 3);
    EXPECT_EQ (spec.parts[0].axisZ, 1);
    EXPECT_EQ (spec.parts[0].turnsPerSecond, 0.5);
    EXPECT_EQ (spec.parts[1].pivotX, 0); // not a number reads as 0
    ASSERT_EQ (spec.shapes.size(), 5u);
    EXPECT_FALSE (spec.shapes[0].capsule);
    EXPECT_EQ (spec.shapes[0].radius, 0.5);
    // A sphere has no second end, so those coordinates stay 0; without "moves" the type and the
    // weight are 0 as well.
    EXPECT_EQ (spec.shapes[0].bx, 0);
    EXPECT_EQ (spec.shapes[0].type, 0);
    EXPECT_EQ (spec.shapes[0].weight, 0);
    EXPECT_TRUE (spec.shapes[1].capsule);
    EXPECT_EQ (spec.shapes[1].by, 5);
    EXPECT_EQ (spec.shapes[1].type, 3);
    EXPECT_EQ (spec.shapes[1].weight, 0.75);
    // "moves" with nothing after it: no motion, and no weight. It also stands where the
    // sphere's third coordinate would be, which reads as 0, and the radius is missing.
    EXPECT_EQ (spec.shapes[2].type, 0);
    EXPECT_TRUE (std::isnan (spec.shapes[2].weight));
    EXPECT_EQ (spec.shapes[2].az, 0);
    EXPECT_TRUE (std::isnan (spec.shapes[2].radius));
    // The type is cut from 3.9 to 3. A weight left out after "moves" is NaN, not the 0 of a shape
    // that has no "moves" at all.
    EXPECT_EQ (spec.shapes[3].type, 3);
    EXPECT_TRUE (std::isnan (spec.shapes[3].weight));
    // A number that is missing reads as NaN, while a word that is no number reads as 0; the
    // coordinates that were given are kept.
    EXPECT_TRUE (std::isnan (spec.shapes[4].by) && std::isnan (spec.shapes[4].radius));
    EXPECT_EQ (spec.shapes[4].ay, 2);

    // A type no int holds is no motion either.
    EXPECT_EQ (parseCraftSpec ("hard sphere 0 0 0 1 moves 1e300 1").shapes[0].type, 0);
    EXPECT_EQ (parseCraftSpec ("hard sphere 0 0 0 1 moves -inf 1").shapes[0].type, 0);
}

TEST (SkyCraftFiles, BoundingRadiusAndGlassPass)
{
    struct Case
    {
        const char* text;
        double radius; // NaN: NaN
    };
    // The radius reaches from the origin to the far side of the farthest shape: (1, 2, 2) is 3
    // away, plus 0.5 gives 3.5. A capsule counts by its farther end, whichever that is. The two
    // NaN rows put the bad shape first and last, because a plain maximum could lose a NaN
    // depending on the order.
    const Case cases[] {
        { "hard sphere 1 2 2 0.5", 3.5 },
        { "", 0 },
        { "hard capsule 0 0 0 0 0 -4 1\nhard sphere 1 2 2 0.5", 5 },
        { "hard capsule 0 0 4 0 0 0 1", 5 },
        { "hard sphere 1 nan 2 0.5\nhard sphere 0 0 9 1", std::nan ("") },
        { "hard sphere 0 0 9 1\nhard sphere 0 0 0", std::nan ("") },
    };
    for (const auto& c : cases)
    {
        halvor::HalvorCraft craft;
        craft.describe (2, parseCraftSpec (c.text));
        // Even an empty description marks the kind as present.
        EXPECT_TRUE (craft.records[2].present);
        // NaN equals nothing, itself included, so it needs its own check.
        if (std::isnan (c.radius))
        {
            EXPECT_TRUE (std::isnan (craft.records[2].radius)) << c.text;
        }
        else
        {
            EXPECT_DOUBLE_EQ (craft.records[2].radius, c.radius) << c.text;
        }
    }

    // A mesh of one vertex and no indices, which is enough because the glass pass is decided from
    // the vertices' kind and value.
    const auto on = [] (std::uint8_t kind, float v) {
        return parseMesh (meshBytes ({ { { 0, 0, 0 }, 0, v, 0, kind } }, {}));
    };
    // Channel 4 gets a radius too, so that its row below is refused for the channel's number and
    // not for want of a radius.
    const auto strands = parseCraftSpec ("channel 2 x radius 0.4\nchannel 6 x radius 0.2\nchannel 4 x radius 0.3");
    struct Glass
    {
        halvor::MeshData mesh;
        // Held by reference, so the descriptions must outlive the table; both are locals declared
        // before it.
        const CraftSpec& spec;
        bool glass;
    };
    const CraftSpec plain;
    const Glass glass[] {
        { on (2, 0), plain, true },
        { on (0, 0), plain, false },
        { on (3, 0), plain, false },
        { on (0, 2.5f), strands, true },
        { on (0, 1.99995f), strands, true }, // 1.99995 + 0.0001 counts as 2
        { on (0, 6.0f), strands, true },
        { on (0, 4.5f), strands, false }, // the bell is no strand
        { on (0, 1.5f), strands, false },
        { on (0, 2.5f), plain, false },
        { on (0, -3), strands, false },
        { on (0, 400), strands, false },
    };
    // Kind 2 is glass under any description. Kind 0 is glass only if the whole part of its value
    // names channel 2 or 6 and that channel has a radius. The values -3 and 400 name no channel
    // and must simply give false.
    for (std::size_t i = 0; i < std::size (glass); ++i)
        EXPECT_EQ (halvor::hasGlassPass (glass[i].mesh, glass[i].spec), glass[i].glass) << i;
}

// A craft folder of small meshes of our own, one kind broken at a time: that kind alone
// is left out and never flies, the others are described and fly.
TEST (SkyCraftFiles, BrokenFilesDropTheirKindAlone)
{
    qmtest::TempDir dir;
    const auto good = meshBytes ({ { { -5, 0, 0 } }, { { 5, 0, 0 } }, { { 0, 5, 3 } } }, { 0, 1, 2 });
    // Opening the stream empties an existing file, so a write replaces the old contents entirely,
    // even with shorter or no bytes.
    const auto write = [&] (const std::string& path, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories ((dir.path() / path).parent_path());
        std::ofstream (dir.path() / path, std::ios::binary).write ((const char*) bytes.data(), (std::streamsize) bytes.size());
    };
    const auto fill = [&] {
        for (int kind = 0; kind < 5; ++kind)
        {
            write (halvor::craftMeshPath (kind), good);
            const std::string text = "hard sphere 0 0 0 8\n";
            write (halvor::craftDescriptionPath (kind), { text.begin(), text.end() });
        }
    };
    const std::string garbage = "not a mesh at all, only words\n";
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto magic = good;
    magic[0] = 'X';
    // The good mesh is 16 + 120 + 12 = 148 bytes. Taking off 13 removes all the indices and one
    // byte of the last vertex.
    const Case cases[] {
        { "a cut header", std::vector<std::uint8_t> (good.begin(), good.begin() + 11) },
        { "garbage text", { garbage.begin(), garbage.end() } },
        { "a wrong magic", magic },
        { "a wrapping count", header (107374183u, 0, 40) },
        { "cut vertices", std::vector<std::uint8_t> (good.begin(), good.end() - 13) },
        { "an empty file", {} },
    };
    // Kind 1 has others after it and kind 4 is the last, so a loader that stopped at the first bad
    // file would be caught.
    for (const int broken : { 1, 4 })
        for (const auto& c : cases)
        {
            // Restores all five kinds first, since the previous round left one of them broken; the
            // bad mesh must be written after this.
            fill();
            write (halvor::craftMeshPath (broken), c.bytes);
            halvor::HalvorCraft craft;
            // The result is the number of kinds described, here all but the broken one.
            EXPECT_EQ (halvor::describeCraft (craft, craftsupport::bytesFrom (dir.path()), craftsupport::textFrom (dir.path())), 4) << c.what;
            const auto flown = craftsupport::flyStraight (craft, 900);
            for (int kind = 0; kind < 5; ++kind)
            {
                EXPECT_EQ (craft.records[(std::size_t) kind].present, kind != broken) << c.what;
                EXPECT_EQ (flown[(std::size_t) kind] > 0, kind != broken) << c.what << " kind " << kind;
            }
        }

    // A missing description gives the defaults; a missing folder gives nothing at all.
    fill();
    // Only the description goes. The mesh decides whether a kind is present, so the count stays at
    // 5 and kind 3 has no shapes.
    std::filesystem::remove (dir.path() / halvor::craftDescriptionPath (3));
    halvor::HalvorCraft described;
    EXPECT_EQ (halvor::describeCraft (described, craftsupport::bytesFrom (dir.path()), craftsupport::textFrom (dir.path())), 5);
    EXPECT_TRUE (described.records[3].present && described.records[3].shapes.empty());

    halvor::HalvorCraft none;
    EXPECT_EQ (halvor::describeCraft (none, craftsupport::bytesFrom (dir.path() / "nowhere"), craftsupport::textFrom (dir.path() / "nowhere")), 0);
    // The folder still holds all five meshes, but without either one of the two readers nothing is
    // described. That differs from a reader that finds no description file, which gives the
    // defaults.
    EXPECT_EQ (halvor::describeCraft (none, {}, craftsupport::textFrom (dir.path())), 0);
    EXPECT_EQ (halvor::describeCraft (none, craftsupport::bytesFrom (dir.path()), {}), 0);
    // The same craft went through all three calls, so this also shows that none of them left a
    // kind behind.
    const auto flown = craftsupport::flyStraight (none, 900);
    for (int kind = 0; kind < 5; ++kind)
        EXPECT_EQ (flown[(std::size_t) kind], 0) << kind;
}
} // namespace
