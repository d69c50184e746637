/*
 * Builds an amp's editor on a stage of fixed size and ties its controls to parameters, workspace
 * and channels. The constructor runs build: the channel is prepared, parts are placed, then bound,
 * then timers and window size follow. Parts keep stage coordinates, and resized scales the stage
 * as a whole. News comes back through parameter attachments, the workspace's onChange, the
 * engine's onChannelFollowed and a 250 ms tick; syncToChannel brings the channel's parts up to
 * date. Undo, register and channel changes first call finishGesture, so that an open tap sequence
 * ends before they act.
 */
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

#include <cmath>
#include <limits>

namespace face
{
// ---- The editor ------------------------------------------------------------------------------

namespace
{
juce::Rectangle<int> whole (juce::Rectangle<float> r) { return r.toNearestInt(); }

// A key's rectangle, or where it is empty the hole's square.
juce::Rectangle<int> keyPlace (juce::Rectangle<float> rect, juce::Point<float> hole, float side)
{
    if (rect.getWidth() > 0.0f && rect.getHeight() > 0.0f)
        return whole (rect);
    return whole (juce::Rectangle<float> (side, side).withCentre (hole));
}

// Gives null for an id the processor does not have, so each caller tests the result before using
// it.
juce::RangedAudioParameter* parameterOf (AmpProcessor& processor, const char* id)
{
    return processor.parameters().getParameter (id);
}

void placeTurned (juce::Component& part, juce::Rectangle<float> bounds, float angle)
{
    part.setBounds (whole (bounds));
    // The turn is about the centre of the rounded bounds. getBounds goes on giving the unturned
    // rectangle, so code that needs the place on the stage has to apply the transform itself, as
    // sayLeverAs does.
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

// Searches depth first, testing each child before going into it, and gives null when nothing
// matches. setFullScreen uses it to find the window's "Options" part.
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
      ConsoleParts (p, std::move (drawn), where, art),
      taps (p.workspace(),
            [this] (float bpm) {
                // The attachment is made only in bindEffectLegends, and stays null when there is
                // no "delay_bpm", so a tap has to test for it.
                if (bpmAttachment != nullptr)
                    bpmAttachment->setValueAsCompleteGesture (bpm);
            }),
      midi (p, channels_, { [this] (int channel) { chooseChannel (channel); }, [this] (bool on) { setTurbo (on); }, toneKnobsOf_ }),
      cabinetFiles (p, channels_, *this,
                    { [this] { cabinetsChanged(); },
                      [this] (int entry) {
                          selectUserCabinet (entry);
                          syncToChannel();
                      },
                      [this] { syncToChannel(); }, [this] { return drawnCabinets(); } })
{
    // A plug-in reports 0, since the process belongs to its host; timerCallback hides the reading
    // at 0.
    memoryMegabytes_ = [this] {
        return isProgram() ? (double) mirelka::appkit::workingSetBytes() / (1024.0 * 1024.0) : 0.0;
    };

    if (isProgram())
        standaloneInputs::ensurePicker();

    {
        // The batch spans the whole build because prepareChannel may set parameters on the way.
        Workspace::Batch batch (processor_.workspace());
        build();

        // The sprites of the web export, and the look's own copy of the art pointers.
        const std::pair<const char*, const juce::Image*> named[] = {
            { "knob-drive", art.knobDrive },
            { "knob-tone", art.knobTone },
            { "slider-cap", art.sliderCap },
            { "fader-cap", art.faderCap }
        };
        // These four are listed even without art, as empty images. Lamps without art are left out,
        // and the others keep their index: with lamp 1 missing, the names are "lamp-0", "lamp-2"
        // and so on.
        for (const auto& [name, image] : named)
            sprites_.push_back ({ name, image != nullptr ? *image : juce::Image() });
        for (size_t k = 0; k < art.lamps.size(); ++k)
            if (art.lamps[k] != nullptr)
                sprites_.push_back ({ "lamp-" + juce::String ((int) k), *art.lamps[k] });
        look_.knobDrive = art.knobDrive;
        look_.knobTone = art.knobTone;
        look_.sliderCap = art.sliderCap;
        look_.faderCap = art.faderCap;
        look_.lamps = art.lamps;
    }
}

// The order counts. Parts added to the stage later lie above earlier ones, bindings need the parts
// placed, and sayLever in bindSwitches wraps handlers that bindSlidersAndFaders has set. The
// window gets its size last, when there is a finished stage to scale.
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
    // Read before anything else here, as the preamp_smooth check below depends on it.
    driveSnaps_ = prefs::readBool (processor_.product(), "drive_steps", false);

    if (channels_ != nullptr)
    {
        // engine_ is used without a test of its own: where there is a channel list there has to be
        // an engine too. selectChannel relies on the same.
        channels_->loadUserIrs();
        engine_->resetForChannel (channels_->initState());
        channels_->applyChannel();
    }
    // Compared in the parameter's own units and written only when it disagrees with the drive
    // setting, so opening the editor does not send the host a change that changes nothing.
    if (auto* smooth = parameterOf (processor_, "preamp_smooth"))
        if (preampSmoothDisagrees (smooth->convertFrom0to1 (smooth->getValue()), driveSnaps_))
            smooth->setValueNotifyingHost (smooth->convertTo0to1 (preampSmoothFor (driveSnaps_)));

    if (consoleStandalone::firstRunStereoSpace())
        setParameter ("stereo_mode", 2.0f);
}

void Console::placeStage()
{
    addAndMakeVisible (stage_);
    stage_.setBounds (0, 0, stageWidth, stageHeight);
    // Added ahead of the controls, so the picture lies behind them.
    if (picture_ != nullptr)
    {
        stage_.addAndMakeVisible (*picture_);
        picture_->setBounds (stage_.getLocalBounds());
    }
    stage_.addAndMakeVisible (drive_);
    drive_.setBounds (whole (places_.drive));
}

void Console::placeKeys()
{
    // The parts at their places; their bindings come with the parts' own behaviour.
    for (size_t k = 0; k < toneKnobs_.size(); ++k)
    {
        // addChildComponent leaves a part hidden, unlike addAndMakeVisible; the tone knobs depend
        // on the channel, and syncToChannel binds them.
        stage_.addChildComponent (*toneKnobs_[k]);
        stage_.addChildComponent (*toneSpots_[k]);
    }
    // A width or height of 0 falls back to keySize, each by itself: width 0, height 20 and size 30
    // give a key of 30 by 20.
    const float keyW = places_.keyWidth > 0.0f ? places_.keyWidth : places_.keySize;
    const float keyH = places_.keyHeight > 0.0f ? places_.keyHeight : places_.keySize;
    for (size_t k = 0; k < 2; ++k)
    {
        stage_.addChildComponent (*keys_[k]);
        keys_[k]->setBounds (whole (juce::Rectangle<float> (keyW, keyH).withCentre (places_.keys[k])));
        keys_[k]->setVisible (places_.filterKeysShown);
    }
    // Keys from 2 up are the selector keys. They are only added here, hidden and without bounds;
    // bindPanels gives them their clicks.
    for (size_t k = 2; k < keys_.size(); ++k)
        stage_.addChildComponent (*keys_[k]);
    // This order is also the index into places_.keyRects and places_.holes: undo, redo, then the
    // four registers.
    PushButton* historyKeys[] = { &undoKey_, &redoKey_, registerKeys_[0].get(), registerKeys_[1].get(),
                                  registerKeys_[2].get(), registerKeys_[3].get() };
    for (size_t k = 0; k < 6; ++k)
    {
        stage_.addAndMakeVisible (*historyKeys[k]);
        historyKeys[k]->setBounds (keyPlace (places_.keyRects[k], places_.holes[k], places_.holeKeySize));
    }
    // The tap sequence is closed before the history moves, else it would still be open across the
    // undo.
    undoKey_.onClick = [this] { finishGesture(); processor_.workspace().undo(); };
    redoKey_.onClick = [this] { finishGesture(); processor_.workspace().redo(); };
    for (size_t k = 0; k < registerKeys_.size(); ++k)
    {
        // k is captured by value, as the loop variable is gone by the time a key is pressed.
        registerKeys_[k]->onClick = [this, k] { finishGesture(); processor_.workspace().selectSnap ((int) k); };
        registerKeys_[k]->onRightClick = [this, k] { menus_.showRegisterMenu ((int) k); };
    }
}

void Console::placeSliders()
{
    for (size_t k = 0; k < sliders_.size(); ++k)
    {
        stage_.addChildComponent (*sliders_[k]);
        sliders_[k]->setBounds (whole (places_.sliders[k]));
        sliders_[k]->handleAngle = places_.sliderCapAngle;
        sliders_[k]->setVisible (places_.effectsShown);
    }
    for (auto* legend : { &reverbLegend_, &cabinetLegend_, &tempoLegend_, &divisionLegend_, &bpmLegend_, &gateLegend_,
                          &limiterLegend_, &versionLegend_, &loadLegend_, &memoryLegend_, &presetLegend_ })
    {
        legend->labelColour = look_.words;
        legend->valueColour = look_.values;
        legend->highlightColour = look_.edge;
        legend->shadowColour = look_.shade;
        // The door legends are heavier: a weight of 1.0 gives them 1.6.
        legend->boldness = legend == &gateLegend_ || legend == &limiterLegend_ ? 1.6f * look_.weight : look_.weight;
    }
    for (auto* legend : { &reverbLegend_, &cabinetLegend_, &tempoLegend_, &divisionLegend_, &bpmLegend_ })
        stage_.addChildComponent (*legend);
    // The names share the sliders' numbering, in which 0 is the reverb and 2 the cabinet.
    reverbLegend_.setBounds (whole (places_.sliderNames[0]));
    cabinetLegend_.setBounds (whole (places_.sliderNames[2]));
    // The slider legends share one row of narrow places: a longer name is squeezed into its
    // own place instead of running into its neighbour's.
    for (auto* legend : { &reverbLegend_, &cabinetLegend_, &tempoLegend_, &divisionLegend_, &bpmLegend_ })
        legend->shrinkToFit = true;
    reverbLegend_.setVisible (places_.effectsShown);
    cabinetLegend_.setVisible (places_.effectsShown);
    // A right press on the cabinet legend is the console's, for the cabinet menus.
    cabinetLegend_.setInterceptsMouseClicks (false, false);
}

void Console::placeLevels()
{
    stage_.addAndMakeVisible (inFader_);
    stage_.addAndMakeVisible (outFader_);
    inFader_.setBounds (whole (places_.inFader));
    outFader_.setBounds (whole (places_.outFader));
    // A trim laid in a well wider than tall runs along it: upright, its travel would be nil.
    for (auto* fader : { &inFader_, &outFader_ })
        fader->setHorizontal (fader->getWidth() > fader->getHeight());
    stage_.addAndMakeVisible (inMeter_);
    stage_.addAndMakeVisible (outMeter_);
    inMeter_.setBounds (whole (places_.inMeter));
    outMeter_.setBounds (whole (places_.outMeter));
    inMeter_.setDots (places_.meterDots, places_.meterDotSize);
    outMeter_.setDots (places_.meterDots, places_.meterDotSize);
}

void Console::placeTunerAndLamps()
{
    stage_.addAndMakeVisible (tunerFace_);
    tunerFace_.setBounds (whole (places_.tuner));
    tunerFace_.setCompact (places_.tunerStrip);
    // A reach of 0 means that no dial is described, and the face keeps its own.
    if (places_.tunerReach > 0.0f)
    {
        // Places are given on the stage, while the face draws in its own coordinates: a pivot at x
        // 500 on a face starting at x 420 becomes 80.
        const auto origin = tunerFace_.getPosition().toFloat();
        TunerFace::Dial dial;
        dial.cx = places_.tunerPivot.x - origin.x;
        dial.cy = places_.tunerPivot.y - origin.y;
        dial.radius = places_.tunerReach;
        dial.sweep = places_.tunerSweep;
        const auto window = places_.tunerWindow - origin;
        dial.boxX = window.getX();
        dial.boxY = window.getY();
        dial.boxWidth = window.getWidth();
        dial.boxHeight = window.getHeight();
        tunerFace_.setDial (dial);
    }
    for (size_t k = 0; k < lamps_.size(); ++k)
    {
        stage_.addAndMakeVisible (*lamps_[k]);
        lamps_[k]->setBounds (whole (places_.lamps[k]));
        lamps_[k]->size = places_.lampDot;
    }
}

void Console::placeDoorsAndGlass()
{
    stage_.addAndMakeVisible (gateLegend_);
    stage_.addAndMakeVisible (limiterLegend_);
    placeTurned (gateLegend_, places_.gateDoor, places_.gateDoorAngle);
    placeTurned (limiterLegend_, places_.limiterDoor, places_.limiterDoorAngle);
    // Replaces the value colour that placeSliders gave these two along with the other legends, so
    // it has to run after it.
    gateLegend_.valueColour = limiterLegend_.valueColour = accentColourOf (look_);
    gateLegend_.shrinkToFit = limiterLegend_.shrinkToFit = places_.doorsFit;
    gateLegend_.show ({}, "GATE");
    limiterLegend_.show ({}, places_.limiterLabel != nullptr ? places_.limiterLabel : "");

    // The learn glass lies over the whole stage while a learner listens; hidden it lets clicks through.
    stage_.addAndMakeVisible (learnGlass_);
    learnGlass_.setBounds (stage_.getLocalBounds());
}

void Console::placeEmblem()
{
    stage_.addAndMakeVisible (emblem_);
    {
        juce::Rectangle<float> box;
        if (! places_.emblemFace.empty())
        {
            box = juce::Rectangle<float> (places_.emblemFace.front(), places_.emblemFace.front());
            for (auto point : places_.emblemFace)
                box = box.getUnion (juce::Rectangle<float> (point, point));
        }
        box = box.expanded (6.0f);
        emblem_.setBounds (box.withWidth (juce::jmax (0.0f, box.getWidth()))
                               .withHeight (juce::jmax (0.0f, box.getHeight()))
                               .getSmallestIntegerContainer());
        emblem_.setColour (look_.emblemLamp);
    }
}

void Console::placeReadings()
{
    for (auto* legend : { &versionLegend_, &loadLegend_, &memoryLegend_, &presetLegend_ })
        stage_.addAndMakeVisible (*legend);
    // A fully transparent colour stands for none given, and the look's accent takes its place.
    const auto readingDefault = places_.readingColour.getAlpha() != 0 ? places_.readingColour : accentColourOf (look_);
    versionLegend_.setBounds (whole (places_.version));
    versionLegend_.valueColour = places_.versionColour.getAlpha() != 0 ? places_.versionColour : accentColourOf (look_);
    versionLegend_.show ({}, "v" + processor_.updateChecker().config().version);
    loadLegend_.setBounds (whole (places_.load));
    loadLegend_.labelColour = readingDefault;
    loadLegend_.shrinkToFit = places_.readingsFit;
    memoryLegend_.setBounds (whole (places_.memory));
    memoryLegend_.labelColour = memoryLegend_.valueColour = readingDefault;
    memoryLegend_.shrinkToFit = places_.readingsFit;
    memoryLegend_.setInterceptsMouseClicks (false, false);
    // Stays hidden until a tick gets a figure above 0, so in a plug-in it does not appear.
    memoryLegend_.setVisible (false);
    presetLegend_.setBounds (whole (places_.preset));
    presetLegend_.labelColour = presetLegend_.valueColour = readingDefault;
    presetLegend_.show ({}, "PRESET");
    presetLegend_.shrinkToFit = places_.presetNamed && places_.readingsFit;
    presetLegend_.onClick = [this] { menus_.showPresetMenu(); };
    // Without a channel list presets_ stays null, and timerCallback skips the preset reading.
    if (channels_ != nullptr)
        presets_ = std::make_unique<channels::Presets> (processor_, *channels_);
}

void Console::followWorkspace()
{
    // The history keys and the picture follow the workspace; the parts follow the engine's switches.
    hookedWorkspace = &processor_.workspace();
    // The handler holds this, so the destructor has to take it off again; hookedWorkspace
    // remembers where it was put.
    hookedWorkspace->onChange = [this] { refreshHistory(); };
    refreshHistory();
    if (engine_ != nullptr)
        engine_->onChannelFollowed = [this] {
            // After a channel change preamp_smooth may no longer agree with the drive setting. The
            // batch is opened only when there is something to write.
            if (auto* smooth = parameterOf (processor_, "preamp_smooth"))
                if (preampSmoothDisagrees (smooth->convertFrom0to1 (smooth->getValue()), driveSnaps_))
                {
                    Workspace::Batch batch (processor_.workspace());
                    smooth->setValueNotifyingHost (smooth->convertTo0to1 (preampSmoothFor (driveSnaps_)));
                }
            syncToChannel();
        };
    syncToChannel();
}

void Console::startTimersAndFocus()
{
    // Runs one tick by hand, so the readings are filled before the window shows and not 250 ms
    // later.
    timerCallback();
    startTimer (250);
    pulse_.action = [this] { pollMidi(); };
    pulse_.startTimer (10);

    // The false limits this to the stage itself: presses on its child parts do not reach the
    // console this way.
    stage_.addMouseListener (this, false);
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
    // Owned one-shot timers, not free delayed calls: they die with the console, so a console
    // closed early leaves nothing pending behind.
    focusGrab.action = [this] {
        if (isShowing())
            grabKeyboardFocus();
    };
    focusGrab.startTimer (300);

    // The tag may lie over a control, which must still get its clicks.
    nameTag_.setInterceptsMouseClicks (false, false);
    stage_.addChildComponent (nameTag_);
}

void Console::fitWindow()
{
    // Limits and fixed shape are set before the size; setSize then leads to resized, which scales
    // the stage.
    setResizable (true, true);
    setResizeLimits (leastWidth, leastHeight, largestWidth, largestHeight);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio (aspect);
    setSize (initialWidth, initialHeight);

    // Posted, not called, so the export starts from the message loop after construction has ended,
    // and only if the console still exists then. A relative folder is taken from the working
    // directory.
    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("VARNELAMP_WEB_EXPORT", {}); folder.isNotEmpty())
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Console> (this), folder] {
            if (safe != nullptr)
                safe->exporter().exportTo (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
        });
}

