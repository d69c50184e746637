/*
 * Turns loosely typed stored settings into checked values that readers reach through a pointer. An
 * accessor's first call for a product reads the store, rejects a wrong type, moves the value onto
 * an allowed one and keeps it in a cell; later calls return that same cell without looking at the
 * store. The setters and the knobs' callbacks therefore write both the cell and the store, and a
 * change made in the store alone goes unnoticed until the process restarts. The remaining
 * functions turn modes and numbers into stored or displayed text.
 */
#include "appkit/Prefs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace prefs
{
namespace keys
{
// These texts name the values in the store: changing one leaves the value saved under the old text
// unread, and the setting falls back to its default.
const juce::Identifier viewLitByGuitar { "view_lit_by_guitar" }, showSpectra { "show_spectra" }, tunerFloorDb { "tuner_floor_db" },
    tunerReferenceHz { "tuner_reference_hz" }, tunerDisplay { "tuner_display" }, tunerTuning { "tuner_tuning" };
const juce::Identifier humMains { "hum_mains" }, humLastOn { "hum_last_on" }, humWidthPlaying { "hum_width_playing" },
    humWidthQuiet { "hum_width_quiet" }, humUpTo { "hum_up_to" };
} // namespace keys

namespace
{
using mirelka::appkit::SettingsStore;

juce::var stored (const ProductInfo& product, const juce::Identifier& key)
{
    // The empty var passed as the default is neither a bool, a number nor a string, so the typed
    // readers below treat a missing key like one of the wrong type.
    return SettingsStore::storeFor (product.name).get (key, {});
}

bool isNumber (const juce::var& v)
{
    // A bool or a text such as "440" does not count as a number, so it gives the default instead
    // of being converted.
    return v.isInt() || v.isInt64() || v.isDouble();
}

// A stored number as an integer, truncated toward zero; out-of-range values are held at
// the ends rather than converted with undefined results.
std::optional<int> storedInt (const ProductInfo& product, const juce::Identifier& key)
{
    const auto v = stored (product, key);
    if (! isNumber (v))
        return std::nullopt;
    const double number = v.isDouble() ? static_cast<double> (v) : static_cast<double> (static_cast<juce::int64> (v));
    constexpr double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    // Clamping happens in double, which holds both int limits exactly. So 441.9 gives 441, -60.7
    // gives -60 and 3000000000 gives 2147483647.
    return static_cast<int> (std::trunc (std::clamp (number, lowest, highest)));
}

std::optional<float> storedFloat (const ProductInfo& product, const juce::Identifier& key)
{
    const auto v = stored (product, key);
    if (! isNumber (v))
        return std::nullopt;
    // A double beyond float's range has no defined conversion, so it is held at the largest float
    // of its sign.
    constexpr double highest = std::numeric_limits<float>::max();
    return static_cast<float> (std::clamp (static_cast<double> (v), -highest, highest));
}

std::optional<juce::String> storedText (const ProductInfo& product, const juce::Identifier& key)
{
    const auto v = stored (product, key);
    if (! v.isString())
        return std::nullopt;
    return v.toString();
}

template <size_t n>
float nearestOf (const std::array<float, n>& grid, float x)
{
    // Beyond the grid's ends the far points would tie in float arithmetic; the end is nearest.
    const auto [lowest, highest] = std::minmax_element (grid.begin(), grid.end());
    // For 1e30 on the playing widths each distance would round to 1e30 and the first point, 0.25,
    // would win; clamped to 4 first, it gives 4.
    x = std::clamp (x, *lowest, *highest);
    float best = grid[0];
    // Strictly nearer is required, so a tie keeps the earlier point: 0.75 lies 0.25 from both 0.5
    // and 1 and gives 0.5.
    for (const float point : grid)
        if (std::abs (x - point) < std::abs (x - best))
            best = point;
    return best;
}
} // namespace

bool readBool (const ProductInfo& product, const juce::Identifier& key, bool fallback)
{
    const auto v = stored (product, key);
    return v.isBool() ? static_cast<bool> (v) : fallback;
}

void writeBool (const ProductInfo& product, const juce::Identifier& key, bool value)
{
    // This reaches the store alone. For a setting with a cached cell the caller must assign the
    // cell too, or readers keep the old value.
    SettingsStore::storeFor (product.name).set (key, value);
}

std::atomic<bool>* viewLitByGuitar (const ProductInfo& product)
{
    // Cells are told apart by product name only, so each setting needs a static cache of its own.
    // The product's default flag counts on the first call for that name and is ignored afterwards.
    static auto cache = makeCache<std::atomic<bool>>();
    return cache.cellFor (product.name, [&] { return readBool (product, keys::viewLitByGuitar, product.viewLitByGuitar); });
}

std::atomic<bool>* showSpectra (const ProductInfo& product)
{
    static auto cache = makeCache<std::atomic<bool>>();
    return cache.cellFor (product.name, [&] { return readBool (product, keys::showSpectra, true); });
}

namespace humtune
{
int nearestReferenceHz (int hz)
{
    // The difference is taken in 64 bits because a stored value may have been clamped to the
    // lowest int, from which subtracting 445 would overflow.
    const auto distance = [hz] (int point) { return std::abs (static_cast<int64_t> (hz) - point); };
    int best = 440;
    // 434 is 2 away from both 432 and 436 and gives 432, the first listed; 1000 gives 445.
    for (const int point : referenceHz)
        if (distance (point) < distance (best))
            best = point;
    return best;
}

float nearestWidth (const std::array<float, 5>& grid, float x)
{
    // Serves both five-point grids, the playing widths and the upper ends; the quiet widths have
    // three points and so need their own function.
    return nearestOf (grid, x);
}

float nearestQuietWidth (float x)
{
    return nearestOf (quietWidths, x);
}

int parseHumMode (const juce::String& text)
{
    if (text == "off")
        return humOff;
    if (text == "50")
        return hum50Hz;
    if (text == "60")
        return hum60Hz;
    // "auto" ends here as off too, so humMains tests for it before parsing and humLastOn turns off
    // into automatic afterwards.
    return humOff;
}

juce::String humModeText (int mode)
{
    switch (mode)
    {
        case humOff: return "off";
        case hum50Hz: return "50";
        case hum60Hz: return "60";
        default: return "auto";
    }
}

void setTunerDisplay (const ProductInfo& product, int value)
{
    *tunerDisplay (product) = value;
    // The value is stored unchecked, while tunerDisplay turns anything outside 0 to 3 into 0 on
    // its first read; pass 0 to 3 so that the cell and a later start agree.
    SettingsStore::storeFor (product.name).set (keys::tunerDisplay, value);
}

void setTunerReferenceHz (const ProductInfo& product, int hz)
{
    // Snapped once, so that the cell and the store hold the same pitch.
    const int snapped = nearestReferenceHz (hz);
    *tunerReferenceHz (product) = snapped;
    SettingsStore::storeFor (product.name).set (keys::tunerReferenceHz, snapped);
}

void setTunerTuning (const ProductInfo& product, const Tuning* row)
{
    const int first = product.bass ? tunerFirstBassRow : tunerFirstGuitarRow;
    // The table holds the guitar rows first and the bass rows from tunerFirstBassRow to its end.
    // tunerTuning searches the same ranges, so the two must change together.
    const int end = product.bass ? static_cast<int> (tunings.size()) : tunerFirstBassRow;
    int chosen = first;
    if (row != nullptr)
        for (int r = first; r < end; ++r)
            if (juce::String (tunings[static_cast<size_t> (r)].id) == juce::String (row->id))
            {
                chosen = r;
                break;
            }
    *tunerTuning (product) = chosen;
    // The cell holds a row number but the store gets the id, so a saved choice survives rows being
    // added or moved within the product's range.
    SettingsStore::storeFor (product.name).set (keys::tunerTuning, juce::String (tunings[static_cast<size_t> (chosen)].id));
}

void setHumMode (const ProductInfo& product, int mode)
{
    *humMains (product) = mode;
    SettingsStore::storeFor (product.name).set (keys::humMains, humModeText (mode));
    // Switching off leaves the last mode alone: after 60 Hz and then off, "hum_mains" is "off" and
    // "hum_last_on" still "60".
    if (mode != humOff)
    {
        *humLastOn (product) = mode;
        SettingsStore::storeFor (product.name).set (keys::humLastOn, humModeText (mode));
    }
}

juce::String humLabel (int mode, int heardHz)
{
    if (mode == humOff)
        return "Off";
    if (mode == hum50Hz)
        return "50 Hz";
    if (mode == hum60Hz)
        return "60 Hz";
    // The escaped bytes are UTF-8 and must pass through CharPointer_UTF8, since String's plain
    // char constructor expects ASCII. A heard value such as 55 falls through to a bare "Auto".
    if (heardHz == 50 || heardHz == 60)
        return juce::String (juce::CharPointer_UTF8 ("Auto \xe2\x80\x94 ")) + juce::String (heardHz) + " Hz";
    if (heardHz != 0)
        return "Auto";
    return juce::String (juce::CharPointer_UTF8 ("Auto \xe2\x80\x94 listening"));
}

juce::String statusText (int mode, int heardHz)
{
    if (mode == humOff)
        return "HUM OFF";
    const juce::String on (juce::CharPointer_UTF8 ("HUM ON \xe2\x80\x94 "));
    // A fixed mode reuses the menu's label and ignores heardHz. Automatic is worded separately
    // below, because its label would bring a second dash into the line.
    if (mode != humAuto)
        return on + humLabel (mode, heardHz);
    if (heardHz == 0)
        return on + "Auto, listening";
    if (heardHz == 50 || heardHz == 60)
        return on + "Auto, " + juce::String (heardHz) + " Hz";
    return on + "Auto";
}

juce::String trimmedNumber (float x)
{
    auto text = juce::String (x, 2);
    // Two decimals are always present, so the loop stops at the point at the latest and cannot eat
    // zeros of the whole part: "10.00" becomes "10." and then "10".
    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);
    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);
    return text;
}

