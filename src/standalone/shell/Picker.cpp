/*
 * Keeps one picker that follows the current audio device, remembers routes per device name and
 * tells the router which inputs to mix. A timer on the message thread rereads the device, fits the
 * remembered route to its active inputs and publishes the result when it changed; the audio thread
 * enters through process(), which hands the block to the router. Clicks in the menu's list change
 * the remembered route and then take the same refresh path. The free functions at the end reach
 * the picker through the pointer current and cope with its absence.
 */
#include "standalone/shell/Picker.h"

#include "processor/AmpProcessor.h"
#include "standalone/inputs/InputList.h"
#include "standalone/inputs/Router.h"
#include "standalone/shell/Holder.h"

#include <array>

namespace standaloneShell
{
using standaloneInputs::Mode;
using standaloneInputs::Route;

namespace
{
constexpr int listItemId = 0x7f000000;
constexpr int hintItemId = 0x7f000001;

class Picker;
// Set by the constructor and cleared by the destructor. The menu's callbacks go through it rather
// than capture the picker, because a menu can still be open when the picker is deleted.
Picker* current = nullptr;
/** The falling meter values the list shows; message thread. */
std::array<float, standaloneInputs::maxInputs> shownLevels {};

class Picker final : public InputPicker, public juce::DeletedAtShutdown, private juce::Timer
{
public:
    explicit Picker (Holder& owner) : holder (owner)
    {
        current = this;
        shownLevels.fill (0.0f);
        // The settings are asked for on each access instead of being cached, since the holder
        // supplies them from another pointer during a content rebuild and they may be null.
        store.get = [this] (const juce::String& key) {
            auto* settings = holder.settings();
            return settings != nullptr ? settings->getValue (key) : juce::String();
        };
        store.set = [this] (const juce::String& key, const juce::String& text) {
            if (auto* settings = holder.settings())
                settings->setValue (key, text);
        };
        // The first refresh publishes a route before the picker is registered, so the first block
        // it receives already has one. It may also reopen the device; registering afterwards
        // starts the picker on whichever device is then running.
        refreshChannels();
        holder.setInputPicker (this);
        startTimer (33);
    }

    ~Picker() override
    {
        // Stopped first so that no tick runs while the picker is being taken apart.
        stopTimer();
        // The holder's callback must not reach a picker that is gone: unregistering takes
        // the audio-callback lock, so a running block finishes first.
        if (holder.inputPicker() == this)
            holder.setInputPicker (nullptr);
        if (current == this)
            current = nullptr;
    }

    Holder& owner() const noexcept { return holder; }

    void deviceAboutToStart (juce::AudioIODevice& device) override
    {
        router.reset (device.getCurrentSampleRate(), standaloneInputs::maskOf (device.getActiveInputChannels()));
    }

    void process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                  int numSamples) noexcept override
    {
        router.process (inputs, numInputs, outputs, numOutputs, numSamples);
    }

    void timerCallback() override
    {
        // A higher peak shows at once, a lower one lets the meter fall by 15 percent per tick: 0.5
        // goes to 0.425, then to about 0.361.
        for (int i = 0; i < inputCount; ++i)
            shownLevels[(size_t) i] = std::max (shownLevels[(size_t) i] * 0.85f, router.takePeak (i));
        refreshChannels();
    }

    void refreshChannels()
    {
        auto& manager = holder.deviceManager();
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr)
        {
            // A zero count makes pick() refuse clicks. The device name and its routes stay, so the
            // same device coming back needs no reload.
            inputCount = 0;
            return;
        }
        inputCount = std::min (device->getInputChannelNames().size(), standaloneInputs::maxInputs);
        activeMask = standaloneInputs::maskOf (device->getActiveInputChannels());