Console::~Console()
{
    // Both hooks hold this, so they go first; a change made by the steps below then no longer
    // refreshes a console that is closing.
    if (hookedWorkspace != nullptr)
        hookedWorkspace->onChange = nullptr;
    if (engine_ != nullptr)
        engine_->onChannelFollowed = nullptr;
    // Has to come before attachments_ is cleared: a tap sequence writes through bpmAttachment,
    // which points into that list.
    finishGesture();
    setFullScreen (false);
    stopTimer();
    pulse_.stopTimer();
    focusGrab.stopTimer();
    sayHide_.stopTimer();
    stage_.removeMouseListener (this);
    for (auto& attachment : toneAttachments_)
        attachment.reset();
    attachments_.clear();
}

bool Console::isProgram() const { return processor_.wrapperType == juce::AudioProcessor::wrapperType_Standalone; }

bool Console::drawnCabinets() const { return channels_ != nullptr && channels_->channelLineup().cabinetSlots; }

// Plain versions of the steps the shared code calls: syncToChannel calls channelShown, resized
// calls layoutPicture and keyPressed calls channelKey. An answer of false means the key or press
// was not used, and the caller goes on.
void Console::channelShown (int) {}
bool Console::channelKey (const juce::KeyPress&) { return false; }
void Console::chooseChannel (int channel)
{
    // The range is tested here because selectChannel passes its number on as it is.
    if (channels_ != nullptr && channel >= 0 && channel < (int) channels_->channelLineup().channels.size())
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
    if (channels_ == nullptr)
        return false;
    const bool changed = channels_->select (n);
    // The parameter gets the channel that is current after the selection, not the number asked
    // for, so the two agree even when the selection changed nothing.
    engine_->setChannelParameter (channels_->currentChannel());
    engine_->noteFollowed();
    syncToChannel();
    return changed;
}

