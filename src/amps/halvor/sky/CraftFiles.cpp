/*
 * Turns the craft folder's bytes and text into meshes and descriptions and hands the usable kinds
 * to the traffic. describeCraft drives the work: for each kind it builds the paths, lets parseMesh
 * judge the mesh bytes, and passes on what parseCraftSpec makes of the text. The two parsers
 * report trouble differently: a bad mesh comes back empty with ok false, while a bad description
 * line is skipped and the defaults stay. No state is kept between calls.
 */
#include "amps/halvor/sky/CraftFiles.h"

#include "amps/halvor/sky/HalvorCraft.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace halvor
{
namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters: 01 02
// 00 00 gives 513. The casts come before the shifts because a byte of 128 or more shifted by 24
// would not fit an int.
std::uint32_t readU32 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[3] << 24;
}

float readF32 (const std::uint8_t* p)
{
    const std::uint32_t bits = readU32 (p);
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

// A line feed is not a separator here because parseCraftSpec has already cut the lines; the
// carriage return is one, so CRLF text leaves nothing on the last token.
std::vector<std::string> tokens (std::string_view line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    const auto space = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < line.size())
    {
        while (i < line.size() && space (line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && ! space (line[i]))
            ++i;
        if (i > start)
            out.emplace_back (line.substr (start, i - start));
    }
    return out;
}

// The C library's conversion: a token that is not a number reads as 0.
double number (const std::string& token)
{
    return std::strtod (token.c_str(), nullptr);
}

// Tells a missing token (NaN) from an unreadable one (0).
double numberAt (const std::vector<std::string>& t, std::size_t i)
{
    return i < t.size() ? number (t[i]) : nan;
}

// The words are "hard sphere x y z radius" or "hard capsule", two points and the radius; "moves",
// a type and a weight may follow.
void readHard (const std::vector<std::string>& t, CraftSpec& spec)
{
    if (t.size() < 2 || (t[1] != "sphere" && t[1] != "capsule"))
        return;
    CraftSpec::Shape s;
    s.capsule = t[1] == "capsule";
    s.ax = numberAt (t, 2);
    s.ay = numberAt (t, 3);
    s.az = numberAt (t, 4);
    if (s.capsule)
    {
        s.bx = numberAt (t, 5);
        s.by = numberAt (t, 6);
        s.bz = numberAt (t, 7);
        s.radius = numberAt (t, 8);
    }
    else
    {
        s.radius = numberAt (t, 5);
    }
    const auto moves = std::find (t.begin() + 1, t.end(), "moves");
    if (moves != t.end())
    {
        const auto at = (std::size_t) (moves - t.begin());
        // No number after "moves" (or one no int can hold) is no motion.
        const double type = numberAt (t, at + 1);
        // The range is tested before the cast, since converting a double that no int can hold is
        // undefined.
        s.type = std::isfinite (type) && std::fabs (type) < 2147483647.0 ? (std::int32_t) type : 0;
        s.weight = numberAt (t, at + 2);
    }
    spec.shapes.push_back (s);
}

void readChannel (const std::vector<std::string>& t, CraftSpec& spec)
{
    const double n = number (t[1]);
    // Written as a negation so that NaN is turned away too. A fraction is cut off: 3.7 sets
    // channel 3.
    if (! (n >= 0 && n < 8))
        return;
    const auto c = (std::size_t) n;
    double amp = 0, period = 0, wave = 0, lift = 0, bulge = 0, gulp = 0, radius = 0;
    // Keys and values alternate from the fourth word on; a last key without a value is dropped, an
    // unknown key is passed over with its value, and a repeated key keeps its last value.
    for (std::size_t k = 3; k + 1 < t.size(); k += 2)
    {
        const double v = number (t[k + 1]);
        const std::string& key = t[k];
        if (key == "amp")
            amp = v;
        else if (key == "period")
            period = v;
        else if (key == "wave")
            wave = v;
        else if (key == "lift")
            lift = v;
        else if (key == "bulge")
            bulge = v;
        else if (key == "gulp")
            gulp = v;
        else if (key == "radius")
            radius = v;
    }
    const auto finite = [] (double v) { return std::isnan (v) ? 0.0 : v; };
    // Zero counts as not given. A period of 0 becomes 10, which keeps that zero out of the
    // division in memberShapes; a missing bulge takes the lift.
    const auto orElse = [&] (double v, double fallback) { return finite (v) == 0 ? fallback : finite (v); };
    // The whole channel is replaced, so keys left out go to their defaults and not to what an
    // earlier line set.
    spec.A[c] = { (float) finite (amp), (float) orElse (period, 10), (float) finite (wave), (float) orElse (bulge, finite (lift)) };
    spec.B[c] = { (float) orElse (gulp, 3), (float) finite (radius), 0.0f, 0.0f };
}
} // namespace

