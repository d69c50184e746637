// The web faceplate's places and reference sprites: where every part of the flagship editor
// lies for the page, which parts the page shows by itself (left out of the cabin picture) with
// the sprites of their states, the areas the page covers with its own, and the controls
// pictured at their ends and defaults.

#include "editor/WebFaceplate.h"
#include "editor/WebParts.h"

#include "editor/AmpEditor.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/DelayBlock.h"
#include "editor/blocks/ReverbBlock.h"
#include "processor/AmpChannels.h"
#include "processor/AmpProcessor.h"
#include "processor/ParameterIds.h"

namespace
{
using web::Moved;
using web::put;

/** The last choice the cabinet's catalogue shows on the page. */
constexpr int lastCabinet = 30;
} // namespace

// Goes through the editor block by block. Besides the returned object it leaves two results in the
// faceplate: hiddenForCabin, the parts to leave out of the cabin picture, and the poster patches
// for areas the page covers. It also shoots sprites on the way, moving parameters for some of
// them, each of which is put back before the next step.
juce::var WebFaceplate::describePlaces()
{
    auto places = web::newObject();
    auto& view = editor.faceplate;
    const juce::String prefix = params::preampPrefix;

    // ---- The amp block ----
    auto& panel = view.ampBlock();
    auto amp = web::newObject();
    put (amp, "block", placeOf (panel, {}));
    auto deviceBox = placeOf (panel.deviceBox, {});
    auto deviceLive = web::newObject();
    put (deviceLive, "at", placeOf (panel, deviceSelectorArea()));
    put (deviceBox, "live", deviceLive);
    // The list holds plain pointers and owns nothing, so it is good only as long as the editor's
    // components live.
    hiddenForCabin.push_back (&panel.deviceBox);
    put (amp, "device", deviceBox);

    // A panel without a lever gets no "channelRow" key at all, not an empty one.
    if (auto* lever = panel.channelLever.get())
    {
        const auto* entry = selectedEntry();
        const auto& packs = panel.captured.packs();
        juce::Array<juce::var> keys;
        // Row, label and pack belong together by position. A row beyond the entry's packs, or any
        // row when no entry is selected, keeps only its place and label and gets no sprites.
        for (size_t i = 0; i < lever->rows.size(); ++i)
        {
            auto key = placeOf (*lever, web::keyArea (lever->rows[i]));
            put (key, "key", lever->labels[(int) i]);
            if (entry != nullptr && (int) i < entry->packs.size())
            {
                // The entry holds indices into the captured packs, not the packs themselves, so
                // the key is looked up in two steps. Only the sprites' file names are written
                // here; nothing is drawn for them at this point.
                const auto text = device::deviceKey (packs.getReference (entry->packs[(int) i]));
                put (key, "pack", text);
                put (key, "lit", "sprites/key-" + web::slug (text) + "-lit.png");
                put (key, "unlit", "sprites/key-" + web::slug (text) + "-unlit.png");
                put (key, "opens", (int) i == lever->selected ? "lit" : "unlit");
            }
            keys.add (key);
        }
        auto row = placeOf (*lever, {});
        put (row, "keys", keys);
        put (row, "live", true);
        hiddenForCabin.push_back (lever);
        put (amp, "channelRow", row);
    }

    const auto gain = describeKnob (panel.gain, prefix + "_gain", "gain");
    put (amp, "gain", gain);
    // The knob is read back out of amp, so "gain" has to be put first.
    put (amp, "gainKnob", amp["gain"]["knob"]);
    put (amp, "smooth", withParam (placeOf (panel.smoothTag, {}), params::smoothId (prefix)));
    // The view number is checked against the list and the entry may still be null; in either case
    // both "picture" and "shapeBand" are left out.
    auto* picture = panel.viz >= 0 && panel.viz < (int) panel.scopes.size() ? panel.scopes[(size_t) panel.viz].get() : nullptr;
    if (picture != nullptr)
    {
        put (amp, "picture", placeOf (*picture, {}));
        // The band is the picture drawn in by 6 on every side: a picture of 300 by 120 leaves 288
        // by 108.
        put (amp, "shapeBand", placeOf (*picture, picture->getLocalBounds().toFloat().reduced (6.0f)));
    }

    auto& eq = panel.eq;
    juce::Array<juce::var> tones;
    // Bands and knobs are paired by position, and the loop ends with the shorter list.
    for (size_t i = 0; i < eq.bands.size() && i < eq.knobs.size(); ++i)
    {
        const auto& band = eq.bands[i];
        auto tone = describeKnob (*eq.knobs[i], band.parameterId, web::slug (band.name));
        put (tone, "name", band.name);
        put (tone, "marker", web::colourText (band.colour));
        put (tone, "anchorHz", band.frequency);
        tones.add (tone);
    }
    put (amp, "tones", tones);

    auto curve = placeOf (eq.curve, {});
    auto axis = web::newObject();
    // On a logarithmic axis from 20 to 20000 Hz each factor of ten takes a third of the width: 200
    // Hz lies at one third and 2000 Hz at two thirds.
    put (axis, "minHz", 20.0);
    put (axis, "maxHz", 20000.0);
    put (axis, "x", "log: minHz at the box's left edge, maxHz at its right");
    put (axis, "rangeDb", 15.0);
    put (axis, "insetY", 6.0);
    put (curve, "axis", axis);
    // The curve shares its place with the picture views and shows only in the EQ view; a page
    // that drew it over the picture the editor shows would show another faceplate.
    if (showsOnStage (eq.curve))
    {
        // In the other views the curve still gets its place and axis below, but no "live" entry,
        // and it is not added to the hidden parts.
        put (curve, "live", web::liveAt (placeOf (eq.curve, {}), spriteOf ("open-eq-curve.png", eq.curve, {})));
        hiddenForCabin.push_back (&eq.curve);
    }
    put (amp, "eqCurve", curve);

    // The header right of the title, where the page writes its own loudness caption. The
    // frame's title area is the title's own rectangle, so the strip ends where the header's
    // free stretch does, at the power switch.
    const auto title = panel.titleRect();
    const auto header = panel.headerSlot();
    // The strip begins 6 after the title and never gets a negative width. With a title at 20, 100
    // wide, it starts at 126: a header ending at 300 leaves 174, one ending at 110 leaves 0.
    const auto tagX = (float) (title.getX() + title.getWidth() + 6);
    const juce::Rectangle<float> tag (tagX, (float) header.getY(), juce::jmax ((float) header.getRight() - tagX, 0.0f),
                                      (float) header.getHeight());
    // No component has this area, so it is worked out in the panel's coordinates and moved by the
    // panel's origin on the stage.
    put (amp, "loudnessTag", web::rectVar (tag + stageOrigin (panel)));
    put (places, "amp", amp);

    addPosterPatch ("smooth", panel.smoothTag, {});
    addPosterPatch ("eqHpf", eq.hpfSwitch, {});
    addPosterPatch ("eqLpf", eq.lpfSwitch, {});
    addPosterPatch ("eqHpfLabel", eq.hpfLabel, {});
    addPosterPatch ("eqLpfLabel", eq.lpfLabel, {});
    addPosterPatch ("eqHpfSlope", eq.hpfSlope, {});
    addPosterPatch ("eqLpfSlope", eq.lpfSlope, {});
    // The three glyphs share one patch name. The casts give the list a single element type,
    // without which it would not compile.
    for (juce::Component* glyph : { (juce::Component*) &panel.expandTag, (juce::Component*) &panel.pageTag, (juce::Component*) &panel.halfTag })
        addPosterPatch ("pictureGlyph", *glyph, {});

    // ---- The delay block ----
    auto& delayBlock = view.delayBlock();
    auto delay = web::newObject();
    put (delay, "block", placeOf (delayBlock, {}));
    put (delay, "time", placeOf (delayBlock.timeSelector(), {}));
    put (delay, "field", placeOf (delayBlock.timeField(), {}));
    put (delay, "mix", describeKnob (delayBlock.mixFader(), "delay_mix", "delay-mix"));
    put (delay, "repeats", withParam (placeOf (delayBlock.repsKnob(), {}), "delay_repeats"));
    put (delay, "dark", withParam (placeOf (delayBlock.darkKnob(), {}), "delay_dark"));
    put (delay, "offset", withParam (placeOf (delayBlock.offsetKnob(), {}), "delay_offset"));
    auto comb = placeOf (delayBlock.picture(), {});
    auto byMix = web::newObject();
    // Without the parameter "byMix" stays an empty object, but the key is still there for the
    // page.
    if (auto* mix = parameter ("delay_mix"))
        for (const int n : { 0, 25, 50, 75, 100 })
        {
            // Lives for one pass of the loop: the mix returns to its own value before the next
            // setting, so each picture starts from the same state and the last leaves the user's
            // value.
            const Moved moved (*mix, web::normalisedOf (*mix, (float) n));
            shootDelayComb (byMix, n, delayBlock);
        }
    put (comb, "byMix", byMix);
    put (delay, "comb", comb);
    put (places, "delay", delay);
    addPosterPatch ("delayTime", delayBlock.timeSelector(), {});
    addPosterPatch ("delayField", delayBlock.timeField(), {});
    addPosterPatch ("delayRepeats", delayBlock.repsKnob(), {});
    addPosterPatch ("delayDark", delayBlock.darkKnob(), {});
    addPosterPatch ("delayOffset", delayBlock.offsetKnob(), {});

    // ---- The reverb block ----
    auto& reverbBlock = view.reverbBlock();
    auto reverb = web::newObject();
    put (reverb, "block", placeOf (reverbBlock, {}));
    std::vector<int> types;
    for (int v = 0; v < ReverbBlock::typeNames().size(); ++v)
        types.push_back (v);
    // Filled by describeChoice with the texts of the types it was given. The loop below runs over
    // these texts, so it must come after that call.
    juce::StringArray typeTexts;
    put (reverb, "character", describeChoice (reverbBlock, reverbBlock.typeSelector(), "reverb_type", "room", types, typeTexts));
    put (reverb, "mix", describeKnob (reverbBlock.mixFader(), "reverb_mix", "reverb-mix"));
    put (reverb, "decay", withParam (placeOf (reverbBlock.decayKnob(), {}), "reverb_decay"));
    put (reverb, "pre", withParam (placeOf (reverbBlock.preKnob(), {}), "reverb_predelay"));
    auto room = placeOf (reverbBlock.picture(), {});
    auto byRoom = web::newObject();
    if (auto* type = parameter ("reverb_type"))
        for (int v = 0; v < typeTexts.size(); ++v)
        {
            // The text and the type are matched by the same index, so both lists have to keep one
            // order.
            const Moved moved (*type, web::normalisedOf (*type, (float) types[(size_t) v]));
            shootReverbPicture (byRoom, typeTexts, v, reverbBlock);
        }
    put (room, "byRoom", byRoom);
    put (reverb, "picture", room);
    put (places, "reverb", reverb);
    addPosterPatch ("reverbDecay", reverbBlock.decayKnob(), {});
    addPosterPatch ("reverbPre", reverbBlock.preKnob(), {});

    // ---- The cabinet block ----
    auto& cabinetBlock = view.cabinetBlock();
    auto cab = web::newObject();
    put (cab, "block", placeOf (cabinetBlock, {}));
    auto* ir = parameter ("cab_ir");
    std::vector<int> responses;
    if (ir != nullptr)
    {
        const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ir);
        // A parameter that is not a choice gives its count from its range: an end of 30 means the
        // values 0 to 30, so 31.
        const int count = choice != nullptr ? choice->choices.size() : (int) ir->getNormalisableRange().end + 1;
        // Starts at 21 and stops at the last choice or at lastCabinet, whichever comes first: 31
        // or more choices give 21 to 30, 25 choices give 21 to 24, and 21 or fewer give none,
        // which leaves "byIr" empty.
        for (int n = 21; n < count && n <= lastCabinet; ++n)
            responses.push_back (n);
    }
    juce::StringArray irTexts;
    put (cab, "ir", describeChoice (cabinetBlock, cabinetBlock.titleButton(), "cab_ir", "ir", responses, irTexts));
    put (cab, "hpf", describeSwitch (cabinetBlock.filterToggle (0).toggle, "cab_hpf_on", "orange"));
    put (cab, "lpf", describeSwitch (cabinetBlock.filterToggle (1).toggle, "cab_lpf_on", "violet"));
    // No "trim" place and no "cabTrim" patch: the cabinet block has no trim selector of its
    // own; its trim menu opens from the response view.
    auto response = placeOf (cabinetBlock.view(), {});
    auto byIr = web::newObject();
    if (ir != nullptr)
        for (int k = 0; k < irTexts.size(); ++k)
        {
            // The index k counts texts, not choices: k = 0 stands for choice 21, so the value to
            // set has to come from responses.
            const Moved moved (*ir, web::normalisedOf (*ir, (float) responses[(size_t) k]));
            describeCabPictures (irTexts, k, cabinetBlock, byIr);
        }
    put (response, "byIr", byIr);
    put (cab, "picture", response);
    put (places, "cab", cab);

    // ---- The columns, the tuner and the bars ----
    put (places, "inColumn", describeColumn (editor.inputColumn, "in-column"));
    put (places, "outColumn", describeColumn (editor.outputColumn, "out-column"));
    auto tuner = placeOf (editor.tunerStrip, {});
    // The strip is pictured as it stands now, as the sprite the page shows first, and is then
    // listed as hidden so that the cabin picture does not show it a second time.
    put (tuner, "live", web::liveAt (placeOf (editor.tunerStrip, {}), spriteOf ("open-tuner.png", editor.tunerStrip, {})));
    hiddenForCabin.push_back (&editor.tunerStrip);
    put (places, "tuner", tuner);

    auto& chrome = editor.chrome;
    const auto [emblem, brandPatch] = web::brandAreas (chrome.brand.getWidth(), chrome.brand.getHeight());
    put (places, "emblem", placeOf (chrome.brand, emblem));
    put (places, "chrome", placeOf (chrome, {}));
    // The strip may be missing; its place here and its patch further down are then both left out.
    if (editor.layoutStrip != nullptr)
        put (places, "layoutStrip", placeOf (*editor.layoutStrip, {}));
    put (places, "footer", placeOf (editor.footer, {}));

    addPosterPatch ("brand", chrome.brand, brandPatch);
    addPosterPatch ("undo", chrome.undoButton, {});
    addPosterPatch ("redo", chrome.redoButton, {});
    for (const auto& button : chrome.registerButtons)
        addPosterPatch ("register", *button, {});
    if (chrome.presetCell != nullptr)
        addPosterPatch ("preset", *chrome.presetCell, {});
    addPosterPatch ("fullScreen", chrome.fullScreenButton, {});
    addPosterPatch ("setup", chrome.gearButton, {});
    if (editor.layoutStrip != nullptr)
        addPosterPatch ("layoutStrip", *editor.layoutStrip, {});
    addPosterPatch ("footer", editor.footer, {});
    return places;
}

