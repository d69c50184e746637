#include "face/console/Console.h"

#include "appkit/WorkingSet.h"
#include "face/Theme.h"
#include "face/console/Hearing.h"
#include "face/sources/Links.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/EditorView.h"
#include "processor/ParameterIds.h"
#include "processor/ProductPrefs.h"
#include "processor/channels/Engine.h"
#include "processor/channels/Presets.h"
#include "standalone/inputs/Program.h"
#include "synth/IrLibrary.h"

#include <cmath>
#include <limits>

namespace face
{
void Console::Pulse::timerCallback()
{
    if (action)
        action();
}

void Console::After::timerCallback()
{
    stopTimer();
    // Run from a copy: the action may set a new action on this same timer.
    if (const auto run = action)
        run();
}

void Console::HoverSpot::mouseEnter (const juce::MouseEvent&)
{
    if (onHover)
        onHover (true);
}

void Console::HoverSpot::mouseExit (const juce::MouseEvent&)
{
    if (onHover)
        onHover (false);
}

float Console::fitScale (int width, int height) noexcept
{
    const float s = (float) width / (float) stageWidth;
    if ((float) height + 1.0f < s * (float) stageHeight)
        return (float) height / (float) stageHeight;
    return s;
}

juce::Point<float> Console::fitOrigin (int width, int height) noexcept
{
    const float s = fitScale (width, height);
    return { (float) juce::roundToInt (juce::jmax (0.0f, ((float) width - s * (float) stageWidth) / 2.0f)),
             (float) juce::roundToInt (juce::jmax (0.0f, ((float) height - s * (float) stageHeight) / 2.0f)) };
}

void Console::paintLetterbox (juce::Graphics& g, int width, int height)
{
    const float s = fitScale (width, height);
    const auto origin = fitOrigin (width, height);
    const float w = s * (float) stageWidth, h = s * (float) stageHeight;
    if ((float) width <= w + 1.0f && (float) height <= h + 1.0f)
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.excludeClipRegion ({ juce::roundToInt (origin.x + 1.0f), juce::roundToInt (origin.y + 1.0f),
                           juce::roundToInt (juce::jmax (0.0f, w - 2.0f)), juce::roundToInt (juce::jmax (0.0f, h - 2.0f)) });
    g.fillAll (juce::Colours::black);
}

namespace
{
juce::uint8 alphaByte (float fraction)
{
    if (! (fraction > 0.0f))
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (fraction * 255.0f);
}
} // namespace

juce::Colour Console::accentColourOf (const Look& look)
{
    return look.words.withAlpha (alphaByte (juce::jmax (look.leastAlpha, 0.85f)));
}

juce::Colour Console::loadColour (float percent, juce::Colour readingColour, const Look& look)
{
    if (percent > 80.0f)
        return look.state;
    const bool unset = readingColour.getAlpha() == 0;
    if (percent > 50.0f)
        return unset ? look.values : readingColour.interpolatedWith (look.state, 0.5f);
    return unset ? accentColourOf (look) : readingColour;
}

juce::String Console::loadText (float percent) { return juce::String ((int) std::lround (percent)) + "%"; }

juce::String Console::memoryText (double megabytes)
{
    if (megabytes < 1000.0)
        return juce::String ((int) std::lround (megabytes)) + " MB";
    return juce::String (megabytes / 1024.0, 1) + " GB";
}

bool Console::wantsDroppedFiles (const juce::StringArray& files, bool drawnCabinets)
{
    if (drawnCabinets)
        return false;
    for (const auto& path : files)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (device::IrLibrary::isIrFile (file) || file.isDirectory()
            || (file.existsAsFile() && file.getFileExtension().equalsIgnoreCase (".zip")))
            return true;
    }
    return false;
}

juce::Point<float> Console::hintPoint (juce::Rectangle<float> bounds, float angleRadians)
{
    if (angleRadians != 0.0f)
        bounds = bounds.transformedBy (juce::AffineTransform::rotation (angleRadians, bounds.getCentreX(), bounds.getCentreY()))
                     .getSmallestIntegerContainer()
                     .toFloat();
    return { bounds.getX() + bounds.getWidth() / 2.0f, bounds.getY() - 22.0f };
}

bool Console::preampSmoothDisagrees (float preampSmooth, bool driveSnaps) noexcept
{
    return (preampSmooth > 0.5f) == driveSnaps;
}

float Console::preampSmoothFor (bool driveSnaps) noexcept { return driveSnaps ? 0.0f : 1.0f; }

Console::KeyAction Console::keyActionOf (const juce::KeyPress& key, bool fullScreen)
{
    const auto mods = key.getModifiers();
    const bool ctrl = mods.isCtrlDown() || mods.isCommandDown(), shift = mods.isShiftDown(), alt = mods.isAltDown();
    const int code = key.getKeyCode();
    // Upper-cased by hand for the Cyrillic letters: the C library's case maps follow the locale.
    auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);
    if (letter >= 0x0430 && letter <= 0x044f)
        letter -= 0x20;
    KeyAction a;
    if (ctrl && shift && letter == 'Z')
        a.kind = KeyAction::redo;
    else if (ctrl && letter == 'Y')
        a.kind = KeyAction::redo;
    else if (ctrl && letter == 'Z')
        a.kind = KeyAction::undo;
    else if (ctrl && letter == 'F')
        a.kind = KeyAction::toggleFullScreen;
    else if (code == juce::KeyPress::F11Key && ! ctrl && ! shift && ! alt)
        a.kind = KeyAction::toggleFullScreen;
    else if (code == juce::KeyPress::escapeKey && fullScreen)
        a.kind = shift || ctrl || alt ? KeyAction::pass : KeyAction::leaveFullScreen;
    else if (shift || ctrl || alt)
        a.kind = KeyAction::pass;
    else
    {
        // The Cyrillic letters lie on the same physical keys of a Russian layout.
        a.kind = KeyAction::plain;
        switch (letter)
        {
            case 'A':
            case 0x0424: a.registerIndex = 0; break;
            case 'B':
            case 0x0418: a.registerIndex = 1; break;
            case 'C':
            case 0x0421: a.registerIndex = 2; break;
            case 'D':
            case 0x0412: a.registerIndex = 3; break;
            case 'G':
            case 0x041f: a.gateSwitch = true; break;
            default: break;
        }
    }
    return a;
}