// The kind is not checked: it must be 0 to 4. Kind 1 gives "caravan3d/".
std::string craftFolder (int kind)
{
    return std::string (craftKinds[(std::size_t) kind]) + "3d/";
}

std::string craftMeshPath (int kind)
{
    return craftFolder (kind) + craftKinds[(std::size_t) kind] + ".mesh";
}

std::string craftDescriptionPath (int kind)
{
    return craftFolder (kind) + craftKinds[(std::size_t) kind] + ".txt";
}

std::string craftPartPath (int kind, const std::string& partName)
{
    return craftFolder (kind) + partName;
}

MeshData parseMesh (const std::uint8_t* bytes, std::size_t size)
{
    MeshData mesh;
    if (bytes == nullptr || size < MeshData::headerBytes || std::memcmp (bytes, "CBMESH1", 7) != 0)
        return mesh;
    const std::uint32_t V = readU32 (bytes + 8), I = readU32 (bytes + 12);
    // In 64 bits: on 32-bit counts 16 + 40 V + 4 I wraps (V = 107374183 makes it 40).
    const std::uint64_t indexAt = MeshData::headerBytes + (std::uint64_t) MeshData::vertexBytes * V;
    const std::uint64_t needed = indexAt + 4ull * I;
    if ((std::uint64_t) size < needed)
        return mesh;

    // Filled apart from mesh, so that a bad index found halfway still returns the empty result.
    MeshData read;
    read.vertexCount = V;
    read.indexCount = I;
    const std::uint8_t* vertices = bytes + MeshData::headerBytes;
    for (std::uint32_t v = 0; v < V; ++v)
        for (std::size_t axis = 0; axis < 3; ++axis)
        {
            const float p = readF32 (vertices + (std::size_t) v * MeshData::vertexBytes + 4 * axis);
            // A NaN coordinate fails both comparisons and leaves the bounds as they are.
            read.min[axis] = std::min (read.min[axis], p);
            read.max[axis] = std::max (read.max[axis], p);
        }
    read.vertices.assign (vertices, vertices + (std::size_t) MeshData::vertexBytes * V);
    read.indices.resize (I);
    for (std::uint32_t i = 0; i < I; ++i)
    {
        read.indices[i] = readU32 (bytes + indexAt + 4ull * i);
        // No draw may read past the vertices.
        if (read.indices[i] >= V)
            return mesh;
    }
    read.ok = true;
    return read;
}

MeshData parseMesh (const std::vector<std::uint8_t>& bytes)
{
    return parseMesh (bytes.data(), bytes.size());
}

CraftSpec::CraftSpec()
{
    // The same values readChannel gives a line without keys: period 10 and gulp 3.
    A.fill ({ 0.0f, 10.0f, 0.0f, 0.0f });
    B.fill ({ 3.0f, 0.0f, 0.0f, 0.0f });
}

CraftSpec parseCraftSpec (std::string_view text)
{
    CraftSpec spec;
    while (! text.empty())
    {
        const std::size_t end = text.find ('\n');
        // For a last line without a line feed, end is npos and substr takes all that is left.
        const auto t = tokens (text.substr (0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);
        if (t.empty())
            continue;
        if (t[0] == "spin" && t.size() >= 9)
            spec.parts.push_back ({ t[1], number (t[2]), number (t[3]), number (t[4]), number (t[5]), number (t[6]),
                                    number (t[7]), number (t[8]) });
        else if (t[0] == "hard")
            readHard (t, spec);
        else if (t[0] == "channel" && t.size() >= 3)
            readChannel (t, spec);
    }
    return spec;
}

bool hasGlassPass (const MeshData& mesh, const CraftSpec& spec)
{
    for (std::uint32_t v = 0; v < mesh.vertexCount; ++v)
    {
        const std::uint8_t* p = mesh.vertices.data() + (std::size_t) v * MeshData::vertexBytes;
        if (p[35] == 2)
            return true;
        // The small addition lifts a channel stored just under its whole number: 4.99995 still
        // counts as 5.
        const double c = std::floor ((double) readF32 (p + 28) + 0.0001);
        const bool strand = c == 1 || c == 2 || c == 5 || c == 6 || c == 7;
        // The strand test comes first because it also proves c a valid index into B.
        if (strand && spec.B[(std::size_t) c][1] > 0)
            return true;
    }
    return false;
}

int describeCraft (HalvorCraft& craft, const ReadBytes& readBytes, const ReadText& readText)
{
    if (! readBytes || ! readText)
        return 0;
    int described = 0;
    for (int kind = 0; kind < (int) craftKinds.size(); ++kind)
    {
        // Only the verdict is used; the parsed mesh is dropped at once.
        if (! parseMesh (readBytes (craftMeshPath (kind))).ok)
            continue;
        craft.describe (kind, parseCraftSpec (readText (craftDescriptionPath (kind))));
        ++described;
    }
    return described;
}
} // namespace halvor
