/*
 * Draws a one-line status strip and keeps it current. layout() alone decides where the parts go:
 * resized() places the child components from it and paint() draws the texts from it, so the
 * invisible click targets stay over their words. The timer reads rate, load and update state into
 * cached members, and paint() draws from that cache instead of asking the processor. Parameter
 * edits go out through attachments, which also bring changes made elsewhere back to the strip.
 */
#include "editor/Footer.h"

#include "face/sources/LoadBreakdown.h"
#include "face/sources/Links.h"
#include "face/Fonts.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"

#include <algorithm>
#include <cmath>

namespace theme = ui::theme;

namespace
{
constexpr float textHeight = 13.0f;
constexpr float tracking = 0.1f;
constexpr int tickMs = 250;

juce::Font footerFont()
{
    return ui::font (textHeight);
}

// Rounded up, so a text 51.2 pixels wide gets 52 and is not squeezed by the integer layout.
int trackedWidth (const juce::String& text)
{
    return (int) std::ceil (face::trackedTextWidth (text, footerFont(), tracking));
}

void drawFooterText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    face::drawTrackedText (g, text, area.toFloat(), footerFont(), tracking, juce::Justification::centredLeft);
}

/** The accent moved towards white: each channel becomes 255 − (255 − c) × k, truncated. */
juce::Colour towardsWhite (juce::Colour c, double k)
{
    // With k between 0 and 1 the result stays between v and 255, so the cast cannot wrap; k = 1
    // leaves the channel as it is and k = 0 makes it white.
    const auto lift = [k] (juce::uint8 v) { return (juce::uint8) (255.0 - (255 - v) * k); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

struct PresenceEntry
{
    const char* text;
    const char* tooltip;
    const char* id;
};
// The boxes are created in this order and resized() places them from left to right in the same
// order.
constexpr PresenceEntry presenceEntries[] { { "OCT", "OCTAVE", "octave_present" },
                                            { "ENV", "ENVELOPE", "filter_present" },
                                            { "CHR", "CHORUS", "chorus_present" },
                                            { "DEL", "DELAY", "delay_present" },
                                            { "REV", "REVERB", "reverb_present" } };
} // namespace

Footer::Footer (AmpProcessor& p)
    : processor (p),
      versionBadge (p.updateChecker(), aboutConfigFor (p.product(), p.wrapperType == juce::AudioProcessor::wrapperType_Standalone),
                    p.wrapperTypeName())
{
    auto& item = stereoItem;
    item.background = theme::buttonFill;
    item.hover = theme::accentFaint;
    item.accent = theme::accent;
    item.hot = theme::hot;
    item.text = theme::text;
    item.mutedText = theme::textMuted;
    item.bright = juce::Colours::white;
    item.typeface = nullptr;
    item.tracking = 0.0f;
    item.fontHeight = textHeight;
    item.onClick = [this] {
        // The attachment is created only when the parameter was found, so this test also covers
        // the use of mode below.
        if (stereoAttachment == nullptr)
            return;
        auto* mode = processor.parameters().getParameter ("stereo_mode");
        // The parameter holds a normalised value, so it is converted to an index first. The next
        // line wraps the index: 0 goes to 1, 1 to 2 and 2 back to 0.
        const int current = juce::roundToInt (mode->convertFrom0to1 (mode->getValue()));
        stereoAttachment->setValueAsCompleteGesture ((float) ((current + 1) % 3));
    };
    addAndMakeVisible (item);

    // The attachment's callback goes on using this table after the constructor has returned, so it
    // must refer to the shared table and not to a local copy.
    const auto& modes = choices::stereoMode;
    // Sized for the longest mode name, so the other parts do not shift when the mode changes.
    for (const auto& name : modes)
        leadWidth = std::max (leadWidth, juce::roundToInt (item.font().getStringWidthFloat (name)));
    if (auto* mode = processor.parameters().getParameter ("stereo_mode"))
    {
        stereoAttachment = std::make_unique<juce::ParameterAttachment> (
            *mode, [this, &modes] (float value) { stereoItem.setButtonText (modes[std::clamp (juce::roundToInt (value), 0, 2)]); });
        // The attachment reports later changes; this call gives the button its first text.
        stereoAttachment->sendInitialUpdate();
    }

    if (processor.product().kind == ProductKind::bass)
    {
        stereoItem.setVisible (false);
        for (const auto& e : presenceEntries)
        {
            presenceBoxes.push_back (std::make_unique<PresenceBox> (processor, e.id, e.text, e.tooltip));
            addAndMakeVisible (*presenceBoxes.back());
        }
        // Each box takes 36 pixels and a gap of 4, with no gap after the last: five boxes give 5 ×
        // 40 − 4 = 196. The 36 and 4 in resized() must match.
        leadWidth = (int) presenceBoxes.size() * 40 - 4;
    }

    dspTarget.onClick = [this] { showLoadBreakdown(); };
    dspTarget.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (dspTarget);
    // onDevices is looked up at the click, so the editor may set it after the footer is built.
    devicesTarget.onClick = [this] {
        if (onDevices)
            onDevices();
    };
    devicesTarget.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    devicesTarget.setTooltip ("Devices and trademarks: every device the installed packs name");
    addAndMakeVisible (devicesTarget);

    versionBadge.typeface = face::typeface();
    // Added as a hidden child: the footer paints the version text itself and versionTarget takes
    // the click.
    addChildComponent (versionBadge);
    versionText = "V" + processor.updateChecker().config().version;
    versionTarget.onClick = [this] { versionBadge.showAbout (nullptr); };
    versionTarget.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    versionTarget.setTooltip ("Version, build stamp and updates");
    addAndMakeVisible (versionTarget);

    // Fills the texts at once; otherwise the strip would have no rate or load until the first tick
    // 250 ms later.
    timerCallback();
    startTimer (tickMs);
}

Footer::~Footer()
{
    stopTimer();
    // The breakdown may outlive the footer until its box goes: it must stop reading the
    // processor now, as the processor may go with the editor.
    if (auto* box = callout.getComponent())
    {
        for (auto* child : box->getChildren())
            if (auto* breakdown = dynamic_cast<LoadBreakdown*> (child))
                breakdown->detach();
        // dismiss() only posts a message, so the box is hidden here to vanish right away.
        box->setVisible (false);
        box->dismiss();
    }
}

// Static because the constructor calls it in its initialiser list, to build the badge's
// configuration before the badge exists.
mirelka::appkit::VersionBadge::Config Footer::aboutConfigFor (const Product& product, bool standalone)
{
    const juce::String name (product.name);
    return mirelka::appkit::aboutConfig (name, links::productPage (product, standalone),
                                         "utm_source=" + name.toLowerCase() + "&utm_medium=plugin");
}

juce::String Footer::rateTextFor (double sr)
{
    // Written as a negated comparison so that NaN is caught together with zero and negative rates.
    if (! (sr > 0.0))
        return "- KHZ";
    const double khz = sr / 1000.0;
    // Below 100 kHz one decimal is kept, from there on none: 48000 gives "48.0 KHZ", 176400 gives
    // "176 KHZ".
    return (sr < 100000.0 ? juce::String (khz, 1) : juce::String (juce::roundToInt (khz))) + " KHZ";
}

void Footer::timerCallback()
{
    const auto rate = rateTextFor (processor.preparedRate());
    // Relaxed order is enough, as the number is only displayed and no other data is read on the
    // strength of it.
    dspLoad = processor.chain().loads().dspLoad.load (std::memory_order_relaxed);
    const auto load = juce::String (juce::roundToInt (dspLoad)) + "%";
    const bool known = versionBadge.updateKnown();
    // Compares the finished texts, so a load moving from 41.2 to 41.4 stays "41%" and costs no
    // repaint.
    if (rate != rateText || load != dspText || known != updateKnown)
    {
        rateText = rate;
        dspText = load;
        updateKnown = known;
        repaint();
    }
}

Footer::Layout Footer::layout() const
{
    const int width = getWidth(), height = getHeight();
    // Measured from fixed sample texts instead of the current ones, so the parts keep their places
    // while the rate and load change.
    const int wr = trackedWidth ("88.2 KHZ"), wd = trackedWidth ("DSP 100%"), wv = trackedWidth ("DEVICES");
    // The extra 14 pixels hold the update dot that paint() draws: a gap of 6, a dot of 6 and 2 to
    // spare.
    const int wn = trackedWidth (versionText) + 14;
    const bool boxes = ! presenceBoxes.empty();
    int wl = leadWidth;
    // Too narrow for everything: the boxes go first, the texts stay.
    if (boxes && wr + wd + wv + wn + leadWidth + 32 > width)
        wl = 0;
    // The space left is shared among four gaps. At a width of 720 with parts totalling 460, each
    // gets 260 / 4 = 65; the floor of 8 also covers a negative remainder, and four such gaps make
    // the 32 in the test above.
    const int gap = std::max ((width - (wl + wr + wd + wv + wn)) / 4, 8);

    Layout l;
    const int lead = std::min (width, wl);
    // x is the next free position and r the width still free; x + r equals the footer's width
    // throughout.
    int r = width - lead;
    // The stereo item reaches 6 pixels past its text on both sides: a lead of 60 gives an area
    // from −6 to 66. The parts after it are still placed from the plain lead width.
    l.lead = boxes ? juce::Rectangle<int> (0, 0, lead, height)
                   : juce::Rectangle<int> (-6, 0, std::max (0, lead + 12), std::max (0, height));
    int x = lead;
    const auto step = [&] {
        const int s = std::min (r, gap);
        x += s;
        r -= s;
    };
    // Takes no more than what is free, so in a narrow footer the rightmost parts shrink to zero
    // width first.
    const auto take = [&] (int w) {
        const juce::Rectangle<int> area (x, 0, std::min (r, w), height);
        r -= area.getWidth();
        x += area.getWidth();
        return area;
    };
    if (wl > 0)
        step();
    l.rate = take (wr);
    step();
    l.dsp = take (wd);
    step();
    l.devices = take (wv);
    step();
    l.version = take (wn);
    return l;
}

void Footer::resized()
{
    const auto l = layout();
    stereoItem.setBounds (l.lead);

    int x = l.lead.getX(), remaining = l.lead.getWidth();
    // layout() gives the boxes no width when the strip is too narrow, and they are hidden then.
    const bool shown = l.lead.getWidth() > 0 && l.lead.getHeight() > 0;
    for (auto& box : presenceBoxes)
    {
        box->setVisible (shown);
        const int w = std::min (remaining, 36);
        box->setBounds (x, l.lead.getY(), w, l.lead.getHeight());
        remaining -= w;
        x += w;
        const int gap = std::min (remaining, 4);
        remaining -= gap;
        x += gap;
    }

    versionTarget.setBounds (l.version);
    versionBadge.setBounds (l.version);
    const int devicesWidth = juce::roundToInt (face::trackedTextWidth ("DEVICES", footerFont(), tracking)) + 4;
    devicesTarget.setBounds (l.devices.withWidth (std::max (devicesWidth, 0)));
    dspTarget.setBounds (l.dsp);
}

void Footer::paint (juce::Graphics& g)
{
    const auto l = layout();
    g.setColour (theme::textDim);
    drawFooterText (g, rateText, l.rate);

    // A load above 50 outranks hovering, so the text brightens under the mouse only up to that
    // level; exactly 80 still gets the middle colour.
    if (dspLoad > 80.0f)
        g.setColour (theme::hot);
    else if (dspLoad > 50.0f)
        g.setColour (theme::accentLight);
    else
        g.setColour (dspTarget.isHovered() ? theme::text : theme::textDim);
    drawFooterText (g, "DSP " + dspText, l.dsp);

    g.setColour (devicesTarget.isHovered() ? theme::text : theme::textDim);
    drawFooterText (g, "DEVICES", l.devices);
    g.setColour (versionTarget.isHovered() ? theme::text : theme::textDim);
    drawFooterText (g, versionText, l.version);

    if (updateKnown)
    {
        const float x = (float) l.version.getX() + face::trackedTextWidth (versionText, footerFont(), tracking) + 6.0f;
        g.setColour (theme::hot);
        g.fillEllipse (x, (float) l.version.getCentreY() - 3.0f, 6.0f, 6.0f);
    }
}

void Footer::showLoadBreakdown()
{
    if (auto* open = callout.getComponent())
        open->dismiss();
    auto* top = getTopLevelComponent();
    const auto topArea = top->getScreenBounds();
    const auto target = dspTarget.getScreenBounds();
    // With no parent given the box is a desktop window, so the target is in screen coordinates. It
    // owns the breakdown and deletes itself once dismissed.
    auto& box = juce::CallOutBox::launchAsynchronously (std::make_unique<LoadBreakdown> (processor), target, nullptr);
    // Kept inside the plug-in's window when it fits there.
    if (box.getWidth() < topArea.getWidth() && box.getHeight() < topArea.getHeight())
        box.updatePosition (target, topArea);
    // A SafePointer turns null when the box deletes itself, which is why the destructor and the
    // next click can test it.
    callout = &box;
}

Footer::PresenceBox::PresenceBox (AmpProcessor& p, const char* parameterId, const juce::String& shortText,
                                  const juce::String& tip)
    : processor (p), parameter (p.parameters().getParameter (parameterId)), text (shortText)
{
    setTooltip (tip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The callback ignores the value because paint() reads the parameter itself.
    if (parameter != nullptr)
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float) { repaint(); });
}

