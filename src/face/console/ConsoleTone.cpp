/*
 * Builds the console's tone controls for a channel and keeps the on-screen keys and knobs in step
 * with them. The channel's selectors are dealt onto free keys as entries; refreshSelectors stores
 * these, reads the parameters to light the keys and then lays everything out through toneModelFor,
 * toneModelOf and showToneModel. The model's key rows and the stored entries are matched by
 * position alone, so the entries must be rebuilt before the model that is shown. A key press goes
 * the other way: it writes the parameter, and the lights are derived from that parameter at the
 * next refresh.
 */
#include "face/console/ConsoleTone.h"

#include "capture/rig/Rig.h"
#include "face/Text.h"
#include "face/console/Console.h"
#include "processor/AmpProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/channels/Channels.h"

#include <cmath>

namespace face
{
bool isOffWord (const juce::String& label)
{
    // The whole label has to match, so " OFF " counts but "Off 2" does not.
    const auto word = label.trim().toLowerCase();
    return word == "off" || word == "0" || word == "false" || word == "no";
}

namespace
{
// One filter section in a common form for both sources toneCurve reads. Kind 0 is a low shelf, 1 a
// peak, 2 a high shelf and any other value a tilt; weight matters to the tilt alone.
struct Section
{
    int kind = 1;
    double f0 = 0.0, q = 0.0, gain = 0.0, weight = 0.5;
};

// The factor is 10, not 20, because sectionDb passes squared magnitudes. A zero, negative or
// non-finite ratio counts as 0 dB, so one degenerate section cannot spoil the sum.
double log10OrZero (double v) { return v > 0.0 && std::isfinite (v) ? 10.0 * std::log10 (v) : 0.0; }

// One section's level in dB at f.
double sectionDb (const Section& s, double f)
{
    // Written as negated comparisons so that NaN is caught as well as zero and negatives; such a
    // section adds nothing.
    if (! (s.f0 > 0.0) || ! (s.q > 0.0))
        return 0.0;
    // The gain is divided by 40 because each formula reaches the fourth power of a at full effect,
    // and 10 log10 of that is the gain again. With a gain of 6 the peak gives 6 dB at f0, and the
    // low shelf 6 dB far below f0 and 0 dB far above it.
    const double a = std::pow (10.0, s.gain / 40.0), x = f / s.f0;
    const double m = std::pow (std::sqrt (a) * x / s.q, 2.0);
    const double t = std::pow (a - x * x, 2.0) + m, u = std::pow (1.0 - a * x * x, 2.0) + m;
    switch (s.kind)
    {
        case 0: return log10OrZero (t * a * a / u);
        case 1:
        {
            const double w = std::pow (1.0 - x * x, 2.0);
            return log10OrZero ((std::pow (a * x / s.q, 2.0) + w) / (std::pow (x / (s.q * a), 2.0) + w));
        }
        case 2: return log10OrZero (u * a * a / t);
        // A high shelf moved down by a share of its gain, so it turns around a pivot: gain 6 and
        // weight 0.5 run from -3 dB in the lows to +3 dB in the highs.
        default: return log10OrZero (u * a * a / t) - s.gain * s.weight;
    }
}
} // namespace

std::vector<float> toneCurve (const device::ToneControl& control)
{
    std::vector<Section> sections;
    // The upper end of the range gives the shape unless it is practically zero. A control that
    // only cuts, say from -12 to 0 dB, is therefore drawn with its -12 dB instead of as a flat
    // line.
    for (const auto& s : control.sections)
        sections.push_back ({ (int) s.type, s.hz, s.q, std::abs (s.range_db[1]) > 1e-6 ? s.range_db[1] : s.range_db[0],
                              s.pivot });
    if (sections.empty() && ! control.positions.empty())
        for (const auto& s : control.positions.back().sections)
            sections.push_back ({ (int) s.type, s.hz, s.q, s.gain_db, s.pivot });

    const std::vector<double>* table = nullptr;
    // Two values are the least that can be interpolated; the lookup below reads entries k and k +
    // 1.
    if (sections.empty() && ! control.positions.empty() && control.positions.back().db.size() >= 2)
        table = &control.positions.back().db;
    // An unset lower limit, or an upper one not above the lower, falls back to 20 Hz or 20 kHz.
    const double lo = control.grid.f_lo > 0.0 ? control.grid.f_lo : 20.0;
    const double hi = control.grid.f_hi > lo ? control.grid.f_hi : 20000.0;

    std::array<double, 40> db {};
    for (int i = 0; i < 40; ++i)
    {
        const double f = 30.0 * std::pow (533.3333333333334, (double) i / 39.0);
        if (table != nullptr)
        {
            // Linear over log frequency across the table, held at its ends.
            const double at = std::clamp (std::log (f / lo) / std::log (hi / lo), 0.0, 1.0) * (double) (table->size() - 1);
            // Stopping one short of the last entry keeps k + 1 inside the table. With five values
            // and f at the upper limit, at is 4 and k is 3, and the fraction of 1 gives exactly
            // the last value.
            const size_t k = std::min ((size_t) at, table->size() - 2);
            db[(size_t) i] = (*table)[k] + ((*table)[k + 1] - (*table)[k]) * (at - (double) k);
        }
        else
            for (const auto& s : sections)
                db[(size_t) i] += sectionDb (s, f);
    }
    const auto [lo_, hi_] = std::minmax_element (db.begin(), db.end());
    // The lowest point becomes 0 and the highest 1, so the curve keeps the shape but not the
    // amount: a 3 dB and a 12 dB control of the same form look alike.
    const double low = *lo_, span = *hi_ - *lo_;
    std::vector<float> curve (40, 0.5f);
    if (span >= 0.1)
        for (size_t i = 0; i < 40; ++i)
            curve[i] = (float) ((db[i] - low) / span);
    return curve;
}

std::vector<SelectorEntry> selectorEntriesFor (const std::vector<channels::Selector>& selectors,
                                               const std::array<bool, 8>& reserved)
{
    std::vector<int> pool;
    for (int k = 2; k < 8; ++k)
        if (! reserved[(size_t) k])
            pool.push_back (k);
    // Counts the free keys already taken. It moves only when a selector fits, so a later, smaller
    // one can still use what is left: with six free keys, three positions take 2 to 4, four more
    // do not fit, and a following switch gets key 5.
    size_t next = 0;
    std::vector<SelectorEntry> entries;
    for (const auto& selector : selectors)
    {
        if (selector.fixed)
            continue;
        const auto& labels = selector.positions;
        const int n = labels.size();
        // Exactly one of the two labels must be an off word. "Off" and "Bright" share one key,
        // while "0" and "No" are both off words and get a key each.
        const bool switchLike = n == 2 && isOffWord (labels[0]) != isOffWord (labels[1]);
        const size_t needs = switchLike ? 1 : (size_t) n;
        if (needs == 0 || next + needs > pool.size())
            continue;
        if (switchLike)
        {
            // The off word may stand in either place: for "Bright", "Off" the press on sets
            // position 0 and the press off sets position 1.
            const int off = isOffWord (labels[0]) ? 0 : 1;
            entries.push_back ({ pool[next++], selector.index, 1 - off, off, selector.name, selector.name.toUpperCase(), {} });
            continue;
        }
        // A bare value on a key would not tell what it belongs to, so when every label is a value
        // the selector's name goes into a title over the run. One label that is not a value gives
        // all keys of the selector a combined caption and no title.
        bool allValues = true;
        for (const auto& label : labels)
            allValues = allValues && looksLikeValue (label);
        for (int j = 0; j < n; ++j)
        {
            SelectorEntry e { pool[next++], selector.index, j, -1, selector.name, {}, {} };
            const auto label = labels[j].trim();
            if (allValues)
            {
                e.keyName = label.toUpperCase();
                e.title = selector.name.trim().toUpperCase();
            }
            else
                e.keyName = positionCaption (selector.name, label);
            entries.push_back (e);
        }
    }
    return entries;
}

namespace
{
// The tone knobs of the model along the knob row, with their name boxes.
void addKnobRows (ToneModel& model, const ConsolePlaces& p, const ToneInputs& in)
{
    // At most six knobs are placed. Names, parameter ids and curves are matched by index, so the
    // three lists must run in the same order; a knob past the end of the curves keeps its default
    // one.
    const int knobCount = juce::jmin (6, in.knobNames.size());
    const auto knobs = layoutRow (p.knobRow, knobCount);
    model.knobScale = knobs.scale;
    model.namePx = p.knobNamePx;
    for (size_t i = 0; i < knobs.centres.size(); ++i)
    {
        const auto c = knobs.centres[i];
        // The name box is one scaled pitch wide less 8, which leaves a gap between neighbouring
        // names.
        const float s = knobs.scale, side = s * p.knobSize, w = s * p.knobRow.pitch - 8.0f;
        ToneModel::Knob knob;
        knob.knob = { c.x - side / 2.0f, c.y - side / 2.0f, side, side };
        knob.label = { c.x - w / 2.0f, p.knobNameY + p.knobNameDrop - 14.0f, w, 28.0f };
        knob.name = in.knobNames[(int) i].toUpperCase();
        knob.index = (int) i;
        knob.parameterId = in.parameterIds[(int) i];
        if (i < in.curves.size())
            knob.curve = in.curves[i];
        model.knobRows.push_back (knob);
    }
}
} // namespace

// Works from its arguments alone and touches no component. The key rows hold the filter keys
// first, if shown, then one row per entry in entry order.
ToneModel Console::toneModelOf (const Places& p, const ToneInputs& in)
{
    ToneModel model;
    addKnobRows (model, p, in);

    if (p.filterKeysShown)
    {
        const float w = p.keyWidth > 0.0f ? p.keyWidth : p.keySize, h = p.keyHeight > 0.0f ? p.keyHeight : p.keySize;
        for (size_t k = 0; k < 2; ++k)
        {
            ToneModel::Key key;
            key.key = juce::Rectangle<float> (w, h).withCentre (p.keys[k]);
            key.nameBox = key.key;
            key.name = k == 0 ? "HPF" : "LPF";
            key.nameOnKey = true;
            model.keyRows.push_back (key);
        }
    }
    // Either 2 or 0, depending on whether the filter keys were added; showToneModel and
    // showKeysLit use it to find the selector rows.
    model.firstSelector = (int) model.keyRows.size();

    const auto keys = layoutRow (p.selectorRow, (int) in.entries.size());
    const float d = keys.scale;
    model.selectorScale = d;
    for (size_t j = 0; j < keys.centres.size(); ++j)
    {
        const auto c = keys.centres[j];
        const auto& entry = in.entries[j];
        ToneModel::Key key;
        key.key = juce::Rectangle<float> (d * p.keySize, d * p.keySize).withCentre (c);
        if (p.selectorNamesOnKeys)
            key.nameBox = key.key;
        else
        {
            // Every second name moves to the upper line so that neighbours do not collide. Names
            // under a title stay on the lower line, since the title may take the upper one.
            const bool over = p.selectorNamesAlternate && j % 2 == 1 && entry.title.isEmpty();
            const float line = over ? p.selectorNameYOver : p.selectorNameYUnder;
            key.nameBox = { c.x - p.selectorNameWidth / 2.0f, line - 10.0f, p.selectorNameWidth, 20.0f };
        }
        key.name = entry.keyName;
        key.nameOnKey = p.selectorNamesOnKeys;
        model.keyRows.push_back (key);
    }

    // Titles over each run of one selector's keys that carry one.
    for (size_t a = 0; a < keys.centres.size();)
    {
        // Extends b to the last key of the same selector and title. Four entries with selectors 1,
        // 1, 1, 2 give runs 0 to 2 and 3 to 3.
        size_t b = a;
        while (b + 1 < keys.centres.size() && in.entries[b + 1].selector == in.entries[a].selector
               && in.entries[b + 1].title == in.entries[a].title)
            ++b;
        if (in.entries[a].title.isNotEmpty())
        {
            const float xa = keys.centres[a].x, xb = keys.centres[b].x;
            // One pitch more than the distance between the outer centres, so a single key still
            // gets a usable width. Centres at 100, 140 and 180 with pitch 40 and scale 1 give a
            // box 120 wide around 140.
            const float width = d * p.selectorRow.pitch + (xb - xa);
            const float line = p.selectorNamesOnKeys || p.selectorNameYOver <= 0.0f
                                   ? keys.centres[a].y - d * p.keySize * 0.5f - 12.0f
                                   : p.selectorNameYOver;
            model.titles.push_back ({ { (xa + xb) / 2.0f - width / 2.0f, line - 10.0f, width, 20.0f }, in.entries[a].title });
        }
        a = b + 1;
    }

    if (! keys.centres.empty() && p.selectorPlateHeight > 0.0f)
    {
        // The plate reaches half a pitch beyond the outer centres, then by its own margins, all
        // scaled with the keys so that it keeps its fit when the row shrinks.
        const float half = p.selectorRow.pitch * 0.5f * d;
        const float left = keys.centres.front().x - half - d * p.selectorPlateLeft;
        const float right = keys.centres.back().x + half + d * p.selectorPlateRight;
        const float h = p.selectorPlateHeight * d;
        model.plate = { left, p.selectorRow.area.getCentreY() - h / 2.0f, right - left, h };
    }
    return model;
}

std::vector<SelectorEntry> Console::buildSelectorEntries (int channel) const
{
    // A set selectorsOf_ takes precedence and works even without channels_.
    if (selectorsOf_)
        return selectorEntriesFor (selectorsOf_ (channel), reservedKeys_);
    if (channels_ == nullptr)
        return {};
    return selectorEntriesFor (channels_->channelSelectors (channel), reservedKeys_);
}

// Without channels_ the inputs stay empty, and the model holds the filter keys at most.
ToneModel Console::toneModelFor (int channel) const
{
    ToneInputs in;
    if (channels_ != nullptr)
    {
        if (toneKnobsOf_)
        {
            // A test's scripted knobs; they have no response shapes.
            for (const auto& [name, id] : toneKnobsOf_ (channel))
            {
                in.knobNames.add (name);
                in.parameterIds.add (id);
            }
        }
        else
        {
            in.knobNames = channels_->knobNames (channel);
            for (int i = 0; i < juce::jmin (6, in.knobNames.size()); ++i)
                in.parameterIds.add (channels_->toneParameterId (channel, i));
            for (const auto& control : channels_->orderedControls (channel))
                in.curves.push_back (toneCurve (control));
        }
        // The current channel uses the stored entries, the same ones the real keys are bound to;
        // another channel's are built afresh and leave the stored ones alone.
        in.entries = channel == channels_->currentChannel() ? selectorEntries_ : buildSelectorEntries (channel);
    }
    return toneModelOf (places_, in);
}

void Console::refreshSelectors()
{
    if (channels_ == nullptr)
        return;
    selectorEntries_ = buildSelectorEntries (channels_->currentChannel());
    for (const auto& entry : selectorEntries_)
    {
        if (entry.selector < 0)
            continue;
        auto& key = *keys_[(size_t) entry.key];
        key.setEnabled (true);
        const auto id = params::selectorId (params::preampPrefix, entry.selector);
        // The light follows the parameter and not the last press, so a change from elsewhere or
        // another position of the same selector corrects it here.
        const bool lit = juce::roundToInt (parameterValue (id.toRawUTF8())) == entry.litValue;
        if (lit != key.isOn())
        {
            key.setOn (lit, false);
            key.updateGlow();
        }
        keyNames_[(size_t) entry.key] = entry.title.isEmpty() ? entry.keyName : entry.title + " " + entry.keyName;
    }
    // Comes last because the layout reads the entries and the key states set above.
    applyToneModel();
}

void Console::applyToneModel()
{
    if (channels_ != nullptr)
        showToneModel (toneModelFor (channels_->currentChannel()));
}

void Console::showToneModel (const ToneModel& model)
{
    // Stored first, as showKeysLit below reads the member and not the argument.
    toneModel_ = model;
    for (size_t i = 0; i < toneKnobs_.size(); ++i)
    {
        const bool shown = i < toneModel_.knobRows.size();
        if (shown)
        {
            toneKnobs_[i]->setBounds (toneModel_.knobRows[i].knob.toNearestInt());
            toneSpots_[i]->setBounds (toneModel_.knobRows[i].label.toNearestInt());
        }
        toneKnobs_[i]->setVisible (shown);
        toneSpots_[i]->setVisible (shown);
    }
    std::array<bool, 8> marked {};
    // Pairs entry u with row firstSelector + u and stops at the shorter of the two lists.
    for (size_t u = 0; u < selectorEntries_.size() && toneModel_.firstSelector + (int) u < (int) toneModel_.keyRows.size(); ++u)
    {
        const auto k = (size_t) selectorEntries_[u].key;
        keys_[k]->setBounds (toneModel_.keyRows[(size_t) toneModel_.firstSelector + u].key.toNearestInt());
        marked[k] = true;
    }
    // Starts at 2 so that the visibility of the two filter keys is left as it is; a key no entry
    // took is hidden.
    for (size_t k = 2; k < keys_.size(); ++k)
        keys_[k]->setVisible (marked[k]);
    if (picture_ != nullptr)
        picture_->setToneModel (toneModel_);
    showKeysLit();
    layoutToneModel (toneModel_);
}

void Console::showKeysLit()
{
    if (picture_ == nullptr)
        return;
    // The model's rows: its filter keys first, then the selector keys of the entries in order.
    std::array<bool, 8> lit {};
    // Runs on across both loops, because the picture counts rows and not keys. With two filter
    // keys and entries on keys 4 and 5, rows 2 and 3 take their light from keys 4 and 5.
    size_t row = 0;
    for (size_t k = 0; k < (size_t) toneModel_.firstSelector && k < 2 && row < lit.size(); ++k)
        lit[row++] = keys_[k]->isOn();
    for (size_t u = 0; u < selectorEntries_.size() && row < lit.size(); ++u)
        lit[row++] = keys_[(size_t) selectorEntries_[u].key]->isOn();
    picture_->setLitKeys (lit);
}

// Turns a press into a parameter change. It does not darken the selector's other keys;
// refreshSelectors does that from the parameter.
void Console::pressSelectorKey (int key, bool on)
{
    finishGesture();
    const auto entry = std::find_if (selectorEntries_.begin(), selectorEntries_.end(),
                                     [key] (const SelectorEntry& e) { return e.key == key; });
    if (entry == selectorEntries_.end() || entry->selector < 0)
        return;
    const int value = on ? entry->litValue : entry->darkValue;
    auto& button = *keys_[(size_t) key];
    // The key stands for one position of several and cannot be switched off, so it is lit again
    // and the parameter stays as it was.
    if (value < 0)
    {
        button.setOn (true, false);
        button.updateGlow();
        if (button.onHover)
            button.onHover (true);
        return;
    }
    const auto id = params::selectorId (params::preampPrefix, entry->selector);
    if (auto* parameter = processor_.parameters().getParameter (id))
    {
        // The gesture pair lets the host take the press as one complete edit. The host's value is
        // normalised, hence the conversion: position 2 in a linear range of 0 to 4 is sent as 0.5.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
        parameter->endChangeGesture();
    }
}

// Takes a key away from the selectors for another use. Its toggle handler is removed, and the
// refresh at the end deals the entries again over what is free: with key 3 reserved, 2, 4, 5, 6
// and 7 remain.
void Console::reserveKey (int key, const juce::String& hoverText)
{
    if (key < 0 || key >= (int) keys_.size())
        return;
    reservedKeys_[(size_t) key] = true;
    keyNames_[(size_t) key] = hoverText;
    keys_[(size_t) key]->onToggle = nullptr;
    keys_[(size_t) key]->setEnabled (true);
    refreshSelectors();
}
} // namespace face