// ---- The editor ------------------------------------------------------------------------------

namespace
{
constexpr float legendPx = 21.2265625f; // 13 of the design
constexpr juce::uint32 clipRed = ui::theme::argb::faceClip, orange = ui::theme::argb::hot;
constexpr juce::uint32 darkOrange = 0xffc46a2e, violet = ui::theme::argb::accent;

channels::Engine* engineOf (AmpProcessor& processor)
{
    return dynamic_cast<channels::Engine*> (processor.productEngine());
}

juce::Rectangle<int> whole (juce::Rectangle<float> r) { return r.toNearestInt(); }

// A key's rectangle, or where it is empty the hole's square.
juce::Rectangle<int> keyPlace (juce::Rectangle<float> rect, juce::Point<float> hole, float side)
{
    if (rect.getWidth() > 0.0f && rect.getHeight() > 0.0f)
        return whole (rect);
    return whole (juce::Rectangle<float> (side, side).withCentre (hole));
}

juce::RangedAudioParameter* parameterOf (AmpProcessor& processor, const char* id)
{
    return processor.parameters().getParameter (id);
}

void placeTurned (juce::Component& part, juce::Rectangle<float> bounds, float angle)
{
    part.setBounds (whole (bounds));
    if (angle != 0.0f)
        part.setTransform (juce::AffineTransform::rotation (angle, (float) part.getBounds().getCentreX(),
                                                            (float) part.getBounds().getCentreY()));
}

// Visible with every parent below the editor, whether or not the editor is on a screen yet.
bool shownOnStage (const juce::Component& part)
{
    for (auto* c = &part; c != nullptr && dynamic_cast<const Console*> (c) == nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            return child;
        if (auto* found = childNamed (*child, name))
            return found;
    }
    return nullptr;
}
} // namespace

Console::Console (AmpProcessor& p, std::unique_ptr<Picture> drawn, const Places& where, const Look& art)
    : juce::AudioProcessorEditor (p),
      processor (p),
      engine (engineOf (p)),
      channels (engine != nullptr ? &engine->channels() : nullptr),
      places (where),
      picture (std::move (drawn)),
      drive (art.knobDrive, { art.drivePointer.inner, art.drivePointer.outer, art.drivePointer.width }),
      reverbLegend (legendPx),
      cabinetLegend (legendPx),
      tempoLegend (legendPx),
      divisionLegend (legendPx),
      bpmLegend (legendPx),
      inFader (art.faderCap),
      outFader (art.faderCap),
      inMeter ([&m = p.chain().meters()] { return m.inputLevelDb.load (std::memory_order_relaxed); }),
      outMeter ([&m = p.chain().meters()] { return m.outputLevelDb.load (std::memory_order_relaxed); }),
      gateLegend (legendPx),
      limiterLegend (legendPx),
      tunerSource (p.tunerReading()),
      tunerFace (tunerSource),
      gateLearner (p.parameters(), p.chain().meters().inputLevelDb),
      humLearner (p.product(), p.humLearnExchange(), p.chain().meters().inputLevelDb, p.humQuietWidthHz()),
      learnGlass (gateLearner, humLearner),
      emblem (where.emblemFace, where.emblemMark),
      versionLegend (legendPx),
      loadLegend (where.readingPx),
      memoryLegend (where.readingPx),
      presetLegend (legendPx)
{
    // The look's shapes and colours; the art pointers stay with the parts that draw them.
    look.midiMap = art.midiMap;
    look.mark = art.mark;
    look.drivePointer = art.drivePointer;
    look.tonePointer = art.tonePointer;
    look.handLight = art.handLight;
    look.words = art.words;
    look.values = art.values;
    look.state = art.state;
    look.edge = art.edge;
    look.leastAlpha = art.leastAlpha;
    look.shade = art.shade;
    look.weight = art.weight;
    look.emblemLamp = art.emblemLamp;

    for (auto& knob : toneKnobs)
        knob = std::make_unique<ArtKnob> (art.knobTone, ArtKnob::Pointer { art.tonePointer.inner, art.tonePointer.outer,
                                                                           art.tonePointer.width });
    for (auto& spot : toneSpots)
        spot = std::make_unique<HoverSpot>();
    keys[0] = std::make_unique<PushButton> ("HIGHPASS");
    keys[1] = std::make_unique<PushButton> ("LOWPASS");
    for (size_t k = 2; k < keys.size(); ++k)
        keys[k] = std::make_unique<PushButton> (juce::String());
    for (size_t k = 0; k < registerKeys.size(); ++k)
        registerKeys[k] = std::make_unique<PushButton> (juce::String::charToString ((juce::juce_wchar) ('A' + k)));
    undoKey.togglesOnClick = redoKey.togglesOnClick = false;
    for (auto& key : registerKeys)
        key->togglesOnClick = false;
    const int cabinetSteps = channels != nullptr ? juce::jmax (2, (int) channels->channelLineup().cabinets.size()) : 2;
    sliders[0] = std::make_unique<PlateSlider> (art.sliderCap, juce::Colour (darkOrange), juce::Colour (orange), 0);
    sliders[1] = std::make_unique<PlateSlider> (art.sliderCap, juce::Colour (violet), juce::Colour (orange), 0);
    sliders[2] = std::make_unique<PlateSlider> (art.sliderCap, juce::Colour (darkOrange), juce::Colour (orange), cabinetSteps);
    after.action = [this] { finishGesture(); };

    auto& meters = p.chain().meters();
    const std::array<std::function<float()>, 4> lampSources {
        [&meters] { return meters.inputClip.exchange (false) ? 1.0f : 0.0f; },
        [&meters] { return meters.outputClip.exchange (false) ? 1.0f : 0.0f; },
        [&meters] { return -meters.gateGainDb.load (std::memory_order_relaxed) / 20.0f; },
        [&meters] { return -meters.limiterReductionDb.load (std::memory_order_relaxed) / 3.0f; },
    };
    const std::array<double, 4> holds { 1000.0, 1000.0, 150.0, 300.0 }, fades { 500.0, 500.0, 350.0, 400.0 };
    for (size_t k = 0; k < lamps.size(); ++k)
    {
        lamps[k] = std::make_unique<Lamp> (art.lamps[k], lampSources[k], holds[k], fades[k]);
        lamps[k]->colour = juce::Colour (k < 2 ? clipRed : orange);
    }

    memoryMegabytes = [this] {
        return isProgram() ? (double) mirelka::appkit::workingSetBytes() / (1024.0 * 1024.0) : 0.0;
    };

    if (isProgram())
        standaloneInputs::ensurePicker();

    {
        Workspace::Batch batch (processor.workspace());
        build();

        // The sprites of the web export, and the look's own copy of the art pointers.
        const std::pair<const char*, const juce::Image*> named[] = {
            { "knob-drive", art.knobDrive },
            { "knob-tone", art.knobTone },
            { "slider-cap", art.sliderCap },
            { "fader-cap", art.faderCap }
        };
        for (const auto& [name, image] : named)
            sprites.push_back ({ name, image != nullptr ? *image : juce::Image() });
        for (size_t k = 0; k < art.lamps.size(); ++k)
            if (art.lamps[k] != nullptr)
                sprites.push_back ({ "lamp-" + juce::String ((int) k), *art.lamps[k] });
        look.knobDrive = art.knobDrive;
        look.knobTone = art.knobTone;
        look.sliderCap = art.sliderCap;
        look.faderCap = art.faderCap;
        look.lamps = art.lamps;
    }
}