Footer::PresenceBox::~PresenceBox() = default;

juce::Colour Footer::PresenceBox::colourFor (bool on, bool isHovered)
{
    // The smaller factor gives the lighter colour: a channel of 155 becomes 168 when on and 180
    // when also hovered.
    if (on)
        return towardsWhite (theme::accent, isHovered ? 0.7407407 : 0.86956525);
    return isHovered ? theme::text : theme::textDim;
}

void Footer::PresenceBox::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void Footer::PresenceBox::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void Footer::PresenceBox::mouseDown (const juce::MouseEvent&)
{
    // Leaves before beginEdit(), so the begin and end calls below stay paired.
    if (parameter == nullptr || attachment == nullptr)
        return;
    // One undo step: the editor follows the presence through its own attachment.
    auto& workspace = processor.workspace();
    workspace.beginEdit();
    attachment->setValueAsCompleteGesture (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    workspace.endEdit();
}

void Footer::PresenceBox::paint (juce::Graphics& g)
{
    const bool on = parameter != nullptr && parameter->getValue() > 0.5f;
    const auto colour = colourFor (on, hovered);
    g.setColour (colour);
    face::drawTrackedText (g, text, getLocalBounds().toFloat(), footerFont(), tracking, juce::Justification::centred);
    g.setColour (on ? colour : theme::accentFaint);
    // The bar lies 9 pixels below the middle, inset by 2 on each side, so a box of 36 gets a bar
    // of 32.
    g.fillRect (juce::Rectangle<float> (2.0f, (float) getHeight() / 2.0f + 9.0f, (float) getWidth() - 4.0f, on ? 2.0f : 1.0f));
}
