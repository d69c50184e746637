/*
 * Shows input and output peaks as two columns with a target window, and lets the mouse move a
 * volume parameter by a hand over the second one. A timer polls the level callbacks, applies the
 * fall and repaints only when a column moves by a pixel. Mouse changes go out through a parameter
 * attachment, whose callback repaints the hand. A separate readout edits such a parameter as typed
 * dB text through its own attachment. Without an attached fader the columns still run, but the
 * hand and its mouse handling are off.
 */
#include "editor/widgets/LevelColumns.h"

#include "editor/widgets/GripEditor.h"
#include "editor/widgets/RailPaint.h"
#include "editor/widgets/ValueField.h"
#include "face/Theme.h"

#include <cmath>

namespace
{
constexpr float floorDb = -48.0f;
// About 20 dB a second at the 33 ms tick.
constexpr float fallPerTick = 0.6666667f;
constexpr float columnWidth = 8.0f;
constexpr float outColumnX = 14.0f;
// The OUT half: the hand and everything the mouse does.
constexpr float outHalfX = 11.0f;
constexpr float wheelStepDb = 0.5f;

// The tile colour darkened to the columns' ground.
const juce::Colour columnGround { 0xff0f0f16 };
const juce::Colour handHalo { 0x73000000 };

/** A colour moved a fifth of the way towards white, channel by channel. */
juce::Colour lifted (juce::Colour c)
{
    // A channel at 100 becomes 255 - 155 * 0.8 = 131, and 255 stays as it is.
    const auto up = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) * 0.8f); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

float dbOf (float level)
{
    // The logarithm has no finite value at zero, so silence goes straight to the floor. A level of
    // 0.5 gives about -6 dB, and 0.001 would be -60 but is held at -48.
    return level > 0.0f ? std::max (20.0f * std::log10 (level), floorDb) : floorDb;
}

/** The y of a level on a column of height hh that starts at 2. */
float levelY (float db, float hh)
{
    // On a column 96 high, 0 dB sits at y 2, -24 dB at 50 and -48 dB at 98.
    return (2.0f + hh) - hh * juce::jlimit (0.0f, 1.0f, (db - floorDb) / -floorDb);
}
} // namespace

LevelColumns::LevelColumns()
{
    startTimer (33);
}

LevelColumns::~LevelColumns()
{
    stopTimer();
}

// The parameter is kept by address and has to outlive this component. The initial update runs the
// callback once, so the hand is painted at the present value.
void LevelColumns::attachOutFader (juce::RangedAudioParameter& parameter)
{
    outFader = &parameter;
    faderAttachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float) { repaint(); });
    faderAttachment->sendInitialUpdate();
}

// Needs an attached fader; callers check for one first, and mouseDrag() relies on the check made
// at the press.
float LevelColumns::snapped (float db) const
{
    return outFader->getNormalisableRange().snapToLegalValue (db);
}

float LevelColumns::volumeDb() const
{
    if (outFader == nullptr)
        return 0.0f;
    // getValue() is normalised from 0 to 1, so it is converted to the parameter's own units before
    // snapping.
    return snapped (outFader->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, outFader->getValue())));
}

float LevelColumns::pixelsPerDb() const
{
    const float hh = (float) std::max (getHeight() - 4, 0);
    const auto range = outFader != nullptr ? outFader->getNormalisableRange() : juce::NormalisableRange<float>();
    // A height of 100 and a range of -12 to 12 give (96 - 6) / 24 = 3.75 px per dB. The lower
    // bounds prevent division by zero here and in mouseDrag().
    return std::max ((hh - 6.0f) / std::max (range.end - range.start, 0.001f), 0.001f);
}

juce::Range<float> LevelColumns::window() const
{
    return band ? band() : juce::Range<float> (-18.0f, -6.0f);
}

float LevelColumns::handY() const
{
    const float hh = (float) std::max (getHeight() - 4, 0);
    const auto range = outFader != nullptr ? outFader->getNormalisableRange() : juce::NormalisableRange<float>();
    // The range's centre puts the hand at the column's middle.
    const float centre = (range.start + range.end) / 2.0f;
    // The result is the top of a hand 4 px high, hence the last 2. With those numbers 0 dB gives
    // 48, so the hand's middle is at 50, and 12 dB gives 3, just inside the column.
    return hh / 2.0f + 2.0f - (volumeDb() - centre) * pixelsPerDb() - 2.0f;
}