juce::String hzText (float x)
{
    return trimmedNumber (x) + " Hz";
}

juce::String kHzText (float x)
{
    return trimmedNumber (x / 1000.0f) + " kHz";
}

std::array<Knob, 3> knobs (const ProductInfo& product)
{
    // Each knob snaps onto its own options, writes the cell and stores the number.
    const auto storing = [product] (float* cell, const juce::Identifier& key, float (*snap) (float)) {
        // The product and key are copied into the callback, so a knob may outlive the arguments it
        // was made from; the cell pointer stays valid because cells are not freed while the
        // process runs.
        return [product, cell, key, snap] (float v) {
            *cell = snap (v);
            SettingsStore::storeFor (product.name).set (key, static_cast<double> (*cell));
        };
    };
    float* playing = humWidthPlaying (product);
    float* quiet = humWidthQuiet (product);
    float* upTo = humUpTo (product);
    return { {
        { "Width playing", playingWidths.data(), static_cast<int> (playingWidths.size()), *playing, hzText,
          storing (playing, keys::humWidthPlaying, [] (float v) { return nearestWidth (playingWidths, v); }) },
        { "Width quiet", quietWidths.data(), static_cast<int> (quietWidths.size()), *quiet, hzText,
          storing (quiet, keys::humWidthQuiet, nearestQuietWidth) },
        { "Up to", upToHz.data(), static_cast<int> (upToHz.size()), *upTo, kHzText,
          storing (upTo, keys::humUpTo, [] (float v) { return nearestWidth (upToHz, v); }) },
    } };
}

