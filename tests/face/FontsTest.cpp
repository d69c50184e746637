/*
 * Checks that the typefaces built into the program load and are shared, and that a bold default
 * font stands in where there is none. Loading is tested first, with good, corrupt and empty data,
 * then the fonts made from a typeface or from null. Last, the look and feel must map default fonts
 * to the same shared typefaces.
 */
#include "face/Fonts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST (Fonts, CompiledInTypefacesLoadOnceAndFallBackToBold)
{
    const auto plate = face::typeface();
    // An assertion that ends the test, because the lines below dereference the pointer.
    ASSERT_NE (plate, nullptr);
    EXPECT_EQ (plate.get(), face::typeface().get()) << "one typeface for the process";
    EXPECT_TRUE (plate->getName().startsWith ("DejaVu"));
    EXPECT_EQ (face::embedded (face::Embedded::mono)->getName(), "DejaVu Sans Mono");

    // Corrupt bytes: no typeface, and the plainer bold font in its place.
    std::vector<char> corrupt (4096, 'x');
    const auto none = face::typefaceFrom (corrupt.data(), corrupt.size());
    EXPECT_EQ (none, nullptr);
    EXPECT_EQ (face::typefaceFrom (nullptr, 0), nullptr);

    // The framework keeps every font height within 0.1 ... 10000, with or without a typeface.
    struct Case
    {
        juce::Typeface::Ptr typeface;
        float asked;
        float expected;
    };
    // Each height is asked for with and without a typeface: 0 is raised to 0.1, 20000 is cut to
    // 10000, and ordinary heights pass unchanged.
    for (const auto& c : { Case { nullptr, 0.0f, 0.1f }, Case { nullptr, 20000.0f, 10000.0f }, Case { nullptr, 16.0f, 16.0f },
                           Case { plate, 0.0f, 0.1f }, Case { plate, 20000.0f, 10000.0f }, Case { plate, 22.0f, 22.0f } })
    {
        SCOPED_TRACE (c.asked);
        const auto f = face::fontOf (c.typeface, c.asked);
        EXPECT_FLOAT_EQ (f.getHeight(), c.expected);
        if (c.typeface == nullptr)
        {
            EXPECT_TRUE (f.isBold());
            EXPECT_EQ (f.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        }
        else
            EXPECT_EQ (f.getTypefacePtr().get(), plate.get());
    }
}

TEST (Fonts, LookAndFeelDrawsTheDefaultFontsInTheCompiledInFaces)
{
    face::LookAndFeel lf;
    using face::Embedded;
    struct Case
    {
        juce::Font font;
        Embedded expected;
    };
    // Compares pointers, not names, so the look and feel must hand out the very object that
    // embedded() returns.
    for (const auto& c : { Case { juce::Font (16.0f), Embedded::sans }, Case { juce::Font (16.0f, juce::Font::bold), Embedded::sansBold },
                           Case { juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, 0), Embedded::mono } })
        EXPECT_EQ (lf.getTypefaceForFont (c.font).get(), face::embedded (c.expected).get()) << c.font.toString();
}
} // namespace
