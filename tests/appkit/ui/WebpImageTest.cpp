// The WebP loader against Debian's own WebP tools: files made by cwebp and img2webp, reference
// pixels from dwebp, and a table of files it must refuse without taking memory for them.

#include "appkit/ui/Picture.h"
#include "face/Art.h"
#include "support/AllocationGuard.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using mirelka::appkit::webpImage;

// Four bytes with no padding, in the order red, green, blue, alpha. The PAM reader and writer and
// the WebP encoder treat a vector of these as packed RGBA bytes, so adding or reordering a field
// breaks them all.
struct Rgba
{
    std::uint8_t r, g, b, a;
};

// Colour is straight, not premultiplied. Rows run from the top down with no gap between them, so
// pixel (x, y) is at y * width + x. A 0 x 0 picture is how readPam reports failure.
struct Picture
{
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
};

/** A test pattern with every kind of alpha: opaque, clear, and ramps in between. */
Picture pattern (int width, int height, int seed)
{
    Picture p { width, height, {} };
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same picture on
    // every run.
    std::mt19937 random ((unsigned) seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto noise = (std::uint8_t) (random() & 0x3f);
            // At width 61, columns 0 to 14 are opaque, 15 to 29 clear, and the rest a ramp that
            // shifts by 7 a row and wraps at 256. Column 30 starts at 125 in row 0; in row 20 it
            // is 125 + 140 = 265, which wraps to 9.
            const auto alpha = (std::uint8_t) (x < width / 4 ? 255 : (x < width / 2 ? 0 : (x * 255 / width + y * 7) & 0xff));
            p.pixels.push_back ({ (std::uint8_t) (x * 255 / width), (std::uint8_t) (y * 255 / height),
                                  (std::uint8_t) (128 + noise), alpha });
        }
    return p;
}

