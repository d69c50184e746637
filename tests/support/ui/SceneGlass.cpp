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
    return {};
}
} // namespace qmtest
