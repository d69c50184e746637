#pragma once

#include "appkit/SettingsStore.h"
#include "dsp/tuner/Tuning.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

/** Typed, per-product settings. The cached accessors read their key once per product and
    process and hand out a pointer to the value, which stays valid until the process ends:
    readers (the audio thread too) dereference it, the settings' writers assign through it
    and store the new value in the settings file. */
namespace prefs
{
/** What the settings need of a product: its name (the key of its store and of its cached
    values), whether it is a bass product, and its own default of "view_lit_by_guitar". */
struct ProductInfo
{
    /** The product's name. */
    juce::String name;
    /** Bass products choose among the bass tunings. */
    bool bass = false;
    /** The product's default of "view_lit_by_guitar". */
    bool viewLitByGuitar = false;
};

/** The settings keys that these accessors read. */
namespace keys
{
extern const juce::Identifier viewLitByGuitar, showSpectra, tunerFloorDb, tunerReferenceHz, tunerDisplay, tunerTuning;
extern const juce::Identifier humMains, humLastOn, humWidthPlaying, humWidthQuiet, humUpTo;
} // namespace keys

/** The per-product cells of one cached setting: one heap cell per product name, whose
    address never changes. */
template <typename Value>
struct Cache
{
    /** Guards values; held while a cell is made and filled. */
    std::mutex mutex;
    /** The cells by product name. */
    std::map<std::string, std::unique_ptr<Value>> values;