void Console::build()
{
    prepareChannel();
    placeStage();
    placeKeys();
    placeSliders();
    placeLevels();
    placeTunerAndLamps();
    placeDoorsAndGlass();
    placeEmblem();
    placeReadings();
    bindParts();
    followWorkspace();
    startTimersAndFocus();
    fitWindow();
}

void Console::prepareChannel()
{
    driveSnaps = prefs::readBool (processor.product(), "drive_steps", false);

    if (channels != nullptr)
    {
        channels->loadUserIrs();
        engine->resetForChannel (channels->initState());
        channels->applyChannel();
    }
    if (auto* smooth = parameterOf (processor, "preamp_smooth"))
        if (preampSmoothDisagrees (smooth->convertFrom0to1 (smooth->getValue()), driveSnaps))
            smooth->setValueNotifyingHost (smooth->convertTo0to1 (preampSmoothFor (driveSnaps)));

    if (consoleStandalone::firstRunStereoSpace())
        setParameter ("stereo_mode", 2.0f);
}

void Console::placeStage()
{
    addAndMakeVisible (stage);
    stage.setBounds (0, 0, stageWidth, stageHeight);
    if (picture != nullptr)
    {
        stage.addAndMakeVisible (*picture);
        picture->setBounds (stage.getLocalBounds());
    }
    stage.addAndMakeVisible (drive);
    drive.setBounds (whole (places.drive));
}

void Console::placeKeys()
{
    // The parts at their places; their bindings come with the parts' own behaviour.
    for (size_t k = 0; k < toneKnobs.size(); ++k)
    {
        stage.addChildComponent (*toneKnobs[k]);
        stage.addChildComponent (*toneSpots[k]);
    }
    const float keyW = places.keyWidth > 0.0f ? places.keyWidth : places.keySize;
    const float keyH = places.keyHeight > 0.0f ? places.keyHeight : places.keySize;
    for (size_t k = 0; k < 2; ++k)
    {
        stage.addChildComponent (*keys[k]);
        keys[k]->setBounds (whole (juce::Rectangle<float> (keyW, keyH).withCentre (places.keys[k])));
        keys[k]->setVisible (places.filterKeysShown);
    }
    for (size_t k = 2; k < keys.size(); ++k)
        stage.addChildComponent (*keys[k]);
    PushButton* historyKeys[] = { &undoKey, &redoKey, registerKeys[0].get(), registerKeys[1].get(),
                                  registerKeys[2].get(), registerKeys[3].get() };
    for (size_t k = 0; k < 6; ++k)
    {
        stage.addAndMakeVisible (*historyKeys[k]);
        historyKeys[k]->setBounds (keyPlace (places.keyRects[k], places.holes[k], places.holeKeySize));
    }
    undoKey.onClick = [this] { finishGesture(); processor.workspace().undo(); };
    redoKey.onClick = [this] { finishGesture(); processor.workspace().redo(); };
    for (size_t k = 0; k < registerKeys.size(); ++k)
    {
        registerKeys[k]->onClick = [this, k] { finishGesture(); processor.workspace().selectSnap ((int) k); };
        registerKeys[k]->onRightClick = [this, k] { showRegisterMenu ((int) k); };
    }
}

void Console::placeSliders()
{
    for (size_t k = 0; k < sliders.size(); ++k)
    {
        stage.addChildComponent (*sliders[k]);
        sliders[k]->setBounds (whole (places.sliders[k]));
        sliders[k]->handleAngle = places.sliderCapAngle;
        sliders[k]->setVisible (places.effectsShown);
    }
    for (auto* legend : { &reverbLegend, &cabinetLegend, &tempoLegend, &divisionLegend, &bpmLegend, &gateLegend,
                          &limiterLegend, &versionLegend, &loadLegend, &memoryLegend, &presetLegend })
    {
        legend->labelColour = look.words;
        legend->valueColour = look.values;
        legend->highlightColour = look.edge;
        legend->shadowColour = look.shade;
        legend->boldness = legend == &gateLegend || legend == &limiterLegend ? 1.6f * look.weight : look.weight;
    }
    for (auto* legend : { &reverbLegend, &cabinetLegend, &tempoLegend, &divisionLegend, &bpmLegend })
        stage.addChildComponent (*legend);
    reverbLegend.setBounds (whole (places.sliderNames[0]));
    cabinetLegend.setBounds (whole (places.sliderNames[2]));
    // The slider legends share one row of narrow places: a longer name is squeezed into its
    // own place instead of running into its neighbour's.
    for (auto* legend : { &reverbLegend, &cabinetLegend, &tempoLegend, &divisionLegend, &bpmLegend })
        legend->shrinkToFit = true;
    reverbLegend.setVisible (places.effectsShown);
    cabinetLegend.setVisible (places.effectsShown);
    // A right press on the cabinet legend is the console's, for the cabinet menus.
    cabinetLegend.setInterceptsMouseClicks (false, false);
}

