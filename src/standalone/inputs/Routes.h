#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

/** What feeds the amp in a standalone program: which inputs of the audio interface, and
    how they are kept in the program's settings. Pure values and texts; no device here. */
namespace standaloneInputs
{
/** Inputs that are listed, metered and routed; devices with more show only these. */
inline constexpr int maxInputs = 64;

/** How a route feeds the amp's two channels. */
enum class Mode : std::uint8_t
{
    single = 0, ///< input left feeds every amp channel
    both = 1,   ///< left and right at half gain each feed every amp channel
    stereo = 2  ///< left feeds amp channel 0, right feeds amp channel 1
};

/** Which device inputs (zero-based) feed the amp. */
struct Route
{
    /** How the inputs are used. */
    Mode mode = Mode::single;
    /** The first input; the lower one in both mode. */
    int left = 0;
    /** The second input; kept 0 in single mode. */
    int right = 0;

    /** Same mode and left, and same right unless single (where right plays no part). */
    bool sameAs (const Route& other) const noexcept
    {
        return mode == other.mode && left == other.left && (mode == Mode::single || right == other.right);
    }
};

/** The settings key of a device's mono route: "inputOf " + name. */
juce::String routeKey (const juce::String& deviceName);
/** The name under which a device's stereo route is kept: name + " (STEREO)". */
juce::String stereoName (const juce::String& deviceName);
/** One or two decimal digits valued 1..64, as a zero-based input; otherwise none. */
std::optional<int> parseChannel (const juce::String& text);
/** A stored route text ("3", "1+2", "1/2"); none when it does not read as one. */
std::optional<Route> parseRoute (const juce::String& text);
/** The text a route is stored as: one-based inputs, joined by "+" (both) or "/" (stereo). */
juce::String settingsText (const Route& route);
/** What the menus show: "IN 3", "IN 1 + IN 2" or "IN 1, IN 2". */
juce::String routeText (const Route& route);
/** A cell's label: "IN " + the one-based number. */
juce::String inputLabel (int input);
/** The low 64 bits of a framework bit set. */
std::uint64_t maskOf (const juce::BigInteger& bits);
/** The mask of the first count inputs (0 for none, every bit for 64 or more). */
std::uint64_t firstInputs (int count) noexcept;
/** The route kept when its inputs are active; otherwise the nearest one on the lowest
    active inputs, so the amp never listens to an input the device does not deliver. */
Route fitRoute (const Route& route, std::uint64_t activeMask) noexcept;

/** The routes a device gets the first time it is seen. */
struct DefaultRoutes
{
    /** Used while the amp folds its input to one channel. */
    Route mono;
    /** Used while the amp plays its two input channels apart. */
    Route stereo;
};
/** First-sight routes from the active inputs and the processor's input choice (0 left,
    1 right, 2 both): the mono route follows the choice on the two lowest active inputs. */
DefaultRoutes firstSightRoutes (std::uint64_t activeMask, int inputChoice) noexcept;

/** Where routes persist: a getter of key to text and a setter of key and text, bound by the
    picker to the program's settings. Empty callbacks read empty text and store nothing. */
struct RouteStore
{
    /** Reads a key's text; empty when missing. */
    std::function<juce::String (const juce::String&)> get;
    /** Stores a text under a key. */
    std::function<void (const juce::String&, const juce::String&)> set;

    /** The text under a key, or empty. */
    juce::String read (const juce::String& key) const { return get ? get (key) : juce::String(); }
    /** Stores a device's route under routeKey (name). */
    void save (const juce::String& deviceName, const Route& route) const;
};
} // namespace standaloneInputs