    /** The product's cell; the first call for a product fills it with read(). */
    template <typename Read>
    Value* cellFor (const juce::String& product, Read&& read)
    {
        const std::scoped_lock guard (mutex);
        auto& cell = values[product.toStdString()];
        if (cell == nullptr)
            cell = std::make_unique<Value> (read());
        return cell.get();
    }
};

/** An empty cache, for a function-local static of an accessor. */
template <typename Value>
Cache<Value> makeCache()
{
    return {};
}

/** A boolean setting, or fallback when it is missing or not a boolean. Not cached. */
bool readBool (const ProductInfo& product, const juce::Identifier& key, bool fallback);
/** Stores a boolean setting; a failed write is dropped. */
void writeBool (const ProductInfo& product, const juce::Identifier& key, bool value);

/** "view_lit_by_guitar", defaulting to the product's own flag. The audio thread reads it
    every block while a settings writer may set it, so the cell is atomic. */
std::atomic<bool>* viewLitByGuitar (const ProductInfo& product);

/** "show_spectra": whether the block panels draw their spectrum views, default true. Read
    once per product; the setup panel writes the cell together with the setting. */
std::atomic<bool>* showSpectra (const ProductInfo& product);

/** The tuner and hum canceller settings. */
namespace humtune
{
/** The tuner's tunings. */
inline constexpr const auto& tunings = tunerTunings;

/** Hum modes as the hum settings hold them. */
enum HumMode : int
{
    humOff = 0,
    hum50Hz = 1,
    hum60Hz = 2,
    humAuto = 3
};

/** The widths, in Hz, that "hum_width_playing" may take. */
inline constexpr std::array<float, 5> playingWidths { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
/** The widths, in Hz, that "hum_width_quiet" may take. */
inline constexpr std::array<float, 3> quietWidths { 1.0f, 3.0f, 6.0f };
/** The pitches of A, in Hz, that "tuner_reference_hz" may take, in the order menus list them. */
inline constexpr std::array<int, 11> referenceHz { 432, 436, 437, 438, 439, 440, 441, 442, 443, 444, 445 };
/** The upper ends, in Hz, that "hum_up_to" may take. */
inline constexpr std::array<float, 5> upToHz { 1200.0f, 2000.0f, 3200.0f, 4800.0f, 6400.0f };

/** "tuner_floor_db": -80, -70, -60 or -50 dB (default -60). */
int* tunerFloorDb (const ProductInfo& product);
/** "tuner_reference_hz" on the reference grid (default 440). */
int* tunerReferenceHz (const ProductInfo& product);
/** "tuner_display": 0 needle, 1 strobe, 2 poly or 3 auto (default 0). */
int* tunerDisplay (const ProductInfo& product);
/** "tuner_tuning": the row in tunings of the stored id among the product's kind's rows;
    the kind's first row when none matches. */
int* tunerTuning (const ProductInfo& product);
/** "hum_mains": a HumMode (default off). */
int* humMains (const ProductInfo& product);
/** "hum_last_on": the mode the hum switch turns back on, never off (default auto). */
int* humLastOn (const ProductInfo& product);
/** "hum_width_playing" on playingWidths (default 0.5 Hz). */
float* humWidthPlaying (const ProductInfo& product);
/** "hum_width_quiet": 1, 3 or 6 Hz (default 3). */
float* humWidthQuiet (const ProductInfo& product);
/** "hum_up_to" on upToHz (default 2000 Hz). */
float* humUpTo (const ProductInfo& product);

/** The nearest of 432, 436 … 445 Hz; 440 unless another is strictly nearer, and on a tie
    the first listed. */
int nearestReferenceHz (int hz);
/** The nearest point of a five-point grid; on a tie the first listed. */
float nearestWidth (const std::array<float, 5>& grid, float x);
/** The nearest of 1, 3 and 6 Hz; on a tie the first listed. */
float nearestQuietWidth (float x);
/** "off" off, "50" 50 Hz, "60" 60 Hz; any other text off. */
int parseHumMode (const juce::String& text);

/** The text a hum mode is stored as: "off", "50", "60", and "auto" for any other mode. */
juce::String humModeText (int mode);

// Writers: each sets the product's cached cell first, then stores the value in the
// product's settings file (a failed write is dropped). Message thread.

/** "tuner_display". */
void setTunerDisplay (const ProductInfo& product, int value);
/** "tuner_reference_hz", snapped to the nearest allowed pitch. */
void setTunerReferenceHz (const ProductInfo& product, int hz);
/** "tuner_tuning": the row with the given row's id among the product's kind's rows; the
    kind's first row when the row is null or its id is not among them. */
void setTunerTuning (const ProductInfo& product, const Tuning* row);
/** "hum_mains"; a mode other than off also becomes "hum_last_on", so that switching hum
    cancelling on again returns to it. */
void setHumMode (const ProductInfo& product, int mode);

/** The hum mode as the menus name it: "Off", "50 Hz", "60 Hz", or for automatic "Auto — 50 Hz"
    or "Auto — 60 Hz" by the mains heard (Hz), "Auto — listening" while none is, else "Auto". */
juce::String humLabel (int mode, int heardHz);
/** The hum switch's status line: "HUM OFF", "HUM ON — 50 Hz", and for automatic "HUM ON —
    Auto" followed by ", listening" while nothing is heard or ", 50 Hz" / ", 60 Hz". */
juce::String statusText (int mode, int heardHz);
/** x with two decimals, trailing zeros and a trailing point dropped ("0.25", "4", "1.2"). */
juce::String trimmedNumber (float x);
/** trimmedNumber (x) + " Hz". */
juce::String hzText (float x);
/** trimmedNumber (x / 1000) + " kHz". */
juce::String kHzText (float x);

/** One hum-tune knob as data a menu or a settings page renders. */
struct Knob
{
    const char* label = nullptr;            ///< the knob's name
    const float* options = nullptr;         ///< the values it can take, ascending (static)
    int count = 0;                          ///< number of options
    float value = 0.0f;                     ///< the cached setting when the knob was made
    juce::String (*text) (float) = nullptr; ///< formats a value
    std::function<void (float)> onChange;   ///< snaps a value to the options and stores it
};

/** "Width playing", "Width quiet" and "Up to", in that order. */
std::array<Knob, 3> knobs (const ProductInfo& product);
} // namespace humtune
} // namespace prefs