void LevelColumns::timerCallback()
{
    // Pointers avoid copying the callbacks; the order, in then out, must match shownDb.
    const std::function<float()>* sources[] { &inLevel, &outLevel };
    for (int i = 0; i < 2; ++i)
    {
        const float level = *sources[i] ? (*sources[i])() : 0.0f;
        // A louder level shows at once, a quieter one sinks by one fall step a tick. As dbOf()
        // never goes under the floor, neither does the shown level.
        shownDb[i] = std::max (shownDb[i] - fallPerTick, dbOf (level));
    }
    // Only a column's move by a whole pixel shows.
    const float hh = (float) std::max (getHeight() - 4, 0);
    const std::array<int, 2> rows { juce::roundToInt (levelY (shownDb[0], hh)), juce::roundToInt (levelY (shownDb[1], hh)) };
    if (rows != paintedRows)
    {
        paintedRows = rows;
        // Counts only repaints caused by the levels, not those from the hand or the parameter.
        ++repaints;
        repaint();
    }
}

juce::String LevelColumns::tooltipAt (float x) const
{
    const bool out = x >= outHalfX;
    const float shown = shownDb[out ? 1 : 0];
    const auto range = window();
    juce::String text = out ? "OUT, what the pedal hands the amp" : "IN, what comes into the pedal";
    // Anything within half a dB of the -48 floor reads as silence.
    text << ": " << (shown > -47.5f ? juce::String (shown, 1) + " dBFS peak" : juce::String ("silence"))
         << ". The amp's trained window here: " << juce::String (juce::roundToInt (range.getStart())) << " to "
         << juce::String (juce::roundToInt (range.getEnd())) << " dBFS.";
    if (out && outFader != nullptr)
        text << "\nVOLUME " << meterrail::valueText (volumeDb())
             << " dB: drag or scroll the orange hand, double-click for noon (as loud as what came in).";
    return text;
}

juce::String LevelColumns::getTooltip()
{
    // The text depends on which half the pointer is over at the moment it is asked for.
    return tooltipAt ((float) getMouseXYRelative().x);
}

void LevelColumns::paint (juce::Graphics& g)
{
    const float hh = (float) std::max (getHeight() - 4, 0);
    const auto range = window();
    for (int i = 0; i < 2; ++i)
    {
        const float x0 = outColumnX * (float) i;
        const juce::Rectangle<float> column (x0, 2.0f, columnWidth, hh);
        g.setColour (columnGround);
        g.fillRoundedRectangle (column, 2.0f);
        const float m = shownDb[i];
        meterrail::paintLevel (g, column, levelY (m, hh), 0.0f, m > -6.0f);
        g.setColour (ui::theme::accentLight);
        for (const float v : { range.getStart(), range.getEnd() })
            g.fillRect (x0, levelY (v, hh) - 0.75f, columnWidth, 1.5f);
    }
    if (outFader == nullptr)
        return;
    const float y = handY();
    g.setColour (handHalo);
    g.fillRoundedRectangle (10.0f, y - 1.0f, 16.0f, 6.0f, 2.0f);
    g.setColour (dragging ? lifted (ui::theme::hot) : ui::theme::hot);
    g.fillRoundedRectangle (11.0f, y, 14.0f, 4.0f, 1.5f);
}

bool LevelColumns::handReaches (const juce::MouseEvent& e) const
{
    // Also serves as the null check for the mouse handlers, since the fader and its attachment are
    // set together.
    return outFader != nullptr && e.position.x >= outHalfX;
}

void LevelColumns::mouseDown (const juce::MouseEvent& e)
{
    if (! handReaches (e))
        return;
    // The flag marks an open gesture: mouseUp() ends it only when this press began one, so begin
    // and end stay paired.
    dragging = true;
    dragStartDb = volumeDb();
    faderAttachment->beginGesture();
    repaint();
}

