// The web faceplate's device, poster and lineup describers: the device now chosen on the amp
// panel with its packs as channels, a whole picture of the editor for each channel with the
// device selector's and the channel keys' sprites, and what the page needs to know of the
// amp's channel memory and its shared settings.

#include "editor/WebFaceplate.h"
#include "editor/WebParts.h"

#include "editor/AmpEditor.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "processor/AmpChannels.h"
#include "processor/AmpProcessor.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
using web::put;

/** The smallest whole-pixel rectangle holding r, halved back to stage units. */
juce::Rectangle<float> halvedContainer (juce::Rectangle<float> r)
{
    // The callers pass r already doubled, so rounding outward to whole numbers here gives edges on
    // half stage units once halved. A doubled span of 8.4 to 232.4 becomes 8 to 233, and comes
    // back as 4 to 116.5.
    return r.getSmallestIntegerContainer().toFloat() / 2.0f;
}
} // namespace

namespace web
{
// Out-of-range types are clamped rather than refused: -1 gives "clean" and 7 gives "modern".
juce::String toneWord (int toneType)
{
    static const char* const words[] = { "clean", "edge", "crunch", "high-gain", "modern" };
    return words[juce::jlimit (0, 4, toneType)];
}

// Widens s by six units on the left and right but not in height, and a negative size counts as
// zero. An x of 10.2 with a width of 100 gives 4 to 116.5.
juce::Rectangle<float> deviceArea (juce::Rectangle<float> s)
{
    return halvedContainer ({ 2.0f * (s.getX() - 6.0f), 2.0f * s.getY(), 2.0f * juce::jmax (s.getWidth() + 12.0f, 0.0f),
                              2.0f * juce::jmax (s.getHeight(), 0.0f) });
}

// Adds a margin of one unit on every side, then rounds each edge outward to a half unit. An x of
// 10.3 with a width of 20 has doubled edges 18.6 and 62.6, which become 18 and 63, so the result
// runs from 9 to 31.5.
juce::Rectangle<float> keyArea (juce::Rectangle<float> k)
{
    const auto left = std::floor (2.0f * (k.getX() - 1.0f)), top = std::floor (2.0f * (k.getY() - 1.0f));
    const auto right = std::ceil (2.0f * (k.getX() - 1.0f) + 2.0f * juce::jmax (k.getWidth() + 2.0f, 0.0f));
    const auto bottom = std::ceil (2.0f * (k.getY() - 1.0f) + 2.0f * juce::jmax (k.getHeight() + 2.0f, 0.0f));
    return { left / 2.0f, top / 2.0f, (right - left) / 2.0f, (bottom - top) / 2.0f };
}

juce::var irCatalog (const juce::StringArray& choices, const irs::FactoryList& factory)
{
    juce::Array<juce::var> catalog;
    // Only choices 21 to 30 are listed, so there are ten entries at most. With 25 choices the
    // catalog holds 21 to 24, and with 21 or fewer it is empty.
    for (int n = 21; n < choices.size() && n <= 30; ++n)
    {
        auto entry = newObject();
        put (entry, "index", n);
        put (entry, "name", choices[n]);
        // The factory list is read at the same index as the choice, so the two must keep the same
        // order. A choice past the end of the factory list gets an empty file name.
        put (entry, "file", n < (int) factory.size() ? factory[(size_t) n].fileName : juce::String());
        // The page may look for these; no part of the export writes them.
        put (entry, "sprite", "sprites/ir-" + slug (choices[n]) + ".png");
        catalog.add (entry);
    }
    return catalog;
}
} // namespace web

juce::Rectangle<float> WebFaceplate::deviceSelectorArea() const
{
    const auto& box = editor.faceplate.ampBlock().deviceBox;
    // getBounds leaves out a component's own transform, so it is applied here to get the box as it
    // appears in its parent.
    return web::deviceArea (box.getBounds().toFloat().transformedBy (box.getTransform()));
}