void Console::placeLevels()
{
    stage.addAndMakeVisible (inFader);
    stage.addAndMakeVisible (outFader);
    inFader.setBounds (whole (places.inFader));
    outFader.setBounds (whole (places.outFader));
    // A trim laid in a well wider than tall runs along it: upright, its travel would be nil.
    for (auto* fader : { &inFader, &outFader })
        fader->setHorizontal (fader->getWidth() > fader->getHeight());
    stage.addAndMakeVisible (inMeter);
    stage.addAndMakeVisible (outMeter);
    inMeter.setBounds (whole (places.inMeter));
    outMeter.setBounds (whole (places.outMeter));
    inMeter.setDots (places.meterDots, places.meterDotSize);
    outMeter.setDots (places.meterDots, places.meterDotSize);
}

void Console::placeTunerAndLamps()
{
    stage.addAndMakeVisible (tunerFace);
    tunerFace.setBounds (whole (places.tuner));
    tunerFace.setCompact (places.tunerStrip);
    if (places.tunerReach > 0.0f)
    {
        const auto origin = tunerFace.getPosition().toFloat();
        TunerFace::Dial dial;
        dial.cx = places.tunerPivot.x - origin.x;
        dial.cy = places.tunerPivot.y - origin.y;
        dial.radius = places.tunerReach;
        dial.sweep = places.tunerSweep;
        const auto window = places.tunerWindow - origin;
        dial.boxX = window.getX();
        dial.boxY = window.getY();
        dial.boxWidth = window.getWidth();
        dial.boxHeight = window.getHeight();
        tunerFace.setDial (dial);
    }
    for (size_t k = 0; k < lamps.size(); ++k)
    {
        stage.addAndMakeVisible (*lamps[k]);
        lamps[k]->setBounds (whole (places.lamps[k]));
        lamps[k]->size = places.lampDot;
    }
}

void Console::placeDoorsAndGlass()
{
    stage.addAndMakeVisible (gateLegend);
    stage.addAndMakeVisible (limiterLegend);
    placeTurned (gateLegend, places.gateDoor, places.gateDoorAngle);
    placeTurned (limiterLegend, places.limiterDoor, places.limiterDoorAngle);
    gateLegend.valueColour = limiterLegend.valueColour = accentColourOf (look);
    gateLegend.shrinkToFit = limiterLegend.shrinkToFit = places.doorsFit;
    gateLegend.show ({}, "GATE");
    limiterLegend.show ({}, places.limiterLabel != nullptr ? places.limiterLabel : "");

    // The learn glass lies over the whole stage while a learner listens; hidden it lets clicks through.
    stage.addAndMakeVisible (learnGlass);
    learnGlass.setBounds (stage.getLocalBounds());
}

void Console::placeEmblem()
{
    stage.addAndMakeVisible (emblem);
    {
        juce::Rectangle<float> box;
        if (! places.emblemFace.empty())
        {
            box = juce::Rectangle<float> (places.emblemFace.front(), places.emblemFace.front());
            for (auto point : places.emblemFace)
                box = box.getUnion (juce::Rectangle<float> (point, point));
        }
        box = box.expanded (6.0f);
        emblem.setBounds (box.withWidth (juce::jmax (0.0f, box.getWidth()))
                              .withHeight (juce::jmax (0.0f, box.getHeight()))
                              .getSmallestIntegerContainer());
        emblem.setColour (look.emblemLamp);
    }
}

void Console::placeReadings()
{
    for (auto* legend : { &versionLegend, &loadLegend, &memoryLegend, &presetLegend })
        stage.addAndMakeVisible (*legend);
    const auto readingDefault = places.readingColour.getAlpha() != 0 ? places.readingColour : accentColourOf (look);
    versionLegend.setBounds (whole (places.version));
    versionLegend.valueColour = places.versionColour.getAlpha() != 0 ? places.versionColour : accentColourOf (look);
    versionLegend.show ({}, "v" + processor.updateChecker().config().version);
    loadLegend.setBounds (whole (places.load));
    loadLegend.labelColour = readingDefault;
    loadLegend.shrinkToFit = places.readingsFit;
    memoryLegend.setBounds (whole (places.memory));
    memoryLegend.labelColour = memoryLegend.valueColour = readingDefault;
    memoryLegend.shrinkToFit = places.readingsFit;
    memoryLegend.setInterceptsMouseClicks (false, false);
    memoryLegend.setVisible (false);
    presetLegend.setBounds (whole (places.preset));
    presetLegend.labelColour = presetLegend.valueColour = readingDefault;
    presetLegend.show ({}, "PRESET");
    presetLegend.shrinkToFit = places.presetNamed && places.readingsFit;
    presetLegend.onClick = [this] { showPresetMenu(); };
    if (channels != nullptr)
        presets = std::make_unique<channels::Presets> (processor, *channels);
}

void Console::followWorkspace()
{
    // The history keys and the picture follow the workspace; the parts follow the engine's switches.
    hookedWorkspace = &processor.workspace();
    hookedWorkspace->onChange = [this] { refreshHistory(); };
    refreshHistory();
    if (engine != nullptr)
        engine->onChannelFollowed = [this] {
            if (auto* smooth = parameterOf (processor, "preamp_smooth"))
                if (preampSmoothDisagrees (smooth->convertFrom0to1 (smooth->getValue()), driveSnaps))
                {
                    Workspace::Batch batch (processor.workspace());
                    smooth->setValueNotifyingHost (smooth->convertTo0to1 (preampSmoothFor (driveSnaps)));
                }
            syncToChannel();
        };
    syncToChannel();
}

void Console::startTimersAndFocus()
{
    timerCallback();
    startTimer (250);
    pulse.action = [this] { pollMidi(); };
    pulse.startTimer (10);

    stage.addMouseListener (this, false);
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
    // Owned one-shot timers, not free delayed calls: they die with the console, so a console
    // closed early leaves nothing pending behind.
    focusGrab.action = [this] {
        if (isShowing())
            grabKeyboardFocus();
    };
    focusGrab.startTimer (300);

    nameTag.setInterceptsMouseClicks (false, false);
    stage.addChildComponent (nameTag);
}

