#pragma once

#include "editor/Chrome.h"
#include "editor/DemoStrip.h"
#include "editor/DisclaimerPanel.h"
#include "editor/EditorStrip.h"
#include "editor/Footer.h"
#include "editor/LayoutStrip.h"
#include "editor/SetupPanel.h"
#include "editor/blocks/FaceplateView.h"
#include "editor/widgets/LearnOverlay.h"
#include "editor/widgets/TunerStrip.h"
#include "editor/widgets/VolumeColumn.h"
#include "face/WindowEventWake.h"
#include "face/sources/GateLearner.h"
#include "face/sources/HumLearner.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class AmpProcessor;

/** The flagship amp's window: the chrome bar, the block chevrons, the block strip, the level
    columns, the tuner, the footer, the demo strip and the setup and devices overlays, all laid
    out in fixed design units and drawn at one scale taken from the window's height, so the
    face keeps its proportions at any size a host gives it. It works only through the
    processor's parameters, its Workspace and a few processor calls. Message thread. */
class AmpEditor : public juce::AudioProcessorEditor
{
public:
    using AspectRange = ampeditor::AspectRange;

    explicit AmpEditor (AmpProcessor& processor);
    ~AmpEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    /** Takes the scale from the height, fits the content width to the width and places every
        child in design units under that scale. */
    void resized() override;

    /** Keeps the scale, refits the content width and sizes the window to the design height
        (after the rows or the demo strip changed). */
    void fitHeight();
    /** Recomputes the constrainer's aspect range and size limits from the design size. */
    void updateConstraints();
    /** A block entered or left the chain: relays the faceplate and widens the window when
        the natural width grew past the content width. */
    void applyPresence();
    /** The delay or reverb moved around the cabinet: relays the faceplate. */
    void applyPlaces();
    /** Re-reads the view settings (the demo strip, the EQ row) and refits the window. */
    void reloadViewSettings();
    /** The fill-display toggle behind the chrome bar's full-screen icon: fills the display's
        user area, or returns to the size before when the window still fills it. */
    void toggleFillDisplay();

    /** The menus, each at a point in screen coordinates. */
    void showInputMenu (juce::Point<int> screenPoint);
    void showTunerMenu (juce::Point<int> screenPoint);
    void showLimiterMenu (juce::Point<int> screenPoint);
    /** The GATE block's menu: clears the gate latch, then the gate console's menu. */
    void showGateMenu (juce::Point<int> screenPoint);
    /** The LIMIT block's menu: clears the limiter latch, then the limiter menu. */
    void showLimitBlockMenu (juce::Point<int> screenPoint);
    /** The "IN THE STRIP" checklist next to the target. */
    void showChecklist (juce::Component& target);
    /** Puts a block with a presence switch into the chain or takes it out, one undo step. */
    void setPresent (int block, bool on);

    /** The limiter menu as it stands now. */
    juce::PopupMenu limiterMenu() const;
    /** The tuner menu as it stands now. */
    juce::PopupMenu tunerMenu() const;
    /** Carries out a limiter menu choice on the two parameters (either may be missing). */
    static void applyLimiterChoice (int id, juce::RangedAudioParameter* on, juce::RangedAudioParameter* ceiling);

    /** The scale an editor of the design size opens at on a display's user area (none: 1):
        as large as fits with 60 px to spare in height, never above 1, never below 0.5. */
    static double firstScale (std::optional<juce::Rectangle<int>> userArea, int designWidth, int designHeight);

    /** Design height of the block rows. */
    int rowsHeight() const;
    /** Design height: the rows plus the bars around them, and the demo strip when shown. */
    int designHeight() const;
    /** The widest content the design height allows. */
    int widestContent() const;
    /** A content width brought within minWidth .. widestContent. */
    int fit (int width) const;

    int minimumWidth() const noexcept { return minWidth; }
    int contentWidthNow() const noexcept { return contentWidth; }
    float scaleNow() const noexcept { return scale; }
    bool demoShownNow() const noexcept { return demoShown; }
    /** Shows or hides the demo strip until the view settings are read again; the next layout
        places it (the web export hides it for its pictures). */
    void setDemoShown (bool shown) noexcept { demoShown = shown; }
    AspectRange& aspectRange() noexcept { return aspect; }

private:
    void build();
    void wireLearning();
    void chooseFirstSize();
    void readEnvironmentSwitches();
    /** The amp panel's EQ row place and whether the demo strip shows, from the settings. */
    void readViewSettings();
    void setWindowSize (int width, int height);
    juce::RangedAudioParameter* parameter (const char* id) const;
    bool isOn (const char* id) const;
    bool bass() const noexcept;

    AmpProcessor& amp;
    int minWidth = 880;
    int designWidth = 884;
    int contentWidth = 880;
    AspectRange aspect;
    bool demoShown = false;
    juce::Point<int> restoreBounds;
    float scale = 1.0f;

    /** Makes the tooltip window as the pointer comes over the editor or a part of it, and
        ends it once the pointer has left them all. */
    void pointerCrossed (bool entered);
    struct PointerWatch final : juce::MouseListener
    {
        explicit PointerWatch (AmpEditor& e) : editor (e) {}
        void mouseEnter (const juce::MouseEvent&) override { editor.pointerCrossed (true); }
        void mouseExit (const juce::MouseEvent&) override { editor.pointerCrossed (false); }
        AmpEditor& editor;
    };
    // The framework's tooltip window asks the display for the pointer eight times a second
    // for as long as it lives: it lives only while the pointer is over the editor.
    std::unique_ptr<juce::TooltipWindow> tips;
    PointerWatch pointerWatch { *this };

public:
    /** The tooltip window while the pointer is over the editor, else null. */
    juce::TooltipWindow* tooltips() const noexcept { return tips.get(); }
    Chrome chrome;
    FaceplateView faceplate;
    GateConsole gate;
    HumLearner humLearner;
    VolumeColumn inputColumn, outputColumn;
    TunerStrip tunerStrip;
    Footer footer;
    DemoStrip demoStrip;
    LearnOverlay learnOverlay;
    DragRuler inputRuler, outputRuler;
    SetupPanel setupPanel;
    DisclaimerPanel disclaimer;
    std::unique_ptr<LayoutStrip> layoutStrip;

private:
    std::unique_ptr<ampeditor::StripBinding> stripBinding;
    // The pointer's last move is never left unread while the editor is open.
    juce::SharedResourcePointer<face::WindowEventWake> windowEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpEditor)
};