// The result is null when no group holds the selected device. Otherwise it points into the panel's
// own groups, so it must not be kept across chooseDevice.
const device::DeviceLibrary::Device* WebFaceplate::selectedEntry() const
{
    return editor.faceplate.ampBlock().deviceGroups.entryHolding (device::selectedDevice (processor));
}

// Each pack is really chosen on the live panel, rendered, and the earlier choice put back at the
// end. With no entry the array is empty and no image is written.
juce::var WebFaceplate::shootPosters()
{
    juce::Array<juce::var> posters;
    auto& panel = editor.faceplate.ampBlock();
    const auto* entry = selectedEntry();
    if (entry == nullptr)
        return posters;

    // Choosing a pack builds the panel's library again: the entry is copied first.
    const auto packIndexes = entry->packs;
    const auto labels = entry->labels;
    const int before = device::selectedDevice (processor);
    const auto& packs = panel.captured.packs();
    juce::StringArray keys, slugs;
    // Keys and slugs are all worked out before the first chooseDevice, so the loop below reads
    // neither the entry nor the pack list. Each pass also needs the slugs of the other channels,
    // for their key sprites.
    for (const auto index : packIndexes)
    {
        keys.add (device::deviceKey (packs.getReference (index)));
        slugs.add (web::slug (keys.strings.getLast()));
    }
    const auto selector = deviceSelectorArea();

    for (int i = 0; i < packIndexes.size(); ++i)
    {
        // This must come before the renders and crops, which picture whatever device the panel
        // holds at that moment.
        panel.chooseDevice (packIndexes[i]);
        auto poster = web::newObject();
        put (poster, "pack", keys[i]);
        put (poster, "key", labels[i]);
        const auto name = "poster-" + slugs[i];
        writePng (name + ".png", renderEditor (2.0f));
        writePng (name + "@1x.png", renderEditor (1.0f));
        put (poster, "poster", name + ".png");
        put (poster, "poster1x", name + "@1x.png");
        posters.add (poster);

        // The selector area is in panel coordinates, and adding the panel's origin moves it onto
        // the stage for the crop.
        writeSprite ("device-" + slugs[i] + ".png", cabinCrop (selector + stageOrigin (panel)));
        // The lever is fetched after the choice, and without one no key sprites are made. Pass i
        // shoots key i lit and the others unlit, so with three packs key 0 is shot unlit in passes
        // 1 and 2. A single pack gets no unlit sprite.
        if (auto* lever = panel.channelLever.get())
            for (int k = 0; k < packIndexes.size() && k < (int) lever->rows.size(); ++k)
                spriteOf ("key-" + slugs[k] + (k == i ? "-lit.png" : "-unlit.png"), *lever, web::keyArea (lever->rows[(size_t) k]));
    }
    panel.chooseDevice (before);
    return posters;
}

juce::var WebFaceplate::describeDevice()
{
    const auto* entry = selectedEntry();
    // With no entry the result is a void var, not an object with an empty channel list.
    if (entry == nullptr)
        return {};
    const auto& packs = editor.faceplate.ampBlock().captured.packs();
    auto device = web::newObject();
    put (device, "name", entry->title);
    juce::Array<juce::var> channels;
    // An entry's packs and labels are parallel lists: label i belongs to pack i, whose value is an
    // index into the panel's pack list.
    for (int i = 0; i < entry->packs.size(); ++i)
    {
        const auto& pack = packs.getReference (entry->packs[i]);
        const auto key = device::deviceKey (pack);
        auto channel = web::newObject();
        put (channel, "pack", key);
        put (channel, "key", entry->labels[i]);
        put (channel, "toneType", web::toneWord (pack.toneType));
        put (channel, "name", pack.displayName());
        // The file name must match the one shootPosters gives to writeSprite, so both build it
        // from the slug of the same device key.
        put (channel, "device", "sprites/device-" + web::slug (key) + ".png");
        channels.add (channel);
    }
    put (device, "channels", channels);
    return device;
}

