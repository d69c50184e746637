// The cockpit's additions to the console's web export: the lever, guard and socket art, the
// filter keys drawn at twice the stage, the sky stills, "cockpit.json" with the window, the
// lever and the guard for the page, the world's entries, and what the posters need to pose
// the cockpit at each channel and to ask the GL sky for its first frame there.

#include "amps/vintry/Cockpit.h"
#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/Layout.h"
#include "amps/vintry/VintryEditor.h"
#include "face/SpriteWriter.h"
#include "face/WebJson.h"
#include "face/console/ConsoleExporter.h"
#include "face/console/Monitor.h"
#include "processor/channels/Channels.h"

#include <algorithm>

namespace vintry
{
namespace
{
juce::DynamicObject::Ptr object() { return new juce::DynamicObject(); }

/** The detent the lever shows for a channel: the lineup may hold more channels than detents. */
int detentOf (int channel) { return std::clamp (channel, 0, 3); }

/** The lever's drawing geometry in its own coordinates, as the page places the grip. */
juce::var leverJson (juce::Rectangle<float> box)
{
    auto o = object();
    o->setProperty ("box", face::rectJson (box));
    o->setProperty ("slotX", (int) Lever::slotX);
    o->setProperty ("firstY", (int) Lever::firstY);
    o->setProperty ("detentStep", (int) Lever::detentStep);
    o->setProperty ("lampX", (int) Lever::lampX);
    o->setProperty ("namesX", (int) Lever::namesX);
    o->setProperty ("gripLength", (int) Lever::gripLength);
    o->setProperty ("gripGrowth", (double) Lever::gripGrowth);
    o->setProperty ("stiffness", (int) Lever::stiffness);
    o->setProperty ("damping", (int) Lever::damping);
    return o.get();
}
} // namespace

void VintryEditor::poseChannel (int n)
{
    selectChannel (n);
    // The channel's display started the handle's glide: it stands at its detent at once.
    lever.cancelDrag();
    lever.setDetent (detentOf (n), false, false);
    lever.stopTimer();
    lever.refresh();
}

void VintryEditor::webExtras (const juce::File& folder, juce::DynamicObject& document, juce::DynamicObject& world)
{
    const auto& art = cockpitArt();
    auto& webExport = exporter();
    juce::StringArray names;
    if (channels() != nullptr)
        for (const auto& channel : channels()->channelLineup().channels)
            names.add (channel.name);

    // 1 to 4: the art sprites, the socket row and the monitor.
    webExport.writeSprite (folder, "lever-grip", art.throttleGrip);
    webExport.writeSprite (folder, "guard-closed", art.guardClosed);
    const auto socket = webExport.writeSprite (folder, "socket", art.socket);
    {
        auto rows = object();
        rows->setProperty ("socket", socket);
        rows->setProperty ("socketSize", 144);
        world.setProperty ("rows", rows.get());
    }
    webExport.writeSprite (folder, "guard-open", art.guardOpen);
    webExport.writeSprite (folder, "guard-on", art.guardOn);
    {
        auto shown = object();
        shown->setProperty ("firstView", face::Monitor::viewNames()[monitor.getMode()]);
        shown->setProperty ("shape", juce::JSON::parse (monitor.describeTap()));
        world.setProperty ("monitor", shown.get());
    }

    // 5. A still per channel; channels past the last detent show the last detent's sky.
    for (int i = 0; i < names.size(); ++i)
        face::saveWebp (folder.getChildFile ("sky-" + juce::String (i) + ".webp"), stillSkyPicture (i), 70.0f);

    // 6. The cockpit for the page, its entries also the world's.
    auto cockpit = object();
    cockpit->setProperty ("glass", face::rectJson (layout::glass));
    cockpit->setProperty ("windshield", face::rectJson (layout::windshield));
    cockpit->setProperty ("leverFrame", face::rectJson (layout::leverFrame));
    cockpit->setProperty ("leverAxis", (double) Lever::gripAxis);
    cockpit->setProperty ("turboFrame", face::rectJson (layout::turboFrame));
    {
        juce::Array<juce::var> list;
        for (const auto& name : names)
            list.add (name);
        cockpit->setProperty ("channels", list);
    }
    const auto leverBox = layout::leverFrame.withLeft (layout::leverFrame.getX() - 34.0f);
    cockpit->setProperty ("lever", leverJson (leverBox.withWidth (std::max (0.0f, leverBox.getWidth()))));
    for (const auto& p : cockpit->getProperties())
        world.setProperty (p.name, p.value);
    face::writeWebJson (folder.getChildFile ("cockpit.json"), cockpit.get());

    // 7, 8. The window, the turbo dial, the drawn keys and their names.
    document.setProperty ("window", face::rectJson (layout::glass));
    {
        auto turbo = object();
        turbo->setProperty ("kind", "dial");
        turbo->setProperty ("steps", 2);
        turbo->setProperty ("dbPerMissingStep", 3);
        turbo->setProperty ("param", "preamp_boost");
        world.setProperty ("turbo", turbo.get());
    }
    world.setProperty ("keys", "drawn");
    world.setProperty ("knobRing", false);
    {
        auto keyNameLook = object();
        keyNameLook->setProperty ("onKeys", false);
        keyNameLook->setProperty ("y", (double) places().selectorNameYUnder);
        keyNameLook->setProperty ("px", (double) 17.9609375f);
        keyNameLook->setProperty ("signs", "filters");
        keyNameLook->setProperty ("tracking", (double) 0.04f);
        keyNameLook->setProperty ("dimmed", (double) 0.3f);
        keyNameLook->setProperty ("colour", face::colourText (juce::Colour (0xffc9b8f5)));
        world.setProperty ("keyNames", keyNameLook.get());
    }

    // 9, 10. The filter keys as drawn for each state; no key is claimed.
    {
        auto filterKeys = object();
        for (const int k : { 0, 1 })
        {
            const juce::String name = k == 0 ? "hpf" : "lpf";
            const auto box = keys()[(size_t) k]->getBounds().toFloat();
            auto key = object();
            key->setProperty ("box", face::rectJson (box));
            for (const bool on : { false, true })
                key->setProperty (on ? "on" : "off", webExport.writeSprite (folder, name + (on ? "-key-on" : "-key-off"),
                                                                            filterKeyPicture ({ box.getWidth(), box.getHeight() }, on, k == 0)));
            filterKeys->setProperty (name, key.get());
        }
        world.setProperty ("filterKeys", filterKeys.get());
    }
    world.setProperty ("claimedKeys", juce::Array<juce::var>());

    // 11. The stills by channel.
    {
        juce::Array<juce::var> stills;
        for (int i = 0; i < names.size(); ++i)
            stills.add ("sky-" + juce::String (i) + ".webp");
        document.setProperty ("stills", stills);
    }

    // 12. The posters: one per channel, the sky's first frame at the channel's detent.
    auto& posing = webExport.posing();
    posing.placeCount = names.size();
    posing.posterPlace = channels() != nullptr ? channels()->currentChannel() : 0;
    posing.pose = [this] (int n) { poseChannel (n); };
    posing.still = [] (int n) { return stillSkyPicture (n); };
    posing.grabLive = [this] (int n, std::function<void (juce::Image)> done) {
        if (glSky != nullptr)
            glSky->firstFrame ((float) detentOf (n) / 3.0f, layout::glass, layout::windshield, 2.0f, std::move (done));
        else
            juce::MessageManager::callAsync ([done = std::move (done)] { done ({}); });
    };
    posing.liveText = "the sky's first frame for the place's channel: the flight on the GPU from its start, settled at the "
                      "channel's detent, nothing stepped (t = 0); the top poster is the channel the app opens on";
    posing.window = layout::glass;
    posing.hiddenParts = { &starField, &stillSky, &monitor };

    // 13. The corner faders' places.
    webExport.shownBounds ("gateFader", { &gateFader });
    webExport.shownBounds ("limiterFader", { &limiterFader });
}
} // namespace vintry
