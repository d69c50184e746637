#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace face
{
/** The image as a lossy WebP file in memory, or an empty block: for a null image or a side
    above 16383, or when the encoder fails. Straight colour goes to the encoder; the file
    carries alpha only when some pixel is not opaque. Quality is clamped to 0 … 100, the method
    (the encoder's effort, 0 … 6) to 0 … 6. */
juce::MemoryBlock encodeWebp (const juce::Image& image, float quality, int method = 6);

/** Encodes the image and, when that gave data, makes the file's parent folder and replaces
    the file's content in one write; true when the write succeeded. When nothing was encoded
    the file is left alone and the result is false. */
bool saveWebp (const juce::File& file, const juce::Image& image, float quality);

/** A single sprite written into an export, with the box of its opaque pixels. */
struct SpriteBound
{
    juce::String name;
    juce::Rectangle<float> bounds;
};

/** Where a single sprite lies in an export folder: "sprites/" + name + ".webp". */
juce::String spritePath (const juce::String& name);

/** Saves the image at quality 70 as the folder's spritePath of the name. Written, the result is
    that relative path and {name, opaque bounds} is appended to the log; otherwise (a null image,
    nothing encoded, the file not written) it is void and nothing is logged. */
juce::var writeSprite (const juce::File& folder, const juce::String& name, const juce::Image& image,
                       std::vector<SpriteBound>& log);

/** The spritePath of the name when the log holds a sprite of exactly that name, else void. */
juce::var webEntryFor (const std::vector<SpriteBound>& log, const juce::String& name);

/** The image at most halved per step while more than twice the target on a side, then one last
    resample onto the target exactly; sizes below 1 count as 1. An image already of the target
    size comes back as it is. */
juce::Image downscale (const juce::Image& image, int width, int height);

/** {key: base + ".webp", key + "1x": base + "@1x.webp", key + "Half": base + "@half.webp"}. */
juce::var spriteSetEntry (const juce::String& base, const juce::String& key);

/** Writes a picture drawn at scale 2 at three sizes into the folder: whole and halved at quality
    70 (base + ".webp", base + "@1x.webp"), quartered at the half quality (base + "@half.webp").
    The result is spriteSetEntry of base and key whether or not the files were written; void,
    with nothing written, for a null image. */
juce::var writeSpriteSet (const juce::File& folder, const juce::String& base, const juce::Image& image,
                          const juce::String& key, float halfQuality);
} // namespace face
