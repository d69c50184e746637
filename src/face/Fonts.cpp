#include "face/Fonts.h"

#include "FontData.h"

#include <limits>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace face
{
namespace
{
/** Whether FreeType reads the bytes as a font with a Unicode map. The framework's own loader
    dereferences a face FreeType refused, so bytes must pass here first. */
bool readableFont (const void* data, size_t numBytes)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;
    FT_Face ftFace = nullptr;
    bool ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) numBytes, 0, &ftFace) == 0;
    if (ok)
    {
        ok = ftFace->num_charmaps > 0;
        FT_Done_Face (ftFace);
    }
    FT_Done_FreeType (library);
    return ok;
}
} // namespace

juce::Typeface::Ptr typefaceFrom (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<FT_Long>::max() || ! readableFont (data, numBytes))
        return {};
    auto made = juce::Typeface::createSystemTypefaceFor (data, numBytes);
    // The framework hands back an empty typeface for bytes FreeType cannot read.
    if (made == nullptr || made->getName().isEmpty())
        return {};
    return made;
}

juce::Typeface::Ptr embedded (Embedded which)
{
    static const juce::Typeface::Ptr faces[] = {
        typefaceFrom (fontData::DejaVuSans_ttf, (size_t) fontData::DejaVuSans_ttfSize),
        typefaceFrom (fontData::DejaVuSansBold_ttf, (size_t) fontData::DejaVuSansBold_ttfSize),
        typefaceFrom (fontData::DejaVuSansMono_ttf, (size_t) fontData::DejaVuSansMono_ttfSize),
    };
    return faces[(int) which];
}

juce::Typeface::Ptr typeface()
{
    return embedded (Embedded::sansBold);
}

juce::Font fontOf (juce::Typeface::Ptr typeface, float heightPx)
{
    if (typeface == nullptr)
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", juce::jlimit (0.1f, 10000.0f, heightPx));
    juce::Font f (typeface);
    f.setHeight (heightPx);
    return f;
}

juce::Font font (float heightPx)
{
    return fontOf (typeface(), heightPx);
}

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    juce::Typeface::Ptr mapped;
    if (f.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        mapped = embedded (f.isBold() ? Embedded::sansBold : Embedded::sans);
    else if (f.getTypefaceName() == juce::Font::getDefaultMonospacedFontName())
        mapped = embedded (Embedded::mono);
    return mapped != nullptr ? mapped : juce::LookAndFeel_V4::getTypefaceForFont (f);
}

void useLookAndFeel()
{
    // Never destroyed: the desktop may still name it while the process (or plug-in) unloads.
    static auto* const instance = new LookAndFeel();
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == instance)
        return;
    juce::LookAndFeel::setDefaultLookAndFeel (instance);
    // Fonts looked up before the switch would keep their system faces.
    juce::Typeface::clearTypefaceCache();
}
} // namespace face
