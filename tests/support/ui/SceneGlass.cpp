#include "support/ui/SceneGlass.h"

#include <algorithm>
#include <cmath>

namespace qmtest
{
double hueOf (double r, double g, double b)
{
    const double top = std::max ({ r, g, b }), low = std::min ({ r, g, b }), range = top - low;
    if (range <= 0.0)
        return 0.0;
    if (top == r)
        return 60.0 * std::fmod ((g - b) / range + 6.0, 6.0);
    if (top == g)
        return 60.0 * ((b - r) / range + 2.0);
    return 60.0 * ((r - g) / range + 4.0);
}

namespace
{
/** The mean absolute step in brightness between pixels 4 apart along the rows of the area, on
    a 3-pixel grid: about 0 for a smooth gradient, more for clouds. */
double rowTexture (const juce::Image& grab, juce::Rectangle<int> area)
{
    double sum = 0.0;
    int n = 0;
    const auto brightness = [&] (int x, int y) {
        const auto c = grab.getPixelAt (x, y);
        return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0;
    };
    for (int y = area.getY(); y < area.getBottom(); y += 3)
        for (int x = area.getX(); x + 4 < area.getRight(); x += 3, ++n)
            sum += std::abs (brightness (x, y) - brightness (x + 4, y));
    return n > 0 ? sum / n : 0.0;
}
} // namespace

double glassTopBrightness (const juce::Image& grab, juce::Rectangle<int> glass)
{
    glass = glass.getIntersection (grab.getBounds()).reduced (2);
    const auto top = glass.withHeight (std::max (2, glass.getHeight() / 8));
    double sum = 0.0;
    int n = 0;
    for (int y = top.getY(); y < top.getBottom(); y += 2)
        for (int x = top.getX(); x < top.getRight(); x += 2, ++n)
        {
            const auto c = grab.getPixelAt (x, y);
            sum += (c.getRed() + c.getGreen() + c.getBlue()) / 3.0;
        }
    return n > 0 ? sum / n : 0.0;
}

std::string worldInGlass (const juce::Image& grab, juce::Rectangle<int> glass, const juce::String& product)
{
    glass = glass.getIntersection (grab.getBounds()).reduced (2);
    if (glass.getWidth() < 20 || glass.getHeight() < 16)
        return "no glass in the grab";
    // The means of the top and bottom eighths of the glass's rows, and the top's dark share.
    const int band = std::max (2, glass.getHeight() / 8);
    double top[3] {}, bottom[3] {}, darkTop = 0.0;
    int n = 0;
    for (int y = 0; y < band; ++y)
        for (int x = glass.getX(); x < glass.getRight(); x += 2, ++n)
        {
            const auto t = grab.getPixelAt (x, glass.getY() + y), b = grab.getPixelAt (x, glass.getBottom() - 1 - y);
            const double tc[3] { (double) t.getRed(), (double) t.getGreen(), (double) t.getBlue() };
            const double bc[3] { (double) b.getRed(), (double) b.getGreen(), (double) b.getBlue() };
            for (int i = 0; i < 3; ++i)
            {
                top[i] += tc[i] / (band * ((glass.getWidth() + 1) / 2));
                bottom[i] += bc[i] / (band * ((glass.getWidth() + 1) / 2));
            }
            darkTop += std::max ({ tc[0], tc[1], tc[2] }) < 24.0;
        }
    darkTop /= n;
    const auto said = [&] (const char* what) {
        return std::string (what) + " (top " + std::to_string ((int) top[0]) + ", " + std::to_string ((int) top[1]) + ", "
               + std::to_string ((int) top[2]) + "; bottom " + std::to_string ((int) bottom[0]) + ", " + std::to_string ((int) bottom[1])
               + ", " + std::to_string ((int) bottom[2]) + "; dark top " + std::to_string (darkTop) + ")";
    };
    if (product == "KelbryAmp")
    {
        // The Ice: a black sky (stars, perhaps Jupiter) over bright, blue-white ground.
        if (darkTop < 0.4)
            return said ("no black sky at the glass's top");
        if (bottom[0] + bottom[1] + bottom[2] < 3 * 120.0 || bottom[2] + 4.0 < bottom[0])
            return said ("no bright blue-white ice at the glass's bottom");
    }
    else if (product == "OstrelAmp")
    {
        // The Plains: a warm sky between the horizon's (0.87, 0.64, 0.44) and the zenith's
        // (0.50, 0.33, 0.27), red over green over blue.
        if (! (top[0] > top[1] + 15.0 && top[1] > top[2] + 10.0 && top[0] > 110.0) || darkTop > 0.05)
            return said ("no warm Plains sky at the glass's top");
    }
    else if (product == "TamselAmp")
    {
        // The Titan: an orange haze whose hues lie between the zenith's (62, 36, 18) and the
        // horizon's (206, 138, 64), about 25 to 31 degrees, and well saturated; the "1993"
        // view has neither.
        const double high = std::max ({ top[0], top[1], top[2] }), low = std::min ({ top[0], top[1], top[2] });
        const double hue = hueOf (top[0], top[1], top[2]);
        if (hue < 15.0 || hue > 40.0 || (high - low) / std::max (1.0, high) < 0.35)
            return said ("no orange Titan haze at the glass's top");
    }
    else if (product == "CorvaneAmp")
    {
        // The Corvane sky: orange cloud (hue about 20 in the storm, 35 in the calm, both well
        // saturated) whose rows near the top are textured, a step of about 2 between pixels 4
        // apart; the painted sky's gradient has about 0 there and the "1993" view's haze under 1.
        const double high = std::max ({ top[0], top[1], top[2] }), low = std::min ({ top[0], top[1], top[2] });
        const double hue = hueOf (top[0], top[1], top[2]);
        if (darkTop > 0.05 || hue < 10.0 || hue > 45.0 || (high - low) / std::max (1.0, high) < 0.3)
            return said ("no orange Corvane cloud at the glass's top");
        const double texture = rowTexture (grab, glass.withHeight (band));
        if (texture < 1.3)
            return said (("a smooth sky at the glass's top, texture " + std::to_string (texture)).c_str());
    }
    return {};
}
} // namespace qmtest
