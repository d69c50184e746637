#pragma once

#include "appkit/SharedTimer.h"
#include "editor/widgets/GripEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

/** One of the flagship's two level columns beside its block strip: IN over the input trim,
    OUT over the output trim. A meter in dB with a falling display, a peak hold, a clip lamp, a
    scale, a guard line (the gate threshold on IN, the limiter ceiling on OUT) and a grip that
    sets the trim between -24 and +24 dB by dragging, typing or a double click. It reads the
    processor's meter and clip flag and clears the flag when its lamp is clicked. Message thread. */
class VolumeColumn : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    enum class Side
    {
        in = 0,
        out = 1
    };

    /** The column's geometry from its size. */
    struct Layout
    {
        juce::Rectangle<float> meter; ///< the meter: y 2, height e
        float e = 0.0f;               ///< the meter's height
        float half = 0.0f;            ///< e / 2
        /** The y of a level in dB (0 at the meter's top, -80 at its bottom). */
        float levelY (float db) const noexcept;
        /** The y of a trim in dB (0 in the middle, +-24 6 px inside the meter's ends). */
        float trimY (float db) const noexcept;
        /** The trim a pointer at y sets. */
        float trimAt (float y) const noexcept;
    };

    /** A column over the side's meter level in dB, its clip flag and its trim parameter. */
    VolumeColumn (Side side, const std::atomic<float>& levelDb, std::atomic<bool>& clip, juce::RangedAudioParameter& trim);
    ~VolumeColumn() override;

    /** Told true when a grip drag starts and false when it ends. */
    std::function<void (bool)> onDrag;
    /** Gets the screen position of a right click. */
    std::function<void (juce::Point<int>)> onRightClick;

    /** Draws the guard's line while its switch is on. */
    void showGuard (juce::RangedAudioParameter& level, juce::RangedAudioParameter& on);

    /** Input or output, fixed when made. */
    Side getSide() const noexcept { return side; }
    /** The geometry at a size for a side. */
    static Layout layout (Side side, int width, int height) noexcept;
    /** The meter rectangle. */
    juce::Rectangle<float> meterArea() const noexcept { return layout (side, getWidth(), getHeight()).meter; }
    /** The grip: the full width, 22 high, centred on the trim's y. */
    juce::Rectangle<float> gripArea() const;

    /** The meter's shown level and held peak in dB. */
    float shownLevel() const noexcept { return shown; }
    float heldPeak() const noexcept { return held; }
    /** Shows a level and a held peak in dB at once, as the meter's ticks would have left them
        (the web export pictures the column at fixed levels). */
    void showLevels (float levelDb, float peakDb);
    /** The ticks that asked for a repaint. */
    int repaints = 0;
    /** Whether a grip drag is under way. */
    bool dragging() const noexcept { return isDragging; }
    /** The typing field. */
    meterrail::GripEditor& gripEditor() noexcept { return editor; }

    /** The 33 ms tick: the meter's ballistics; tests call it by hand. */
    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    float trimDb() const;

    const Side side;
    const std::atomic<float>& level;
    std::atomic<bool>& clipFlag;
    juce::RangedAudioParameter& trim;
    juce::RangedAudioParameter* guardLevel = nullptr;
    juce::RangedAudioParameter* guardOn = nullptr;
    std::unique_ptr<juce::ParameterAttachment> guardLevelAttachment, guardOnAttachment;
    juce::ParameterAttachment trimAttachment;
    meterrail::GripEditor editor;
    float shown = -90.0f, held = -90.0f;
    int holdTicks = 0;
    /** What the last tick's repaint showed: the column's and the peak line's pixel rows, the clip flag. */
    struct Painted
    {
        int levelRow = -1, peakRow = -1;
        bool clip = false;
        bool operator== (const Painted&) const = default;
    } painted;
    // Where the last tick's repaint drew the level's top and the peak line, in pixels (-1 the
    // peak hidden), for a column of the size kept; an empty size until a tick repainted the
    // whole column (after showLevels, or when the column's size changed).
    float paintedLevelY = 0.0f, paintedPeakY = -1.0f;
    juce::Rectangle<int> paintedIn;
    // The rows a tick's change touches: between the level's old and new tops, round the
    // peak line's old and new places, the clip lamp. The rest of the column draws as before.
    juce::RectangleList<int> changedRows (const Painted& now, float levelY, float peakY) const;
    bool isDragging = false, pressUsed = false;
    float trimAtDragStart = 0.0f, peakAtDragStart = -90.0f;
};