void Console::fitWindow()
{
    setResizable (true, true);
    setResizeLimits (leastWidth, leastHeight, largestWidth, largestHeight);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio (aspect);
    setSize (initialWidth, initialHeight);

    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("VARNELAMP_WEB_EXPORT", {}); folder.isNotEmpty())
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Console> (this), folder] {
            if (safe != nullptr)
                safe->exporter().exportTo (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
        });
}

Console::~Console()
{
    if (hookedWorkspace != nullptr)
        hookedWorkspace->onChange = nullptr;
    if (engine != nullptr)
        engine->onChannelFollowed = nullptr;
    finishGesture();
    setFullScreen (false);
    stopTimer();
    pulse.stopTimer();
    after.stopTimer();
    focusGrab.stopTimer();
    sayHide.stopTimer();
    stage.removeMouseListener (this);
    for (auto& attachment : toneAttachments)
        attachment.reset();
    attachments.clear();
}

bool Console::isProgram() const { return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone; }

bool Console::drawnCabinets() const { return channels != nullptr && channels->channelLineup().cabinetSlots; }

void Console::channelShown (int) {}
bool Console::channelKey (const juce::KeyPress&) { return false; }
void Console::chooseChannel (int channel)
{
    if (channels != nullptr && channel >= 0 && channel < (int) channels->channelLineup().channels.size())
        selectChannel (channel);
}
void Console::setTurbo (bool) {}
bool Console::pressOnPicture (juce::Point<int>) { return false; }
bool Console::clickOnPicture (juce::Point<int>) { return false; }
void Console::layoutPicture() {}
void Console::webExtras (const juce::File&, juce::DynamicObject&, juce::DynamicObject&) {}
void Console::layoutToneModel (const ToneModel&) {}

bool Console::selectChannel (int n)
{
    finishGesture();
    if (channels == nullptr)
        return false;
    const bool changed = channels->select (n);
    engine->setChannelParameter (channels->currentChannel());
    engine->noteFollowed();
    syncToChannel();
    return changed;
}

void Console::syncToChannel()
{
    if (channels == nullptr)
        return;
    channelShown (channels->currentChannel());
    bindToneKnobs();
    refreshSelectors();
    auto& cabinet = *sliders[2];
    if (drawnCabinets())
        cabinet.setStep (channels->drawnCabinet(), false);
    else if (const int user = channels->userIrIndex(); user >= 0)
        cabinet.setStep (user, false);
    showCabinetLegend();
}

void Console::finishGesture()
{
    if (! gesturePending)
        return;
    gesturePending = false;
    after.stopTimer();
    tapIntervals.clear();
    auto& workspace = processor.workspace();
    if (tapScopeOpen && ! workspace.busy())
        workspace.endGesture();
    tapScopeOpen = false;
}

juce::ParameterAttachment* Console::attach (const char* id, std::function<void (float)> changed)
{
    auto* parameter = parameterOf (processor, id);
    if (parameter == nullptr)
        return nullptr;
    attachments.push_back (std::make_unique<juce::ParameterAttachment> (*parameter, std::move (changed)));
    attachments.back()->sendInitialUpdate();
    return attachments.back().get();
}

worlds::Ear::Heard Console::hear()
{
    return takeHeard (processor);
}

float Console::parameterValue (const char* id) const
{
    auto* parameter = parameterOf (processor, id);
    return parameter != nullptr ? parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())) : 0.0f;
}

void Console::setParameter (const char* id, float value)
{
    if (auto* parameter = parameterOf (processor, id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value)));
}

void Console::addOverlay (juce::Component& part)
{
    stage.addAndMakeVisible (part);
    nameTag.toFront (false);
}

void Console::addChoice (juce::PopupMenu& menu, const juce::String& text, bool ticked, std::function<void (Console&)> action,
                         bool enabled)
{
    int id = 1;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            ++id;
    auto item = choiceItem (text, id, ticked, std::move (action));
    item.isEnabled = enabled;
    menu.addItem (std::move (item));
}

void Console::sayAt (juce::Point<float> stagePoint, const juce::String& text)
{
    nameTag.setText (stagePoint, text);
    nameTag.toFront (false);
}

void Console::paint (juce::Graphics& g) { paintLetterbox (g, getWidth(), getHeight()); }

void Console::resized()
{
    const float s = stageScale();
    const auto origin = stageOrigin();
    stage.setTransform (juce::AffineTransform::scale (s).translated (origin));
    layoutPicture();
    if (sheet != nullptr)
        sheet->setBounds (getLocalBounds());
}

void Console::switchParameter (const char* id)
{
    if (auto* parameter = parameterOf (processor, id))
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
}

void Console::switchGate()
{
    finishGesture();
    switchParameter ("gate_on");
    const auto* gate = parameterOf (processor, "gate_on");
    const bool on = gate != nullptr && gate->getValue() > 0.5f;
    sayForAMoment (hintPoint (places.gateDoor, places.gateDoorAngle), on ? "GATE ON" : "GATE OFF");
}

void Console::mouseDown (const juce::MouseEvent& event)
{
    finishGesture();
    const bool onStage = event.eventComponent == &stage;
    const auto at = event.getEventRelativeTo (&stage).position;
    if (event.mods.isRightButtonDown())
    {
        if (onStage && clickOnPicture (at.toInt()))
            return;
        showMenuFor (at, onStage);
        return;
    }
    if (! onStage)
        return;
    if (tunerFace.getBounds().toFloat().contains (at))
    {
        if (places.tunerClickMenu)
            showTunerMenu();
        else
            switchParameter ("tuner_on");
        return;
    }
    pressOnPicture (at.toInt());
}

void Console::showMenuFor (juce::Point<float> stagePoint, bool)
{
    finishGesture();
    const auto inside = [stagePoint] (const juce::Component& part) { return part.getBounds().toFloat().contains (stagePoint); };
    if (inside (cabinetLegend))
        showCabinetMenu();
    else if (inside (inMeter))
        showInputMenu();
    else if (inside (outMeter))
        showOutputMenu();
    else if (inside (tunerFace))
        showTunerMenu();
    else
        showSettingsMenu();
}

void Console::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (event.eventComponent != &stage || ! event.mods.isLeftButtonDown())
        return;
    if (! lamps[2]->getBounds().toFloat().contains (event.getEventRelativeTo (&stage).position))
        return;
    finishGesture();
    humLearner.cancel();
    gateLearner.start();
}