/** A PAM file (RGB_ALPHA), which cwebp reads and dwebp writes. */
void writePam (const Picture& p, const juce::File& file)
{
    juce::MemoryOutputStream out;
    out << "P7\nWIDTH " << p.width << "\nHEIGHT " << p.height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    out.write (p.pixels.data(), p.pixels.size() * 4);
    // A fatal assertion leaves only this function, which must return void for it to compile. The
    // calling test records the failure but carries on.
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

Picture readPam (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    const auto* data = static_cast<const char*> (bytes.getData());
    // Only the start of the file is searched as text. The header is ASCII, one character to a
    // byte, so the index found also serves as a byte offset.
    const juce::String text (data, juce::jmin ((size_t) 200, bytes.getSize()));
    const int end = text.indexOf ("ENDHDR\n");
    if (! text.startsWith ("P7") || end < 0)
        return {};
    Picture p;
    for (const auto& line : juce::StringArray::fromLines (text.substring (0, end)))
    {
        if (line.startsWith ("WIDTH "))
            p.width = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        if (line.startsWith ("HEIGHT "))
            p.height = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        if (line.startsWith ("DEPTH "))
        {
            EXPECT_EQ (line.fromFirstOccurrenceOf (" ", false, false).getIntValue(), 4);
        }
    }
    // The pixels start right after the marker, whose length is 7 with its newline. A file too
    // short for the size it states gives an empty picture, so the copy below can't read past the
    // end.
    const size_t start = (size_t) end + 7, count = (size_t) p.width * (size_t) p.height;
    if (bytes.getSize() < start + count * 4)
        return {};
    p.pixels.resize (count);
    std::memcpy (p.pixels.data(), data + start, count * 4);
    return p;
}

bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return false;
    // Drain the pipe before waiting: a child that fills it would block and never exit.
    const auto output = process.readAllProcessOutput();
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

bool haveWebpTools()
{
    return juce::File ("/usr/bin/cwebp").existsAsFile() && juce::File ("/usr/bin/dwebp").existsAsFile()
           && juce::File ("/usr/bin/img2webp").existsAsFile();
}

/** The image's raw premultiplied pixel, as stored. */
Rgba rawPixel (const juce::Image& image, int x, int y)
{
    // The cast below holds only for an ARGB image. PixelARGB's getters hide the platform's byte
    // order, and getPixelPointer allows for padding between rows.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
    return { p->getRed(), p->getGreen(), p->getBlue(), p->getAlpha() };
}

/** The premultiplication the loader promises, worked from straight colour. */
Rgba premultiplied (Rgba c)
{
    // Opaque pixels must skip the scaling: (255 * 255 + 127) >> 8 is 254, which would darken
    // white.
    if (c.a == 255)
        return c;
    const auto scale = [&] (std::uint8_t v) { return (std::uint8_t) ((v * c.a + 127) >> 8); };
    return { scale (c.r), scale (c.g), scale (c.b), c.a };
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

std::vector<std::uint8_t> encodeLossless (const Picture& p)
{
    std::uint8_t* out = nullptr;
    // The stride is in bytes, hence width * 4. On failure the size is 0 and the result is an empty
    // vector. The buffer belongs to the library, so it is copied and then released with WebPFree.
    const size_t size = WebPEncodeLosslessRGBA (reinterpret_cast<const std::uint8_t*> (p.pixels.data()), p.width, p.height,
                                                p.width * 4, &out);
    std::vector<std::uint8_t> bytes (out, out + size);
    WebPFree (out);
    return bytes;
}

/** A lossless file header claiming the size, with no picture data behind it. */
std::vector<std::uint8_t> losslessHeader (std::uint32_t width, std::uint32_t height)
{
    // Each side is stored less one in 14 bits, then comes the alpha flag. 16384 is thus the
    // largest side that fits the field, one above what the format's encoder accepts. For 4097 x
    // 4096 the value is 0x1000 | 0xfff << 14 | 1 << 28 = 0x13ffd000.
    const std::uint32_t bits = (width - 1) | (height - 1) << 14 | 1u << 28;
    // The sizes must agree with the final 34 bytes: 26 is what follows the first 8, and 14 is what
    // follows the first 20.
    std::vector<std::uint8_t> b { 'R', 'I', 'F', 'F', 26, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 14, 0, 0, 0, 0x2f };
    // Lowest byte first, as the format stores it.
    for (int i = 0; i < 4; ++i)
        b.push_back ((std::uint8_t) (bits >> (8 * i)));
    b.resize (34, 0);
    return b;
}

TEST (WebpImage, MatchesDwebpWithinOnePerChannel)
{
    if (! haveWebpTools())
        GTEST_SKIP() << "Debian's webp tools are not installed (scripts/setup)";
    qmtest::TempDir dir;
    const juce::File folder (dir.path().string());
    const auto source = folder.getChildFile ("source.pam");
    // Both sides are odd, so the half-size colour planes of a lossy file round up, to 31 x 19.
    writePam (pattern (61, 37, 1), source);

    struct Case
    {
        const char* what;
        juce::StringArray options;
        bool hasAlpha;
    };
    const Case cases[] = {
        { "lossy", { "-q", "75", "-noalpha" }, false },
        { "lossless", { "-lossless" }, true },
        { "lossy with alpha", { "-q", "60", "-alpha_q", "90" }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto webp = folder.getChildFile ("picture.webp"), reference = folder.getChildFile ("reference.pam");
        juce::StringArray encode { "/usr/bin/cwebp", "-quiet" };
        encode.addArray (c.options);
        encode.addArray ({ source.getFullPathName(), "-o", webp.getFullPathName() });
        ASSERT_TRUE (run (encode));
        ASSERT_TRUE (run ({ "/usr/bin/dwebp", "-quiet", webp.getFullPathName(), "-pam", "-o", reference.getFullPathName() }));
        // A failed read gives 0 x 0, so the size assertions stop the test before the loop indexes
        // an empty vector.
        const auto expected = readPam (reference);
        ASSERT_EQ (expected.width, 61);
        ASSERT_EQ (expected.height, 37);

        const auto bytes = bytesOf (webp);
        const auto image = webpImage (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), 61);
        ASSERT_EQ (image.getHeight(), 37);
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
        // Translucent counts only alphas strictly between 0 and 255, taken from dwebp's output.
        // With -noalpha every pixel is opaque and the count stays 0.
        int worst = 0, translucent = 0;
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 61; ++x)
            {
                const auto want = premultiplied (expected.pixels[(size_t) (y * 61 + x)]);
                const auto got = rawPixel (image, x, y);
                // The bytes are promoted to int before subtracting, so a negative difference does
                // not wrap.
                worst = std::max ({ worst, std::abs (want.r - got.r), std::abs (want.g - got.g), std::abs (want.b - got.b),
                                    std::abs (want.a - got.a) });
                translucent += want.a > 0 && want.a < 255 ? 1 : 0;
            }
        EXPECT_LE (worst, 1);
        EXPECT_EQ (translucent > 0, c.hasAlpha) << "the file keeps its alpha, or has none";
    }
}

TEST (WebpImage, HalfAlphaFullRedPremultipliesTo127)
{
    // Lossless, so the values are compared exactly. (255 * 128 + 127) >> 8 is 127, while dividing
    // by 255 would give 128; this pixel tells the two roundings apart.
    const Picture one { 1, 1, { { 255, 0, 0, 128 } } };
    const auto bytes = encodeLossless (one);
    const auto image = webpImage (bytes.data(), bytes.size());
    ASSERT_TRUE (image.isValid());
    const auto p = rawPixel (image, 0, 0);
    EXPECT_EQ (p.a, 128);
    EXPECT_EQ (p.r, 127);
    EXPECT_EQ (p.g, 0);
    EXPECT_EQ (p.b, 0);

    const Picture clear { 1, 1, { { 200, 100, 50, 0 } } };
    const auto clearBytes = encodeLossless (clear);
    const auto clearImage = webpImage (clearBytes.data(), clearBytes.size());
    ASSERT_TRUE (clearImage.isValid());
    const auto q = rawPixel (clearImage, 0, 0);
    EXPECT_EQ (q.a + q.r + q.g + q.b, 0) << "a clear pixel is transparent black";
}

// The longest side the format allows, and the console art's size, still decode under the cap.
TEST (WebpImage, LargestAllowedSizesDecode)
{
    for (auto [w, h] : { std::pair { 16383, 1 }, { 1, 16383 }, { 3344, 1882 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        Picture flat { w, h, std::vector<Rgba> ((size_t) w * (size_t) h, Rgba { 10, 200, 30, 255 }) };
        const auto bytes = encodeLossless (flat);
        ASSERT_FALSE (bytes.empty());
        const auto image = webpImage (bytes.data(), bytes.size());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), w);
        EXPECT_EQ (image.getHeight(), h);
        // The far corner shows that decoding reached the last row and column. The colour is
        // opaque, so premultiplying leaves green at 200.
        const auto p = rawPixel (image, w - 1, h - 1);
        EXPECT_EQ (p.g, 200);
    }
    EXPECT_GE (art::maxWebpPixels, 3344LL * 1882LL);
}

TEST (WebpImage, RefusesWhatIsNotOneStillPictureWithoutTakingItsMemory)
{
    const Picture small = pattern (9, 7, 2);
    const auto good = encodeLossless (small);
    // The whole file must decode first; otherwise the refusal of its prefixes would prove nothing.
    ASSERT_TRUE (webpImage (good.data(), good.size()).isValid());

    // Filled in step by the helper below, so one index finds both a file and its name.
    std::vector<std::vector<std::uint8_t>> refused;
    std::vector<std::string> names;
    const auto add = [&] (std::string name, std::vector<std::uint8_t> bytes) {
        names.push_back (std::move (name));
        refused.push_back (std::move (bytes));
    };
    std::mt19937 random (7);
    std::vector<std::uint8_t> noise (4096);
    for (auto& b : noise)
        b = (std::uint8_t) random();
    add ("random bytes", noise);
    // Stops one byte short of the whole file, which is valid. Length 0 is checked separately
    // below.
    for (size_t n = 1; n < good.size(); ++n)
        add ("prefix of " + std::to_string (n) + " bytes", { good.begin(), good.begin() + (long) n });
    // 16384 x 1 is few pixels, so it is the side limit that is tested here, not the pixel cap.
    add ("16384 wide", losslessHeader (16384, 1));
    add ("16384 high", losslessHeader (1, 16384));
    // Both sides are within the format's limit, so only the area is too large: 64,000,000 pixels,
    // or 256,000,000 bytes at four each.
    add ("8000 x 8000, over the pixel cap", losslessHeader (8000, 8000));
    add ("16383 x 16383, over the pixel cap", losslessHeader (16383, 16383));
    add ("4097 x 4096, one row over the cap", losslessHeader (4097, 4096));

    // Without the tools only the animated case is left out; the rest of the test still runs.
    if (haveWebpTools())
    {
        qmtest::TempDir dir;
        const juce::File folder (dir.path().string());
        const auto a = folder.getChildFile ("a.pam"), b = folder.getChildFile ("b.pam"), anim = folder.getChildFile ("anim.webp");
        writePam (pattern (8, 8, 3), a);
        writePam (pattern (8, 8, 4), b);
        ASSERT_TRUE (run ({ "/usr/bin/img2webp", "-lossless", a.getFullPathName(), b.getFullPathName(), "-o", anim.getFullPathName() }));
        const auto bytes = bytesOf (anim);
        const auto* begin = static_cast<const std::uint8_t*> (bytes.getData());
        add ("animated", { begin, begin + bytes.getSize() });
    }

    EXPECT_FALSE (webpImage (nullptr, 100).isValid());
    EXPECT_FALSE (webpImage (good.data(), 0).isValid());
    for (size_t i = 0; i < refused.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        // A fresh guard for each file, made after the trace text. These headers have no picture
        // data, so decoding would fail in any case; the allocation bound of 1 MiB is what shows
        // that the refusal came before memory was taken for the claimed size.
        qmtest::AllocationGuard guard;
        EXPECT_FALSE (webpImage (refused[i].data(), refused[i].size()).isValid());
        // The claims run to a gigabyte; the small file itself takes a few hundred bytes.
        EXPECT_LT (guard.largestAllocation(), (size_t) 1 << 20);
    }
}
} // namespace