// ---- Reference sprites ------------------------------------------------------------------------

juce::var WebFaceplate::describeReferences()
{
    // Pictures each control at fixed settings and returns the sprites by control and setting.
    // Whatever is moved for a picture is put back, so the editor ends as it began.
    auto references = web::newObject();
    auto& panel = editor.faceplate.ampBlock();
    struct Control
    {
        juce::String id;
        juce::Component* knob;
        juce::String key;
    };
    std::vector<Control> knobs { { params::preampPrefix + juce::String ("_gain"), &panel.gain, "gain" },
                                 { "reverb_mix", &editor.faceplate.reverbBlock().mixFader(), "reverb-mix" },
                                 { "delay_mix", &editor.faceplate.delayBlock().mixFader(), "delay-mix" } };
    auto& eq = panel.eq;
    // The slug of the band's name is also what describePlaces passes to describeKnob, so the two
    // must be changed together.
    for (size_t k = 0; k < eq.bands.size() && k < eq.knobs.size(); ++k)
        knobs.push_back ({ eq.bands[k].parameterId, eq.knobs[k].get(), web::slug (eq.bands[k].name) });

    for (const auto& control : knobs)
    {
        // A band whose id names no parameter has nothing to picture.
        auto* p = parameter (control.id);
        if (p == nullptr)
            continue;
        auto states = web::newObject();
        // All three values are on the 0 to 1 scale; getDefaultValue already answers on it, so
        // Moved can take them without conversion.
        const std::pair<const char*, float> settings[] = { { "min", 0.0f }, { "default", p->getDefaultValue() }, { "max", 1.0f } };
        for (const auto& [label, value] : settings)
        {
            const Moved moved (*p, value);
            shootReference (states, label, control.key, *control.knob);
        }
        put (references, control.key, states);
    }

    const std::pair<VolumeColumn*, const char*> columns[] = { { &editor.inputColumn, "inColumn" }, { &editor.outputColumn, "outColumn" } };
    for (const auto& [column, key] : columns)
    {
        const auto stem = column == &editor.inputColumn ? juce::String ("ref-in-column-") : juce::String ("ref-out-column-");
        // Levels are no parameters, so Moved cannot restore them. They are kept here and shown
        // again after the last picture.
        const float level = column->shownLevel(), peak = column->heldPeak();
        auto states = web::newObject();
        // The "floor" picture uses -90 dB, below the -80 dB that the look gives as the column's
        // floor, so the column is at its lowest.
        const std::pair<const char*, float> levels[] = { { "floor", -90.0f }, { "-12", -12.0f }, { "0", 0.0f } };
        for (const auto& [label, db] : levels)
        {
            column->showLevels (db, db);
            // The minus sign is spelt out in the file name only: the key "-12" leads to
            // "ref-in-column-minus12.png".
            put (states, label, spriteOf (stem + juce::String (label).replace ("-", "minus") + ".png", *column, {}));
        }
        column->showLevels (level, peak);
        put (references, key, states);
    }

    auto curve = web::newObject();
    std::vector<juce::RangedAudioParameter*> bands;
    // Bands without a parameter are dropped here, so that the saved values below line up with this
    // list index by index.
    for (const auto& band : eq.bands)
        if (auto* p = parameter (band.parameterId))
            bands.push_back (p);
    const std::pair<const char*, float> settings[] = { { "min", 0.0f }, { "mid", 0.5f }, { "max", 1.0f } };
    for (const auto& [label, value] : settings)
    {
        // All bands move together, because one picture shows their joint curve. Each pass saves
        // the values afresh and restores them after the shot, so the next pass again finds the
        // originals.
        std::vector<float> before;
        for (auto* p : bands)
        {
            before.push_back (p->getValue());
            p->setValueNotifyingHost (value);
        }
        shootReference (curve, label, "eq-curve", eq.curve);
        for (size_t k = 0; k < bands.size(); ++k)
            bands[k]->setValueNotifyingHost (before[k]);
    }
    put (references, "eqCurve", curve);
    return references;
}

// Names the file after control and setting, as in "ref-gain-min.png", and files the sprite under
// the setting.
void WebFaceplate::shootReference (juce::var& states, const juce::String& label, const juce::String& key, juce::Component& control)
{
    put (states, label, spriteOf ("ref-" + key + "-" + label + ".png", control, {}));
}

namespace web
{
// Splits the brand strip into a square emblem and the rest. At 200 by 40 the emblem is 36 by 36 at
// (4, 2) and the rest starts at x = 40, 160 wide. A height of 4 or less gives an empty emblem, and
// a strip narrower than it is high gives a rest of width 0.
std::pair<juce::Rectangle<float>, juce::Rectangle<float>> brandAreas (int width, int height)
{
    const auto w = (float) width, h = (float) height;
    const auto emblem = h - 4.0f > 0.0f ? juce::Rectangle<float> (4.0f, 2.0f, h - 4.0f, h - 4.0f) : juce::Rectangle<float>();
    return { emblem, { h, 0.0f, juce::jmax (w - h, 0.0f), h } };
}
} // namespace web
