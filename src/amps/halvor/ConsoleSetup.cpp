/*
 * Fills in the look and the layout that the console base needs, and creates the editor once its
 * main picture is known to exist. consoleLook joins shared art, inks and text files, while
 * consolePlaces overrides entries of a default-constructed layout with fixed stage coordinates.
 * Both return fresh values, but the look holds pointers into the art that editorArt keeps for the
 * whole process.
 */
#include "amps/halvor/ConsoleSetup.h"

#include "amps/halvor/CorvaneArt.h"
#include "amps/halvor/HalvorEditor.h"
#include "face/MakerLogo.h"
#include "face/Theme.h"

namespace halvor
{
namespace
{
constexpr juce::uint32 accent = ::ui::theme::argb::hot, creamInk = 0xffefe4c9, ink = 0xff120a05, textShadow = 0x99000000;
// The accent at 80 %: faders and the lever's press ring.
constexpr juce::uint32 faderAccent = ::ui::theme::argb::withAlpha (accent, 0xcc);
// One text height for the cabin's legends and labels: 13 px of the design at 1672/1024.
constexpr float legendPx = 21.2265625f;

// Main and text share one colour here; fields not set below, such as dim, keep the defaults of
// face::Ink.
face::Ink inkOf (juce::uint32 main, juce::uint32 shadow)
{
    face::Ink i;
    i.main = juce::Colour (main);
    i.text = juce::Colour (main);
    i.accent = juce::Colour (accent);
    i.shadow = juce::Colour (shadow);
    return i;
}

// A key drawn w x h about its centre keeps 3 units clear of its art on every side.
juce::Rectangle<float> keyBounds (float cx, float cy, float w, float h)
{
    // An 80 × 36 key becomes 74 × 30 about the same centre.
    return { cx - w / 2.0f + 3.0f, cy - h / 2.0f + 3.0f, w - 6.0f, h - 6.0f };
}
} // namespace

face::Ink darkInk() { return inkOf (ink, 0x00000000); }
face::Ink lightInk() { return inkOf (creamInk, textShadow); }

face::ConsoleLook consoleLook()
{
    // Has to be a reference to the shared instance: the look stores addresses of its images, which
    // would dangle if they pointed into a local copy.
    const auto& art = editorArt();
    face::ConsoleLook l;
    l.knobDrive = &art.knobDrive;
    l.drivePointer = { 0.3f, 0.66f, 0.06f };
    l.knobTone = &art.knobTone;
    l.tonePointer = { 0.3f, 0.64f, 0.07f };
    l.sliderCap = &art.faderCap;
    l.faderCap = &art.faderCap;
    // The lamps draw without art.
    l.lamps = { &art.none, &art.none, &art.none, &art.none };
    l.mark = mirelka::appkit::makerLogoSvg();
    l.midiMap = midiText();
    l.handLight = juce::Colour (faderAccent);
    const auto i = lightInk();
    l.words = i.main;
    l.values = i.text;
    l.state = i.accent;
    l.shade = i.shadow;
    l.emblemLamp = juce::Colour (0x00000000);
    return l;
}

// Positions are absolute stage units, and several belong together, so moving one part usually
// means moving its neighbours.
face::ConsolePlaces consolePlaces()
{
    face::ConsolePlaces p;
    p.drive = juce::Rectangle<float> (97.0f, 97.0f).withCentre ({ 485.33334f, 843.0f });
    p.knobRow.area = { 572.0f, 805.0f, 468.0f, 76.0f };
    p.knobRow.pitch = 88.0f;
    p.knobRow.itemWidth = 76.0f;
    p.knobRow.minScale = 0.7f;
    p.knobRow.spread = false;
    p.knobRow.evenly = true;
    p.knobSize = 63.0f;
    p.knobNameY = 773.0f;
    p.knobNameDrop = 0.0f;
    p.knobNamePx = legendPx;

    const float keyX[] = { 1232.0f, 1322.0f, 1399.0f, 1463.0f, 1527.0f, 1591.0f };
    // The first two keys are wide and the other four narrow, giving rectangles of 74 × 30 and 48 ×
    // 30 after the margin. keyX needs one entry per pass.
    for (size_t k = 0; k < 6; ++k)
    {
        p.holes[k] = { keyX[k], 707.0f };
        const float w = k < 2 ? 80.0f : 54.0f;
        p.keyRects[k] = keyBounds (keyX[k], 707.0f, w, 36.0f);
    }
    p.holeKeySize = 30.0f;
    p.effectsShown = false;
    p.filterKeysShown = false;
    p.sliderNames[2] = { 1279.0f, 819.0f, 150.0f, 96.0f };
    p.faderCapLength = 16.0f;
    p.faderCapSquash = 0.5f;
    // Meters and faders mirror about the middle of the 1672 stage: the meter centres are 104 and
    // 1568, the fader centres 72 and 1600, and each pair adds up to 1672.
    p.inMeter = { 99.0f, 793.0f, 10.0f, 80.0f };
    p.inFader = { 52.0f, 789.0f, 40.0f, 88.0f };
    p.outMeter = { 1563.0f, 793.0f, 10.0f, 80.0f };
    p.outFader = { 1580.0f, 789.0f, 40.0f, 88.0f };
    p.lampDot = 7.0f;
    p.tuner = { 117.0f, 610.0f, 300.0f, 135.0f };
    // The first two lamps are centred on the meters at x = 104 and 1568, and start 6 units below
    // the meters' lower edge at 873.
    p.lamps = { juce::Rectangle<float> { 98.0f, 879.0f, 12.0f, 12.0f }, { 1562.0f, 879.0f, 12.0f, 12.0f }, { 48.0f, 901.0f, 12.0f, 12.0f }, { 1544.0f, 901.0f, 12.0f, 12.0f } };
    p.version = { 782.0f, 36.0f, 108.0f, 20.0f };
    p.load = { 1298.0f, 28.0f, 66.0f, 20.0f };
    p.memory = { 1184.0f, 28.0f, 104.0f, 20.0f };
    p.preset = { 268.0f, 25.0f, 220.0f, 26.0f };
    p.limiterLabel = "";
    p.readingPx = legendPx;
    p.readingsFit = true;
    p.readingColour = juce::Colour (creamInk);
    p.versionColour = juce::Colour (creamInk);
    p.presetNamed = true;
    p.tunerStrip = true;
    // The pivot sits below the tuner's lower edge at 745, on the shared centre line of the tuner
    // and its window: 117 + 150 and 232 + 35 are both 267.
    p.tunerPivot = { 267.0f, 770.0f };
    p.tunerReach = 141.0f;
    p.tunerSweep = 0.6981317f; // 40 degrees either way
    p.tunerWindow = { 232.0f, 687.0f, 70.0f, 44.0f };
    p.tunerClickMenu = true;
    return p;
}

juce::AudioProcessorEditor* makeEditor (AmpProcessor& processor)
{
    // Checked before anything is constructed, so a missing picture costs no half-built editor.
    // Otherwise the caller receives a new object to own.
    if (! dashboardExists())
        return nullptr;
    return new HalvorEditor (processor);
}
} // namespace halvor
