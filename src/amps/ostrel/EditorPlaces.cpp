/*
 * Turns a skin into the two structs the console is set up from: placesFor copies or derives the
 * stage geometry from the skin's layout, and lookFor gathers pictures, the mark and colours from
 * the skin and its art set. Neither function keeps state of its own. The look holds addresses of
 * pictures inside the art set, so that set must outlive it.
 */
#include "amps/ostrel/EditorPlaces.h"

#include "amps/ostrel/ArtSet.h"
#include "face/MakerLogo.h"
#include "face/Theme.h"

#include <algorithm>

namespace ostrel
{
face::Console::Places placesFor (const Skin& skin)
{
    const auto& l = *skin.layout;
    face::Console::Places p;
    p.drive = juce::Rectangle<float> (l.driveKnob.knob, l.driveKnob.knob).withCentre (l.driveKnob.centre);

    // The tone knobs' strip: first to last centre, half a socket wider each side, a socket tall.
    const float socket = l.socketSize;
    p.knobRow.area = juce::Rectangle<float>::leftTopRightBottom (l.toneCentre (0).x - socket / 2.0f, l.toneKnob.centre.y - socket / 2.0f,
                                                                 l.toneCentre (5).x + socket / 2.0f, l.toneKnob.centre.y + socket / 2.0f);
    p.knobRow.pitch = l.tonePitch;
    p.knobRow.itemWidth = l.toneKnob.knob;
    p.knobSize = l.toneKnob.knob;
    p.knobNameY = l.tonesY;
    p.knobNamePx = l.namePx;

    p.keys = { l.keyCentres[0], l.keyCentres[1] };
    p.keySize = l.keySize;
    // The selector keys sit one frame cell apart inside the key frame, in the cells the
    // searchlight keys leave free: a selector centred over the whole frame would lie under them.
    const float cell = l.frameCell();
    // Candidates are keys 2 to 5, since 0 and 1 are the filter keys. Claimed keys are trimmed from
    // the two ends only: Tamsel claims 4 and 5, so last drops to 3 and the row covers keys 2 and
    // 3.
    size_t first = 2, last = 5;
    // Layouts without searchlight keys hold -1 here, which matches no index, so all four cells
    // stay in the row.
    const auto claimed = [&l] (size_t k) { return std::find (l.claimedKeys.begin(), l.claimedKeys.end(), (int) k) != l.claimedKeys.end(); };
    while (first < last && claimed (first))
        ++first;
    while (last > first && claimed (last))
        --last;
    // Half a cell beyond the outer centres gives a width of one cell per key, which agrees with
    // the pitch set below.
    p.selectorRow.area = juce::Rectangle<float>::leftTopRightBottom (l.keyCentres[first].x - cell / 2.0f, l.keyCentres[2].y - l.keySize / 2.0f,
                                                                     l.keyCentres[last].x + cell / 2.0f, l.keyCentres[2].y + l.keySize / 2.0f);
    p.selectorRow.pitch = cell;
    p.selectorRow.itemWidth = l.keySize;
    p.selectorPlateLeft = l.capLeft;
    p.selectorPlateRight = l.capRight;
    p.selectorPlateHeight = l.frameHeight;
    p.selectorNameYOver = l.overY;
    p.selectorNameYUnder = l.underY;
    p.selectorNameWidth = l.keyRoom;
    p.selectorNamesOnKeys = l.onKeys;

    p.holes = l.holes;
    p.holeKeySize = 2.0f * l.toggleRing;
    p.sliders = l.sliders;
    p.sliderNames = l.sliderNames;
    p.sliderCapLength = l.sliderCapLength;
    p.faderCapLength = l.faderCap;
    p.inFader = l.inFader;
    p.outFader = l.outFader;
    p.inMeter = l.inMeter;
    p.outMeter = l.outMeter;
    p.lamps = l.lamps;
    p.lampDot = l.lamps[0].getWidth();
    p.emblemFace.assign (l.platePoints.begin(), l.platePoints.end());
    p.emblemMark = l.emblem;
    // The tuner reads out on the navigation screen's monitor.
    p.tuner = l.picture;
    return p;
}

face::Console::Look lookFor (const Skin& skin)
{
    // Must stay a reference: the look stores addresses of these pictures, and a local copy would
    // leave them dangling on return.
    const auto& art = artSetFor (skin);
    face::Console::Look look;
    look.knobDrive = &art.knobDrive;
    look.drivePointer = { 0.3f, 0.66f, 0.06f };
    look.knobTone = &art.knobTone;
    look.tonePointer = { 0.3f, 0.64f, 0.07f };
    look.sliderCap = &art.sliderCap;
    look.faderCap = &art.faderCap;
    for (size_t i = 0; i < look.lamps.size(); ++i)
        look.lamps[i] = &art.lamps[i];
    look.mark = markSvg (skin);
    if (look.mark.isEmpty())
        look.mark = mirelka::appkit::makerLogoSvg();
    look.midiMap = skin.midiMap;
    // The cast selects the 0 to 255 overload; 0xcc is 204, an opacity of 0.8.
    look.handLight = ui::theme::hot.withAlpha ((juce::uint8) 0xcc);
    look.words = juce::Colour (skin.words);
    look.values = juce::Colour (skin.values);
    look.state = juce::Colour (skin.state);
    look.edge = juce::Colour (skin.edge);
    look.leastAlpha = skin.leastAlpha;
    look.shade = juce::Colour (skin.shade);
    look.weight = skin.weight;
    look.emblemLamp = juce::Colour (skin.screwPlate ? skin.plateLamp : skin.emblemLamp);
    return look;
}
} // namespace ostrel
