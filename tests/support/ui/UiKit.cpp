/*
 * Gives the UI tests their pictures and pixel measurements. `snapshot` paints a component and
 * `saveShot` files it under the name of the running test; the other helpers read colours, ink and
 * alpha from an image. `matchesGolden` compares a picture with a stored one through `sameWithin`,
 * or rewrites the stored one on request. All colour comparisons rest on `channelDistance`, so a
 * tolerance means the same in each of them.
 */
#include "support/ui/UiKit.h"

#include "face/Fonts.h"

#include <cstdlib>

namespace qmtest
{
namespace
{
juce::File shotsFolder()
{
    return juce::File (QM_BINARY_DIR).getChildFile ("ui-shots");
}

juce::String testLabel()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // GoogleTest has no current test outside a running one, for example in global set-up.
    if (info == nullptr)
        return "outside-tests";
    return juce::File::createLegalFileName (juce::String (info->test_suite_name()) + "/" + info->name())
        .replaceCharacter ('/', '.');
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // `FileOutputStream` appends to an existing file, so an old picture would stay at the front of
    // the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::Rectangle<int> clipped (const juce::Image& image, juce::Rectangle<int> area)
{
    // An empty area stands for the whole image. An area wholly outside the image still comes back
    // empty, which callers have to handle.
    return area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    // The largest difference of the four channels, not their sum: red off by 4 and blue by 3 gives
    // 4.
    return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}
} // namespace

juce::Image snapshot (juce::Component& component, const juce::String& name)
{
    face::useLookAndFeel();
    // Lets the component take up the look just installed before it is painted.
    component.sendLookAndFeelChange();
    // At scale 1 an image pixel is a component pixel, so tests can use layout coordinates
    // directly.
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    saveShot (image, name);
    return image;
}

juce::File saveShot (const juce::Image& image, const juce::String& name)
{
    // The same name used twice in one test replaces the earlier picture.
    const auto file = shotsFolder().getChildFile (testLabel() + "-" + juce::File::createLegalFileName (name) + ".png");
    // The result is ignored: the path comes back whether or not the file could be written.
    writePng (image, file);
    return file;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return channelDistance (a, b) <= tolerance;
}

::testing::AssertionResult colourNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    // `getPixelAt` returns a transparent colour outside the image, which could pass for an
    // expected one.
    if (! image.getBounds().contains (x, y))
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the picture";
    const auto actual = image.getPixelAt (x, y);
    if (near (actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true) << " within " << tolerance;
}

double shareNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    area = clipped (image, area);
    // Nothing to count, and the division below would be by zero.
    if (area.isEmpty())
        return 0.0;
    int hits = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            hits += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return hits / (double) (area.getWidth() * area.getHeight());
}

juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int tolerance, juce::Rectangle<int> area)
{
    area = clipped (image, area);
    // Starts inside out, with left and top at the far edges, so the first ink pixel sets all four.
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (image.getPixelAt (x, y), background, tolerance))
            {
                left = juce::jmin (left, x);
                // The right and bottom edges are exclusive: ink in columns 3 to 7 gives left 3,
                // right 8 and a width of 5.
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
    // Still inside out, so no pixel differed from the background.
    if (right <= left || bottom <= top)
        return {};
    return { left, top, right - left, bottom - top };
}

std::vector<bool> inkRows (const juce::Image& image, juce::Colour background, int tolerance, juce::Rectangle<int> area)
{
    area = clipped (image, area);
    std::vector<bool> rows;
    // Measures one row at a time. Entry 0 is the top row of the clipped area, not row 0 of the
    // image.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        rows.push_back (! inkBounds (image, background, tolerance, area.withY (y).withHeight (1)).isEmpty());
    return rows;
}

int peakAlpha (const juce::Image& image)
{
    int peak = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            peak = juce::jmax (peak, (int) image.getPixelAt (x, y).getAlpha());
    return peak;
}

::testing::AssertionResult sameWithin (const juce::Image& actual, const juce::Image& expected,
                                       GoldenTolerance tolerance, juce::Image* difference)
{
    // Returns before `difference` is written, so the caller's image stays as it was when the sizes
    // differ.
    if (actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "the picture is " << actual.getWidth() << " x " << actual.getHeight()
                                             << ", the golden " << expected.getWidth() << " x " << expected.getHeight();
    juce::Image diff (juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
    int off = 0, worst = 0;
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const int d = channelDistance (actual.getPixelAt (x, y), expected.getPixelAt (x, y));
            worst = juce::jmax (worst, d);
            // Small differences are tolerated pixel by pixel here; how many larger ones may occur
            // is judged by their share at the end.
            if (d > tolerance.channel)
            {
                ++off;
                // Red marks a pixel beyond the tolerance, half-transparent black one that differs
                // within it, and solid black an equal one.
                diff.setPixelAt (x, y, juce::Colours::red);
            }
            else
                diff.setPixelAt (x, y, juce::Colours::black.withAlpha (d > 0 ? 0.5f : 1.0f));
        }
    if (difference != nullptr)
        *difference = diff;
    // With 3 pixels off in 100 x 100 the share is 0.0003, which passes if `shareOff` is at least
    // that.
    const double share = off / (double) (actual.getWidth() * actual.getHeight());
    if (share <= tolerance.shareOff)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << off << " pixels (" << share * 100.0 << " %) differ by more than "
                                         << tolerance.channel << " (worst " << worst << "); at most "
                                         << tolerance.shareOff * 100.0 << " % may";
}

::testing::AssertionResult matchesGolden (const juce::Image& image, const juce::String& suite,
                                          const juce::String& name, GoldenTolerance tolerance)
{
    const auto golden = juce::File (QM_SOURCE_DIR).getChildFile ("tests").getChildFile (suite).getChildFile ("golden").getChildFile (name + ".png");
    // Update mode needs exactly "1". It overwrites the golden and succeeds without comparing
    // anything.
    if (const char* update = std::getenv ("QM_UPDATE_GOLDEN"); update != nullptr && juce::String (update) == "1")
    {
        if (! writePng (image, golden))
            return ::testing::AssertionFailure() << "cannot write " << golden.getFullPathName();
        return ::testing::AssertionSuccess();
    }
    // A missing or unreadable file gives an invalid image, not an error.
    const auto expected = juce::ImageFileFormat::loadFrom (golden);
    if (! expected.isValid())
        return ::testing::AssertionFailure() << "no golden " << golden.getFullPathName()
                                             << "; run with QM_UPDATE_GOLDEN=1 to write it";
    juce::Image difference;
    auto result = sameWithin (image, expected, tolerance, &difference);
    if (! result)
    {
        // Actual and expected pictures are kept side by side, outside the source folder, so a
        // failed run leaves the goldens untouched.
        const auto folder = shotsFolder().getChildFile ("golden-failures").getChildFile (suite);
        writePng (image, folder.getChildFile (name + "-actual.png"));
        writePng (expected, folder.getChildFile (name + "-expected.png"));
        // Stays invalid when the sizes differ, as no comparison was painted then.
        if (difference.isValid())
            writePng (difference, folder.getChildFile (name + "-diff.png"));
        result << "; pictures in " << folder.getFullPathName();
    }
    return result;
}
} // namespace qmtest