void LevelColumns::mouseDrag (const juce::MouseEvent& e)
{
    // A drag that strays off the OUT half keeps going: it began on the hand.
    if (! dragging)
        return;
    const float dy = std::round (e.position.y - e.mouseDownPosition.y);
    // Each move is worked out from the value at the press, so snapping errors do not add up. At
    // 3.75 px per dB, 15 px upwards is a dy of -15 and adds 4 dB.
    faderAttachment->setValueAsPartOfGesture (snapped (dragStartDb - dy / pixelsPerDb()));
}

void LevelColumns::mouseUp (const juce::MouseEvent&)
{
    // Released anywhere, the gesture the press opened is closed.
    if (! dragging)
        return;
    dragging = false;
    faderAttachment->endGesture();
    repaint();
}

void LevelColumns::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! handReaches (e))
        return;
    // JUCE calls this after the second release, when mouseUp() has already closed that press's
    // gesture.
    faderAttachment->setValueAsCompleteGesture (snapped (outFader->convertFrom0to1 (outFader->getDefaultValue())));
}

void LevelColumns::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! handReaches (e) || wheel.deltaY == 0.0f)
        return;
    const float sign = wheel.isReversed ? -1.0f : 1.0f;
    // Only the direction counts: each wheel event is one half dB step and a gesture of its own,
    // however large its delta.
    faderAttachment->setValueAsCompleteGesture (snapped (volumeDb() + sign * (wheel.deltaY > 0.0f ? wheelStepDb : -wheelStepDb)));
}

// ---------------------------------------------------------------------------------------------

LevelReadout::LevelReadout (juce::RangedAudioParameter& volume)
    : parameter (volume), attachment (volume, [this] (float) { repaint(); })
{
    valuefield::setUp (*this);
    setWantsKeyboardFocus (true);
    setTooltip ("VOLUME, what the pedal hands the amp in dB: click to type, -12 to +12 (0 is as loud as what came in)");
    attachment.sendInitialUpdate();
    onTextChange = [this] { typed(); };
}

LevelReadout::~LevelReadout()
{
    // Members and the label base are destroyed after this body, so the callback into this object
    // is cut first.
    onTextChange = nullptr;
}

float LevelReadout::plainValue() const
{
    return parameter.getNormalisableRange().snapToLegalValue (parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

juce::String LevelReadout::textOf (float db)
{
    // Rounded half to even; a rounded -0.0 still reads "+".
    const float g = std::nearbyint (db * 10.0f) / 10.0f;
    // 2.25 becomes 22.5, rounds to 22 and reads "+2.2 dB". Replacing a tiny value by 0 drops the
    // minus sign a negative zero would print after the plus.
    return juce::String (g >= 0.0f ? "+" : "") + juce::String (std::abs (g) < 0.05f ? 0.0f : g, 1) + " dB";
}

void LevelReadout::paint (juce::Graphics& g)
{
    // The value comes from the parameter, as typed() leaves the label's own text empty.
    if (! isBeingEdited())
        valuefield::paintValue (g, *this, textOf (plainValue()));
}

void LevelReadout::paintOverChildren (juce::Graphics& g)
{
    if (isBeingEdited())
        valuefield::paintEditingEdge (g, getLocalBounds(), ui::theme::hot);
}

void LevelReadout::editorShown (juce::TextEditor* textEditor)
{
    textEditor->setBorder ({});
    textEditor->setIndents (0, 0);
    // The editor gets the bare number, without the plus sign and unit that textOf() adds.
    valuefield::dressEditor (*textEditor, ui::theme::hot, juce::String (plainValue(), 1));
}

void LevelReadout::typed()
{
    const auto text = getText();
    setText ({}, juce::dontSendNotification);
    // An entry without digits changes nothing instead of being taken as 0.
    if (text.containsAnyOf ("0123456789"))
    {
        // The comma is kept and then turned into a point, so "+3,5 dB" is read as 3.5.
        const float typedDb = text.retainCharacters ("0123456789.,+-").replaceCharacter (',', '.').getFloatValue();
        // Snapping also pulls a number beyond the range back to its nearest end before it is sent
        // as one gesture.
        attachment.setValueAsCompleteGesture (parameter.getNormalisableRange().snapToLegalValue (typedDb));
    }
    repaint();
}
