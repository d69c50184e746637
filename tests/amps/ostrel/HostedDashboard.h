#pragma once

// The dashboard amps as a host opens them: createEditor on a prepared Tamsel, Ostrel or Kelbry
// amp over the test factory folder, the editor in a window on the private X server, presses,
// drags and wheel turns sent through that window as the pointer sends them (whatever covers
// the point gets them), menus answered through the test hook as a real menu would answer them.

#include "amps/ostrel/OstrelEditor.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "processor/ProductEngine.h"
#include "products/Products.h"
#include "products/Skin.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/ui/MenuHook.h"
#include "support/ui/StandInProgram.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace dashhost
{
using ostrel::OstrelEditor;

inline const Product* const dashboards[] = { &products::tamsel(), &products::ostrel(), &products::kelbry() };

/** The Tamsel amp over its own lineup made to play impulse-response files instead of drawing
    its cabinets: the dashboard editor's cabinet legend then opens the cabinet panel. */
inline const Product& fileModeTamsel()
{
    static const channels::Lineup lineup = [] {
        auto l = *ostrel::skinOf (products::tamsel())->lineup;
        l.cabinetSlots = false;
        l.cabinets.clear();
        l.defaultImpulseResponse = "red-giant";
        return l;
    }();
    static const Product p = [] {
        Product b = products::tamsel();
        b.makeEngine = [] (AmpProcessor& processor) -> std::unique_ptr<ProductEngine> {
            return channels::Engine::create (processor, lineup);
        };
        return b;
    }();
    return p;
}

/** A prepared amp with its own home and factory folder, its editor made as a host makes it and
    shown in a window of its own at the design size. */
struct HostedConsole
{
    /** As a plug-in opens it, or as the standalone program does (with a stand-in program). */
    explicit HostedConsole (const Product& product, bool asProgram = false, const char* factory = QM_TEST_FACTORY_DIR)
        : program (asProgram ? standIn() : nullptr), played (product, 48000.0, 256, factory)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor.reset (played.processor->createEditor());
        console = dynamic_cast<OstrelEditor*> (editor.get());
        if (console == nullptr)
            return;
        editor->setSize (1672, 941);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([this] { return editor->getPeer() != nullptr && editor->isShowing(); }));
    }

    AmpProcessor& processor() { return *played.processor; }
    channels::Channels& memory() { return *console->channels(); }

    /** A press and release at the centre of a part, sent through the editor's window. */
    void press (juce::Component& part, bool right) { pressAt (part, part.getLocalBounds().getCentre(), right); }

    /** A press and release at a point of a part, sent through the editor's window. */
    void pressAt (juce::Component& part, juce::Point<int> point, bool right)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = editor->getLocalPoint (&part, point).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        const juce::ModifierKeys button (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, button, 0.0f, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, time + 5);
        // Away, so that the next press is not taken for a double click.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 1.0f, 1.0f }, {}, 0.0f, 0.0f, time + 600);
    }

    /** A press at one point of a part, a drag through the steps and a release at the last,
        sent through the editor's window. */
    void dragAt (juce::Component& part, juce::Point<int> from, std::vector<juce::Point<int>> through, bool right = false)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = [&] (juce::Point<int> p) { return editor->getLocalPoint (&part, p).toFloat(); };
        auto time = juce::Time::currentTimeMillis();
        const juce::ModifierKeys button (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at (from), button, 0.0f, 0.0f, time);
        for (const auto& p : through)
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at (p), button, 0.0f, 0.0f, time += 20);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at (through.empty() ? from : through.back()), {},
                                0.0f, 0.0f, time += 20);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 1.0f, 1.0f }, {}, 0.0f, 0.0f, time + 600);
    }

    /** The pointer moved over a point of a part (no button), through the editor's window. */
    void hoverAt (juce::Component& part, juce::Point<int> point)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, editor->getLocalPoint (&part, point).toFloat(), {},
                                0.0f, 0.0f, juce::Time::currentTimeMillis());
    }

    /** One notch of the wheel over the centre of a part, up or down. */
    void wheel (juce::Component& part, bool up)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        juce::MouseWheelDetails w {};
        w.deltaY = up ? 0.25f : -0.25f;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                editor->getLocalPoint (&part, part.getLocalBounds().getCentre()).toFloat(), juce::Time::currentTimeMillis(), w);
    }

    /** A key as the window's peer delivers it to the focused part. */
    bool key (const juce::KeyPress& k)
    {
        auto* peer = editor->getPeer();
        return peer != nullptr && peer->handleKeyPress (k);
    }

    /** Plays silence with the amp's timer ticking until its capture plays (until then the
        chain passes the signal as it is); false when it did not within the bound. */
    bool captureLoaded (double boundMs = 30000.0)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + boundMs;
        const auto plays = [this] {
            for (int slot = 0; slot < 2; ++slot)
                if (const auto* stage = processor().capturedBlock().player().playingStage (slot))
                    if (stage->state().live.load (std::memory_order_acquire) != nullptr)
                        return true;
            return false;
        };
        while (! plays() && juce::Time::getMillisecondCounterHiRes() < until)
        {
            played.play (4, [] (int) { return 0.0f; });
            processor().timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        return plays();
    }

    /** Plays blocks of the guitar DI recording through the amp, looping it, with the amp's own
        timer ticking as the host's message thread would. */
    void playDi (int blocks)
    {
        static const std::vector<float> di = [] {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (
                wav.createReaderFor (new juce::FileInputStream (juce::File (qmtest::fixture ("audio/di_guitar_lead.wav").string())), true));
            std::vector<float> samples;
            if (reader == nullptr)
                return samples;
            juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
            samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
            return samples;
        }();
        ASSERT_FALSE (di.empty()) << "the DI recording reads";
        for (int b = 0; b < blocks; b += 8)
        {
            played.play (std::min (8, blocks - b), [] (int i) { return di[(size_t) i % di.size()]; });
            processor().timerCallback();
        }
    }

    /** The editor's pixels over a part, as the window shows them. */
    juce::Image shotOf (juce::Component& part, const juce::String& name = {})
    {
        const auto area = editor->getLocalArea (&part, part.getLocalBounds());
        const auto image = editor->createComponentSnapshot (area, true, 1.0f);
        if (name.isNotEmpty())
            qmtest::saveShot (image, name);
        return image;
    }

    static std::unique_ptr<qmtest::StandInProgram> standIn()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        return std::make_unique<qmtest::StandInProgram>();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    std::unique_ptr<qmtest::StandInProgram> program;
    qmtest::PlayingAmp played;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    OstrelEditor* console = nullptr;
};