int* tunerFloorDb (const ProductInfo& product)
{
    static auto cache = makeCache<int>();
    return cache.cellFor (product.name, [&] {
        static constexpr std::array<int, 4> grid { -80, -70, -60, -50 };
        // Held in 64 bits so that the distance from the lowest int cannot overflow. On a tie the
        // lower floor wins, as it is listed first: -65 gives -70.
        const int64_t db = storedInt (product, keys::tunerFloorDb).value_or (-60);
        int best = grid[0];
        for (const int point : grid)
            if (std::abs (db - point) < std::abs (db - best))
                best = point;
        return best;
    });
}

int* tunerReferenceHz (const ProductInfo& product)
{
    static auto cache = makeCache<int>();
    // storedInt drops the fraction before the snap, so a stored 437.9 gives 437, not 438.
    return cache.cellFor (product.name,
                          [&] { return nearestReferenceHz (storedInt (product, keys::tunerReferenceHz).value_or (440)); });
}

int* tunerDisplay (const ProductInfo& product)
{
    static auto cache = makeCache<int>();
    return cache.cellFor (product.name, [&] {
        const int display = storedInt (product, keys::tunerDisplay).value_or (0);
        // The numbers are separate choices rather than a scale, so one out of range gives the
        // default, not the nearest end.
        return display >= 0 && display <= 3 ? display : 0;
    });
}