void Console::syncToChannel()
{
    if (channels_ == nullptr)
        return;
    channelShown (channels_->currentChannel());
    bindToneKnobs();
    refreshSelectors();
    // Slider 2 has no parameter attachment and is set by hand. Drawn cabinets come first, then the
    // user index; with neither, the slider keeps its step.
    auto& cabinet = *sliders_[2];
    if (drawnCabinets())
        cabinet.setStep (channels_->drawnCabinet(), false);
    else if (const int user = channels_->userIrIndex(); user >= 0)
        cabinet.setStep (user, false);
    showCabinetLegend();
}

void Console::finishGesture() { taps.finish(); }

juce::ParameterAttachment* Console::attach (const char* id, std::function<void (float)> changed)
{
    auto* parameter = parameterOf (processor_, id);
    if (parameter == nullptr)
        return nullptr;
    // The list owns the attachment, so the returned pointer holds until the destructor clears the
    // list. Callers may ignore it when they only want the callback.
    attachments_.push_back (std::make_unique<juce::ParameterAttachment> (*parameter, std::move (changed)));
    // Runs the callback at once, before the caller has stored the returned pointer: on the first
    // refreshDelayLegends, divisionAttachment is not set yet.
    attachments_.back()->sendInitialUpdate();
    return attachments_.back().get();
}

