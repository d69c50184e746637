/*
 * Describes the Vintry console to the shared face::Console as plain data. vintryPlaces says where
 * things sit, mostly copied from the layout constants, and vintryLook says which pictures, texts
 * and colours they are drawn with. Neither keeps any state, so each call fills a fresh struct.
 */
#include "amps/vintry/EditorPlaces.h"

#include "amps/vintry/Layout.h"
#include "face/Art.h"
#include "face/Theme.h"

namespace vintry
{
face::Console::Places vintryPlaces()
{
    namespace l = layout;
    face::Console::Places p;
    p.drive = l::driveKnob;
    p.knobRow.area = l::toneRow;
    p.knobRow.pitch = l::tonePitch;
    p.knobRow.itemWidth = l::toneCell;
    p.knobRow.minScale = 0.59f;
    p.knobSize = l::toneKnobSize;
    p.knobNameY = 394.0f;
    // Equal to wordPx in Cockpit.cpp, so the knob names match the larger panel words; change the
    // two together.
    p.knobNamePx = 21.2265625f;

    p.keys = l::filterKeys;
    p.keySize = l::keySize;
    p.keyWidth = l::filterKeyWidth;
    p.keyHeight = l::filterKeyHeight;
    p.selectorRow = selectorRow();
    // Both heights are the same, so the selector's names have one place in either case.
    p.selectorNameYOver = 588.5f;
    p.selectorNameYUnder = 588.5f;

    // The history buttons keep no rectangles: each is a default-sized square on its spot.
    p.holes = l::historySpots;
    p.sliders = l::sliderFrames;
    for (int i = 0; i < 3; ++i)
        p.sliderNames[(size_t) i] = sliderLegend (i);
    p.inMeter = l::inMeter;
    p.inFader = l::inFader;
    p.outMeter = l::outMeter;
    p.outFader = l::outFader;
    p.tuner = l::tunerStrip;
    p.lamps = l::lamps;
    p.emblemFace.assign (l::badgeOutline.begin(), l::badgeOutline.end());
    p.emblemMark = l::badgeMark;
    p.version = { 1372.0f, 797.0f, 124.0f, 30.0f };
    p.load = l::loadLegend;
    p.memory = l::memoryLegend;
    p.preset = { 168.0f, 797.0f, 140.0f, 30.0f };
    p.gateDoor = { 25.0f, 791.5f, 100.0f, 28.0f };
    p.limiterDoor = { 1545.5f, 791.5f, 100.0f, 28.0f };
    return p;
}

// The look holds pointers into art, not copies, so the set must outlive it. A picture that failed
// to load still gives a valid pointer, to a null image.
face::Console::Look vintryLook (const CockpitArt& art)
{
    face::Console::Look look;
    look.knobDrive = &art.knobDrive;
    look.drivePointer = { 0.32f, 0.76f, 0.068f };
    look.knobTone = &art.knobTone;
    look.tonePointer = { 0.335f, 0.7f, 0.076f };
    // One picture serves both the sliders and the faders.
    look.sliderCap = &art.faderCap;
    look.faderCap = &art.faderCap;
    for (size_t i = 0; i < look.lamps.size(); ++i)
        look.lamps[i] = &art.lamps[i];
    // Both texts are looked up with the same folder name and override variable as the pictures.
    look.mark = art::readText (artFolderName, "mark.svg", artDirVariable);
    look.midiMap = art::readText (artFolderName, "midi.txt", artDirVariable);
    look.handLight = {};
    look.words = ui::theme::plateText;
    look.values = ui::theme::text;
    look.state = ui::theme::hot;
    look.edge = {};
    look.leastAlpha = 0.0f;
    look.shade = {};
    look.weight = 0.0f;
    // The badge's own violet, a shade off the palette's accent.
    look.emblemLamp = juce::Colour (0xff9a7aff);
    return look;
}

// The shared set lasts until the program ends, so the pointers in this look stay good.
face::Console::Look vintryLook() { return vintryLook (cockpitArt()); }
} // namespace vintry
