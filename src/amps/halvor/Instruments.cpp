/*
 * Turns the pointer and the arrow keys into steering, and steps and repaints the cabin's
 * instruments. A press sets dragMode, which the drag and release handlers go by, and the gestures
 * feed the inputs of steering. On the animation step stepSteering reads the steering value back to
 * move the wheel, tilt and heading, while stepReadings and stepTuner fill the gauges' readings and
 * the note drums in the shared cabin state. Repaints compare keys of what was last drawn, so an
 * instrument that has not moved by a pixel is left alone.
 */
#include "amps/halvor/Instruments.h"

#include "amps/halvor/HalvorEditor.h"
#include "dsp/tuner/Notes.h"
#include "face/Menus.h"
#include "face/TunerPaint.h"
#include "face/sources/Links.h"
#include "processor/AmpProcessor.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
namespace
{
// The wheel's and the medallion's centre.
constexpr float hubX = 836.0f, hubY = 577.0f;
// The wheel takes presses up to 260 units from its centre although its picture reaches 300, so a
// press on the outer 40 starts a scene drag. The medallion lies inside that reach: pressing it
// grabs the wheel too.
constexpr float wheelReach = 260.0f, medallionReach = 60.0f, grabFloor = 12.0f;
// Below the panel's top edge the console's own parts take the presses.
constexpr float panelTop = 661.0f;
// The 600-unit wheel picture with 2 units to spare on each side: 534 + 302 = 836 and 275 + 302 =
// 577, the hub.
const juce::Rectangle<int> wheelRepaint (534, 275, 604, 604);
const juce::Rectangle<int> drumWindow (232, 687, 70, 44);
// The wheel is round: its rim touches the sides of its 600-unit picture square.
constexpr float wheelRadius = 300.0f;

// Left squared to spare the root, so compare it with a squared reach: 60 units is 3600.
float hubDistanceSquared (juce::Point<float> p)
{
    const float dx = p.x - hubX, dy = p.y - hubY;
    return dx * dx + dy * dy;
}

// Degrees, 0 straight up, clockwise positive.
float pointerAngle (juce::Point<float> p)
{
    // The arguments are swapped from the usual y, x so that up is 0: a point right of the hub
    // gives 90, one straight below 180.
    return juce::radiansToDegrees (std::atan2 (p.x - hubX, hubY - p.y));
}

// Into (-180, 180].
float wrapDegrees (float d)
{
    // From 179 to -179 degrees the plain difference is -358, which becomes 2. Without this the
    // wheel would swing to its stop when the pointer crosses straight below the hub.
    d = std::fmod (d, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    else if (d <= -180.0f)
        d += 360.0f;
    return d;
}
} // namespace

juce::Rectangle<float> gaugeBox (int kind)
{
    if (kind < 0 || kind >= (int) needleTable.size())
        return {};
    const auto& row = needleTable[(std::size_t) kind];
    return { (float) (row.centreX - row.radius), (float) (row.centreY - row.radius), (float) (2 * row.radius),
             (float) (2 * row.radius) };
}

std::vector<InstrumentLabel> instrumentLabels()
{
    const double a = 0.49741882; // 28.5 degrees, the incline's stop
    // Half the width of an arc of radius 108 about (978, 609), and the height of its ends: t is
    // about 51.5 and u about 703.9. With 12 units added at the sides and top, the box starts near
    // (914.5, 691.9) and is about 127 by 49.
    const float t = (float) (108.0 * std::sin (a)), u = (float) (609.0 + 108.0 * std::cos (a));
    return {
        { "ALTIMETER", { 561, 676, 62, 62 } },
        { "VARIOMETER", { 661, 676, 62, 62 } },
        { "COMPASS", { 794, 657, 84, 84 } },
        { "INCLINOMETER", { 978.0f - t - 12.0f, u - 12.0f, std::max (0.0f, 2 * t + 24.0f), std::max (0.0f, 741.0f - u) } },
        { "GAS", { 1057, 676, 62, 62 } },
        { "TUNER", { 117, 610, 300, 135 } },
    };
}

int pitchClassOf (const juce::String& name)
{
    if (name.isEmpty())
        return -1;
    // Counted in semitones from C = 0, so "A" gives 9 and "G#" gives 7 + 1 = 8. Only a # directly
    // after the letter is looked at; an octave number is ignored.
    static constexpr int classes[] = { 9, 11, 0, 2, 4, 5, 7 }; // A … G
    const auto first = name[0];
    if (first < 'A' || first > 'G')
        return -1;
    int n = classes[first - 'A'];
    if (name.length() > 1 && name[1] == '#')
    {
        // These two have no sharp on the drums: E# would read as F, and B# would come to 12, which
        // stepTuner uses for no note.
        if (first == 'E' || first == 'B')
            return -1;
        n += 1;
    }
    return n;
}

// ---- The pointer, the keys and the focus ---------------------------------------------------

void HalvorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (&stage()).position;
    // Only the left button alone, on the bare stage, off the tuner's face and above the panel
    // starts a gesture here; other presses go to the console.
    if (e.eventComponent == &stage() && e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown()
        && ! tunerFace().getBounds().toFloat().contains (p) && p.y < panelTop)
    {
        const float d2 = hubDistanceSquared (p);
        if (d2 <= wheelReach * wheelReach)
        {
            dragMode = 1;
            medallionPressed = d2 <= medallionReach * medallionReach;
            grabKeyboardFocus();
            wheelHeld = true;
            // A grab closer than 12 units has no usable angle. The first drag event beyond that
            // records one and does not turn the wheel yet.
            wheelGrabValid = d2 >= grabFloor * grabFloor;
            wheelGrabAngle = pointerAngle (p);
            return;
        }
        dragMode = 2;
        grabKeyboardFocus();
        dragStartX = p.x;
        return;
    }
    Console::mouseDown (e);
}

void HalvorEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (&stage()).position;
    if (dragMode == 1)
    {
        const float before = steerAngle;
        if (wheelHeld)
        {
            if (hubDistanceSquared (p) >= grabFloor * grabFloor)
            {
                const float a = pointerAngle (p);
                // The wheel turns by the step since the last event, not by the whole drag. At 85 a
                // step of 10 stops at 90, and a step of 10 back gives 80 at once, because the grab
                // angle moved on while the wheel stood at its stop.
                if (wheelGrabValid)
                    steerAngle = std::clamp (before + wrapDegrees (a - wheelGrabAngle), -90.0f, 90.0f);
                wheelGrabAngle = a;
                wheelGrabValid = true;
            }
            else
            {
                // So close to the hub the angle jumps about: the wheel holds still.
                wheelGrabValid = false;
            }
        }
        // stepSteering adds the drift to the steering value, so it is taken off here: at 45
        // degrees with a drift of 0.1, the control is 0.5 - 0.1 = 0.4.
        steering.set (face::Steering::control, steerAngle / 90.0f - sceneDrift);
        if (wheelDrawn.changed (wheelKey()))
            repaintInstruments (wheelRepaint);
    }
    else if (dragMode == 2)
    {
        // 418 units are a quarter of the 1672-unit stage, so a drag that far gives 1 and half of
        // it 0.5.
        steering.set (face::Steering::drag, (p.x - dragStartX) / 418.0f);
    }
}

void HalvorEditor::mouseUp (const juce::MouseEvent& e)
{
    // The gesture is copied and cleared first, so that the page or menu opened below finds no drag
    // still running.
    const int m = dragMode;
    dragMode = 0;
    const bool pressed = medallionPressed;
    medallionPressed = false;
    const auto onStage = e.getEventRelativeTo (&stage());
    const auto p = onStage.position;
    const float moved = p.getDistanceFrom (onStage.mouseDownPosition);
    if (m == 1)
    {
        wheelHeld = false;
        wheelGrabValid = false;
        // The wheel is not snapped back: with wheelHeld off, stepSteering eases it from where it
        // was let go.
        steering.set (face::Steering::control, steerFixed ? steerValue : 0.0f);
        const bool onMedallion = hubDistanceSquared (p) <= medallionReach * medallionReach;
        // The framework's modifiers still name the button being released in a mouse-up. Up to 3
        // units of movement, after rounding, still count as a click.
        const bool click = pressed && e.mods.isLeftButtonDown() && juce::roundToInt (moved) <= 3;
        if (click && onMedallion && openLink)
            openLink (links::productPage (processor().product(), processor().wrapperType == juce::AudioProcessor::wrapperType_Standalone));
        // No mouseMove comes during a drag, so the ring is settled here from where the pointer
        // ended.
        medallion.setTarget (onMedallion ? 1.0f : 0.0f);
    }
    else if (m == 2)
    {
        steering.set (face::Steering::drag, 0.0f);
        // Where it went down, however long it was held (the framework counts a long press as
        // a drag).
        if (juce::roundToInt (moved) == 0)
        {
            juce::PopupMenu menu;
            addWindowSections (menu);
            ui::showListAt (menu, ui::atPointer (this), {});
        }
    }
}