worlds::Ear::Heard Console::hear()
{
    return takeHeard (processor_);
}

float Console::parameterValue (const char* id) const
{
    auto* parameter = parameterOf (processor_, id);
    // The normalised value is held to 0 to 1 before the conversion; an unknown id reads as 0.
    return parameter != nullptr ? parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())) : 0.0f;
}

void Console::setParameter (const char* id, float value)
{
    // The value comes in the parameter's own units. It is moved to the nearest legal value first
    // and normalised after that, as the host expects 0 to 1.
    if (auto* parameter = parameterOf (processor_, id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value)));
}

void Console::addOverlay (juce::Component& part)
{
    stage_.addAndMakeVisible (part);
    // The new part lands on top of the stage, so the tag is brought back above it.
    nameTag_.toFront (false);
}

void Console::sayAt (juce::Point<float> stagePoint, const juce::String& text)
{
    nameTag_.setText (stagePoint, text);
    nameTag_.toFront (false);
}

void Console::paint (juce::Graphics& g) { paintLetterbox (g, getWidth(), getHeight()); }

void Console::resized()
{
    const float s = stageScale();
    const auto origin = stageOrigin();
    // One transform scales and shifts everything on the stage, which is why no part needs new
    // bounds when the window changes size.
    stage_.setTransform (juce::AffineTransform::scale (s).translated (origin));
    layoutPicture();
    // The sheet is a child of the console, not of the stage, so it covers the window unscaled.
    if (sheet_ != nullptr)
        sheet_->setBounds (getLocalBounds());
}

