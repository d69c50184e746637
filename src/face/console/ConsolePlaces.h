#pragma once

#include "face/RowPlace.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace face
{
/** Where a console amp puts the standard parts on its 1672 x 941 design stage, with a few
    scales, flags and texts. An amp's place builder starts from these defaults and writes only
    what it uses; everything not named below starts empty, 0, false or null. */
struct ConsolePlaces
{
    juce::Rectangle<float> drive;
    /** The strip of up to six tone knobs. */
    RowPlace knobRow;
    /** A tone knob's side at row scale 1. */
    float knobSize = 0.0f;
    float knobNameY = 0.0f;
    /** Added to knobNameY: the 28-unit name boxes are centred there. */
    float knobNameDrop = 5.0f;
    float knobNamePx = 16.0f;
    /** Centres of the HIGHPASS and LOWPASS keys. */
    std::array<juce::Point<float>, 2> keys {};
    float keySize = 34.0f;
    /** 0 takes keySize. */
    float keyWidth = 0.0f;
    float keyHeight = 0.0f;
    RowPlace selectorRow;
    float selectorPlateLeft = 0.0f;
    float selectorPlateRight = 0.0f;
    /** 0 or less: no plate behind the selector keys. */
    float selectorPlateHeight = 0.0f;
    /** 0 or less: 12 units above the keys. */
    float selectorNameYOver = 0.0f;
    float selectorNameYUnder = 0.0f;
    float selectorNameWidth = 120.0f;
    bool selectorNamesAlternate = false;
    bool selectorNamesOnKeys = false;
    /** Centres of the undo, redo and register A to D keys where keyRects is empty. */
    std::array<juce::Point<float>, 6> holes {};
    float holeKeySize = 40.0f;
    std::array<juce::Rectangle<float>, 6> keyRects {};
    bool effectsShown = true;
    bool filterKeysShown = true;
    /** Reverb mix, delay mix and cabinet plate sliders, and their legends. */
    std::array<juce::Rectangle<float>, 3> sliders {};
    std::array<juce::Rectangle<float>, 3> sliderNames {};
    float sliderCapAngle = juce::MathConstants<float>::halfPi;
    float sliderCapLength = 0.0f;
    float faderCapLength = 0.0f;
    float faderCapSquash = 1.0f;
    juce::Rectangle<float> inMeter;
    juce::Rectangle<float> inFader;
    juce::Rectangle<float> outMeter;
    juce::Rectangle<float> outFader;
    int meterDots = 0;
    float meterDotSize = 0.0f;
    float lampDot = 0.0f;
    juce::Rectangle<float> tuner;
    /** Input clip, output clip, gate and limiter lamps. */
    std::array<juce::Rectangle<float>, 4> lamps {};
    /** The emblem's clickable face, a polygon. */
    std::vector<juce::Point<float>> emblemFace;
    juce::Rectangle<float> emblemMark;
    juce::Rectangle<float> version;
    juce::Rectangle<float> load;
    juce::Rectangle<float> memory;
    juce::Rectangle<float> preset;
    juce::Rectangle<float> gateDoor;
    juce::Rectangle<float> limiterDoor;
    float gateDoorAngle = 0.0f;
    float limiterDoorAngle = 0.0f;
    bool doorsFit = false;
    const char* limiterLabel = "LIMITER";
    /** 11 px of the design at 1672/1024. */
    float readingPx = 17.9609375f;
    bool readingsFit = false;
    /** Alpha 0: the default colour. */
    juce::Colour readingColour;
    juce::Colour versionColour;
    bool presetNamed = false;
    bool tunerStrip = false;
    juce::Point<float> tunerPivot;
    /** Above 0: the tuner has a dial. */
    float tunerReach = 0.0f;
    float tunerSweep = 0.0f;
    juce::Rectangle<float> tunerWindow;
    bool tunerClickMenu = false;

    /** Calls visit (name, field) for every field, in their order: for the art tool and tests. */
    template <typename Record, typename Visit>
    static void forEachField (Record& p, Visit&& visit)
    {
        visit ("drive", p.drive);
        visit ("knobRow", p.knobRow);
        visit ("knobSize", p.knobSize);
        visit ("knobNameY", p.knobNameY);
        visit ("knobNameDrop", p.knobNameDrop);
        visit ("knobNamePx", p.knobNamePx);
        visit ("keys", p.keys);
        visit ("keySize", p.keySize);
        visit ("keyWidth", p.keyWidth);
        visit ("keyHeight", p.keyHeight);
        visit ("selectorRow", p.selectorRow);
        visit ("selectorPlateLeft", p.selectorPlateLeft);
        visit ("selectorPlateRight", p.selectorPlateRight);
        visit ("selectorPlateHeight", p.selectorPlateHeight);
        visit ("selectorNameYOver", p.selectorNameYOver);
        visit ("selectorNameYUnder", p.selectorNameYUnder);
        visit ("selectorNameWidth", p.selectorNameWidth);
        visit ("selectorNamesAlternate", p.selectorNamesAlternate);
        visit ("selectorNamesOnKeys", p.selectorNamesOnKeys);
        visit ("holes", p.holes);
        visit ("holeKeySize", p.holeKeySize);
        visit ("keyRects", p.keyRects);
        visit ("effectsShown", p.effectsShown);
        visit ("filterKeysShown", p.filterKeysShown);
        visit ("sliders", p.sliders);
        visit ("sliderNames", p.sliderNames);
        visit ("sliderCapAngle", p.sliderCapAngle);
        visit ("sliderCapLength", p.sliderCapLength);
        visit ("faderCapLength", p.faderCapLength);
        visit ("faderCapSquash", p.faderCapSquash);
        visit ("inMeter", p.inMeter);
        visit ("inFader", p.inFader);
        visit ("outMeter", p.outMeter);
        visit ("outFader", p.outFader);
        visit ("meterDots", p.meterDots);
        visit ("meterDotSize", p.meterDotSize);
        visit ("lampDot", p.lampDot);
        visit ("tuner", p.tuner);
        visit ("lamps", p.lamps);
        visit ("emblemFace", p.emblemFace);
        visit ("emblemMark", p.emblemMark);
        visit ("version", p.version);
        visit ("load", p.load);
        visit ("memory", p.memory);
        visit ("preset", p.preset);
        visit ("gateDoor", p.gateDoor);
        visit ("limiterDoor", p.limiterDoor);
        visit ("gateDoorAngle", p.gateDoorAngle);
        visit ("limiterDoorAngle", p.limiterDoorAngle);
        visit ("doorsFit", p.doorsFit);
        visit ("limiterLabel", p.limiterLabel);
        visit ("readingPx", p.readingPx);
        visit ("readingsFit", p.readingsFit);
        visit ("readingColour", p.readingColour);
        visit ("versionColour", p.versionColour);
        visit ("presetNamed", p.presetNamed);
        visit ("tunerStrip", p.tunerStrip);
        visit ("tunerPivot", p.tunerPivot);
        visit ("tunerReach", p.tunerReach);
        visit ("tunerSweep", p.tunerSweep);
        visit ("tunerWindow", p.tunerWindow);
        visit ("tunerClickMenu", p.tunerClickMenu);
    }
};
} // namespace face
