/*
 * Draws the sky with 2D graphics in two components, one flying a star field and one showing a
 * still picture. In Space, each display refresh calls step, which moves the field by the time
 * elapsed and asks for a repaint; paint then projects the field's stars and clouds around a
 * steered vanishing point. StillSky loads its picture when painted, keeps a copy at device
 * resolution and drops both when hidden.
 */
#include "amps/vintry/Space.h"

#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/Flight.h"

#include <cmath>

namespace vintry
{
namespace
{
double counterSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// For an evenly spread tint, 12 % of stars take the first colour, 6 % the second and the rest the
// third. Warp pulls them all towards one pale blue, by 30 % at warp 0.5.
juce::Colour starColour (float tint, float warp)
{
    const juce::Colour c = tint < 0.12f ? juce::Colour (0xffb79cff) : tint < 0.18f ? juce::Colour (0xffffc89a)
                                                                                   : juce::Colour (0xffe8ecff);
    return c.interpolatedWith (juce::Colour (0xffd6e2ff), warp * 0.6f);
}

const juce::Colour skyFill (0xff010104);
} // namespace

Space::Space() : clock (counterSeconds), vblank (this, [this] { step(); })
{
    setInterceptsMouseClicks (false, false);
    // An opaque component must cover its whole area, which the fillAll at the start of paint does
    // even where the window is smaller.
    setOpaque (true);
}

void Space::setWindow (juce::Rectangle<float> area)
{
    window = area;
    repaint();
}

juce::Rectangle<float> Space::composedArea() const
{
    return window.getWidth() > 0.0f && window.getHeight() > 0.0f ? window : getLocalBounds().toFloat();
}

void Space::step()
{
    if (! isVisible())
        return;
    const double now = clock();
    // 1 / 62 s is about 16.1 ms, so a 60 Hz display steps on each refresh. At 144 Hz the refreshes
    // at 6.9 and 13.9 ms are passed over and the one at 20.8 ms steps, with the full time since
    // the last step.
    if (now - lastStep < 1.0 / 62.0)
        return;
    lastStep = now;
    // The first step has no earlier time to measure from and advances by 0.
    const double dt = lastTime > 0.0 ? std::clamp (now - lastTime, 0.0, 0.05) : 0.0;
    lastTime = now;
    field.step ((float) dt, drive, steer);
    repaint();
}

void Space::paint (juce::Graphics& g)
{
    const auto area = composedArea();
    const float w = area.getWidth(), h = area.getHeight(), hw = w / 2.0f;
    const float cx = area.getX() + hw, cy = area.getY() + h / 2.0f;
    const float fx = cx + field.smoother[1] * 0.75f * h;
    const float warp = warpOf (field.speed);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff070616), fx, cy, skyFill, fx - hw, area.getY(), true));
    g.fillAll();

    // The backdrop is already down; clouds, glow and stars are drawn through this turn about the
    // vanishing point.
    const auto turn = juce::AffineTransform::rotation (-0.19198623f * field.smoother[2], fx, cy);
    g.addTransform (turn);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto& nebulae = StarField::nebulae();
    for (const auto& cloud : field.clouds)
    {
        const auto& image = nebulae[(size_t) cloud.image];
        if (! image.isValid())
            continue;
        // The cloud is 0.7 of the window's width at phase 0, 1.5 at 0.5 and would be 3.9 at 1.
        const float scale = (cloud.phase * cloud.phase * 3.2f + 0.7f) * w / (float) image.getWidth();
        const float x = fx + hw * cloud.slide + w * cloud.xOffset * 0.35f * cloud.phase;
        const float y = cy + w * cloud.yOffset * 0.35f * cloud.phase;
        // Opacity is zero at both ends of the phase, where the field swaps the image and resets
        // the slide.
        g.setOpacity (std::sin (cloud.phase * juce::MathConstants<float>::pi) * 0.8f);
        // The image is centred on the origin first, so that it turns and grows about its middle
        // before it is moved into place.
        g.drawImageTransformed (image, juce::AffineTransform::translation (-0.5f * (float) image.getWidth(), -0.5f * (float) image.getHeight())
                                           .rotated (cloud.angle * 0.15f)
                                           .scaled (scale)
                                           .translated (x, y));
    }
    g.setOpacity (1.0f);

    if (warp > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffcfc4ff).withAlpha (warp * 0.35f), fx, cy,
                                                 juce::Colours::transparentBlack, fx + 1.4f * h, cy, true));
        g.fillAll();
    }

    const float brightBack = std::clamp (field.speed / 1.6f, 0.0f, 1.0f) * 0.1f + 0.03f;
    const float streakAlpha = warp * 0.5f + 0.35f;
    const auto bounds = getLocalBounds().toFloat().expanded (4.0f);
    starsPainted = 0;
    for (const auto& star : field.stars)
    {
        // The division is sound because StarField::step respawns a star once its z is 0.03 or
        // less.
        const juce::Point<float> head (star.x / star.z * hw + fx, star.y / star.z * hw + cy);
        // Culling needs the point as it lands on screen, but drawing uses head itself, since the
        // context already applies the turn. The margin of 4 covers the largest dot, which is under
        // 3.1 across.
        const auto turned = head.transformedBy (turn);
        if (turned.x < bounds.getX() || turned.x > bounds.getRight() || turned.y < bounds.getY() || turned.y > bounds.getBottom())
            continue;
        const float p = ease ((star.z - 1.0f) / -0.12f) * std::clamp ((1.0f - star.z) * 1.35f, 0.0f, 1.0f);
        const auto colour = starColour (star.tint, warp);
        const float q = (1.0f - star.z) * (1.0f - star.z) * 2.6f + 0.5f;
        // The tail is where the star stood brightBack seconds ago at the present speed and drift,
        // undoing StarField::step. At speed 0.8 that is 0.08 s, or 0.064 further back in z.
        const float back = star.z + brightBack * field.speed;
        const juce::Point<float> tail ((star.x + brightBack * field.drift) / back * hw + fx, star.y / back * hw + cy);
        ++starsPainted;
        g.setColour (colour.withMultipliedAlpha (streakAlpha * p));
        g.drawLine ({ tail, head }, q * 0.8f);
        g.setColour (colour.withMultipliedAlpha (p));
        g.fillEllipse (head.x - q / 2.0f, head.y - q / 2.0f, q, q);
    }
}