void Console::switchParameter (const char* id)
{
    if (auto* parameter = parameterOf (processor_, id))
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
}

void Console::switchGate()
{
    finishGesture();
    switchParameter ("gate_on");
    const auto* gate = parameterOf (processor_, "gate_on");
    // Read back after the switch, so the hint tells the state the parameter really took.
    const bool on = gate != nullptr && gate->getValue() > 0.5f;
    sayForAMoment (hintPoint (places_.gateDoor, places_.gateDoorAngle), on ? "GATE ON" : "GATE OFF");
}

void Console::mouseDown (const juce::MouseEvent& event)
{
    finishGesture();
    // Presses arrive from the console's own area and, through the listener, from the stage. Both
    // are turned into stage coordinates, but only those on the stage reach the picture or the
    // tuner.
    const bool onStage = event.eventComponent == &stage_;
    const auto at = event.getEventRelativeTo (&stage_).position;
    if (event.mods.isRightButtonDown())
    {
        // The picture is asked first; only a right press it does not use opens a menu.
        if (onStage && clickOnPicture (at.toInt()))
            return;
        menus_.showMenuFor (at);
        return;
    }
    if (! onStage)
        return;
    if (tunerFace_.getBounds().toFloat().contains (at))
    {
        if (places_.tunerClickMenu)
            menus_.showTunerMenu();
        else
            switchParameter ("tuner_on");
        return;
    }
    pressOnPicture (at.toInt());
}

void Console::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (event.eventComponent != &stage_ || ! event.mods.isLeftButtonDown())
        return;
    // A double click on lamp 2 starts the gate learner. The hum learner is cancelled first, so the
    // two do not listen together.
    if (! lamps_[2]->getBounds().toFloat().contains (event.getEventRelativeTo (&stage_).position))
        return;
    finishGesture();
    humLearner_.cancel();
    gateLearner_.start();
}

bool Console::keyPressed (const juce::KeyPress& key)
{
    // Any key ends a tap sequence.
    finishGesture();
    const auto action = keyActionOf (key, fullScreen);
    auto& workspace = processor_.workspace();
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
    // Undo, redo and full screen are settled above; channelKey then gets the key before registers
    // and gate, so a console can use those keys for itself.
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
    sayAt (hintPoint (cabinetLegend_.getBounds().toFloat(), 0.0f), "DROP TO ADD A CABINET");
}

// An empty text takes the tag away.
void Console::fileDragExit (const juce::StringArray&) { sayAt ({}, {}); }

void Console::filesDropped (const juce::StringArray& files, int, int)
{
    sayAt ({}, {});
    addCabinets (files);
}

void Console::timerCallback()
{
    const bool newer = processor_.updateChecker().newerSeen();
    // Compared first, here and for the preset's dot, so the legend is touched only when the state
    // changes and not four times a second.
    if (newer != versionLegend_.hasDot())
        versionLegend_.setDot (newer);

    // Capture steps known only after a load: the drive knob shows its snapped position.
    if (driveSnaps_)
        if (const float snapped = snapDrive (drive_.getValue()); std::abs (snapped - drive_.getValue()) > 1e-6f)
            drive_.setValueQuietly (snapped);

    if (presets_ != nullptr)
    {
        if (const bool moved = presets_->changed(); moved != presetLegend_.hasDot())
            presetLegend_.setDot (moved);
        if (places_.presetNamed)
            presetLegend_.show ("PRESET", presets_->current());
    }

    learnGlass_.setProblem (EditorView (processor_).loadProblem());

    // Relaxed order is enough: this is a single figure for display, and no other data is read on
    // the strength of it.
    const float load = EditorView (processor_).loadMeters().dspLoad.load (std::memory_order_relaxed);
    const auto colour = loadColour (load, places_.readingColour, look_);
    if (colour != loadLegend_.valueColour)
    {
        loadLegend_.valueColour = colour;
        loadLegend_.repaint();
    }
    loadLegend_.show ("CPU", loadText (load));

    // The tempo reading hides while a plug-in's host gives the tempo.
    if (noHostTempo == hostGivesTempo())
        refreshDelayLegends();

    // Memory is read on every fourth tick, once a second.
    if (ticks_ % 4 == 0)
    {
        const double megabytes = memoryMegabytes_ ? memoryMegabytes_() : 0.0;
        memoryLegend_.setVisible (megabytes > 0.0);
        if (megabytes > 0.0)
            memoryLegend_.show ("MEM", memoryText (megabytes));
    }
    ++ticks_;
}