bool Console::keyPressed (const juce::KeyPress& key)
{
    // Any key ends a tap sequence.
    finishGesture();
    const auto action = keyActionOf (key, fullScreen);
    auto& workspace = processor.workspace();
    switch (action.kind)
    {
        case KeyAction::redo:
            finishGesture();
            workspace.redo();
            return true;
        case KeyAction::undo:
            finishGesture();
            workspace.undo();
            return true;
        case KeyAction::toggleFullScreen: setFullScreen (! fullScreen); return true;
        case KeyAction::leaveFullScreen: setFullScreen (false); return true;
        case KeyAction::pass: return false;
        case KeyAction::plain: break;
    }
    if (channelKey (key))
        return true;
    if (action.registerIndex >= 0)
    {
        finishGesture();
        workspace.selectSnap (action.registerIndex);
        return true;
    }
    if (action.gateSwitch)
    {
        switchGate();
        return true;
    }
    return false;
}

bool Console::isInterestedInFileDrag (const juce::StringArray& files) { return wantsDroppedFiles (files, drawnCabinets()); }

void Console::fileDragEnter (const juce::StringArray&, int, int)
{
    sayAt (hintPoint (cabinetLegend.getBounds().toFloat(), 0.0f), "DROP TO ADD A CABINET");
}

void Console::fileDragExit (const juce::StringArray&) { sayAt ({}, {}); }

void Console::filesDropped (const juce::StringArray& files, int, int)
{
    sayAt ({}, {});
    addCabinets (files);
}

void Console::timerCallback()
{
    const bool newer = processor.updateChecker().newerSeen();
    if (newer != versionLegend.hasDot())
        versionLegend.setDot (newer);

    // Capture steps known only after a load: the drive knob shows its snapped position.
    if (driveSnaps)
        if (const float snapped = snapDrive (drive.getValue()); std::abs (snapped - drive.getValue()) > 1e-6f)
            drive.setValueQuietly (snapped);

    if (presets != nullptr)
    {
        if (const bool moved = presets->changed(); moved != presetLegend.hasDot())
            presetLegend.setDot (moved);
        if (places.presetNamed)
            presetLegend.show ("PRESET", presets->current());
    }

    learnGlass.setProblem (EditorView (processor).loadProblem());

    const float load = EditorView (processor).loadMeters().dspLoad.load (std::memory_order_relaxed);
    const auto colour = loadColour (load, places.readingColour, look);
    if (colour != loadLegend.valueColour)
    {
        loadLegend.valueColour = colour;
        loadLegend.repaint();
    }
    loadLegend.show ("CPU", loadText (load));

    // The tempo reading hides while a plug-in's host gives the tempo.
    if (noHostTempo == hostGivesTempo())
        refreshDelayLegends();

    if (ticks % 4 == 0)
    {
        const double megabytes = memoryMegabytes ? memoryMegabytes() : 0.0;
        memoryLegend.setVisible (megabytes > 0.0);
        if (megabytes > 0.0)
            memoryLegend.show ("MEM", memoryText (megabytes));
    }
    ++ticks;
}

namespace
{
struct WindowEscape final : juce::KeyListener
{
    WindowEscape (Console& c, juce::Component& w) : console (c), window (&w) { w.addKeyListener (this); }
    ~WindowEscape() override
    {
        if (window != nullptr)
            window->removeKeyListener (this);
    }
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (Console::keyActionOf (key, console.isFullScreen()).kind != Console::KeyAction::leaveFullScreen)
            return false;
        // Out of full screen after this call: the listener goes with it.
        juce::MessageManager::callAsync ([weak = juce::Component::SafePointer<Console> (&console)] {
            if (weak != nullptr)
                weak->setFullScreen (false);
        });
        return true;
    }
    Console& console;
    juce::Component::SafePointer<juce::Component> window;
};
} // namespace

void Console::setFullScreen (bool on)
{
    auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent());
    if (window == nullptr || ! isProgram() || on == fullScreen)
        return;
    fullScreen = on;
    auto* options = childNamed (*window, "Options");
    if (on)
    {
        titleBarHeight = window->isUsingNativeTitleBar() && window->isOnDesktop()
                             ? 0
                             : juce::jmin (window->getTitleBarHeight(), window->getHeight() - 4);
        window->setTitleBarHeight (0);
        if (options != nullptr)
            options->setVisible (false);
        windowPosition = window->getPosition();
        if (auto* limits = getConstrainer())
        {
            limits->setFixedAspectRatio (0.0);
            limits->setSizeLimits (leastWidth, leastHeight, std::numeric_limits<int>::max() / 2,
                                   std::numeric_limits<int>::max() / 2);
        }
        juce::Desktop::getInstance().setKioskModeComponent (window, false);
        // A menu's item or a click elsewhere leaves the focus with the window, where the
        // console would never hear Escape.
        windowKeys = std::make_unique<WindowEscape> (*this, *window);
    }
    else
    {
        if (auto* limits = getConstrainer())
        {
            limits->setFixedAspectRatio (aspect);
            limits->setSizeLimits (leastWidth, leastHeight, largestWidth, largestHeight);
        }
        juce::Desktop::getInstance().setKioskModeComponent (nullptr, false);
        windowKeys.reset();
        window->setTitleBarHeight (titleBarHeight);
        if (options != nullptr)
            options->setVisible (true);
        setBoundsConstrained (getBounds());
        consoleStandalone::storeWindowPosition (windowPosition);
    }
}

template <typename Widget>
std::unique_ptr<juce::ParameterAttachment> Console::attachWidget (Widget& widget, const juce::String& id,
                                                                  std::function<void (float)> show)
{
    auto* parameter = processor.parameters().getParameter (id);
    if (parameter == nullptr)
        return nullptr;
    const auto& range = parameter->getNormalisableRange();
    auto attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [&range, show = std::move (show)] (float v) {
            show (juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (v))));
        });
    auto* a = attachment.get();
    widget.onBegin = [a] { a->beginGesture(); };
    widget.onChange = [a, &range] (float x) {
        a->setValueAsPartOfGesture (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, x))));
    };
    widget.onEnd = [a] { a->endGesture(); };
    widget.defaultValue = processor.defaultFor (*parameter);
    attachment->sendInitialUpdate();
    return attachment;
}