/** Runs the item of the menu with this text as a real menu does when it is chosen; false when
    the menu has no such item or it is greyed. */
inline bool choose (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (const auto& item = it.getItem(); item.text == text && item.isEnabled && ! item.isSectionHeader)
        {
            if (item.action)
                item.action();
            return true;
        }
    return false;
}

/** While it lives, every menu shown is answered as a real one is when the item with this text
    is chosen: its action runs, then the menu's callback hears its id (0, dismissed, when there
    is no such item). The menus' own items are kept. */
struct ChooseByText
{
    explicit ChooseByText (juce::String text)
    {
        ui::setListAnswerForTests ([this, text] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) {
            menus.push_back (qmtest::entriesOf (menu));
            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (const auto& item = it.getItem(); item.text == text && item.isEnabled && ! item.isSectionHeader)
                {
                    if (item.action)
                        juce::MessageManager::callAsync (item.action);
                    return item.itemID;
                }
            return 0;
        });
    }
    ~ChooseByText() { ui::setListAnswerForTests ({}); }
    ChooseByText (const ChooseByText&) = delete;
    ChooseByText& operator= (const ChooseByText&) = delete;

    std::vector<std::vector<qmtest::MenuEntry>> menus;
};

/** Runs the body on each dashboard amp made as a host makes it over the factory folder the
    build writes, its editor shown in a window. */
template <typename Body>
void forEachDashboard (Body&& body)
{
    for (const auto* product : dashboards)
    {
        SCOPED_TRACE (product->name);
        HostedConsole host (*product, false, QM_FACTORY_BUILD_DIR);
        ASSERT_NE (host.console, nullptr);
        body (host, *host.console, *product);
    }
}
} // namespace dashhost