namespace
{
// Hears the window's keys while the console is in full screen. The console owns it through
// windowKeys, so the plain reference holds, while the window may go first and is therefore kept as
// a safe pointer. Keys other than the one that leaves full screen are passed on.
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
    // Does nothing in a plug-in, without a document window, or when the state is already the one
    // asked for, so the destructor can ask to leave full screen in any case.
    if (window == nullptr || ! isProgram() || on == fullScreen)
        return;
    fullScreen = on;
    auto* options = childNamed (*window, "Options");
    if (on)
    {
        // Kept for the way back, where the same height is set again. A native title bar on the
        // desktop counts as 0; otherwise the height is held at least 4 below the window's.
        titleBarHeight = window->isUsingNativeTitleBar() && window->isOnDesktop()
                             ? 0
                             : juce::jmin (window->getTitleBarHeight(), window->getHeight() - 4);
        window->setTitleBarHeight (0);
        if (options != nullptr)
            options->setVisible (false);
        // Taken before kiosk mode moves the window; on leaving, this is the position that is
        // stored.
        windowPosition = window->getPosition();
        if (auto* limits = getConstrainer())
        {
            // A ratio of 0 lifts the fixed shape, and the size limits go too, before the window
            // grows: a screen need not have the stage's proportions.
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
        // The limits return before kiosk mode ends, so the window is bound by them again when
        // setBoundsConstrained fits the console at the end.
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

// Joins a widget that works in 0 to 1 with a parameter in its own units, both ways. The widget's
// handlers keep a raw pointer to the attachment, so the caller has to hold the result for as long
// as the widget can be used; moving the unique_ptr does not change the address. Gives null for an
// unknown id and leaves the widget's handlers as they were.
template <typename Widget>
std::unique_ptr<juce::ParameterAttachment> Console::attachWidget (Widget& widget, const juce::String& id,
                                                                  std::function<void (float)> show)
{
    auto* parameter = processor_.parameters().getParameter (id);
    if (parameter == nullptr)
        return nullptr;
    const auto& range = parameter->getNormalisableRange();
    // The range is captured by reference: it lives in the parameter, not in this call.
    auto attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [&range, show = std::move (show)] (float v) {
            show (juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (v))));
        });
    auto* a = attachment.get();
    widget.onBegin = [a] { a->beginGesture(); };
    widget.onChange = [a, &range] (float x) {
        // Each move is snapped before it is sent: in a range of 0 to 10 with steps of 0.1, x =
        // 0.503 becomes 5.03 and is sent as 5.0.
        a->setValueAsPartOfGesture (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, x))));
    };
    widget.onEnd = [a] { a->endGesture(); };
    widget.defaultValue = processor_.defaultFor (*parameter);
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
    auto* parameter = parameterOf (processor_, id);
    if (parameter == nullptr)
        return;
    auto attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this, &key, parameter] (float) {
        const bool lit = parameter->getValue() > 0.5f;
        // Acts only on a real difference, since a click has already switched the key. The hover
        // handler words the tag with the key's state, so calling it says the new ON or OFF; a key
        // not shown on the stage stays silent.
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
    // One click is one complete gesture, so the host gets its beginning and end together.
    key.onToggle = [a] (bool on) { a->setValueAsCompleteGesture (on ? 1.0f : 0.0f); };
    attachment->sendInitialUpdate();
    attachments_.push_back (std::move (attachment));
}

void Console::sayForAMoment (juce::Point<float> stagePoint, const juce::String& text)
{
    sayAt (stagePoint, text);
    // With two hints 1000 ms apart, the tag goes 2500 ms after the first: the timer starts again,
    // and the older number no longer matches.
    const int generation = ++sayGeneration_;
    // Restarted by every hint, so only the newest one's time hides the tag.
    sayHide_.action = [this, generation] {
        if (sayGeneration_ == generation)
            sayAt ({}, {});
    };
    sayHide_.startTimer (1500);
}

