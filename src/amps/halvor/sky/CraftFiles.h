#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace halvor
{
class HalvorCraft;

/** The five craft kinds in slot order; the slot index is the kind number of the traffic. */
inline constexpr std::array<const char*, 5> craftKinds { "airship_city", "caravan", "acid_barge", "greenhouse", "jellyfish" };

/** "<kind>3d/": the folder of a kind's files, relative to the craft folder. */
std::string craftFolder (int kind);
/** "<kind>3d/<kind>.mesh". */
std::string craftMeshPath (int kind);
/** "<kind>3d/<kind>.txt". */
std::string craftDescriptionPath (int kind);
/** A spinning part's mesh: the kind's folder and the part's name as its description gives it. */
std::string craftPartPath (int kind, const std::string& partName);

/** A craft mesh as read from a ".mesh" file: "CBMESH1", a byte, the vertex and index counts
    (uint32, little-endian), 40-byte vertices and uint32 indices. */
struct MeshData
{
    static constexpr std::size_t headerBytes = 16, vertexBytes = 40;

    std::uint32_t vertexCount = 0, indexCount = 0;
    std::array<float, 3> min { 1e9f, 1e9f, 1e9f }, max { -1e9f, -1e9f, -1e9f };
    std::vector<std::uint8_t> vertices; ///< 40 bytes each, as stored
    std::vector<std::uint32_t> indices;
    bool ok = false;
};

/** Reads a mesh. A file shorter than its header, with another magic, shorter than its counts
    claim (computed in 64 bits), or with an index outside its vertices is not ok and holds
    nothing. Bytes after the indices are ignored. */
MeshData parseMesh (const std::uint8_t* bytes, std::size_t size);
MeshData parseMesh (const std::vector<std::uint8_t>& bytes);

/** A kind's description, read from its ".txt" file: spinning parts, hard shapes and the
    animation parameters of the eight vertex channels. */
struct CraftSpec
{
    struct Part
    {
        std::string name;
        double pivotX = 0, pivotY = 0, pivotZ = 0;
        double axisX = 0, axisY = 1, axisZ = 0;
        double turnsPerSecond = 0;
        bool operator== (const Part&) const = default;
    };

    /** A sphere around A, or a capsule A–B, in model metres (z up, −y forward, x left). */
    struct Shape
    {
        double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
        bool capsule = false;
        double radius = 0;
        std::int32_t type = 0; ///< 3 sways with channel 3; anything else stands still
        double weight = 0;
        bool operator== (const Shape&) const = default;
    };

    using Vec4 = std::array<float, 4>;

    std::vector<Part> parts;
    std::vector<Shape> shapes;
    /** The craft shader's "uChanA" and "uChanB": amp, period, wave, bulge; gulp, radius. */
    std::array<Vec4, 8> A, B;

    CraftSpec();
};

/** Reads a description line by line; lines it does not know, or that are too short, change
    nothing. Never fails: an empty text gives the defaults. */
CraftSpec parseCraftSpec (std::string_view text);

/** Whether the craft needs the glass pass: some vertex is glass, or lies on a strand channel
    (1, 2, 5, 6, 7) whose strand radius is above 0. */
bool hasGlassPass (const MeshData& mesh, const CraftSpec& spec);

/** Reads a file of the craft folder by its relative path; empty when it is missing. */
using ReadBytes = std::function<std::vector<std::uint8_t> (const std::string&)>;
using ReadText = std::function<std::string (const std::string&)>;

/** Describes to the traffic every kind whose mesh reads as valid, with its description (the
    defaults when that is missing); returns the number of kinds described. Nothing when either
    reader is missing. No GL: the pipeline reads the files again to upload them. */
int describeCraft (HalvorCraft& craft, const ReadBytes& readBytes, const ReadText& readText);
} // namespace halvor