std::unique_ptr<juce::ParameterAttachment> Console::attach (ArtKnob& widget, const juce::String& id)
{
    return attachWidget (widget, id, [&widget] (float n) { widget.setValueQuietly (n); });
}

std::unique_ptr<juce::ParameterAttachment> Console::attach (ColumnFader& widget, const juce::String& id)
{
    return attachWidget (widget, id, [&widget] (float n) { widget.setValue (n, false); });
}

std::unique_ptr<juce::ParameterAttachment> Console::attach (PlateSlider& widget, const juce::String& id)
{
    return attachWidget (widget, id, [&widget] (float n) { widget.setValue (n, false); });
}

void Console::bindButton (PushButton& key, const char* id)
{
    auto* parameter = parameterOf (processor, id);
    if (parameter == nullptr)
        return;
    auto attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this, &key, parameter] (float) {
        const bool lit = parameter->getValue() > 0.5f;
        if (lit != key.isOn())
        {
            key.setOn (lit, false);
            if (key.onHover && shownOnStage (key))
                key.onHover (true);
        }
        // A click has switched the key itself already; its label follows either way.
        showKeysLit();
    });
    auto* a = attachment.get();
    key.onToggle = [a] (bool on) { a->setValueAsCompleteGesture (on ? 1.0f : 0.0f); };
    attachment->sendInitialUpdate();
    attachments.push_back (std::move (attachment));
}

void Console::sayForAMoment (juce::Point<float> stagePoint, const juce::String& text)
{
    sayAt (stagePoint, text);
    const int generation = ++sayGeneration;
    // Restarted by every hint, so only the newest one's time hides the tag.
    sayHide.action = [this, generation] {
        if (sayGeneration == generation)
            sayAt ({}, {});
    };
    sayHide.startTimer (1500);
}

juce::String Console::decibelText (float db)
{
    if (std::abs (db) < 0.05f)
        db = 0.0f;
    return (db > 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
}

void Console::sayLeverAs (ColumnFader& fader, const juce::String& label, std::function<juce::String()> text)
{
    auto speak = [this, &fader, label, text] {
        auto bounds = fader.getBounds();
        if (! fader.getTransform().isIdentity())
            bounds = bounds.toFloat().transformedBy (fader.getTransform()).getSmallestIntegerContainer();
        sayAt ({ (float) bounds.getX() + (float) bounds.getWidth() / 2.0f, (float) bounds.getY() - 24.0f },
               label + "  " + text());
    };
    fader.onBegin = [before = fader.onBegin, speak] {
        if (before)
            before();
        speak();
    };
    fader.onChange = [before = fader.onChange, speak] (float v) {
        if (before)
            before (v);
        speak();
    };
    fader.onEnd = [this, before = fader.onEnd] {
        if (before)
            before();
        sayAt ({}, {});
    };
}

void Console::sayLever (ColumnFader& fader, const juce::String& label, std::function<float()> valueDb)
{
    sayLeverAs (fader, label, [valueDb = std::move (valueDb)] { return decibelText (valueDb()); });
}

void Console::showSheet (std::unique_ptr<juce::Component> content)
{
    sheet = std::make_unique<Sheet> (std::move (content));
    sheet->onDismiss = [weak = juce::WeakReference<Console> (this)] {
        // Closed later, so the sheet is never deleted from inside its own callback.
        juce::MessageManager::callAsync ([weak] {
            if (auto* console = weak.get())
            {
                console->sheet.reset();
                console->grabKeyboardFocus();
            }
        });
    };
    addAndMakeVisible (*sheet);
    sheet->setBounds (getLocalBounds());
    sheet->toFront (true);
    sheet->grabKeyboardFocus();
}

void Console::showLoadReport()
{
    auto report = std::make_unique<LoadBreakdown> (EditorView (processor));
    report->rowColour = juce::Colour (0xd9c9b8f5);
    report->dimColour = juce::Colour (0x73c9b8f5);
    showSheet (std::move (report));
}

void Console::hoverToneKnob (size_t index, bool hovered)
{
    const auto& knobs = toneModel.knobRows;
    if (! hovered || index >= knobs.size())
    {
        sayAt ({}, {});
        return;
    }
    const auto& box = knobs[index].label;
    sayAt ({ box.getCentreX(), box.getCentreY() - 26.0f }, knobs[index].name);
}

void Console::hoverKey (size_t index, bool hovered)
{
    auto& key = *keys[index];
    if (! hovered || ! key.isEnabled() || ! shownOnStage (key))
    {
        sayAt ({}, {});
        return;
    }
    const auto bounds = key.getBounds().toFloat();
    sayAt ({ bounds.getCentreX(), bounds.getCentreY() - 40.0f }, keyNames[index] + "  " + (key.isOn() ? "ON" : "OFF"));
}

void Console::showReverbType (float value)
{
    const int n = juce::jlimit (0, juce::jmax (0, choices::reverbType.size() - 1), juce::roundToInt (value));
    reverbLegend.show ("REVERB", choices::reverbType[n]);
}

float Console::snapDrive (float value) const
{
    if (! driveSnaps)
        return value;
    return (float) processor.capturedBlock().nearestStep (juce::jlimit (0.0, 1.0, (double) value));
}

void Console::dragTempo (float units)
{
    tempoDrag += units / 3.0f;
    const int whole = (int) tempoDrag;
    if (whole == 0 || bpmAttachment == nullptr)
        return;
    tempoDrag -= (float) whole;
    const float bpm = juce::jlimit (40.0f, 240.0f, (float) juce::roundToInt (parameterValue ("delay_bpm")) + (float) whole);
    bpmAttachment->setValueAsPartOfGesture (bpm);
}

// The parts' bindings, in the order the parts were made.
void Console::bindParts()
{
    bindDriveAndHovers();
    bindEffectLegends();
    bindSlidersAndFaders();
    bindSwitches();
    bindPanels();
}

void Console::bindDriveAndHovers()
{
    // The drive knob, its menu and its capture steps.
    drive.map = [this] (float v) { return snapDrive (v); };
    if (auto a = attach (drive, "preamp_gain"))
        attachments.push_back (std::move (a));
    drive.onRightClick = [this] { showDriveMenu(); };

    // Tone knobs and their spots name themselves; their parameters follow the channel.
    for (size_t k = 0; k < toneKnobs.size(); ++k)
    {
        toneKnobs[k]->onHover = [this, k] (bool on) { hoverToneKnob (k, on); };
        toneSpots[k]->onHover = [this, k] (bool on) { hoverToneKnob (k, on); };
    }
    if (places.filterKeysShown)
    {
        keyNames[0] = "HIGHPASS";
        keyNames[1] = "LOWPASS";
    }
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k]->onHover = [this, k] (bool on) { hoverKey (k, on); };
}

