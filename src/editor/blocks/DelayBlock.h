#pragma once

#include "appkit/SharedTimer.h"
#include "editor/widgets/BlockFrame.h"
#include "editor/widgets/ClickTarget.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/VoicingSelector.h"
#include "processor/EditorView.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The DELAY panel: the time's division or FREE in the header, opening the time menu; a Mix
    fader, the Reps, Dark and Offset knobs, the time field with, in the standalone program, a
    TAP button; and a picture of the echoes, one bar per repeat at its time, as tall as it will
    sound, darker as the dark setting takes more away and brighter the louder the input was
    when it was sent. A right click on the picture offers the place before or after the
    cabinet. Message thread. */
class DelayBlock : public BlockFrame, private mirelka::appkit::SharedTimer
{
public:
    /** The panel over the processor's delay parameters and published delay readings; the
        processor outlives it. */
    explicit DelayBlock (EditorView processor);
    ~DelayBlock() override;

    /** The echoes' picture; the panel draws it and answers its menu. */
    class CombView : public juce::Component
    {
    public:
        ~CombView() override;
        std::function<void (juce::Graphics&, juce::Rectangle<float>)> onPaint;
        std::function<void()> onMenu;
        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
    };

    /** The time as text: dragged up or down, or typed after a double click. */
    class NumberField : public juce::Component
    {
    public:
        ~NumberField() override;
        /** The text shown. */
        std::function<juce::String()> text;
        /** Told of a drag: phase 0 press, 1 drag, 2 release, and the distance dragged up in px. */
        std::function<void (int, float)> onDrag;
        /** Told of a text entered with Return. */
        std::function<void (const juce::String&)> onTyped;

        /** Opens a fresh editor over the field holding the text up to its first space. */
        void beginEdit();
        /** Takes the editor away; it is deleted on a later turn of the message loop. */
        void endEdit();
        /** The editor while typing, else null. */
        juce::TextEditor* textEditor() const noexcept { return editor.get(); }
        bool isHovered() const noexcept { return hover; }

        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        std::unique_ptr<juce::TextEditor> editor;
        bool hover = false;
    };

    /** The standalone program's tap tempo key, a click target that draws itself: onClick is
        the tap, taken from a left press while enabled; it flashes on each tap. */
    class TapButton : public ClickTarget
    {
    public:
        ~TapButton() override;
        /** 0..1: 1 on a tap, fading on the panel's ticks. */
        float flash = 0.0f;

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
    };

    /** Ticks of input level kept for the picture: about 8.5 s at 33 ms. */
    static constexpr int levelCount = 256;
    using LevelRing = std::array<float, levelCount>;
    /** The most repeats drawn. */
    static constexpr int maxEchoes = 24;

    /** What the picture draws from: the delay's glided time and offset in ms and the
        repeats, dark and mix parameters in their own units. */
    struct Readings
    {
        float timeMs = 350.0f, offsetMs = 0.0f, repeats = 35.0f, dark = 45.0f, mix = 0.0f;
    };
    /** One repeat's bar, and its ghost for the held-back side when the offset shows. */
    struct Echo
    {
        juce::Rectangle<float> bar, ghost;
        juce::Colour colour, ghostColour;
        /** Ticks since the repeat was sent, and the level it was sent at. */
        int ticksBack = 0;
        float sentLevel = 0.0f;
    };
    /** The picture's geometry: the dry bar, then the repeats until they fade or run out. */
    struct Comb
    {
        float spanMs = 0.0f, left = 0.0f, width = 0.0f, base = 0.0f;
        juce::Rectangle<float> dry;
        juce::Colour dryColour;
        std::array<Echo, maxEchoes> echoes {};
        int count = 0;
        bool ghosts = false;
    };
    /** The picture for the area from the readings and the level ring whose newest entry is at
        newest. Allocates nothing. */
    static Comb combOf (juce::Rectangle<float> area, const Readings& readings, const LevelRing& levels, int newest) noexcept;
    /** The ring's index p ticks before index i, always inside the ring. */
    static int ringIndex (int i, int p) noexcept;

    /** The readings the picture shows now. */
    Readings readings() const;
    /** The level history and the index of its newest entry. */
    const LevelRing& levelHistory() const noexcept { return levels; }
    int newestLevel() const noexcept { return levelIndex; }
    /** One tick's level into the history, through the falling hold. */
    void noteLevel (float level) noexcept;

    /** delay_sync is on. */
    bool synced() const;
    /** Synced, following the host's tempo, and the host reports one. */
    bool followingHost() const;
    /** The time field's text. */
    juce::String timeText() const;
    /** Shows the sync state: selector, TAP and the layout. */
    void refresh();
    /** Opens the time menu at the selector. */
    void showTimeMenu();
    /** The TAP button's tap. */
    void tap();
    /** The clock of the taps, ms; tests set their own. */
    std::function<double()> tapClock;

    VoicingSelector& timeSelector() noexcept { return selector; }
    Knob& mixFader() noexcept { return mix; }
    Knob& repsKnob() noexcept { return reps; }
    Knob& darkKnob() noexcept { return dark; }
    Knob& offsetKnob() noexcept { return offset; }
    CombView& picture() noexcept { return comb; }
    NumberField& timeField() noexcept { return field; }
    TapButton& tapButton() noexcept { return tapKey; }
    /** The host tempo the time field shows; -1 before the first showing tick. */
    float shownHostTempo() const noexcept { return shownHostBpm; }

    /** The 33 ms tick; tests call it by hand. */
    void timerCallback() override;
    void layoutBody (juce::Rectangle<int> body) override;

private:
    juce::RangedAudioParameter* parameter (const char* id) const;
    float plain (const char* id, float otherwise) const;
    void endTapGroup();
    void chooseTime (int result);
    void dragTime (int phase, float distance);
    void typedTime (const juce::String& text);
    void showPlaceMenu();
    void paintComb (juce::Graphics& g, juce::Rectangle<float> area);

    float shownHostBpm = -1.0f;
    std::vector<double> intervals;
    double lastTapMs = 0.0;
    bool tapping = false;
    bool tapGroupOpen = false;
    EditorView view;
    VoicingSelector selector;
    Knob mix, reps, dark, offset;
    CombView comb;
    NumberField field;
    TapButton tapKey;
    float dragStart = 0.0f;
    juce::ParameterAttachment* dragTarget = nullptr;
    float dragStep = 0.0f;
    LevelRing levels {};
    int levelIndex = 0;
    /** The comb as last drawn, in whole pixels and 8-bit colours: count, dry bar, then four per repeat. */
    using CombShown = std::array<std::uint32_t, 3 + 4 * maxEchoes>;
    CombShown combShown {};
    float heldLevel = 0.0f;
    std::unique_ptr<juce::SliderParameterAttachment> mixAttachment, repsAttachment, darkAttachment, offsetAttachment;
    std::unique_ptr<juce::ParameterAttachment> syncAttachment, divisionAttachment, bpmAttachment, timeAttachment,
        hostTempoAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayBlock)
};
