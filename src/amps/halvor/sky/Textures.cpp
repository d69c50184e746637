/*
 * Computes the sky's lookup textures on the CPU, and works out pixel rectangles and alpha bounds
 * for pictures. The glory starts in mie::intensities, which sums a Mie series per angle;
 * gloryTable adds those results over droplet radii and rescales them per colour. The two noise
 * textures sample tiling noises whose periods match the sampled span, then normalise chosen
 * channels once all texels are written. Colour and noise values become bytes through textureByte.
 */
#include "amps/halvor/sky/Textures.h"

#include "amps/halvor/sky/Cockpit.h"
#include "amps/halvor/sky/Math.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace halvor
{
namespace
{
constexpr double pi = 3.141592653589793;
} // namespace

std::uint8_t textureByte (double v)
{
    // NaN has to be caught first: std::clamp would hand it through, and converting NaN to an
    // integer is undefined.
    if (std::isnan (v))
        return 0;
    return (std::uint8_t) std::clamp (math::round (255.0 * v), 0.0, 255.0);
}

namespace mie
{
std::vector<double> intensities (double x, double m, std::span<const double> angles)
{
    std::vector<double> out (angles.size(), 0.0);
    // Written as negated comparisons so that a NaN x or m fails them too; the result is then NaN
    // at all angles, which textureByte turns into 0.
    if (! (x > 0.0) || ! std::isfinite (x) || ! (m > 0.0) || ! std::isfinite (m))
    {
        std::fill (out.begin(), out.end(), std::nan (""));
        return out;
    }
    const int terms = (int) math::round (x + 4.05 * std::cbrt (x) + 2.0);
    const double mx = m * x;
    // The logarithmic derivative D_n(m x), downwards from zero well above the last term. Its
    // error from the zero start is damped only above m x, over a stretch that grows as
    // (m x)^(1/3), so the start is 15 terms above the series length taken at |m x| as well:
    // 15 above |m x| alone still leaves 1e-5 in the intensities at x = 60.
    const double reach = std::fabs (mx) + 4.05 * std::cbrt (std::fabs (mx)) + 2.0;
    const int start = (int) math::round (std::max ((double) terms, reach) + 15.0);
    std::vector<double> D ((std::size_t) start + 1, 0.0);
    // Filled from the top because the recurrence is stable downwards; run upwards, rounding errors
    // would grow once n passes m x.
    for (int n = start; n > 0; --n)
        D[(std::size_t) n - 1] = n / mx - 1.0 / (D[(std::size_t) n] + n / mx);

    using complex = std::complex<double>;
    std::vector<complex> a ((std::size_t) terms + 1), b ((std::size_t) terms + 1);
    // Seeds of orders −1 and 0 for the Riccati-Bessel functions; the first pass makes psi = sin x
    // / x − cos x, which is order 1.
    double psiPrev = math::cos (x), psi = math::sin (x);
    double chiPrev = -math::sin (x), chi = math::cos (x);
    for (int n = 1; n <= terms; ++n)
    {
        const double psiNext = (2.0 * n - 1.0) / x * psi - psiPrev;
        const double chiNext = (2.0 * n - 1.0) / x * chi - chiPrev;
        psiPrev = psi;
        psi = psiNext;
        chiPrev = chi;
        chi = chiNext;
        const complex xi (psi, -chi), xiPrev (psiPrev, -chiPrev);
        const double da = D[(std::size_t) n] / m + n / x;
        const double db = m * D[(std::size_t) n] + n / x;
        a[(std::size_t) n] = (da * psi - psiPrev) / (da * xi - xiPrev);
        b[(std::size_t) n] = (db * psi - psiPrev) / (db * xi - xiPrev);
    }

    for (std::size_t j = 0; j < angles.size(); ++j)
    {
        const double mu = math::cos (angles[j]);
        // Angular functions of orders 0 and 1. The first pass gives tau = mu and piNext = 3 mu,
        // the values for n = 1 and n = 2.
        double piPrev = 0.0, piN = 1.0;
        complex s1, s2;
        for (int n = 1; n <= terms; ++n)
        {
            const double tau = n * mu * piN - (n + 1) * piPrev;
            const double weight = (2.0 * n + 1.0) / (n * (n + 1.0));
            s1 += weight * (a[(std::size_t) n] * piN + b[(std::size_t) n] * tau);
            s2 += weight * (a[(std::size_t) n] * tau + b[(std::size_t) n] * piN);
            const double piNext = ((2.0 * n + 1.0) * mu * piN - (n + 1.0) * piPrev) / n;
            piPrev = piN;
            piN = piNext;
        }
        out[j] = (std::norm (s1) + std::norm (s2)) / 2.0;
    }
    return out;
}
} // namespace mie

Texture gloryTable()
{
    constexpr int count = 64;
    std::array<double, count> angles {};
    for (int j = 0; j < count; ++j)
        angles[(std::size_t) j] = pi - (j / 63.0) * 40.0 * pi / 180.0;

    // Droplet radii of a gamma distribution (effective radius 1.2, variance 0.07), summed per
    // wavelength of red, green and blue.
    constexpr double wavelengths[3] { 0.65, 0.55, 0.45 };
    std::array<std::array<double, count>, 3> curves {};
    for (int c = 0; c < 3; ++c)
    {
        auto& acc = curves[(std::size_t) c];
        for (double r = 0.6; r <= 2.0; r += 0.01)
        {
            // The gamma distribution's constants follow from radius 1.2 and variance 0.07: 1 /
            // (1.2 · 0.07) = 250 / 21 and 1 / 0.07 − 3 = 79 / 7.
            const double w = math::exp (-250.0 / 21.0 * r) * std::pow (r, 79.0 / 7.0);
            const double x = 2.0 * pi * r / wavelengths[c];
            const auto intensity = mie::intensities (x, 1.45, angles);
            for (int j = 0; j < count; ++j)
                acc[(std::size_t) j] += w * intensity[(std::size_t) j] / (x * x) * (r * r);
        }
        // Stretches the colour's curve so its largest value is 1 and its last texel 0, which lets
        // the glory end without a step at 40°. Values below the last one are floored at 0, and a
        // factor common to the whole curve cancels.
        const double largest = *std::max_element (acc.begin(), acc.end());
        const double edge = acc[count - 1];
        for (auto& v : acc)
            v = std::max ((v - edge) / (largest - edge), 0.0);
    }

    Texture t { count, std::vector<std::uint8_t> (count * 4) };
    for (int j = 0; j < count; ++j)
    {
        const double r = curves[0][(std::size_t) j], g = curves[1][(std::size_t) j], b = curves[2][(std::size_t) j];
        t.bytes[4 * (std::size_t) j + 0] = textureByte (r);
        t.bytes[4 * (std::size_t) j + 1] = textureByte (g);
        t.bytes[4 * (std::size_t) j + 2] = textureByte (b);
        t.bytes[4 * (std::size_t) j + 3] = textureByte ((r + g + b) / 3.0);
    }
    return t;
}

Texture noise3Texture()
{
    constexpr int side = 40;
    Texture t { side, std::vector<std::uint8_t> ((std::size_t) side * side * side * 4) };
    std::size_t at = 0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k)
            {
                // Dividing by side and not side − 1 keeps the tiling exact: texel 40 would fall on
                // 3.0, the same point as texel 0. z takes the outermost loop, since x must run
                // fastest.
                const double z = 3.0 * i / side, y = 3.0 * j / side, x = 3.0 * k / side;
                // A coordinate's factor times 3 must equal the period passed, as 4 · 3 = 12 and 2
                // · 3 = 6 here; otherwise opposite faces would not meet.
                const double cells = 0.4 * noise::cells3 (4 * x, 4 * y, 4 * z, 12, 2119851083u)
                                     + 0.6 * noise::cells3 (2 * x, 2 * y, 2 * z, 6, 2119851080u);
                t.bytes[at++] = textureByte (noise::fbm3 (x, y, z, 3, 3, 2119851052u) * 0.5 + 0.5);
                t.bytes[at++] =
                    textureByte (0.7 * cells + 0.3 * (noise::fbm3 (2 * x, 2 * y, 2 * z, 2, 6, 2119851114u) * 0.5 + 0.5));
                t.bytes[at++] =
                    textureByte (noise::fbm3 (8 * x / 3, 8 * y / 3, 8 * z / 3, 3, 8, 2119851140u) * 0.5 + 0.5);
                t.bytes[at++] = textureByte (noise::gradient3 (x, y, z, 3, 2119851174u) * 0.5 + 0.5);
            }
    noise::normalise (t.bytes, { 0, 1, 2, 3 }, 0.2);
    return t;
}

