/*
 * Builds the channel and cabinet data of the console amps. The channel helper makes single
 * records, topCabinetLineup wraps a list of them into a lineup, and withTopCabinets adds the
 * cabinets; zivuzLineup also marks the result as paired. Each accessor keeps its lineup in a
 * function-local static, built on the first call, so the reference it returns stays valid and
 * later calls cost no rebuilding.
 */
#include "products/Lineups.h"

namespace channels
{
namespace
{
// The selector arguments default to empty strings for channels that have no boost position. The
// reverb type is the same for every channel made here, so only the mixes vary.
LineupChannel channel (const char* name, const char* capture, float reverbMix, float delayMix, bool hot,
                       const char* selectorName = "", const char* selectorPosition = "")
{
    LineupChannel c;
    c.name = name;
    c.capture = capture;
    c.reverbType = "Plate";
    c.reverbMix = reverbMix;
    c.delayMix = delayMix;
    c.hot = hot;
    c.selectorName = selectorName;
    c.selectorPosition = selectorPosition;
    return c;
}

// Base channels hold the boost off, their "Turbo" partners on.
std::vector<LineupChannel> turboPairs (const char* clean, const char* crunch, const char* lead)
{
    // The order matters: each base channel is directly followed by its partner, giving pairs at 0
    // and 1, 2 and 3, 4 and 5. Partners share one capture and differ in their mixes and boost
    // position; only the Hi-Gain pair is hot, and it has no delay.
    return {
        channel ("Clean", clean, 20.0f, 15.0f, false, "Boost", "off"),
        channel ("Clean Turbo", clean, 30.0f, 30.0f, false, "Boost", "on"),
        channel ("Crunch", crunch, 15.0f, 8.0f, false, "Boost", "off"),
        channel ("Crunch Turbo", crunch, 30.0f, 30.0f, false, "Boost", "on"),
        channel ("Hi-Gain", lead, 10.0f, 0.0f, true, "Boost", "off"),
        channel ("Hi-Gain Turbo", lead, 30.0f, 0.0f, true, "Boost", "on"),
    };
}
} // namespace

Lineup withTopCabinets (Lineup lineup)
{
    static const char* const ids[] = {
        "top12-01-4x12-selfish-gene",
        "top12-02-4x12-ancestors-tale",
        "top12-03-4x12-green-mars",
        "top12-04-4x12-moonbow",
        "top12-05-4x12-neptunes-arcs",
        "top12-06-2x12-red-spot",
        "top12-07-1x12-tiktaalik",
        "top12-08-1x10-beagle-2",
        "top12-09-4x12-titan-lakes",
        "top12-10-4x12-kuiper-belt",
        "top12-11-4x12-quantum-leap",
        "top12-12-4x12-superstring",
    };
    lineup.cabinetSlots = true;
    // Cabinets the lineup arrived with are replaced, not added to, so applying this twice still
    // leaves twelve.
    lineup.cabinets.clear();
    for (const auto* id : ids)
    {
        // A fresh record on each pass keeps every field other than the two set here at its
        // default.
        LineupCabinet cabinet;
        cabinet.horn = true;
        cabinet.builtinId = id;
        lineup.cabinets.push_back (cabinet);
    }
    return lineup;
}

namespace
{
// A lineup over the top cabinets that starts on the "red-giant" impulse response.
Lineup topCabinetLineup (const char* name, const char* channelParameterId, std::vector<LineupChannel> list)
{
    Lineup lineup;
    lineup.name = name;
    lineup.channelParameterId = channelParameterId;
    lineup.defaultImpulseResponse = "red-giant";
    lineup.channels = std::move (list);
    return withTopCabinets (std::move (lineup));
}
} // namespace

// Callers must pass a list in which each base channel is followed by its partner, as the pairs
// flag is set whatever the list holds. The lineups made here share one name and one channel
// parameter id, although their channel counts differ.
Lineup zivuzLineup (std::vector<LineupChannel> list)
{
    auto lineup = topCabinetLineup ("zivuz", "zivuz_channel", std::move (list));
    lineup.pairs = true;
    return lineup;
}

const Lineup& corvaneLineup()
{
    // The lambda allows changes to the lineup before it becomes const.
    static const Lineup lineup = [] {
        auto l = topCabinetLineup ("halvor", "halvor_channel",
                                   { channel ("Clean", "guitar-butler-clean-527c", 15.0f, 0.0f, false),
                                     channel ("Dirty", "guitar-butler-dirty-e2fe", 15.0f, 0.0f, false) });
        l.presets = { { "comp_present", 1.0f }, { "preamp_boost", 0.0f } };
        return l;
    }();
    return lineup;
}

const Lineup& vintryLineup()
{
    static const Lineup lineup = topCabinetLineup ("vintry", "vintry_channel",
                                                   { channel ("Clean", "vintry-normal", 20.0f, 15.0f, false),
                                                     channel ("Edge", "vintry-altered", 15.0f, 8.0f, false),
                                                     channel ("Crunch", "vintry-crunch", 12.0f, 0.0f, true),
                                                     channel ("Hi-Gain", "vintry-overdrive", 10.0f, 0.0f, true) });
    return lineup;
}

const Lineup& tamselLineup()
{
    static const Lineup lineup = [] {
        auto l = zivuzLineup (turboPairs ("v4-copper-4ae0", "v4-sheriff-ch1-82ab", "v4-kraken-ch1-f7fc"));
        // The other lineups here keep the default value of this field.
        l.outBoostDefault = 0.0f;
        return l;
    }();
    return lineup;
}

const Lineup& ostrelLineup()
{
    // Written out instead of using turboPairs: there is no Clean pair, and the Crunch delay mix is
    // 15 where turboPairs has 8.
    static const Lineup lineup = zivuzLineup ({
        channel ("Crunch", "ir-x-ch1-poweramp-3e66", 15.0f, 15.0f, false, "Boost", "off"),
        channel ("Crunch Turbo", "ir-x-ch1-poweramp-3e66", 30.0f, 30.0f, false, "Boost", "on"),
        channel ("Hi-Gain", "ir-x-ch2-poweramp-67e9", 10.0f, 0.0f, true, "Boost", "off"),
        channel ("Hi-Gain Turbo", "ir-x-ch2-poweramp-67e9", 30.0f, 0.0f, true, "Boost", "on"),
    });
    return lineup;
}

const Lineup& kelbryLineup()
{
    static const Lineup lineup = zivuzLineup (
        turboPairs ("revolt-clean-poweramp-bf62", "revolt-crunch-poweramp-73a7", "revolt-lead-poweramp-f5dc"));
    return lineup;
}
} // namespace channels
