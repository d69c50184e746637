#pragma once

#include "appkit/SettingsStore.h"
#include "dsp/tuner/Tuning.h"

#include <array>
#include <atomic>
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
extern const juce::Identifier viewLitByGuitar, tunerFloorDb, tunerReferenceHz, tunerDisplay, tunerTuning;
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

/** The tuner and hum canceller settings. */
namespace humtune
{
/** The tuner's tunings. */
inline constexpr const auto& tunings = tunerTunings;

/** Hum modes as the hum settings hold them. */
enum HumMode : int { humOff = 0, hum50Hz = 1, hum60Hz = 2, humAuto = 3 };

/** The widths, in Hz, that "hum_width_playing" may take. */
inline constexpr std::array<float, 5> playingWidths { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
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
} // namespace humtune
} // namespace prefs