Texture noise2Texture()
{
    constexpr int side = 256;
    Texture t { side, std::vector<std::uint8_t> ((std::size_t) side * side * 4) };
    std::size_t at = 0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
        {
            const double y = 4.0 * i / side, x = 4.0 * j / side;
            t.bytes[at++] = textureByte (noise::fbm2 (x, y, 5, 4, 2119851037u) * 0.5 + 0.5);
            t.bytes[at++] = textureByte (noise::fbm2 (x + 1.7, y + 0.3, 5, 4, 2138642810u) * 0.5 + 0.5);
            // Ridges: 1 where the noise crosses zero, falling to 0 at about ±0.4545, past which
            // textureByte clamps.
            t.bytes[at++] = textureByte (1.0 - 2.2 * std::fabs (noise::fbm2 (2 * x, 2 * y, 4, 8, 2034179900u)));
            t.bytes[at++] = textureByte (noise::fbm2 (4 * x, 4 * y, 4, 16, 2129760754u) * 0.5 + 0.5);
        }
    // Channel 2 is left out, so its ridges keep the levels written above.
    noise::normalise (t.bytes, { 0, 1, 3 }, 0.2);
    return t;
}

std::array<Rect, 2> drumWindows (double width)
{
    const double scale = width / 1672.0;
    std::array<Rect, 2> out;
    for (std::size_t i = 0; i < drums.size(); ++i)
    {
        const Drum& d = drums[i];
        // The margin of 4 is added before scaling, so at width 836, half the stage's, it becomes 2
        // pixels.
        const double x0 = d.centreX - d.width / 2 - 4, y0 = d.centreY - d.height / 2 - 4;
        const double x1 = d.centreX + d.width / 2 + 4, y1 = d.centreY + d.height / 2 + 4;
        out[i] = { x0 * scale, y0 * scale, (x1 - x0) * scale, (y1 - y0) * scale };
    }
    return out;
}

namespace
{
void include (Bounds& b, int x, int y)
{
    if (b.empty)
    {
        b = { false, x, y, x, y };
        return;
    }
    b.x0 = std::min (b.x0, x);
    b.x1 = std::max (b.x1, x);
    b.y1 = y; // rows come top to bottom
}

bool inside (const Rect& r, int x, int y)
{
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}
} // namespace

AlphaBounds alphaBounds (const std::uint8_t* rgba, int width, int height, std::span<const Rect> excluded)
{
    AlphaBounds out;
    if (rgba == nullptr || width <= 0 || height <= 0)
        return out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::uint8_t alpha = rgba[((std::size_t) y * (std::size_t) width + (std::size_t) x) * 4 + 3];
            if (alpha != 0)
                include (out.opaque, x, y);
            // A pixel of alpha 128 counts in both bounds. The excluded rectangles affect
            // seeThrough alone and are searched just for pixels that aren't fully opaque.
            if (alpha != 255
                && std::none_of (excluded.begin(), excluded.end(), [&] (const Rect& r) { return inside (r, x, y); }))
                include (out.seeThrough, x, y);
        }
    return out;
}
} // namespace halvor
