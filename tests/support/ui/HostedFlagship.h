#pragma once

// For the tests of VarnelAmp's editor inside a real host (the VST3 bundle through JUCE's
// hosting, the CLAP test host): where its controls lie, from an editor of the test's own at
// the same size, and the menus the plug-in's own copy of the framework opens, found as new
// windows on the X server. Include it last: Xlib's macros (None, Status) clash with other names.

#include "editor/AmpEditor.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/JuceFixtures.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qmtest
{
/** The places of the flagship editor's controls at its design size, 884 x 540, read from an
    editor of the test's own on a prepared amp once its factory device has loaded (the BOOST
    key shows only then). */
struct FlagshipPlaces
{
    juce::Rectangle<int> boostKey;    ///< the BOOST key
    juce::Point<int> boostValue;      ///< a point on its level ("+3 ▾"), which opens its menu
    juce::Rectangle<int> captureName; ///< the AMP block's device name, which opens its menu
    juce::Rectangle<int> presetCell;  ///< the chrome bar's preset cell
    juce::Image presetCellPicture;    ///< the cell as this editor draws it for the named preset
    bool found = false;

    /** Measured on an editor whose sound is named after the preset. */
    static FlagshipPlaces measure (const juce::String& presetName)
    {
        FlagshipPlaces places;
        AmpProcessor amp (products::varnel());
        amp.setRateAndBufferSizeDetails (48000.0, 256);
        amp.prepareToPlay (48000.0, 256);
        amp.setPresetName (presetName);
        std::unique_ptr<juce::AudioProcessorEditor> made (amp.createEditorIfNeeded());
        auto* editor = dynamic_cast<AmpEditor*> (made.get());
        if (editor == nullptr)
            return places;
        editor->setSize (884, 540);
        auto& panel = editor->faceplate.ampBlock();
        places.found = runMessageLoopUntil ([&] { return panel.boostKey.isVisible() && panel.boostKey.valueText.isNotEmpty(); }, 60000);
        const auto inEditor = [editor] (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); };
        places.boostKey = inEditor (panel.boostKey);
        places.boostValue = places.boostKey.getPosition() + juce::Point<int> (panel.boostKey.valueStart() + 4, panel.boostKey.getHeight() / 2);
        places.captureName = inEditor (panel.deviceBox);
        places.presetCell = inEditor (editor->chrome.presetCell->item);
        places.presetCellPicture = editor->createComponentSnapshot (places.presetCell);
        made.reset();
        amp.releaseResources();
        return places;
    }
};

/** The viewable windows at the top of the X server's tree. */
inline std::vector<Window> topWindows (Display* display)
{
    std::vector<Window> shown;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return shown;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            shown.push_back (children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return shown;
}

/** A window's bounds on the screen. */
inline juce::Rectangle<int> screenBoundsOf (Display* display, Window window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

/** A left press and release at a screen point with the display's pointer, held for holdMs,
    the host's loop run by pump (milliseconds) between the steps. The next press opens the next
    menu; the editor's end closes what is open. */
inline void pressAt (Display* display, juce::Point<int> screen, const std::function<void (int)>& pump, int holdMs = 40)
{
    XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
    XSync (display, False);
    pump (80);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    pump (holdMs);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    pump (80);
}

/** A window that appeared on the server (a menu the plug-in opened). */
struct NewWindow
{
    Window id = 0;
    juce::Rectangle<int> bounds;
};

/** The first window that appeared since before was taken, waiting up to the time given while
    pump runs the host's loop. */
inline std::optional<NewWindow> newWindowSince (Display* display, const std::vector<Window>& before,
                                                const std::function<void (int)>& pump, int timeoutMs = 5000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < until)
    {
        pump (30);
        XSync (display, False);
        for (auto w : topWindows (display))
            if (std::find (before.begin(), before.end(), w) == before.end())
                return NewWindow { w, screenBoundsOf (display, w) };
    }
    return std::nullopt;
}

} // namespace qmtest
