#pragma once

#include "editor/blocks/CompGraph.h"
#include "editor/widgets/BlockFrame.h"
#include "editor/widgets/Guard.h"
#include "editor/widgets/VoicingSelector.h"

#include <functional>
#include <memory>

class AmpProcessor;

/** The compressor's parameters as the ratio box and the transfer curve edit them. A ratio
    edit switches the compressor on and is one undo step; one still open when the record goes
    is closed then. Message thread. */
class CompParams
{
public:
    explicit CompParams (AmpProcessor& processor);
    ~CompParams();
    CompParams (const CompParams&) = delete;
    CompParams& operator= (const CompParams&) = delete;

    float thresholdDb() const;
    float ratio() const;
    /** Opens the history's and the host's gestures and switches the compressor on. */
    void beginRatioEdit();
    /** The ratio, within 1.5 … 10, while an edit is open. */
    void setRatio (float x);
    /** Closes what beginRatioEdit opened; nothing when no edit is open. */
    void endRatioEdit();
    bool isEditing() const { return editing; }

    AmpProcessor& processor;
    juce::RangedAudioParameter &on, &mix, &character, &ratioParameter, &threshold;

private:
    bool editing = false;
};

/** "4:1", "2.5:1". */
juce::String ratioText (float ratio);

/** The ratios the box lists and the transfer curve snaps to. */
inline constexpr float compRatios[] = { 1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 7.0f, 10.0f };

/** The box that shows the ratio and opens the list of ratios. */
class CompRatioCombo : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit CompRatioCombo (AmpProcessor& processor);

    std::function<void (juce::Point<int>)> onRightClick;

    /** Items 1 … 7, the current ratio's ticked. */
    juce::PopupMenu ratioItems() const;
    /** Shows the list under the box; a pick sets the ratio and switches the compressor on. */
    void openList();
    bool isHovered() const { return hover; }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    CompParams params;
    juce::ParameterAttachment ratioAttachment;
    bool hover = false;
};

/** The static curve of output level over input level; dragged up or down it picks a ratio. */
class CompTransfer : public juce::Component
{
public:
    explicit CompTransfer (AmpProcessor& processor);

    std::function<void (juce::Point<int>)> onRightClick;

    /** Output level of an input level for the threshold and ratio, by the current character. */
    double outputDb (double inputDb, double thresholdDb, double ratio) const;
    /** The same for a character (0 … 4): the narrow knee, or the wide one of Opto and Squash. */
    static double outputDbFor (int character, double inputDb, double thresholdDb, double ratio);
    /** y of the curve's end (0 dB in) for a ratio at the current threshold. */
    float endY (float ratio) const;
    /** Repaints asked for by parameter changes. */
    int repaints = 0;
    CompParams& parameters() { return params; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    CompParams params;
    juce::ParameterAttachment mixAttachment, characterAttachment, ratioAttachment, thresholdAttachment;
    float grabOffset = 0.0f;
};

/** The COMP panel: threshold rail, live graph with its reduction column, ratio box over the
    transfer curve, mix fader and the character in the header. Message thread. */
class CompBlock : public BlockFrame
{
public:
    explicit CompBlock (AmpProcessor& processor);
    ~CompBlock() override;

    juce::Label& unitLabel() { return unit; }
    GuardRail& thresholdRail() { return thresholdRailC; }
    GuardRail& mixRail() { return mixRailC; }
    CompGraph& graph() { return graphC; }
    CompGrColumn& reductionColumn() { return column; }
    CompRatioCombo& ratioBox() { return ratio; }
    CompTransfer& transferCurve() { return transfer; }
    VoicingSelector& characterSelector() { return selector; }

    void layoutBody (juce::Rectangle<int> body) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void openMenu();

    AmpProcessor& processor;
    juce::Label unit;
    GuardRail thresholdRailC, mixRailC;
    CompGraph graphC;
    CompGrColumn column;
    CompRatioCombo ratio;
    CompTransfer transfer;
    VoicingSelector selector;
    std::unique_ptr<juce::ParameterAttachment> characterAttachment;
};
