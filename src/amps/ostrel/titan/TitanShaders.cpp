/*
 * Builds the GLSL text for the Titan programs by writing C++ constants into blocks that are handed
 * to the shader loader together with a file name. Small helpers turn numbers, colours and wiper
 * geometry into GLSL literals, the block functions join these into constant declarations, and the
 * source functions pair each shader file with the blocks it needs. The values become fixed once a
 * program is compiled, so a change to one takes effect only after a rebuild. The palette is
 * converted to linear light once and shared afterwards.
 */
#include "amps/ostrel/titan/TitanShaders.h"

#include "gl/Gpu.h"

#include <cmath>
#include <cstdio>

namespace tamsel
{
namespace
{
std::string f (double value)
{
    return floatLiteral (value);
}

std::string join4 (double a, double b, double c, double d)
{
    return "vec4(" + f (a) + ", " + f (b) + ", " + f (c) + ", " + f (d) + ")";
}

std::string vec3Of (Palette::Colour c)
{
    const auto& rgb = palette()[c];
    return vec3Literal (rgb[0], rgb[1], rgb[2]);
}

// The span only points at the caller's list, which lives until the call ends.
std::string sourceWith (std::string_view fileName, std::initializer_list<ShaderBlock> blocks)
{
    return glsl::shaderText (fileName, glsl::Stage::plain, std::span<const ShaderBlock> (blocks.begin(), blocks.size()));
}
} // namespace

// Always writes six decimals, so a whole number still reads as a GLSL float: 60 becomes 60.000000.
// Finer digits are lost, and 1/300 becomes 0.003333.
std::string floatLiteral (double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.6f", value);
    return buffer;
}

std::string vec3Literal (double x, double y, double z)
{
    return "vec3(" + f (x) + ", " + f (y) + ", " + f (z) + ")";
}

std::string pivotLiteral (const WiperArc& arc)
{
    return "vec2(" + f (arc.hubX) + ", " + f (arc.hubY) + ")";
}

// The component order start, end, inner, outer is what the shader receives as x, y, z, w, so it
// must not change on one side alone.
std::string arcLiteral (const WiperArc& arc)
{
    return join4 (arc.start, arc.end, arc.inner, arc.outer);
}

std::string paneLiteral (const WiperArc& arc)
{
    return join4 (arc.a1, arc.s1, arc.a2, arc.s2);
}

// For GLSL int constants, where the decimal point written by floatLiteral would make the
// declaration invalid.
void appendInt (std::string& text, int value)
{
    text += std::to_string (value);
}

// Raises each byte, as a share of 255, to the power 2.2. 0 and 255 map to 0 and 1, while 128
// becomes about 0.22.
std::array<double, 3> linearColour (int red, int green, int blue)
{
    const auto linear = [] (int byte) { return std::pow (byte / 255.0, 2.2); };
    return { linear (red), linear (green), linear (blue) };
}

void fillPalette (Palette& p)
{
    // Row i fills colours[i], so the rows must stay in the order of Palette's colour indices. A
    // missing row would be filled with zeros and come out black.
    constexpr int bytes[Palette::count][3] { { 206, 138, 64 }, { 62, 36, 18 }, { 140, 98, 50 }, { 166, 140, 178 }, { 34, 22, 38 }, { 10, 6, 13 }, { 214, 172, 136 }, { 214, 196, 186 }, { 120, 104, 140 }, { 214, 204, 218 }, { 112, 98, 132 }, { 60, 52, 74 }, { 124, 110, 124 }, { 226, 214, 255 } };
    for (int i = 0; i < Palette::count; ++i)
        p.colours[(size_t) i] = linearColour (bytes[i][0], bytes[i][1], bytes[i][2]);
}

const Palette& palette()
{
    // Made once, on whichever thread asks first.
    static const Palette made = [] {
        Palette p;
        fillPalette (p);
        return p;
    }();
    return made;
}

// Shared by the profile, scene, buoy and capsule sources, so they all work with the same
// distances. Each BMAX entry equals the next BMIN entry (3600, 6000, 10500, 18000), and editing
// one without the other would open a gap or an overlap between bands.
std::string worldBlock()
{
    return "const float TAN_MIN = " + f (-0.03) + ", TAN_MAX = " + f (0.17) + ";\n"
           + "const float PROF_X0 = " + f (-1.3) + ", PROF_X1 = " + f (1.3) + ";\n"
           + "const float BMIN[5] = float[5](" + f (2000) + ", " + f (3600) + ", " + f (6000) + ", " + f (10500) + ", "
           + f (18000) + ");\n" + "const float BMAX[5] = float[5](" + f (3600) + ", " + f (6000) + ", " + f (10500)
           + ", " + f (18000) + ", " + f (40000) + ");\n" + "const float HAZE_L = " + f (7000)
           + ", LAND_HAZE_L = " + f (12000) + ";\n";
}

std::string profileBlock()
{
    // NEAR0 and NEAR1 repeat the limits of the first band in worldBlock(). DUNE_N is the sine and
    // cosine of one angle, so it has length 1.
    std::string text = "const float LA = " + f (46000) + ", LB = " + f (13000) + ", LC = " + f (5200)
                       + ", DUNE_P = " + f (1700) + ";\n" + "const float C0 = " + f (0.555) + ", C1 = " + f (0.61)
                       + ", NEAR0 = " + f (2000) + ", NEAR1 = " + f (3600) + ";\n" + "const vec2 DUNE_N = vec2("
                       + f (std::sin (0.17)) + ", " + f (std::cos (0.17)) + ");\n" + "const float R_T = " + f (2574700)
                       + ";\n" + "const int BAND_STEPS = ";
    appendInt (text, 16);
    // The step count is written as an int and again as a float, and the two must agree. COLS_F
    // equals TitanScene::profileWidth, the width of the texture this shader draws into.
    text += "; const float BAND_STEPS_F = " + f (16) + ", COLS_F = " + f (1024) + ";\n";
    return text;
}

std::string sceneBlock()
{
    return std::string ("const float CORE_W2 = 0.0036, CORE_AMP = 1.1;               // the sun's core in the haze: sigma ~3.4 deg\n")
           + "const float MIST_L = " + f (900) + ", MIST_DENS = " + f (0.0034) + ", MIST_HS = " + f (6) + ";\n"
           + "const float CLOUD_L = " + f (42000) + ", CLOUD_H = " + f (12000) + ", CLOUD_AMP = " + f (0.1) + ";\n"
           + "const float OIL_L = " + f (60) + ";\n" + "const float MAGIC_CELL = " + f (1500) + ", MAGIC_P = " + f (0.22)
           + ", MAGIC_T = " + f (110) + ";\n";
}

// Writes numbered constants for each ripple layer, such as RIP_L0 and RIP_C0, followed by
// constants that do not depend on the layer. rippleSlope must not be zero, since the quotient
// would not print as a GLSL number.
std::string ripplesBlock (double rippleSlope)
{
    std::string text;
    for (int i = 0; i < (int) rippleLayers.size(); ++i)
    {
        const auto& layer = rippleLayers[(size_t) i];
        const auto named = [&text, i] (const char* name) {
            text += name;
            appendInt (text, i);
        };
        named ("const float RIP_L");
        text += " = " + f (layer.wavelength) + ", ";
        named ("RIP_C");
        text += " = " + f (std::cos (layer.direction)) + ", ";
        named ("RIP_S");
        text += " = " + f (std::sin (layer.direction)) + ", ";
        named ("RIP_W");
        // Scales the layer from the given slope to the wanted one: a layer slope of 0.06 with a
        // rippleSlope of 0.12 gives a weight of 0.5.
        text += " = " + f (layer.slope / rippleSlope) + ";   // layer weight = target RMS slope\n";
    }
    // The angles are in radians; 0.2269 is 13 degrees.
    text += "const float SAT_RAD = " + f (std::tan (0.04974188368183839)) + ", SAT_TC = " + f (std::cos (0.22689280275926285))
            + ", SAT_TS = " + f (std::sin (0.22689280275926285)) + ", RING_OPEN = " + f (0.075) + ";\n";
    text += "const vec3 FOAM = " + vec3Of (Palette::foam) + ", FOAM_SH = " + vec3Of (Palette::foamShadow)
            + ", VAP_LIT = " + vec3Of (Palette::vapourLit) + ", VAP_SH = " + vec3Of (Palette::vapourShadow) + ";\n";
    text += "const vec3 STORM_D = " + vec3Of (Palette::stormDark) + ", STORM_L = " + vec3Of (Palette::stormLight)
            + ", FLASH = " + vec3Of (Palette::flash) + ";\n";
    return text;
}

std::string glassBlock()
{
    const auto* arcs = Glass::arcs().data();
    std::string text = "const vec3 HUB = vec3(" + f (0) + ", " + f (1.25) + ", " + f (0.35) + "); const float ROT_R = " + f (6.8)
                       + ";\n" + "const float WW = " + f (1.2) + ";\n"
                       + "// the wipers: pivot; stroke start, end, blade in, out; their pane's sides (x = a + b*y in the cabin's pixels)\n"
                       + "const int NW = ";
    // NW sizes the three arrays below, and GLSL requires each list to have exactly that many
    // entries.
    appendInt (text, 3);
    text += ";\n";
    text += "const vec2 WP[NW] = vec2[NW](" + glsl::joinPivots (arcs) + ");\n";
    text += "const vec4 WA[NW] = vec4[NW](" + glsl::joinArcs (arcs) + ");\n";
    text += "const vec4 WM[NW] = vec4[NW](" + glsl::joinPanes (arcs) + ");\n";
    text += "const vec2 CAB_PX = vec2(" + f (1672) + ", " + f (418) + ");\n";
    // These are the same Glass values that TitanScene::project() uses, so the wipers stay lined up
    // with the drops and trails placed on the CPU.
    text += "const float SB = " + f (std::sin (Glass::tilt)) + ", CB = " + f (std::cos (Glass::tilt)) + ", YB = " + f (-Glass::eye)
            + ", ZB = " + f (Glass::foot) + ", SHR = " + f (Glass::shift) + ";\n";
    text += "const float FLAKE_RATE = " + f (0.02) + ", FILM_RATE = " + f (1.0 / 300.0) + ", CELL = " + f (0.0085)
            + ", FINE = " + f (0.0033) + ";\n";
    return text;
}

std::string drizzleBlock()
{
    return "const float B = " + f (64) + ", HB = " + f (11) + ";\n";
}

std::string profileSource()
{
    return sourceWith ("titan/profile.frag", { { "world", worldBlock() }, { "profile", profileBlock() } });
}

// The slope becomes part of the text, so the state has to be prepared before this is called.
std::string sceneSource (double rippleSlope)
{
    return sourceWith ("titan/scene.frag",
                       { { "world", worldBlock() }, { "scene", sceneBlock() }, { "ripples", ripplesBlock (rippleSlope) } });
}

std::string buoySource()
{
    return sourceWith ("titan/buoy.frag", { { "world", worldBlock() } });
}

// One fragment source for two programs, spray and drizzle, so an edit to it changes both.
std::string capsuleSource()
{
    return sourceWith ("titan/capsule.frag", { { "world", worldBlock() } });
}

std::string drizzleSource()
{
    return sourceWith ("titan/drizzle.vert", { { "drizzle", drizzleBlock() } });
}

std::string glassSource()
{
    return sourceWith ("titan/glass.frag", { { "glass", glassBlock() } });
}

std::string spraySource()
{
    return sourceWith ("titan/spray.vert", {});
}
} // namespace tamsel
