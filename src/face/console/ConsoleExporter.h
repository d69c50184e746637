#pragma once

#include "face/SpriteWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

namespace face
{
class Console;

/** The web and poster export of a console's face: the cabin picture, the part sprites and the
    document ("places.json"), then the posters of the places the amp poses, and "done.txt" last.
    It reads the console's parts and asks the amp's editor for its additions (webExtras) and its
    shots (writeShot); what it schedules is owned here, and the console owns it, so nothing of an
    export outlives its console. Message thread only. */
class ConsoleExporter
{
public:
    explicit ConsoleExporter (Console& owner);

    /** Where the poster patches of the web export are noted. */
    struct Patch
    {
        juce::String name;
        juce::Rectangle<float> area;
    };

    /** What an amp's webExtras tells the export about its scenery; every export resets it to
        these defaults just before calling webExtras. */
    struct Posing
    {
        /** Places to shoot as posters "poster-0", "poster-1", … */
        int placeCount = 0;
        /** The place the main poster "poster" shows. */
        int posterPlace = 0;
        /** Puts the face and its scene at a place; set whenever placeCount is above 0. */
        std::function<void (int)> pose;
        /** The still picture the amp ships for a place (null for none); set whenever posters are shot. */
        std::function<juce::Image (int)> still;
        /** Asks for the live scene frame of a place, handed to the callback on the message
            thread; empty: the posters use the still alone. */
        std::function<void (int, std::function<void (juce::Image)>)> grabLive;
        /** What a live frame shows, in words. */
        juce::String liveText;
        /** The scenery window on the stage; the main poster and the poster keys need it non-empty. */
        juce::Rectangle<float> window;
        /** Parts hidden while the face is photographed (the scenery view). */
        std::vector<juce::Component*> hiddenParts;
        /** Called with true right before and false right after the face is photographed. */
        std::function<void (bool)> onShot;
    };

    /** How long the posters wait: for a posed place to settle, and at most for a live frame. */
    struct Delays
    {
        int settleMs = 2500;
        int grabTimeoutMs = 10000;
    };

    /** A one-shot delay of the poster sequence: a tick stops the timer, then calls the action. */
    class Delay : public juce::Timer
    {
    public:
        std::function<void()> action;
        void timerCallback() override;
    };

    /** Exports the face for a web page into the folder: the cabin picture, the part sprites and
        the document, then the posters; ends in finish. Returns at once. */
    void exportTo (const juce::File& folder);
    /** Writes "places.json" from the document (when there is one), then "done.txt". */
    void finish (const juce::File& folder);
    /** Step n of the poster places: finishes after the last, else poses place n and shoots
        its poster once it settled. */
    void poseNext (const juce::File& folder, int n);
    /** Takes shot `name` of place n (with its live frame when the amp can grab one, else after
        a null one at once), then calls the completion. */
    void shootPoster (const juce::File& folder, int n, const juce::String& name, std::function<void()> completion);

    /** Writes a single sprite of the export ("sprites/" + name + ".webp", quality 70) and logs
        it in spriteBounds; its relative path, or void when it was not written. */
    juce::var writeSprite (const juce::File& folder, const juce::String& name, const juce::Image& image);
    /** The path of a sprite of that name written in this export, else void. */
    juce::var entryFor (const juce::String& name) const;
    /** Notes the union of the visible parts' bounds under the name, for the posters. */
    void shownBounds (const juce::String& name, std::initializer_list<const juce::Component*> parts);

    /** What the amp says of its scenery: written by its webExtras, read by the posters. */
    Posing& posing() noexcept { return scenery; }
    /** The poster waits; a test shortens them before an export. */
    const Delays& delays() const noexcept { return delaysMs; }
    void setDelays (Delays waits) noexcept { delaysMs = waits; }
    /** The poster patches noted in this export, in order. */
    const std::vector<Patch>& patches() const noexcept { return posterPatches; }
    /** Notes a poster patch of an amp's own (its scenery's parts). */
    void notePatch (const juce::String& name, juce::Rectangle<float> area);
    /** The posters shot in this export (true: with a live frame). */
    const std::map<juce::String, bool>& shots() const noexcept { return shotsTaken; }
    /** Whether poster `name` was shot over a live frame; false when it was not shot. */
    bool shotLive (const juce::String& name) const;
    /** Records shot `name`, with or without its live frame. */
    void noteShot (const juce::String& name, bool live) { shotsTaken[name] = live; }
    /** The poster waits of this export that ran out, in milliseconds, in order. */
    const std::vector<int>& waits() const noexcept { return waited; }
    /** The poster sequence's delays, for a test that fires them itself. */
    juce::Timer& settleTimer() noexcept { return settle; }
    juce::Timer& timeoutTimer() noexcept { return timeout; }

private:
    juce::var faceDocument (const juce::File& folder);
    void addCabin (juce::DynamicObject& doc, const juce::File& folder);
    void addPartPlaces (juce::DynamicObject& doc);
    juce::var emblemLit (const juce::File& folder);
    void addReadingPlaces (juce::DynamicObject& doc);
    juce::var boostLevel();
    juce::var lookDocument();
    juce::var lineupDocument (const juce::File& folder);
    juce::var channelDocument (const juce::File& folder, int channel);
    /** The lineup's cabinets, and the current one's file in `cabinet`. */
    juce::Array<juce::var> cabinetsOf (juce::String& cabinet);
    juce::var channelFace (const juce::File& folder, int channel);
    void notePosterParts();

    std::vector<Patch> posterPatches;
    /** The sprites written in this export. */
    std::vector<SpriteBound> spriteBounds;
    std::map<juce::String, bool> shotsTaken;
    /** The document until it is written. */
    juce::var pendingDocument;
    Posing scenery;
    Delays delaysMs;
    std::vector<int> waited;
    Delay settle, timeout;
    Console& console;
    /** Counts exports, so the steps of an earlier one stop when a new one starts. */
    int generation = 0;
};
} // namespace face