juce::var WebFaceplate::describeLineup()
{
    auto lineup = web::newObject();
    const juce::String prefix = params::preampPrefix;
    auto& panel = editor.faceplate.ampBlock();
    // Without an entry "device" and "channels" are left out, while the memory and the shared
    // settings below are still written.
    if (const auto* entry = selectedEntry())
    {
        put (lineup, "device", entry->title);
        const auto& packs = panel.captured.packs();
        const auto bands = (int) panel.eq.bands.size();
        juce::Array<juce::var> channels;
        for (int i = 0; i < entry->packs.size(); ++i)
        {
            const auto& pack = packs.getReference (entry->packs[i]);
            auto channel = web::newObject();
            put (channel, "pack", device::deviceKey (pack));
            put (channel, "key", entry->labels[i]);
            put (channel, "toneType", web::toneWord (pack.toneType));
            auto opening = web::newObject();
            // Gain and smooth come from the live parameters, so every channel reports the same two
            // values. Only the tones differ by pack.
            put (opening, "gain", (double) paramPlain (prefix + "_gain"));
            put (opening, "smooth", paramPlain (params::smoothId (prefix)) > 0.5f);
            // The EQ shows the device's own tone controls, at most six: one start each.
            const auto start = pack.startSettings();
            juce::Array<juce::var> tones;
            // Bounded by both the EQ's bands and the pack's knobs: six bands and four knobs give
            // four tones.
            for (int k = 0; k < bands && k < (int) start.knobs.size(); ++k)
                tones.add ((double) start.knobs[(size_t) k]);
            put (opening, "tones", tones);
            put (channel, "opening", opening);
            channels.add (channel);
        }
        put (lineup, "channels", channels);
    }

    auto memory = web::newObject();
    put (memory, "kind", "varnelamp");
    juce::Array<juce::var> kept;
    for (const auto& id : describePreamp (processor))
        kept.add (id);
    put (memory, "keptPerChannel", kept);
    put (memory, "firstVisitCarries",
         juce::Array<juce::var> { prefix + "_gain", params::smoothId (prefix), params::preampEqId ("*") });
    put (memory, "firstVisitOpens", "the pack's own tones and switches (device::PackOpening)");
    put (memory, "global", "the room, both mixes, the cabinet, the cuts, IN and OUT: one for every channel");
    put (lineup, "memory", memory);

    auto reverb = web::newObject();
    put (reverb, "type", paramText ("reverb_type"));
    put (reverb, "mix", (double) paramPlain ("reverb_mix"));
    put (lineup, "reverb", reverb);

    auto delay = web::newObject();
    put (delay, "division", paramText ("delay_div"));
    put (delay, "bpm", (double) paramPlain ("delay_bpm"));
    put (delay, "mix", (double) paramPlain ("delay_mix"));
    put (delay, "repeats", (double) paramPlain ("delay_repeats"));
    put (lineup, "delay", delay);

    juce::StringArray choices;
    // If the parameter is missing or is not a choice, the list stays empty, and so do the name and
    // catalog made from it.
    if (auto* ir = dynamic_cast<juce::AudioParameterChoice*> (parameter ("cab_ir")))
        choices = ir->choices;
    auto cab = web::newObject();
    // The plain value is a float, so it is rounded to the nearest index, 22.9999 to 23.
    // StringArray returns an empty string for an index outside the list.
    put (cab, "irName", choices[(int) std::nearbyint (paramPlain ("cab_ir"))]);
    put (cab, "catalog", web::irCatalog (choices, AmpProcessor::factoryIrList (processor.product().name)));
    put (lineup, "cab", cab);

    auto cuts = web::newObject();
    put (cuts, "hpfHz", (double) paramPlain ("cab_hpf_hz"));
    put (cuts, "lpfHz", (double) paramPlain ("cab_lpf_hz"));
    put (lineup, "cuts", cuts);
    put (lineup, "turbo", "none");
    return lineup;
}
