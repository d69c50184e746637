/*
 * Draws the clickable brand and opens web links. Pointer events go through inside, which decides
 * on hover, cursor and click, and a release over the brand passes its link to openLink, which
 * checks it before a launcher or the browser gets it. Painting, hit testing and width share the
 * same measures, markSize and textStart, so a change to the layout must keep them in step.
 */
#include "appkit/ui/Brand.h"

#include "face/Theme.h"
#include "face/BrandPlate.h"

namespace mirelka::appkit
{
namespace
{
// Made on first use and empty until a test sets it, which is how openLink knows to use the
// browser.
LinkLauncher& launcher()
{
    static LinkLauncher instance;
    return instance;
}

juce::Font fontOf (const juce::Typeface::Ptr& typeface, float heightPx)
{
    if (typeface == nullptr)
        return juce::Font (heightPx);
    juce::Font f (typeface);
    f.setHeight (heightPx);
    return f;
}
} // namespace

void setLinkLauncherForTests (LinkLauncher replacement)
{
    launcher() = std::move (replacement);
}

bool openLink (const juce::String& address)
{
    // Only web pages: the address comes from product data, and a browser handed a file or a
    // script address would open or run it.
    const auto scheme = address.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    const juce::URL url (address);
    // The scheme alone would let "https:page" through, so the "://" and a host are required as
    // well.
    if ((scheme != "http" && scheme != "https") || ! address.containsIgnoreCase ("://") || url.getDomain().isEmpty()
        || address.containsAnyOf (" \t\r\n\"<>"))
        return false;
    if (launcher())
        launcher() (url);
    else
        url.launchInDefaultBrowser();
    return true;
}

float TwoLineBrand::markSize() const
{
    return 0.86f * (float) getHeight();
}

// Room for the square logo, a gap of 6, the mark and a gap of 14. At height 50 the mark is 43 wide
// and the texts start at 113.
float TwoLineBrand::textStart() const
{
    return markSize() + (float) getHeight() + 6.0f + 14.0f;
}

juce::Font TwoLineBrand::nameFont() const
{
    return fontOf (typeface, nameHeight);
}

juce::Font TwoLineBrand::bylineFont() const
{
    return fontOf (typeface, bylineHeight);
}

float TwoLineBrand::preferredWidth() const
{
    return textStart() + nameFont().getStringWidthFloat (name) + 14.0f + bylineFont().getStringWidthFloat (byline) + 8.0f;
}

// The two areas match the washes in paint, with a gap of 2 between them: for texts at 113, the
// mark's area ends at 105 and the texts' begins at 107. The text area is bandHeight tall, not the
// full height.
bool TwoLineBrand::inside (juce::Point<float> p) const
{
    const float x0 = textStart();
    const bool mark = p.x >= 0.0f && p.x < x0 - 8.0f && p.y >= 0.0f && p.y < (float) getHeight();
    const bool texts = p.x >= x0 - 6.0f && p.x < preferredWidth() && p.y >= 0.0f && p.y < (float) bandHeight;
    return mark || texts;
}

bool TwoLineBrand::hitTest (int x, int y)
{
    return inside ({ (float) x, (float) y });
}

void TwoLineBrand::track (juce::Point<float> p)
{
    const bool now = inside (p);
    setMouseCursor (now ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints on a change alone, as this runs for each pointer move.
    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
}

void TwoLineBrand::mouseEnter (const juce::MouseEvent& e)
{
    track (e.position);
}

void TwoLineBrand::mouseMove (const juce::MouseEvent& e)
{
    track (e.position);
}

void TwoLineBrand::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

void TwoLineBrand::mouseUp (const juce::MouseEvent& e)
{
    // The component that was pressed also gets the release after a drag off it, so the position is
    // tested again.
    if (inside (e.position))
        openLink (link);
}

void TwoLineBrand::paint (juce::Graphics& g)
{
    const float h = (float) getHeight(), m = markSize(), x0 = textStart();
    const auto nameF = nameFont(), bylineF = bylineFont();
    const float nameWidth = nameF.getStringWidthFloat (name);
    if (hovered)
    {
        g.setColour (ui::theme::accent.withAlpha ((juce::uint8) 0x24));
        g.fillRoundedRectangle (0.0f, 0.0f, x0 - 8.0f, h, 8.0f);
        g.fillRoundedRectangle (x0 - 6.0f, 0.0f, preferredWidth() - (x0 - 6.0f), (float) bandHeight, 8.0f);
    }
    if (logo != nullptr)
        logo->drawWithin (g, { 4.0f, 2.0f, h - 4.0f, h - 4.0f }, juce::RectanglePlacement::centred, 1.0f);

    const juce::Point<float> centre { h + 6.0f + m / 2.0f, h / 2.0f };
    drawBrandPlate (g, centre.x, centre.y, m, hovered);
    if (bass)
    {
        // Ring measures are given for a mark of 40 and scaled: at 43 the radius is about 9.
        const float k = m / 40.0f, radius = 8.4f * k;
        g.setColour (ui::theme::accentLight);
        g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, 1.6f * k);
    }

    // Centres the name in the band: with a band of 34, ascent 20 and descent 6 the baseline is 17
    // + 7 = 24. The byline sits on the same line.
    const float baseline = (float) bandHeight / 2.0f + (nameF.getAscent() - nameF.getDescent()) / 2.0f;
    g.setFont (nameF);
    g.setColour (hovered ? juce::Colours::white : juce::Colour (0xffeef0f6));
    g.drawSingleLineText (name, juce::roundToInt (x0), juce::roundToInt (baseline));

    auto bylineColour = ui::theme::accent;
    if (hovered)
    {
        // Lightens a channel by keeping about 77% of its distance from 255, so 155 becomes 179 and
        // 255 stays put.
        const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255 - (int) ((float) (255 - c) * 0.7692308f)); };
        bylineColour = juce::Colour (lift (bylineColour.getRed()), lift (bylineColour.getGreen()), lift (bylineColour.getBlue()),
                                     bylineColour.getAlpha());
    }
    g.setFont (bylineF);
    g.setColour (bylineColour);
    g.drawSingleLineText (byline, juce::roundToInt (x0 + nameWidth + 14.0f), juce::roundToInt (baseline));
}
} // namespace mirelka::appkit