void Console::bindEffectLegends()
{
    // The legends of the effects.
    if (auto* a = attach ("reverb_type", [this] (float v) { showReverbType (v); }))
        reverbAttachment = a;
    reverbLegend.onClick = [this] { showReverbMenu(); };
    tempoLegend.labelColour = look.state;
    for (auto* legend : { &tempoLegend, &divisionLegend, &bpmLegend })
        legend->setVisible (places.effectsShown);
    tempoLegend.onHover = [this] (bool on) {
        sayAt (hintPoint (tempoLegend.getBounds().toFloat(), 0.0f),
               on ? juce::String (noHostTempo ? "TAP TEMPO" : "HOST TEMPO") : juce::String());
    };
    bpmLegend.setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    tempoLegend.onClick = [this] { tapTempo(); };
    divisionLegend.onClick = [this] { showDelayMenu(); };
    divisionAttachment = attach ("delay_div", [this] (float) { refreshDelayLegends(); });
    bpmAttachment = attach ("delay_bpm", [this] (float) { refreshDelayLegends(); });
    refreshDelayLegends();
    bpmLegend.onBegin = [this] {
        if (bpmAttachment != nullptr)
            bpmAttachment->beginGesture();
    };
    bpmLegend.onEnd = [this] {
        if (bpmAttachment != nullptr)
            bpmAttachment->endGesture();
    };
    bpmLegend.onDrag = [this] (float units) { dragTempo (units); };
    bpmLegend.onDoubleClick = [this] {
        finishGesture();
        if (bpmAttachment != nullptr)
            bpmAttachment->setValueAsCompleteGesture (120.0f);
    };
}

void Console::bindSlidersAndFaders()
{
    // The plate sliders and the faders; the faders say their level while they move.
    for (auto& slider : sliders)
    {
        slider->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        slider->handleWidth = places.sliderCapLength;
    }
    if (places.effectsShown)
    {
        if (auto a = attach (*sliders[0], "reverb_mix"))
            attachments.push_back (std::move (a));
        if (auto a = attach (*sliders[1], "delay_mix"))
            attachments.push_back (std::move (a));
    }
    sliders[2]->onRightClick = [this] { showCabinetMenu(); };
    cabinetsChanged();
    for (auto* fader : { &inFader, &outFader })
    {
        fader->handleWidth = places.faderCapLength;
        fader->handleScale = places.faderCapSquash;
        fader->hoverColour = look.handLight;
    }
    if (auto a = attach (outFader, "out_trim"))
        attachments.push_back (std::move (a));
    outFader.onRightClick = [this] { showOutputMenu(); };
    if (auto a = attach (inFader, "in_trim"))
        attachments.push_back (std::move (a));
    inFader.onRightClick = [this] { showInputMenu(); };
}

void Console::bindSwitches()
{
    // The tuner's face follows its switches.
    attach ("cab_on", [this] (float) { showCabinetLegend(); });
    attach ("tuner_on", [this] (float) { refreshTunerFace(); });
    attach ("tuner_mute", [this] (float) { refreshTunerFace(); });
    refreshTunerFace();
    sayLever (inFader, "INPUT", [this] { return parameterValue ("in_trim"); });
    sayLever (outFader, "OUTPUT", [this] { return parameterValue ("out_trim"); });
    if (places.filterKeysShown)
    {
        bindButton (*keys[0], "cab_hpf_on");
        bindButton (*keys[1], "cab_lpf_on");
    }
}

void Console::bindPanels()
{
    // The emblem opens the product's page; the badge holds the about box the version opens.
    emblem.onClick = [this] { juce::URL (links::productPage (processor.product(), isProgram())).launchInDefaultBrowser(); };
    badge = std::make_unique<mirelka::appkit::VersionBadge> (
        processor.updateChecker(), aboutTheProduct (processor.product(), look.mark, isProgram()), processor.wrapperTypeName());
    addChildComponent (*badge);
    versionLegend.onClick = [this] {
        finishGesture();
        badge->showAbout (this);
    };

    // Selector keys set their selector's position; the selectors' parameters relight them.
    for (size_t k = 2; k < keys.size(); ++k)
        keys[k]->onToggle = [this, k] (bool on) { pressSelectorKey ((int) k, on); };
    for (int n = 0; n < 2; ++n)
        attach (params::selectorId (params::preampPrefix, n).toRawUTF8(), [this] (float) { refreshSelectors(); });

    // The doors open the gate's and the limiter's menus.
    gateLegend.onClick = [this] { showGateMenu(); };
    limiterLegend.onClick = [this] { showOutputMenu(); };

    // The readings: the load opens its report.
    loadLegend.onClick = [this] {
        finishGesture();
        showLoadReport();
    };
}

mirelka::appkit::VersionBadge::Config aboutTheProduct (const Product& product, const juce::String& markText, bool standalone)
{
    const juce::String name (product.name);
    auto config = mirelka::appkit::aboutConfig (name, links::productPage (product, standalone),
                                                "utm_source=" + name.toLowerCase() + "&utm_medium=plugin");
    for (auto* text : { &config.byline, &config.updateNote, &config.updatePrivacy, &config.disclaimer,
                        &config.supportPrompt, &config.supportLabel })
        *text = text->replace ("VarnelAmp", name);
    std::shared_ptr<juce::Drawable> mark;
    if (auto xml = juce::XmlDocument::parse (markText))
        mark = juce::Drawable::createFromSVG (*xml);
    if (mark != nullptr)
        config.productArt = [mark] (juce::Graphics& g, float cx, float cy, float size) {
            mark->drawWithin (g, { cx - size / 2.0f, cy - size / 2.0f, size, size }, juce::RectanglePlacement::centred, 1.0f);
        };
    else
        config.productArt = {};
    return config;
}
} // namespace face
