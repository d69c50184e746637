#pragma once

// The Titan programs' sources: the embedded "titan/" files with constant blocks written at run
// time from the numbers the simulation uses (shore bands, sky scales, ripple layers, palette,
// glass geometry and wiper arcs), so the CPU side and the shaders cannot drift apart.

#include "amps/ostrel/titan/Glass.h"
#include "gl/Glsl.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace tamsel
{
/** A named constant block, included by a source as #include <name>. */
using ShaderBlock = glsl::Snippet;

/** The value with six decimals ("%.6f"). */
std::string floatLiteral (double value);
/** "vec3(x, y, z)", each with six decimals. */
std::string vec3Literal (double x, double y, double z);
std::string pivotLiteral (const WiperArc& arc);
std::string arcLiteral (const WiperArc& arc);
std::string paneLiteral (const WiperArc& arc);
void appendInt (std::string& text, int value);

/** The fourteen scene colours in linear light. */
struct Palette
{
    enum Colour
    {
        horizon,
        zenith,
        glow,
        mist,
        land,
        body,
        ambient,
        foam,
        foamShadow,
        vapourLit,
        vapourShadow,
        stormDark,
        stormLight,
        flash,
        count
    };
    std::array<std::array<double, 3>, count> colours {};

    const std::array<double, 3>& operator[] (Colour c) const noexcept { return colours[(size_t) c]; }
};

/** An sRGB byte colour in linear light, (byte / 255)^2.2 per component. */
std::array<double, 3> linearColour (int red, int green, int blue);
void fillPalette (Palette& palette);
/** The one palette, made on first use. */
const Palette& palette();

/** One of the three ripple layers on the sea. */
struct RippleLayer
{
    double wavelength, direction, drift, slope, offsetX, offsetZ;
};
inline constexpr std::array<RippleLayer, 3> rippleLayers { { { 0.83, 0.35, 0.2, 0.03, 0.11, 0.52 },
                                                             { 2.9, -0.22, 0.42, 0.026, 0.73, 0.18 },
                                                             { 9.7, 0.62, 0.85, 0.014, 0.37, 0.88 } } };

std::string worldBlock();
std::string profileBlock();
std::string sceneBlock();
/** The ripple layers with weights scaled by the ripple texture's own slope. */
std::string ripplesBlock (double rippleSlope);
std::string glassBlock();
std::string drizzleBlock();

std::string profileSource();
std::string sceneSource (double rippleSlope);
std::string buoySource();
std::string capsuleSource();
std::string drizzleSource();
std::string glassSource();
std::string spraySource();
} // namespace tamsel