StillSky::StillSky()
{
    setInterceptsMouseClicks (false, false);
    setOpaque (true);
}

void StillSky::setChannel (int newChannel)
{
    if (newChannel == channel)
        return;
    channel = newChannel;
    repaint();
}

void StillSky::paint (juce::Graphics& g)
{
    g.fillAll (skyFill);
    if (channel != loadedChannel)
    {
        picture = stillSkyPicture (channel);
        // Recorded even if the picture came back invalid, so a failed load is not tried again on
        // each paint. The scaled copy belongs to the old channel and goes too.
        loadedChannel = channel;
        scaled = {};
    }
    if (! picture.isValid())
        return;
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt (s * (float) getWidth()), h = juce::roundToInt (s * (float) getHeight());
    if (w < 1 || h < 1)
        return;
    if (! scaled.isValid() || scaled.getWidth() != w || scaled.getHeight() != h)
    {
        scaled = picture.rescaled (w, h, juce::Graphics::highResamplingQuality);
        ++resamples;
    }
    // The picture's corner on the device grid, so each of its pixels covers one device pixel.
    float dx = 0.0f, dy = 0.0f;
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
    {
        juce::AffineTransform toTop;
        for (auto* c = static_cast<juce::Component*> (this); c != top; c = c->getParentComponent())
            toTop = toTop.followedBy (c->getTransform());
        // s already includes the component transforms, so dividing by their scale leaves device
        // pixels per unit of the top component. With s 1.5, no transforms and origin x 10.5, the
        // corner lies at 15.75 and dx is 0.25.
        const float units = std::sqrt (std::abs (toTop.getDeterminant()));
        const float k = s / (units > 0.0f ? units : 1.0f);
        const auto origin = top->getLocalPoint (this, juce::Point<float>());
        dx = (float) juce::roundToInt (k * origin.x) - k * origin.x;
        dy = (float) juce::roundToInt (k * origin.y) - k * origin.y;
    }
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (scaled, { dx / s, dy / s, (float) w / s, (float) h / s });
}

void StillSky::visibilityChanged()
{
    if (isVisible())
        return;
    // Frees the images; loadedChannel -1 makes the next paint load again even for the same
    // channel.
    picture = {};
    scaled = {};
    loadedChannel = -1;
}
} // namespace vintry