void HalvorEditor::mouseMove (const juce::MouseEvent& e)
{
    const bool onStage = e.eventComponent == &stage();
    const auto p = e.getEventRelativeTo (&stage()).position;
    const bool onMedallion = onStage && hubDistanceSquared (p) <= medallionReach * medallionReach;
    stage().setMouseCursor (onMedallion ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    medallion.setTarget (onMedallion ? 1.0f : 0.0f);

    juce::String name;
    juce::Rectangle<float> area;
    if (onStage)
        for (const auto& label : instrumentLabels())
            if (label.area.contains (p))
            {
                name = label.name;
                area = label.area;
                break;
            }
    // The tag is touched only when the name under the pointer changes, so a text set by something
    // else is not wiped by each move. For ALTIMETER it stands at (592, 662), 14 above the middle
    // of the box's top edge.
    if (name != hoverName)
    {
        nameTag().setText ({ area.getX() + area.getWidth() / 2, area.getY() - 14.0f }, name);
        hoverName = name;
    }
}

void HalvorEditor::mouseExit (const juce::MouseEvent&)
{
    // In a drag the pointer may leave while the wheel is still held; mouseUp then settles the
    // ring.
    if (dragMode == 0)
        medallion.setTarget (0.0f);
    if (hoverName.isNotEmpty())
    {
        nameTag().setText ({}, {});
        hoverName.clear();
    }
}

bool HalvorEditor::keyPressed (const juce::KeyPress& key)
{
    // The arrows steer through keyStateChanged; taken here so that the console does not see them.
    if (hasKeyboardFocus (true) && (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey)))
        return true;
    return Console::keyPressed (key);
}

bool HalvorEditor::keyStateChanged (bool)
{
    if (! hasKeyboardFocus (true))
        return false;
    // The callback does not say which key changed, so the arrows are polled; this also catches
    // their release, which keyPressed never reports.
    return steering.pollArrowKeys();
}

// A key let go after the focus has moved is not seen here, and the craft would go on turning
// without this.
void HalvorEditor::focusLost (FocusChangeType) { steering.set (face::Steering::keys, 0.0f); }

void HalvorEditor::visibilityChanged()
{
    if (isVisible())
        return;
    // Hidden mid-gesture, the editor would otherwise keep steering with nobody holding it.
    dragMode = 0;
    wheelHeld = false;
    wheelGrabValid = false;
    steering.inputs[face::Steering::drag].store (0.0f);
    steering.inputs[face::Steering::keys].store (0.0f);
    steering.set (face::Steering::control, 0.0f);
}

// ---- The animation step's instruments ------------------------------------------------------

void HalvorEditor::stepSteering (float dt)
{
    // While the wheel is held the drift can change between drag events, so the control is worked
    // out again to keep the total at the wheel's angle.
    if (dragMode == 1)
        steering.set (face::Steering::control, steerAngle / 90.0f - sceneDrift);
    const float v = steering.value();
    if (! wheelHeld)
        steerAngle = approach (steerAngle, 90.0f * std::clamp (v + sceneDrift, -1.0f, 1.0f), 0.7f, dt);
    steerTilt = approach (steerTilt, 18.0f * std::clamp (steerAngle / 90.0f, -1.0f, 1.0f), 0.6f, dt);
    // At full tilt the heading turns 6 degrees a second. The added 360 keeps a left turn from
    // going negative: from 0, a step of 0.1 s at full left gives 359.4.
    heading = std::fmod (heading + 6.0f * (steerTilt / 18.0f) * dt + 360.0f, 360.0f);
    readings.heading = heading;
    readings.tilt = steerTilt;
}