int* tunerTuning (const ProductInfo& product)
{
    static auto cache = makeCache<int>();
    return cache.cellFor (product.name, [&] {
        const auto id = storedText (product, keys::tunerTuning).value_or ("");
        const int first = product.bass ? tunerFirstBassRow : tunerFirstGuitarRow;
        const int end = product.bass ? static_cast<int> (tunings.size()) : tunerFirstBassRow;
        for (int row = first; row < end; ++row)
            if (id == tunings[static_cast<size_t> (row)].id)
                return row;
        // The result is a valid row of the product's own kind even when the stored id belongs to
        // the other kind.
        return first;
    });
}

int* humMains (const ProductInfo& product)
{
    static auto cache = makeCache<int>();
    return cache.cellFor (product.name, [&] {
        const auto text = storedText (product, keys::humMains).value_or ("off");
        // The hum switch stores "auto" for the learnt frequency; it reads back as that mode.
        return text == "auto" ? static_cast<int> (humAuto) : parseHumMode (text);
    });
}

int* humLastOn (const ProductInfo& product)
{
    static auto cache = makeCache<int>();
    return cache.cellFor (product.name, [&] {
        const int mode = parseHumMode (storedText (product, keys::humLastOn).value_or ("auto"));
        // A stored "off" or unknown text also becomes automatic, so the hum switch has a mode to
        // turn on.
        return mode == humOff ? static_cast<int> (humAuto) : mode;
    });
}

float* humWidthPlaying (const ProductInfo& product)
{
    static auto cache = makeCache<float>();
    return cache.cellFor (product.name,
                          [&] { return nearestWidth (playingWidths, storedFloat (product, keys::humWidthPlaying).value_or (0.5f)); });
}

float* humWidthQuiet (const ProductInfo& product)
{
    static auto cache = makeCache<float>();
    return cache.cellFor (product.name,
                          [&] { return nearestQuietWidth (storedFloat (product, keys::humWidthQuiet).value_or (3.0f)); });
}

float* humUpTo (const ProductInfo& product)
{
    static auto cache = makeCache<float>();
    // A stored value between two options is snapped as well: 2600 is 600 from both 2000 and 3200
    // and gives 2000.
    return cache.cellFor (product.name,
                          [&] { return nearestWidth (upToHz, storedFloat (product, keys::humUpTo).value_or (2000.0f)); });
}
} // namespace humtune
} // namespace prefs
