/*
 * Turns layout records, colours, header texts and filter signs into JSON values and images for a
 * web export. navLines does the main work: it asks the given NavHeader for its fit at each
 * channel's speed, so the header must have its final size before the call. The JSON builders
 * return a juce::var that shares ownership of the object, so the local pointer may go.
 */
#include "amps/ostrel/WebExtras.h"

#include "amps/ostrel/Dashboard.h"
#include "amps/ostrel/OstrelEditor.h"
#include "face/WebJson.h"
#include "face/console/ConsoleWeb.h"

#include <algorithm>
#include <cmath>

namespace ostrel
{
namespace
{
juce::DynamicObject::Ptr object() { return new juce::DynamicObject(); }
} // namespace

juce::var pointJson (juce::Point<float> point) { return face::pointJson (point); }

juce::var knobSpotJson (const KnobSpot& spot)
{
    auto o = object();
    o->setProperty ("centre", pointJson (spot.centre));
    o->setProperty ("radius", spot.radius);
    o->setProperty ("width", spot.width);
    o->setProperty ("knob", spot.knob);
    return o.get();
}

juce::var textLookJson (const juce::String& text, float size, float kerning, float centre)
{
    auto o = object();
    o->setProperty ("text", text);
    o->setProperty ("sizeOfHeight", size);
    o->setProperty ("kerning", kerning);
    o->setProperty ("centreYOfHeight", centre);
    return o.get();
}

juce::String colourText (juce::Colour colour) { return face::colourText (colour); }

juce::String colourTextAt (juce::Colour colour, float fraction)
{
    // A fraction of 0.5 gives 127.5, which rounds to 128. The cast to uint8 below picks
    // withAlpha's byte form; a float would be taken as a fraction.
    const int alpha = fraction <= 0.0f ? 0 : fraction >= 1.0f ? 255
                                                              : (int) std::lround (fraction * 255.0f);
    return colourText (colour.withAlpha ((juce::uint8) alpha));
}

int kmhOf (float metresPerSecond) { return face::roundHalfEven (metresPerSecond * 3.6f); }

juce::var navLines (const juce::StringArray& channelNames, bool nameOnHeader, const std::function<float (int, bool)>& speedFor,
                    int detents, const NavHeader& header)
{
    // The turbo speeds set the end of the list below; with no detents this stays 0 and only the
    // text for 0 km/h is listed.
    int fastest = 0;
    for (int g = 1; g <= detents; ++g)
        fastest = std::max (fastest, kmhOf (speedFor (g, true)));

    juce::Array<juce::var> lines;
    for (int c = 0; c < channelNames.size(); ++c)
    {
        // Channels come in pairs, plain then turbo: channel 5 is place 2 with turbo on, and its
        // speed is asked for as gear 3.
        const int place = c / 2;
        const bool turbo = c % 2 != 0;
        const auto gear = OstrelEditor::gearName (place, detents);
        const auto text = nameOnHeader ? channelNames[c].toUpperCase() : juce::String();
        const int kmh = kmhOf (speedFor (place + 1, turbo));
        const auto fit = header.fit (gear, text, kmh);

        juce::Array<juce::var> byKmh;
        juce::String last;
        for (int k = 0; k <= fastest; ++k)
        {
            const auto shown = header.fit (gear, text, k).shown;
            // A text is listed with the first speed that shows it, so the text for a given speed
            // is in the last entry at or below it. The test for 0 forces a first entry even when
            // the text is empty, as last is at the start.
            if (k == 0 || shown != last)
            {
                byKmh.add (juce::Array<juce::var> { k, shown });
                last = shown;
            }
        }

        auto line = object();
        line->setProperty ("place", place);
        line->setProperty ("channel", c);
        line->setProperty ("turbo", turbo);
        line->setProperty ("gear", gear);
        line->setProperty ("text", text);
        line->setProperty ("kmh", kmh);
        line->setProperty ("wanted", fit.wanted);
        line->setProperty ("room", fit.room);
        line->setProperty ("lines", fit.lines);
        line->setProperty ("shown", fit.shown);
        line->setProperty ("shownByKmh", byKmh);
        lines.add (line.get());
    }
    return lines;
}

juce::Image filterSignPicture (const Skin& skin, bool highPass, bool lit)
{
    const float side = skin.layout->signSize;
    // A side of 10.3 gives 20.6, so 21 pixels; the minimum of 1 keeps the image valid for a tiny
    // side.
    const int pixels = std::max (1, (int) std::lround (2.0f * side));
    juce::Image picture (juce::Image::ARGB, pixels, pixels, true);
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    paintFilterSign (g, { 0.0f, 0.0f, side, side }, skin, highPass, lit);
    return picture;
}

bool writeJsonCrLf (const juce::File& file, const juce::var& value) { return face::writeWebJson (file, value); }
} // namespace ostrel
