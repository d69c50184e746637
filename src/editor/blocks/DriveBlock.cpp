/*
 * Builds the drive panel once in its constructor, and places the parts whenever layoutBody() is
 * handed a body rectangle. Parameter values reach the knobs, fader and readout through attachments
 * and references, while the levels are pulled from the processor's meters by callbacks stored in
 * the columns. Those references and callbacks are why the processor has to outlive the panel.
 */
#include "editor/blocks/DriveBlock.h"

#include "face/Theme.h"
#include "processor/ConstantTables.h"

namespace
{
constexpr int knobSteps = 11;
// The columns' width and the readout's size under them.
constexpr int columnsWidth = 26;
constexpr int readoutWidth = 64;
constexpr int readoutHeight = 16;

// The id must exist in the layout: the result is dereferenced in every build, while the assertion
// runs only in debug ones.
juce::RangedAudioParameter& required (EditorView view, const char* id)
{
    auto* p = view.parameters().getParameter (id);
    jassert (p != nullptr); // every layout has the drive's volume and switch
    return *p;
}
} // namespace

DriveBlock::DriveBlock (EditorView processor)
    : BlockFrame ("DRIVE", 1), view (processor), gain ("Gain", ui::theme::drive, knobSteps),
      tone ("Tone", ui::theme::drive, knobSteps), readout (required (processor, "drive_volume"))
{
    setAccent (ui::theme::drive);
    repaint();

    std::vector<VoicingSelector::Entry> entries;
    for (const auto& model : choices::driveModel)
        entries.push_back ({ model.toUpperCase(), 0, false });
    voicing.setItems (std::move (entries));
    voicing.fontHeight = 13.0f;
    voicing.tracking = 0.15f;
    voicing.boxed = false;
    voicing.colourOverride = ui::theme::drive;
    voicing.setSelected (0);
    voicing.repaint();
    addAndMakeVisible (voicing);

    const struct
    {
        Knob& knob;
        const char* name;
        const char* id;
        const char* help;
        // A reference to the member, so the loop can store into it. The class declares the
        // attachments after the knobs, so they are destroyed first and let go of each slider while
        // it still exists.
        std::unique_ptr<juce::SliderParameterAttachment>& attachment;
    } knobs[] {
        { gain, "GAIN", "drive_gain", "GAIN:   from a gentle push to the pedal's full drive", gainAttachment },
        { tone, "TONE", "drive_tone", "TONE:   the treble after the clip, as his pedal's - right opens the air", toneAttachment },
    };
    for (const auto& k : knobs)
    {
        k.knob.setTooltip (k.help);
        k.knob.getValueField().setTooltip (k.help);
        k.knob.setName (k.name);
        k.knob.captionFont = 13.0f;
        k.knob.captionTracking = 0.06f;
        k.knob.captionHeight = 16;
        k.knob.valueInDial = false;
        k.knob.formatValue = [] (double v) { return juce::String (v, 1); };
        k.knob.setValueShown (true);
        k.knob.resized();
        k.knob.repaint();
        addAndMakeVisible (k.knob);
        if (auto* p = view.parameters().getParameter (k.id))
        {
            k.attachment = std::make_unique<juce::SliderParameterAttachment> (*p, k.knob, view.parameters().undoManager);
            k.knob.hostParameter = p;
        }
    }

    auto& meters = view.meters();
    // The exchange takes the stored peak and leaves zero, so a second reader of the same meter
    // would take peaks away from this one.
    columns.inLevel = [&meters] { return meters.driveInputPeak.exchange (0.0f); };
    columns.outLevel = [&meters] { return meters.driveOutputPeak.exchange (0.0f); };
    // The reference is asked for on every call, so the band follows a change of it. A reference of
    // 6 gives -24 to -12.
    columns.band = [v = view] {
        const float reference = v.inputReference();
        return juce::Range<float> (-18.0f - reference, std::max (-6.0f - reference, -18.0f - reference));
    };
    columns.attachOutFader (required (view, "drive_volume"));
    addAndMakeVisible (columns);
    addAndMakeVisible (readout);

    attachPower (required (view, "drive_on"));
}

DriveBlock::~DriveBlock() = default;

void DriveBlock::layoutBody (juce::Rectangle<int> body)
{
    // The pill sits at the start of the header's free stretch, as wide as its text allows.
    const auto slot = headerSlot();
    voicing.setBounds (slot.getX(), slot.getY(), std::max (0, std::min (voicing.preferredWidth(), slot.getWidth())),
                       headerHeight);
    headerGap = voicing.getBounds();

    const int x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    const int mw = std::min (w, columnsWidth);
    const int readoutH = std::min (h, readoutHeight);
    columns.setBounds (x + w - mw, y, mw, std::max (0, h - readoutH - 2));
    // Centred under 26 px columns, the 64 px readout would pass the body's right edge by 19 px, so
    // its left edge is capped to stay 4 px inside the panel.
    readout.setBounds (std::min (x + w - mw + mw / 2 - readoutWidth / 2, getWidth() - readoutWidth - 4), y + h - readoutH,
                       readoutWidth, readoutH);

    const int rest = w - mw - std::min (w - mw, 6);
    const int t = rest / 2;
    // The 32 px taken from the height are added back, so u never exceeds h. A 226 by 150 body
    // gives t = 97 and u = min (89, 118, 64) + 32 = 96.
    const int u = std::min ({ t - 8, h - 32, 64 }) + 32;
    const int y0 = y + (h - u) / 2;
    const int first = std::min (rest, t);
    gain.setBounds (x, y0, first, u);
    tone.setBounds (x + first, y0, std::min (rest - first, t), u);
}