void HalvorEditor::stepReadings (float dt)
{
    const float pluck = std::clamp (listener.hold, 0.0f, 1.0f);
    // Counts a pluck when the held level rises by more than 0.0001 since the last step: 0.2 to 0.5
    // counts, 0.5 to 0.4 does not. The level is stored even when it falls, so the next rise is
    // measured from the latest value.
    if (pluck > readings.lastPluck + 0.0001f)
        ++readings.plucks;
    readings.lastPluck = pluck;
    const float level = std::clamp (listener.fast, 0.0f, 1.0f);
    if (dt > 0.0f)
    {
        readings.verticalRate = approach ((float) readings.verticalRate, (float) readings.tilt, 0.25f, dt);
        // Fades to about 37 % in 0.33 s at whatever frame rate. It comes before the new plucks are
        // looked at, so a fresh strike shows at full 1.0 in its own step.
        readings.strikeLamp *= std::exp (-dt / 0.33f);
    }
    if (readings.plucks != readings.seenPlucks)
    {
        readings.seenPlucks = readings.plucks;
        readings.strikeLamp = 1.0;
    }
    if (dt > 0.0f)
    {
        readings.level = approach ((float) readings.level, level, 0.15f, dt);
        noteDrums.letter.advance (dt);
        noteDrums.sharp.advance (dt);
    }
}

void HalvorEditor::stepTuner()
{
    juce::String name;
    float cents = 0.0f;
    // A note set in tunerNote goes before the live tuner and is shown even with "tuner_on" off.
    if (tunerNote >= 0)
    {
        name = tuner::noteName (tunerNote);
        cents = tunerCents;
    }
    else if (parameterValue ("tuner_on") > 0.5f)
    {
        const auto view = processor().tunerReading().view();
        if (view.frequencyHz > 0.0f && view.mainsHz == 0)
        {
            name = tuner::noteName (frequencyToNote (view.frequencyHz, view.referenceHz).note);
            cents = view.cents;
        }
    }
    noteText = name;
    const int pitch = pitchClassOf (name);
    readings.tunerOn = pitch >= 0;
    readings.cents = pitch >= 0 ? cents : 0.0f;
    // 12 is one past the last pitch class and stands for no note.
    noteDrums.showNote (pitch >= 0 ? (unsigned) pitch : 12u);
    cabin.notePosition = (float) noteDrums.letter.position;
    cabin.sharpPosition = (float) noteDrums.sharp.position;
}

face::DrawnKey HalvorEditor::wheelKey() const
{
    // The distance the rim has travelled in pixels: at one pixel per unit a degree is about 5.2,
    // so turns below roughly 0.2 degrees may ask for no repaint.
    return face::DrawnKey().pixel (juce::degreesToRadians (steerAngle) * wheelRadius * pixelsPerUnit());
}

face::DrawnKey HalvorEditor::gaugeKey (int kind) const
{
    // The needle turns about the instrument's centre, within the radius that bounds its face.
    const float radius = (float) needleTable[(std::size_t) kind].radius;
    return face::DrawnKey().pixel (juce::degreesToRadians (gaugeAngle (readings, kind)) * radius * pixelsPerUnit());
}

face::DrawnKey HalvorEditor::drumsKey() const
{
    // A face rolls past the window's middle row in 32 units, and the strip repeats every 8.
    const auto rolled = [this] (double position) {
        // Brings the position into 0 to 8, negative ones too: 9.5 becomes 1.5, or 48 units, and -1
        // becomes 7.
        const double turn = position - 8.0 * std::floor (position / 8.0);
        return (float) (turn * 32.0) * pixelsPerUnit();
    };
    return face::DrawnKey().pixel (rolled (noteDrums.letter.position)).pixel (rolled (noteDrums.sharp.position));
}

void HalvorEditor::repaintMovedInstruments()
{
    if (wheelDrawn.changed (wheelKey()))
        repaintInstruments (wheelRepaint);
    for (int k = 0; k < (int) needleTable.size(); ++k)
        if (gaugesDrawn[(std::size_t) k].changed (gaugeKey (k)))
            repaintInstruments (gaugeBox (k).expanded (2.0f).getSmallestIntegerContainer());
    if (drumsDrawn.changed (drumsKey()))
        repaintInstruments (drumWindow);
}

void HalvorEditor::repaintCabinWhole()
{
    // Everything is about to be drawn as it stands, so the keys are kept now and
    // repaintMovedInstruments does not ask for the same pictures again.
    wheelDrawn.keep (wheelKey());
    for (int k = 0; k < (int) needleTable.size(); ++k)
        gaugesDrawn[(std::size_t) k].keep (gaugeKey (k));
    drumsDrawn.keep (drumsKey());
    if (picture() != nullptr)
        picture()->repaint();
    cabinLayers.repaint();
}

void HalvorEditor::repaintInstruments (juce::Rectangle<int> area)
{
    // The cabin picture draws the drums; the layers over it the wheel and needles.
    cabinPicture().repaint (area);
    cabinLayers.repaint (area);
}
} // namespace halvor
