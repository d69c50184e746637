#pragma once

#include "amps/halvor/sky/Cockpit.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

// The Corvane cabin's light pictures: thirteen layers in three lightings, each decoded at one
// scale, trimmed to its opaque pixels and placed on the stage, and the cross-fades between
// lightings that the console shows.
namespace halvor
{
enum Light
{
    cleanLight = 0,
    dirtyLight = 1,
    flashLight = 2
};

/** A premultiplied ARGB picture and the stage rectangle it covers; empty: null and (0, 0, 0, 0). */
struct Placed
{
    juce::Image image;
    juce::Rectangle<float> area;

    bool isEmpty() const { return image.isNull(); }
};

/** The thirteen layers of one lighting at one scale. Made once and shared, never changed. */
struct CabinLight
{
    Placed dashboard, wheel, front, glass;
    std::array<Placed, 7> needles;
    Placed drumNote, drumSharp;
    float scale = 1.0f;

    /** The layers in the table's order (cabinLayers). */
    Placed& layer (int index);
    const Placed& layer (int index) const;
};

/** The bytes the record's pictures hold (4 per pixel). */
std::size_t heldBytes (const CabinLight& light);

/** The thirteen layers of the light at the scale (clamped to 0.25 … 2), each loaded with
    loadTrimmed; a layer that does not load stays empty and the record is still made. */
std::shared_ptr<CabinLight> makeCabinLight (int light, float scale);

/** A Corvane art file decoded at the scale and trimmed to its opaque pixels, with the stage
    rectangle they cover; empty for a missing, empty, oversized, animated, transparent or
    undecodable file. Pixels per stage unit follow the file's width over the design width; a
    picture is never enlarged. */
Placed loadTrimmed (const juce::String& fileName, juce::Rectangle<float> design, float scale);

/** The full-size crop of a W × H picture around the opaque box x0 … x1, y0 … y1 found at an
    eighth of its size: 16 pixels more on every side within the picture, left and top rounded
    down to even numbers (a lossy picture's colour planes are halved). */
juce::Rectangle<int> trimCrop (int W, int H, int x0, int y0, int x1, int y1);

/** One source cell's share of an output cell. */
struct AreaWeight
{
    int source;
    double weight;
};

/** For each of output cells over source cells, the source cells it covers and their weights:
    each overlap with [i/k, (i + 1)/k) times k, k = output / source (a row sums to 1). */
std::vector<std::vector<AreaWeight>> areaWeights (int sourceSize, int outputSize);

/** Pixel by pixel (a·(256 − w) + b·w + 128) >> 8 on premultiplied bytes with w = round(t·256);
    a itself when b is null, t ≤ 0 or the sizes differ, b itself when a is null or t ≥ 1. */
juce::Image blendImages (const juce::Image& a, const juce::Image& b, float t);

/** The placed picture drawn stretched over its rectangle onto a cleared canvas of the union
    rectangle at the scale: round(union.w·s) × round(union.h·s) pixels. */
juce::Image renderPlaced (const Placed& placed, juce::Rectangle<float> canvasArea, float canvasScale);

/** Two placed pictures blended at t: an input itself at t ≤ 0 or ≥ 1 or when the other is empty;
    on equal rectangles and sizes blendImages; otherwise both drawn onto their union at the
    canvas scale and blended there. */
Placed blendPlaced (const Placed& a, const Placed& b, float t, float canvasScale);

/** Layer by layer blendPlaced; the result's scale is the canvas scale. */
CabinLight blendLights (const CabinLight& a, const CabinLight& b, float t, float canvasScale);

/** The console's cabin light: the clean and dirty records mixed in 64 steps, the flash record
    over them, recomputed only when a step or a record changes. Message thread. */
class LightMix
{
public:
    /** The blend of a and b at baseMix/64 (0 … 64) with flash over it at flashMix/64; a flash
        mix below 0 or no flash record gives the base blend. The reference stays valid until
        the next call or reset. */
    const CabinLight& mix (int baseMix, int flashMix, const CabinLight* a, const CabinLight* b, const CabinLight* flash);
    /** Forgets both blends and their keys. */
    void reset();

    /** How many blendLights calls the cache has made (tests). */
    int blendCount() const { return blends; }

private:
    int lastBase = -1, lastFlash = -1;
    const CabinLight* keyA = nullptr;
    const CabinLight* keyB = nullptr;
    const CabinLight* keyFlash = nullptr;
    CabinLight baseBlend, finalBlend;
    int blends = 0;
};
} // namespace halvor