// Wraps the handlers the fader already has, so it has to come after attach, which sets them afresh
// and would drop the wrapping. The earlier handler runs first: the parameter is written before
// text reads it back for the tag.
void Console::sayLeverAs (ColumnFader& fader, const juce::String& label, std::function<juce::String()> text)
{
    auto speak = [this, &fader, label, text] {
        auto bounds = fader.getBounds();
        // The bounds ignore a transform, so a turned fader's place is worked out here; otherwise
        // the tag would stand over its unturned rectangle.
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
    // A sheet that is still open is replaced and deleted here, so there is one at a time.
    sheet_ = std::make_unique<Sheet> (std::move (content));
    sheet_->onDismiss = [weak = juce::WeakReference<Console> (this)] {
        // Closed later, so the sheet is never deleted from inside its own callback.
        juce::MessageManager::callAsync ([weak] {
            if (auto* console = weak.get())
            {
                console->sheet_.reset();
                console->grabKeyboardFocus();
            }
        });
    };
    addAndMakeVisible (*sheet_);
    sheet_->setBounds (getLocalBounds());
    sheet_->toFront (true);
    sheet_->grabKeyboardFocus();
}

void Console::showLoadReport()
{
    auto report = std::make_unique<LoadBreakdown> (EditorView (processor_));
    report->rowColour = juce::Colour (0xd9c9b8f5);
    report->dimColour = juce::Colour (0x73c9b8f5);
    showSheet (std::move (report));
}

void Console::hoverToneKnob (size_t index, bool hovered)
{
    const auto& knobs = toneModel_.knobRows;
    // A knob beyond the channel's rows has no name to show, so it clears the tag like a pointer
    // that has left.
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
    auto& key = *keys_[index];
    // A disabled or hidden key says nothing and clears the tag instead.
    if (! hovered || ! key.isEnabled() || ! shownOnStage (key))
    {
        sayAt ({}, {});
        return;
    }
    const auto bounds = key.getBounds().toFloat();
    sayAt ({ bounds.getCentreX(), bounds.getCentreY() - 40.0f }, keyNames_[index] + "  " + (key.isOn() ? "ON" : "OFF"));
}

void Console::showReverbType (float value)
{
    // Rounded and held to the list; the inner jmax keeps the upper limit at 0, not -1, should the
    // list be empty.
    const int n = juce::jlimit (0, juce::jmax (0, choices::reverbType.size() - 1), juce::roundToInt (value));
    reverbLegend_.show ("REVERB", choices::reverbType[n]);
}

float Console::snapDrive (float value) const
{
    if (! driveSnaps_)
        return value;
    // Without the step setting the value passes unchanged; with it, the knob lands on the nearest
    // captured step.
    return (float) processor_.capturedBlock().nearestStep (juce::jlimit (0.0, 1.0, (double) value));
}

void Console::dragTempo (float units)
{
    // Three units make one bpm, and the rest is carried over. Two units give 0.67 and no change;
    // two more give 1.33, so the tempo moves by 1 and 0.33 stays. Without the carry a slow drag
    // would do nothing.
    tempoDrag += units / 3.0f;
    const int whole = (int) tempoDrag;
    if (whole == 0 || bpmAttachment == nullptr)
        return;
    tempoDrag -= (float) whole;
    // Held to 40 to 240: from 238, a move of 5 ends at 240.
    const float bpm = juce::jlimit (40.0f, 240.0f, (float) juce::roundToInt (parameterValue ("delay_bpm")) + (float) whole);
    bpmAttachment->setValueAsPartOfGesture (bpm);
}

// The parts' bindings, in the order the parts were made.
void Console::bindParts()
{
    // Comes first because it sets the hover handlers and key names, which the first update of
    // bindButton in bindSwitches may already use.
    bindDriveAndHovers();
    bindEffectLegends();
    bindSlidersAndFaders();
    bindSwitches();
    bindPanels();
}

void Console::bindDriveAndHovers()
{
    // The drive knob, its menu and its capture steps.
    drive_.map = [this] (float v) { return snapDrive (v); };
    if (auto a = attach (drive_, "preamp_gain"))
        attachments_.push_back (std::move (a));
    drive_.onRightClick = [this] { menus_.showDriveMenu(); };

    // Tone knobs and their spots name themselves; their parameters follow the channel.
    for (size_t k = 0; k < toneKnobs_.size(); ++k)
    {
        toneKnobs_[k]->onHover = [this, k] (bool on) { hoverToneKnob (k, on); };
        toneSpots_[k]->onHover = [this, k] (bool on) { hoverToneKnob (k, on); };
    }
    if (places_.filterKeysShown)
    {
        keyNames_[0] = "HIGHPASS";
        keyNames_[1] = "LOWPASS";
    }
    for (size_t k = 0; k < keys_.size(); ++k)
        keys_[k]->onHover = [this, k] (bool on) { hoverKey (k, on); };
}

void Console::bindEffectLegends()
{
    // The legends of the effects.
    if (auto* a = attach ("reverb_type", [this] (float v) { showReverbType (v); }))
        reverbAttachment = a;
    reverbLegend_.onClick = [this] { menus_.showReverbMenu(); };
    tempoLegend_.labelColour = look_.state;
    for (auto* legend : { &tempoLegend_, &divisionLegend_, &bpmLegend_ })
        legend->setVisible (places_.effectsShown);
    tempoLegend_.onHover = [this] (bool on) {
        sayAt (hintPoint (tempoLegend_.getBounds().toFloat(), 0.0f),
               on ? juce::String (noHostTempo ? "TAP TEMPO" : "HOST TEMPO") : juce::String());
    };
    bpmLegend_.setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    tempoLegend_.onClick = [this] { tapTempo(); };
    divisionLegend_.onClick = [this] { menus_.showDelayMenu(); };
    divisionAttachment = attach ("delay_div", [this] (float) { refreshDelayLegends(); });
    bpmAttachment = attach ("delay_bpm", [this] (float) { refreshDelayLegends(); });
    // Called once more on its own, so the legends are filled even when a parameter is missing and
    // no attachment called back.
    refreshDelayLegends();
    // Begin and end bracket the drag, so the many part changes from dragTempo reach the host as
    // one gesture.
    bpmLegend_.onBegin = [this] {
        if (bpmAttachment != nullptr)
            bpmAttachment->beginGesture();
    };
    bpmLegend_.onEnd = [this] {
        if (bpmAttachment != nullptr)
            bpmAttachment->endGesture();
    };
    bpmLegend_.onDrag = [this] (float units) { dragTempo (units); };
    // Back to 120 bpm as one complete gesture, once any open tap sequence is closed.
    bpmLegend_.onDoubleClick = [this] {
        finishGesture();
        if (bpmAttachment != nullptr)
            bpmAttachment->setValueAsCompleteGesture (120.0f);
    };
}

void Console::bindSlidersAndFaders()
{
    // The plate sliders and the faders; the faders say their level while they move.
    for (auto& slider : sliders_)
    {
        slider->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        slider->handleWidth = places_.sliderCapLength;
    }
    // Where the effects are not shown, their sliders stay hidden and unbound. The cabinet slider
    // is left out in either case, as it follows the channels.
    if (places_.effectsShown)
    {
        if (auto a = attach (*sliders_[0], "reverb_mix"))
            attachments_.push_back (std::move (a));
        if (auto a = attach (*sliders_[1], "delay_mix"))
            attachments_.push_back (std::move (a));
    }
    sliders_[2]->onRightClick = [this] { menus_.showCabinetMenu(); };
    cabinetsChanged();
    for (auto* fader : { &inFader_, &outFader_ })
    {
        fader->handleWidth = places_.faderCapLength;
        fader->handleScale = places_.faderCapSquash;
        fader->hoverColour = look_.handLight;
    }
    if (auto a = attach (outFader_, "out_trim"))
        attachments_.push_back (std::move (a));
    outFader_.onRightClick = [this] { menus_.showOutputMenu(); };
    if (auto a = attach (inFader_, "in_trim"))
        attachments_.push_back (std::move (a));
    inFader_.onRightClick = [this] { menus_.showInputMenu(); };
}

void Console::bindSwitches()
{
    // The tuner's face follows its switches.
    attach ("cab_on", [this] (float) { showCabinetLegend(); });
    attach ("tuner_on", [this] (float) { refreshTunerFace(); });
    attach ("tuner_mute", [this] (float) { refreshTunerFace(); });
    refreshTunerFace();
    // Goes after the faders' attach calls in bindSlidersAndFaders, whose handlers it wraps.
    sayLever (inFader_, "INPUT", [this] { return parameterValue ("in_trim"); });
    sayLever (outFader_, "OUTPUT", [this] { return parameterValue ("out_trim"); });
    if (places_.filterKeysShown)
    {
        bindButton (*keys_[0], "cab_hpf_on");
        bindButton (*keys_[1], "cab_lpf_on");
    }
}

void Console::bindPanels()
{
    // The emblem opens the product's page; the badge holds the about box the version opens.
    emblem_.onClick = [this] { juce::URL (links::productPage (processor_.product(), isProgram())).launchInDefaultBrowser(); };
    badge_ = std::make_unique<mirelka::appkit::VersionBadge> (
        processor_.updateChecker(), aboutTheProduct (processor_.product(), look_.mark, isProgram()), processor_.wrapperTypeName());
    addChildComponent (*badge_);
    versionLegend_.onClick = [this] {
        finishGesture();
        badge_->showAbout (this);
    };

    // Selector keys set their selector's position; the selectors' parameters relight them.
    for (size_t k = 2; k < keys_.size(); ++k)
        keys_[k]->onToggle = [this, k] (bool on) { pressSelectorKey ((int) k, on); };
    // The id is a temporary string whose text lasts until the call returns; that is enough, as
    // attach only uses it to find the parameter.
    for (int n = 0; n < 2; ++n)
        attach (params::selectorId (params::preampPrefix, n).toRawUTF8(), [this] (float) { refreshSelectors(); });

    // The doors open the gate's and the limiter's menus.
    gateLegend_.onClick = [this] { menus_.showGateMenu(); };
    limiterLegend_.onClick = [this] { menus_.showOutputMenu(); };

    // The readings: the load opens its report.
    loadLegend_.onClick = [this] {
        finishGesture();
        showLoadReport();
    };
}

mirelka::appkit::VersionBadge::Config aboutTheProduct (const Product& product, const juce::String& markText, bool standalone)
{
    const juce::String name (product.name);
    auto config = mirelka::appkit::aboutConfig (name, links::productPage (product, standalone),
                                                "utm_source=" + name.toLowerCase() + "&utm_medium=plugin");
    // The shared texts carry one fixed name, which is replaced by this product's own in each of
    // them.
    for (auto* text : { &config.byline, &config.updateNote, &config.updatePrivacy, &config.disclaimer,
                        &config.supportPrompt, &config.supportLabel })
        *text = text->replace ("VarnelAmp", name);
    // Shared, not unique: std::function needs a callable that can be copied, and the copies of
    // config draw the same picture. A text that does not parse leaves it null, and the product art
    // stays empty.
    std::shared_ptr<juce::Drawable> mark;
    if (auto xml = juce::XmlDocument::parse (markText))
        mark = juce::Drawable::createFromSVG (*xml);
    if (mark != nullptr)
        config.productArt = [mark] (juce::Graphics& g, float cx, float cy, float size) {
            // The art is centred on the point given: cx 50 with size 20 draws from 40 to 60.
            mark->drawWithin (g, { cx - size / 2.0f, cy - size / 2.0f, size, size }, juce::RectanglePlacement::centred, 1.0f);
        };
    else
        config.productArt = {};
    return config;
}
} // namespace face