        const auto name = manager.getAudioDeviceSetup().inputDeviceName;
        // Stored routes are read only when the name changes; between changes the two route members
        // are what counts, which is why pick() updates them as well as the settings.
        if (name != deviceName)
        {
            deviceName = name;
            const auto monoKey = standaloneInputs::routeKey (name);
            // A readable mono route marks a device as already seen. Without one, both defaults are
            // written and all listed inputs are requested, so inputs switched off later are not
            // switched on again here at the next start.
            if (! standaloneInputs::parseRoute (store.read (monoKey)))
            {
                const auto* amp = dynamic_cast<AmpProcessor*> (holder.processor.get());
                const auto defaults = standaloneInputs::firstSightRoutes (activeMask, amp != nullptr ? amp->inputChoice() : 0);
                store.save (name, defaults.mono);
                store.save (standaloneInputs::stereoName (name), defaults.stereo);
                ensureActive (standaloneInputs::firstInputs (inputCount));
            }
            // The fallbacks matter when there are no settings: saving then stores nothing, and the
            // text read back is empty.
            monoRoute = standaloneInputs::parseRoute (store.read (monoKey)).value_or (Route { Mode::single, 0, 0 });
            stereoRoute = standaloneInputs::parseRoute (store.read (standaloneInputs::routeKey (standaloneInputs::stereoName (name))))
                              .value_or (Route { Mode::stereo, 0, 1 });
        }

        const auto* amp = dynamic_cast<AmpProcessor*> (holder.processor.get());
        stereo = amp != nullptr && ! amp->hasStereoInput();

        // Only the applied route is fitted; the remembered one is left alone. If its input is
        // switched off the amp moves to an active one, and when the input returns, so does the
        // user's choice.
        const auto fitted = standaloneInputs::fitRoute (stereo ? stereoRoute : monoRoute, activeMask);
        // Comparing with applied alone is not enough: it starts as input 0 in single mode, so a
        // first route equal to that also has to be checked against what the router holds.
        if (fitted.sameAs (applied) && router.published().sameAs (fitted))
            return;
        applied = fitted;
        router.publish (fitted);
    }

    void ensureActive (std::uint64_t mask)
    {
        // Opening the device again is avoided when nothing is missing. With inputs 0 and 1 active
        // (binary 0011), mask 0010 leaves no bits and returns, while 0100 leaves one and goes on.
        if ((mask & ~activeMask) == 0)
            return;
        auto& manager = holder.deviceManager();
        // Starting from the current setup means bits are only added, so inputs already in use stay
        // on. The default-channels flag must be off, or the device manager would ignore the chosen
        // bits.
        auto setup = manager.getAudioDeviceSetup();
        setup.useDefaultInputChannels = false;
        for (int i = 0; i < inputCount; ++i)
            if ((mask >> i) & 1u)
                setup.inputChannels.setBit (i);
        // A device that refuses keeps its inputs; the route stays fitted to what it has.
        manager.setAudioDeviceSetup (setup, true);
        if (holder.settings() != nullptr)
            holder.saveDeviceState();
    }

    void pick (int index, juce::ModifierKeys modifiers)
    {
        if (index < 0 || index >= inputCount)
            return;
        ensureActive (std::uint64_t { 1 } << index);

        // The click builds on the route as fitted to the active inputs, not on a remembered one
        // that may name an inactive input.
        const auto cur = standaloneInputs::fitRoute (stereo ? stereoRoute : monoRoute, activeMask);
        const bool shift = modifiers.isShiftDown();
        Route picked;
        // With stereo inputs 0 and 1, a click on 2 gives 2 and 1, a Shift-click on 2 gives 0 and
        // 2. In mono with input 3 in use, a Shift-click on 1 gives both as 1 and 3, stored as
        // "2+4"; a further Shift-click on 5 keeps the lower input and gives 1 and 5.
        // Shift-clicking the left input itself falls back to single.
        if (stereo)
            picked = shift ? Route { Mode::stereo, cur.left, index }
                           : Route { Mode::stereo, index, cur.mode != Mode::single ? cur.right : cur.left };
        else if (shift && index != cur.left)
            picked = { Mode::both, std::min (index, cur.left), std::max (index, cur.left) };
        else
            picked = { Mode::single, index, 0 };

        if (stereo)
        {
            stereoRoute = picked;
            store.save (standaloneInputs::stereoName (deviceName), picked);
        }
        else
        {
            monoRoute = picked;
            store.save (deviceName, picked);
        }
        // Rereads the active inputs, which ensureActive() may have widened, and publishes the pick
        // now instead of at the next tick.
        refreshChannels();
    }

    /** The list's cell in a popup menu; the menu does not close on clicks in it. */
    class ListItem final : public juce::PopupMenu::CustomComponent
    {
    public:
        explicit ListItem (std::unique_ptr<mirelka::appkit::InputList> listToShow)
            : juce::PopupMenu::CustomComponent (false), list (std::move (listToShow))
        {
            addAndMakeVisible (*list);
        }

