/*
 * Decodes the cabin's WebP files into trimmed pictures placed on the stage and cross-fades whole
 * sets of them. makeCabinLight fills a record through loadTrimmed, which decodes a file twice:
 * small to find the opaque box, then cropped at full size. LightMix::mix fades records through
 * blendLights, blendPlaced and blendImages, holding its last results so that an unchanged mix
 * costs no pixel work. Copies of a juce::Image share pixels and a blend may hand back an input
 * picture itself, so finished pictures must only be read.
 */
#include "amps/halvor/CabinLight.h"

#include "amps/halvor/CorvaneArt.h"
#include "face/Art.h"

#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace halvor
{
namespace
{
// No picture within art::imageFits needs a file this long, so a longer one is not read.
constexpr juce::int64 maxPictureFileBytes = art::maxWebpPixels * 4 + (1 << 20);

// The framework's ARGB pixel is one 32-bit word: bytes B, G, R, A on a little-endian machine.
#if JUCE_BIG_ENDIAN
constexpr WEBP_CSP_MODE nativeMode = MODE_Argb;
constexpr int alphaByte = 0;
#else
constexpr WEBP_CSP_MODE nativeMode = MODE_bgrA;
constexpr int alphaByte = 3;
#endif

// Corners are inclusive: one opaque pixel gives x0 == x1 and a width of x1 - x0 + 1. They mean
// nothing while empty is true.
struct Box
{
    bool empty = true;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The box of the pixels whose alpha byte is not 0.
Box opaqueBox (const std::uint8_t* pixels, int width, int height, std::size_t stride, int alphaOffset)
{
    Box b;
    for (int y = 0; y < height; ++y)
    {
        const auto* row = pixels + (std::size_t) y * stride + alphaOffset;
        for (int x = 0; x < width; ++x)
            if (row[(std::size_t) x * 4] != 0)
            {
                // Rows are walked downwards, so the first hit already fixes the top; y0 needs no
                // later update and y1 is the latest row hit.
                if (b.empty)
                    b = { false, x, y, x, y };
                b.x0 = std::min (b.x0, x);
                b.x1 = std::max (b.x1, x);
                b.y1 = y;
            }
    }
    return b;
}

// Resizes the buffer to width × height pixels of 4 bytes, which must be the size that the scaling
// or cropping in config.options produces. After false the buffer may hold part of a picture.
bool decodeInto (const std::uint8_t* data, std::size_t size, WebPDecoderConfig& config, WEBP_CSP_MODE mode,
                 std::vector<std::uint8_t>& buffer, int width, int height)
{
    buffer.assign ((std::size_t) width * (std::size_t) height * 4, 0);
    config.output.colorspace = mode;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = buffer.data();
    config.output.u.RGBA.stride = width * 4;
    config.output.u.RGBA.size = buffer.size();
    const bool ok = WebPDecode (data, size, &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer (&config.output);
    return ok;
}

std::uint8_t toByte (double v) { return (std::uint8_t) std::clamp ((int) std::lround (v), 0, 255); }

// Goes row by row because the image's line stride may exceed width * 4.
juce::Image argbCopy (const std::uint8_t* pixels, std::size_t stride, int x0, int y0, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::NativeImageType());
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        std::memcpy (out.getLinePointer (y), pixels + (std::size_t) (y0 + y) * stride + (std::size_t) x0 * 4, (std::size_t) width * 4);
    return image;
}

// Every output pixel the area average of the source pixels it covers, rows and columns
// weighted apart, one output row at a time.
juce::Image areaAverage (const std::uint8_t* pixels, std::size_t stride, int x0, int y0, int width, int height, int outWidth,
                         int outHeight)
{
    const auto across = areaWeights (width, outWidth), down = areaWeights (height, outHeight);
    juce::Image image (juce::Image::ARGB, outWidth, outHeight, false, juce::NativeImageType());
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    std::vector<double> rows ((std::size_t) width * 4);
    for (int i = 0; i < outHeight; ++i)
    {
        std::fill (rows.begin(), rows.end(), 0.0);
        // Down first, then across: the source rows under output row i collapse into one row, along
        // which each output pixel is then averaged. The bytes are premultiplied, so one weight
        // serves all four channels and transparent pixels add no colour at the edges.
        for (const auto& [j, w] : down[(std::size_t) i])
        {
            const auto* row = pixels + (std::size_t) (y0 + j) * stride + (std::size_t) x0 * 4;
            for (std::size_t k = 0; k < rows.size(); ++k)
                rows[k] += w * row[k];
        }
        auto* line = out.getLinePointer (i);
        for (int c = 0; c < outWidth; ++c)
        {
            double v[4] = {};
            for (const auto& [j, w] : across[(std::size_t) c])
                for (int k = 0; k < 4; ++k)
                    v[k] += w * rows[(std::size_t) j * 4 + (std::size_t) k];
            for (int k = 0; k < 4; ++k)
                line[(std::size_t) c * 4 + (std::size_t) k] = toByte (v[k]);
        }
    }
    return image;
}

juce::Image asArgb (const juce::Image& image)
{
    return image.getFormat() == juce::Image::ARGB ? image : image.convertedToFormat (juce::Image::ARGB);
}
} // namespace

// Indices 4 … 10 are the needles. An index outside the table is clamped onto them rather than
// rejected: -1 gives the first needle, 13 the last.
Placed& CabinLight::layer (int index)
{
    switch (index)
    {
        case 0: return dashboard;
        case 1: return wheel;
        case 2: return front;
        case 3: return glass;
        case 11: return drumNote;
        case 12: return drumSharp;
        default: return needles[(std::size_t) std::clamp (index - 4, 0, 6)];
    }
}

const Placed& CabinLight::layer (int index) const { return const_cast<CabinLight*> (this)->layer (index); }

// Pixels shared with another record are counted in full here too, so sums over several records can
// exceed the memory in use.
std::size_t heldBytes (const CabinLight& light)
{
    std::size_t bytes = 0;
    for (int i = 0; i < cabinLayerCount; ++i)
        if (const auto& image = light.layer (i).image; image.isValid())
            bytes += (std::size_t) image.getWidth() * (std::size_t) image.getHeight() * 4;
    return bytes;
}

// The clamped scale is used for loading and kept in the record, because LightMix later takes it as
// the canvas scale of its blends. A request for 3 loads at 2.
std::shared_ptr<CabinLight> makeCabinLight (int light, float scale)
{
    auto made = std::make_shared<CabinLight>();
    made->scale = std::clamp (scale, 0.25f, 2.0f);
    for (int i = 0; i < cabinLayerCount; ++i)
    {
        const auto& table = cabinLayers[(std::size_t) i];
        const juce::Rectangle<float> design ((float) table.design.x, (float) table.design.y, (float) table.design.w,
                                             (float) table.design.h);
        made->layer (i) = loadTrimmed (juce::String (lightFileName (table.name, light)), design, made->scale);
    }
    return made;
}

// Checks run from cheap to costly: file length before reading, header before sizing a buffer,
// small decode before the full one.
Placed loadTrimmed (const juce::String& fileName, juce::Rectangle<float> design, float scale)
{
    const juce::File file (art::pathOf (artFolderName, fileName, artDirVariable));
    const auto length = file.existsAsFile() ? file.getSize() : 0;
    juce::MemoryBlock bytes;
    if (length <= 0 || length > maxPictureFileBytes || ! file.loadFileAsData (bytes) || bytes.isEmpty())
        return {};
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    const auto size = bytes.getSize();

    WebPDecoderConfig config;
    if (! WebPInitDecoderConfig (&config) || WebPGetFeatures (data, size, &config.input) != VP8_STATUS_OK
        || config.input.has_animation)
        return {};
    const int W = config.input.width, H = config.input.height;
    // Both passes' buffers follow from the header: only a claim within the limits is believed.
    if (! art::imageFits (W, H) || ! (design.getWidth() > 0.0f) || ! (design.getHeight() > 0.0f))
        return {};

    // First pass: an eighth of the size, only to find the opaque area.
    const int sw = std::max (1, W / 8), sh = std::max (1, H / 8);
    std::vector<std::uint8_t> buffer;
    config.options.use_scaling = 1;
    config.options.scaled_width = sw;
    config.options.scaled_height = sh;
    if (! decodeInto (data, size, config, MODE_RGBA, buffer, sw, sh))
        return {};
    const auto rough = opaqueBox (buffer.data(), sw, sh, (std::size_t) sw * 4, 3);
    if (rough.empty)
        return {};

    const auto crop = trimCrop (W, H, rough.x0, rough.y0, rough.x1, rough.y1);
    const int left = crop.getX(), top = crop.getY(), cw = crop.getWidth(), ch = crop.getHeight();

    // Second pass: the crop alone at full size, premultiplied in the framework's byte order.
    if (! WebPInitDecoderConfig (&config) || WebPGetFeatures (data, size, &config.input) != VP8_STATUS_OK)
        return {};
    // The config was initialised again above to drop the first pass's scaling, which would
    // otherwise shrink the crop to sw × sh.
    config.options.use_cropping = 1;
    config.options.crop_left = left;
    config.options.crop_top = top;
    config.options.crop_width = cw;
    config.options.crop_height = ch;
    if (! decodeInto (data, size, config, nativeMode, buffer, cw, ch))
        return {};
    const std::size_t stride = (std::size_t) cw * 4;
    const auto exact = opaqueBox (buffer.data(), cw, ch, stride, alphaByte);
    if (exact.empty)
        return {};
    const int O = exact.x1 - exact.x0 + 1, R = exact.y1 - exact.y0 + 1;

    // Pixels per stage unit; a picture is only ever reduced.
    const double u = (double) W / design.getWidth();
    // With W = 1600 over a design width of 800, u is 2; at scale 1.5, n is 0.75 and an opaque
    // width of 400 becomes 300 pixels.
    const double n = std::min ((double) scale / u, 1.0);
    const int ow = std::max (1, (int) std::lround (O * n)), oh = std::max (1, (int) std::lround (R * n));

    Placed placed;
    placed.image = ow == O && oh == R ? argbCopy (buffer.data(), stride, exact.x0, exact.y0, O, R)
                                      : areaAverage (buffer.data(), stride, exact.x0, exact.y0, O, R, ow, oh);
    // Taken from the source box, not from the rounded ow and oh, so the area does not shift with
    // the scale. With u = 2, a box starting at source x = 100 lies 50 units right of the design's
    // left edge.
    placed.area = { design.getX() + (float) ((left + exact.x0) / u), design.getY() + (float) ((top + exact.y0) / u),
                    (float) (O / u), (float) (R / u) };
    return placed;
}

// Maps by W / sw, not by 8, because sw is rounded down. For W = 1004, sw is 125: x0 = 50 gives
// floor(401.6) - 16 = 385, made even as 384; x1 = 60 gives ceil(489.95) + 16 = 506, the exclusive
// right edge.
juce::Rectangle<int> trimCrop (int W, int H, int x0, int y0, int x1, int y1)
{
    const int sw = std::max (1, W / 8), sh = std::max (1, H / 8);
    const int left = std::max ((int) std::floor ((double) x0 * W / sw) - 16, 0) & ~1;
    const int top = std::max ((int) std::floor ((double) y0 * H / sh) - 16, 0) & ~1;
    const int right = std::min ((int) std::ceil ((double) (x1 + 1) * W / sw) + 16, W);
    const int bottom = std::min ((int) std::ceil ((double) (y1 + 1) * H / sh) + 16, H);
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

// For 3 source cells and 2 outputs, k is 2/3 and output 0 spans [0, 1.5): cell 0 weighs 2/3, cell
// 1 weighs 0.5 × 2/3 = 1/3.
std::vector<std::vector<AreaWeight>> areaWeights (int sourceSize, int outputSize)
{
    std::vector<std::vector<AreaWeight>> weights ((std::size_t) std::max (outputSize, 0));
    if (sourceSize < 1 || outputSize < 1)
        return weights;
    const double k = (double) outputSize / (double) sourceSize;
    for (int i = 0; i < outputSize; ++i)
    {
        // (i + 1) / k can round slightly past the source's end, so hi and last are both capped to
        // keep the last output from naming a cell beyond it.
        const double lo = i / k, hi = std::min ((i + 1) / k, (double) sourceSize);
        const int first = (int) std::floor (lo), last = std::min ((int) std::ceil (hi) - 1, sourceSize - 1);
        for (int j = first; j <= last; ++j)
        {
            const double overlap = std::min ((double) j + 1.0, hi) - std::max ((double) j, lo);
            if (overlap > 1e-12)
                weights[(std::size_t) i].push_back ({ j, overlap * k });
        }
    }
    return weights;
}

// The order of the exits matters: a null a gives b in full at any t above 0, and sizes are
// compared before t ≥ 1, so a mismatch gives a even at t = 1.
juce::Image blendImages (const juce::Image& a, const juce::Image& b, float t)
{
    if (b.isNull() || t <= 0.0f)
        return a;
    if (a.isNull())
        return b;
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return a;
    if (t >= 1.0f)
        return b;

    const auto sa = asArgb (a), sb = asArgb (b);
    // At t = 0.25, w is 64, and bytes 200 and 100 give (38400 + 6400 + 128) >> 8 = 175. Equal
    // bytes come back unchanged, and since one w serves all four channels, no premultiplied colour
    // rises above its alpha.
    const int w = juce::roundToInt (t * 256.0f);
    juce::Image out (juce::Image::ARGB, a.getWidth(), a.getHeight(), false, juce::NativeImageType());
    const juce::Image::BitmapData pa (sa, juce::Image::BitmapData::readOnly), pb (sb, juce::Image::BitmapData::readOnly),
        po (out, juce::Image::BitmapData::writeOnly);
    const auto bytes = (std::size_t) a.getWidth() * 4;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        const auto *ra = pa.getLinePointer (y), *rb = pb.getLinePointer (y);
        auto* ro = po.getLinePointer (y);
        for (std::size_t i = 0; i < bytes; ++i)
            ro[i] = (std::uint8_t) ((ra[i] * (256 - w) + rb[i] * w + 128) >> 8);
    }
    return out;
}

juce::Image renderPlaced (const Placed& placed, juce::Rectangle<float> canvasArea, float canvasScale)
{
    const int cw = std::max (1, juce::roundToInt (canvasArea.getWidth() * canvasScale));
    const int ch = std::max (1, juce::roundToInt (canvasArea.getHeight() * canvasScale));
    juce::Image canvas (juce::Image::ARGB, cw, ch, true, juce::NativeImageType());
    if (placed.isEmpty() || placed.image.getWidth() < 1 || placed.image.getHeight() < 1)
        return canvas;
    // Into canvas pixels: with the canvas starting at x = 100 and a scale of 2, a picture at x =
    // 110, 50 wide, lands at 20, 100 wide.
    const auto r = placed.area.translated (-canvasArea.getX(), -canvasArea.getY()) * canvasScale;
    juce::Graphics g (canvas);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (placed.image, juce::AffineTransform::scale (r.getWidth() / (float) placed.image.getWidth(),
                                                                        r.getHeight() / (float) placed.image.getHeight())
                                              .translated (r.getX(), r.getY()));
    return canvas;
}

// A layer present in only one input does not fade: with b empty, a stays even at t = 1; with a
// empty, b shows in full as soon as t is above 0.
Placed blendPlaced (const Placed& a, const Placed& b, float t, float canvasScale)
{
    if (b.isEmpty() || t <= 0.0f)
        return a;
    if (a.isEmpty() || t >= 1.0f)
        return b;
    if (a.area == b.area && a.image.getBounds() == b.image.getBounds())
        return { blendImages (a.image, b.image, t), a.area };
    // Drawing both with one area and scale makes their sizes equal, without which blendImages
    // would just return a.
    const auto all = a.area.getUnion (b.area);
    return { blendImages (renderPlaced (a, all, canvasScale), renderPlaced (b, all, canvasScale), t), all };
}

CabinLight blendLights (const CabinLight& a, const CabinLight& b, float t, float canvasScale)
{
    CabinLight out;
    for (int i = 0; i < cabinLayerCount; ++i)
        out.layer (i) = blendPlaced (a.layer (i), b.layer (i), t, canvasScale);
    out.scale = canvasScale;
    return out;
}

// Two cached stages, the base blend and then the flash over it, so a changing flash over a steady
// base redoes only the second. Records are compared by address, so the cache relies on their
// contents staying unchanged.
const CabinLight& LightMix::mix (int baseMix, int flashMix, const CabinLight* a, const CabinLight* b, const CabinLight* flash)
{
    if (a == nullptr)
        a = b;
    if (b == nullptr)
        b = a;
    if (a == nullptr)
    {
        reset();
        return finalBlend;
    }
    const int m = std::clamp (baseMix, 0, 64);
    // Never negative, which leaves -1 in lastFlash to mean that no final blend is held.
    const int f = flash != nullptr && flashMix >= 0 ? std::min (flashMix, 64) : 0;
    if (m != lastBase || a != keyA || b != keyB)
    {
        if (m == 0)
            baseBlend = *a;
        else if (m == 64)
            baseBlend = *b;
        else
        {
            baseBlend = blendLights (*a, *b, (float) m / 64.0f, a->scale);
            ++blends;
        }
        lastBase = m;
        keyA = a;
        keyB = b;
        // A new base makes the final blend stale, so the flash stage must run even at an unchanged
        // flash mix.
        lastFlash = -1;
    }
    if (f == lastFlash && flash == keyFlash)
        return finalBlend;
    if (f > 0 && flash != nullptr)
    {
        finalBlend = blendLights (baseBlend, *flash, (float) f / 64.0f, a->scale);
        ++blends;
    }
    else
        finalBlend = baseBlend;
    lastFlash = f;
    keyFlash = flash;
    return finalBlend;
}

// Also lets go of the shared pictures; the blend counter runs on.
void LightMix::reset()
{
    baseBlend = {};
    finalBlend = {};
    lastBase = lastFlash = -1;
    keyA = keyB = keyFlash = nullptr;
}
} // namespace halvor
