#include "amps/ostrel/Layout.h"

namespace ostrel
{
juce::Rectangle<float> Layout::keyFrame() const noexcept
{
    const float half = frameCell() / 2.0f;
    const float left = keyCentres[2].x - half - capLeft, right = keyCentres[5].x + half + capRight;
    return { left, keyCentres[2].y - frameHeight / 2.0f, right - left, frameHeight };
}

juce::Path Layout::windscreenOutline() const
{
    juce::Path p;
    p.startNewSubPath (windscreenCorners[0]);
    for (size_t i = 1; i < windscreenCorners.size(); ++i)
        p.lineTo (windscreenCorners[i]);
    p.closeSubPath();
    return p;
}

namespace
{
using P = juce::Point<float>;
using R = juce::Rectangle<float>;

// The row of four selector keys sits one frame cell apart under the first tone knobs.
void placeKeyRow (Layout& l, float y)
{
    const float cell = l.frameCell();
    for (int k = 0; k < 4; ++k)
        l.keyCentres[(size_t) k + 2] = { l.toneKnob.centre.x + cell * (float) k, y };
    l.keyCentres[0] = { 1500.0f, y };
    l.keyCentres[1] = { 1580.0f, y };
}

// Tamsel's dashboard: the glass fills the top of the stage but for a roof strip holding the
// history and register toggles; the screen, lever, drive, turbo and tone knobs sit in a row
// below it, faders and the wiper keys underneath.
Layout makeTamsel()
{
    Layout l;
    l.windscreen = { 0, 0, 1672, 418 };
    l.windscreenCorners = { P (0, 0), P (836, 0), P (1672, 0), P (1672, 418), P (836, 418), P (0, 418) };
    l.roof = { 632, 0, 370, 56 };
    l.screen = { 20, 440, 270, 256 };
    l.header = { 30, 450, 250, 44 };
    l.picture = { 30, 500, 250, 186 };
    l.speedHud = { 1050, 58, 140, 56 };
    l.filmBox = { 30, 450, 250, 236 };
    l.filmOnPicture = 1.0f;
    l.learnGlass = { 30, 500, 250, 186 };

    l.driveKnob = { P (732.7f, 624.5f), 90.8f, 3.0f, 160.0f };
    l.toneKnob = { P (1217.1f, 589.4f), 44.2f, 2.2f, 76.0f };
    l.tonePitch = 82.5f;
    l.driveY = 508.5f;
    l.tonesY = 648.0f;
    l.namePx = 16.0f;
    l.socketSize = 80.0f;

    placeKeyRow (l, 712.0f);
    l.keySize = 40.0f;
    l.claimedKeys = { 4, 5 };
    l.capLeft = 16.0f;
    l.capRight = 16.0f;
    l.frameHeight = 56.0f;
    l.signSize = 50.0f;
    l.onKeys = true;
    l.overY = 680.0f;
    l.underY = 748.0f;
    l.keyRoom = 90.0f;

    l.holes = { P (678.2f, 30.4f), P (732.9f, 30.2f), P (811.8f, 30.4f), P (866.7f, 30.2f), P (922.2f, 30.0f), P (976.7f, 30.3f) };
    l.toggleRing = 11.5f;
    l.markOffset = 27.0f;

    l.plate = { 410, 520, 130, 220 };
    l.leverBox = { 410, 440 };
    l.slotX = 463.0f;
    l.notchX = 489.0f;
    l.slot = { 455, 570, 16, 152 };
    // One notch a gear, spread down the whole slot: three gears here and on Kelbry.
    l.notches = { 587.5f, 646.1f, 704.7f };
    l.leverWidth = 44.0f;
    l.leverHeight = 120.0f;
    l.collarSink = 10.0f;

    l.turbo = { P (1031.5f, 643.3f), 62.0f, P (1031.5f, 596.0f) };
    l.learn = { P (327.5f, 577.5f), 42.0f, 11.5f };
    l.wiperKeys = { P (930, 890), P (990, 890), P (1050, 890), P (1110, 890) };
    l.wiperKeySize = 42.0f;

    l.gateFader = { 1180, 790, 220, 44 };
    l.limiterFader = { 1420, 790, 220, 44 };
    l.faderCap = 30.0f;
    l.faderInset = 12.0f;
    l.faderWidth = 0.7f;
    l.faderScale = 1.0f;
    l.inFader = { 40, 770, 240, 40 };
    l.inMeter = { 40, 816, 240, 10 };
    l.outFader = { 40, 860, 240, 40 };
    l.outMeter = { 40, 906, 240, 10 };
    l.sliders = { R (560, 790, 130, 36), R (710, 790, 130, 36), R (860, 790, 130, 36) };
    l.sliderNames = { R (560, 830, 130, 24), R (710, 830, 130, 24), R (860, 830, 130, 24) };
    l.sliderCapLength = 30.0f;
    l.lamps = { R (300, 779, 22, 22), R (300, 869, 22, 22), R (1180, 756, 18, 18), R (1420, 756, 18, 18) };
    l.inName = { 160, 752 };
    l.outName = { 160, 842 };
    l.nameGlow = 0.4f;

    l.emblem = { 1330, 446, 200, 80 };
    l.platePoints = { P (1330, 456), P (1430, 446), P (1530, 456), P (1530, 516), P (1480, 526), P (1380, 526), P (1330, 516) };
    l.plateColours = { juce::Colour (0xffa29fb0), juce::Colour (0xff5e5b6c), juce::Colour (0xffd8d2ee) };
    l.plateRadius = 6.0f;
    l.poweredBy = { 1555, 880 };
    l.maker = { 1555, 905 };
    l.makerGlow = 0.5f;

    l.patchCentre = { 327.5f, 661.5f };
    l.patchSource = { 301.5f, 603.0f };
    l.patchWidth = 52.0f;
    l.patchHalfHeight = 33.0f;
    l.patchDiameter = 52.0f;
    return l;
}

// Ostrel's and Kelbry's dashboards rise into the glass at its sides, so the history and
// register toggles sit on the panel; neither has wipers, searchlights or a hidden key.
Layout withoutTamselExtras (Layout l, float sideY, float middleY)
{
    l.windscreenCorners = { P (0, 0), P (836, 0), P (1672, 0), P (1672, sideY), P (836, middleY), P (0, sideY) };
    l.roof = {};
    l.holes = { P (590, 452), P (645, 452), P (745, 452), P (800, 452), P (855, 452), P (910, 452) };
    l.claimedKeys = { -1, -1 };
    l.wiperKeys = {};
    l.wiperKeySize = 0.0f;
    l.signSize = 48.0f;
    l.onKeys = false;
    l.over = { true, true, false, false, false, false };
    l.patchCentre = {};
    l.patchSource = {};
    l.patchWidth = l.patchHalfHeight = l.patchDiameter = 0.0f;
    return l;
}

Layout makeOstrel()
{
    auto l = withoutTamselExtras (makeTamsel(), 390.0f, 418.0f);
    l.speedHud = { 766, 60, 140, 56 };
    // Two gears, crunch and hi-gain, at the ends of the slot.
    l.notches = { 587.5f, 704.7f };
    return l;
}

Layout makeKelbry()
{
    auto l = withoutTamselExtras (makeTamsel(), 404.0f, 380.0f);
    l.speedHud = {};
    l.makerGlow = 0.0f;
    l.plateColours = { juce::Colour (0xffe0e0e0), juce::Colour (0xffa4a4a4), juce::Colour (0xffe6e6e6) };
    return l;
}
} // namespace

const Layout& tamselLayout()
{
    static const Layout layout = makeTamsel();
    return layout;
}

const Layout& ostrelLayout()
{
    static const Layout layout = makeOstrel();
    return layout;
}

const Layout& kelbryLayout()
{
    static const Layout layout = makeKelbry();
    return layout;
}
} // namespace ostrel
