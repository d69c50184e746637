#pragma once

#include "face/ToneModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace face
{
/** The large drawn picture inside a console editor. Its static art is painted once into an
    image at the screen's pixel scale and blitted on every paint; only the live parts are drawn
    each time. It draws on the console's 1672 x 941 stage and takes no clicks (the console
    handles them), nor do its children. */
class Picture : public juce::Component
{
public:
    static constexpr int stageWidth = 1672;
    static constexpr int stageHeight = 941;

    Picture();
    ~Picture() override;

    void paint (juce::Graphics& g) final;

    /** The colour the console fills behind the picture. */
    virtual juce::Colour backdropColour() const;
    /** Paints the static art, in stage units, into the cache (scale is the pixel scale). */
    virtual void paintArt (juce::Graphics& g, float scale) = 0;
    /** Runs right after paintArt, still into the cache. */
    virtual void paintArtOver (juce::Graphics& g, float scale);
    /** Runs after the cached art is drawn, on every paint. */
    virtual void paintLive (juce::Graphics& g);
    /** What to repaint when the history state changes: the whole picture unless a subclass
        draws it in one place. */
    virtual juce::Rectangle<int> historyArea() const;
    /** Changed by a subclass whenever its static art must be painted again. */
    virtual int artRevision() const;

    /** Takes the channel's tone model; an equal one changes nothing, another drops the cache. */
    void setToneModel (const ToneModel& model);
    /** Takes the history state; only a change repaints, and only historyArea. */
    void setHistory (bool undoable, bool redoable, int active);
    /** Takes which of the tone model's keys are lit (by their place in keyRows); a change
        repaints the live layer only, the cached art stays. */
    void setLitKeys (const std::array<bool, 8>& lit);

    /** The static art alone (paintArt, not paintArtOver) at a scale, for exports: a fresh
        cleared image of the stage's size times the scale. */
    juce::Image renderStage (float scale);

    bool canUndo = false;
    bool canRedo = false;
    int activeRegister = 0; ///< the register shown now (0 = A)
    ToneModel toneModel;
    /** Whether each key of the tone model (by its place in keyRows) is lit now. */
    std::array<bool, 8> litKeys {};
    /** True only while the static art is being painted. */
    bool paintingArt = false;

protected:
    juce::Image cache;
    float cacheScale = 0.0f;
    int cacheRevision = 0;

private:
    juce::Image paintStage (float scale, bool withOver);

    JUCE_DECLARE_NON_COPYABLE (Picture)
};

/** The undo glyph of the pictures' history keys (an arc with an arrow head), `size` its
    radius; `mirrored` gives the redo glyph. */
void paintHistoryArrow (juce::Graphics& g, juce::Point<float> centre, float size, bool mirrored, juce::Colour colour);
} // namespace face