        void getIdealSize (int& width, int& height) override
        {
            width = list->getWidth();
            height = list->getHeight();
        }

        // The list keeps its own size even when the menu gives the cell a wider one.
        void resized() override { list->setBounds (0, 0, list->getWidth(), list->getHeight()); }

    private:
        std::unique_ptr<mirelka::appkit::InputList> list;
    };

    void addTo (juce::PopupMenu& menu, bool /*unused*/)
    {
        mirelka::appkit::InputListCallbacks callbacks;
        callbacks.selected = [] (int i) {
            if (current == nullptr)
                return false;
            const auto& r = current->applied;
            return i == r.left || (r.mode != Mode::single && i == r.right);
        };
        // Stereo inputs 0 and 1 show "L" and "R", and input 2 used for both sides shows "LR". In
        // both mode each of the two inputs shows "+"; a single input has no marker and is told
        // apart by selected alone.
        callbacks.marker = [] (int i) -> juce::String {
            if (current == nullptr)
                return {};
            const auto& r = current->applied;
            if (r.mode == Mode::stereo)
            {
                if (r.left == r.right)
                    return i == r.left ? "LR" : "";
                return i == r.left ? "L" : i == r.right ? "R"
                                                        : "";
            }
            if (r.mode == Mode::both)
                return i == r.left || i == r.right ? "+" : "";
            return {};
        };
        callbacks.level = [] (int i) {
            return current != nullptr && i >= 0 && i < standaloneInputs::maxInputs ? shownLevels[(size_t) i] : 0.0f;
        };
        callbacks.click = [] (int i, juce::ModifierKeys modifiers) {
            if (current != nullptr)
                current->pick (i, modifiers);
        };

        // The number of cells is fixed for this menu, while markers and levels are read live.
        // Should the device change meanwhile, pick() checks the index against the new count.
        auto list = std::make_unique<mirelka::appkit::InputList> (deviceName, inputCount, mirelka::appkit::InputListStyle {},
                                                                  std::move (callbacks));
        menu.addCustomItem (listItemId, std::make_unique<ListItem> (std::move (list)), nullptr, {});
        const juce::String hint = stereo ? "Click: the left amp's input, Shift-click: the right one's"
                                         : "Shift-click adds a second input: the two together, which combs a DI with a mic";
        menu.addItem (hintItemId, hint.toUpperCase(), false, false);
    }

    Holder& holder;
    standaloneInputs::Router router;
    standaloneInputs::RouteStore store;
    juce::String deviceName;
    int inputCount = 0;
    // A snapshot from the last refresh; ensureActive() changes the device but not this value.
    std::uint64_t activeMask = 0;
    Route monoRoute { Mode::single, 0, 0 };
    Route stereoRoute { Mode::stereo, 0, 1 };
    // What the menu shows as selected; it differs from the remembered route while that one's
    // inputs are inactive.
    Route applied { Mode::single, 0, 0 };
    bool stereo = false;
};
} // namespace

void makePicker (Holder& holder)
{
    // The result needs no storing, as the constructor puts the new picker into current.
    if (current == nullptr)
        new Picker (holder); // owned by the framework's shutdown clean-up, or by deletePicker
}

void deletePicker()
{
    // The destructor resets current, so a second call deletes null, which does nothing, and
    // makePicker() can create a new one.
    delete current;
}

bool pickerExists()
{
    return current != nullptr;
}

bool pickerHasInputs()
{
    return current != nullptr && current->inputCount > 0;
}

Route appliedRoute()
{
    return current != nullptr ? current->applied : Route {};
}

bool pickerStereo()
{
    return current != nullptr && current->stereo;
}

void pickerTick()
{
    // Runs the timer's own step, so each extra call also lowers the meters once more.
    if (current != nullptr)
        current->timerCallback();
}

void pickInput (int index, juce::ModifierKeys modifiers)
{
    if (current != nullptr)
        current->pick (index, modifiers);
}

void addPickerEntries (juce::PopupMenu& menu)
{
    if (current != nullptr)
        current->addTo (menu, false);
}
} // namespace standaloneShell
