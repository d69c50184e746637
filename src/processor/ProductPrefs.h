#pragma once

#include "appkit/Folders.h"
#include "appkit/Prefs.h"
#include "processor/Product.h"

/** The typed settings of a `Product` record. */
namespace prefs
{
/** What the settings need of the product. */
inline ProductInfo infoOf (const Product& product)
{
    return { product.name, product.kind == ProductKind::bass, product.viewLitByGuitar };
}

/** A boolean setting of the product, or fallback. */
inline bool readBool (const Product& product, const juce::Identifier& key, bool fallback)
{
    return readBool (infoOf (product), key, fallback);
}

/** Stores a boolean setting of the product. */
inline void writeBool (const Product& product, const juce::Identifier& key, bool value)
{
    writeBool (infoOf (product), key, value);
}

/** The product's cached "view_lit_by_guitar". */
inline std::atomic<bool>* viewLitByGuitar (const Product& product) { return viewLitByGuitar (infoOf (product)); }
/** The product's cached "show_spectra". */
inline std::atomic<bool>* showSpectra (const Product& product) { return showSpectra (infoOf (product)); }

namespace humtune
{
/** The product's cached "tuner_floor_db". */
inline int* tunerFloorDb (const Product& product) { return tunerFloorDb (infoOf (product)); }
/** The product's cached "tuner_reference_hz". */
inline int* tunerReferenceHz (const Product& product) { return tunerReferenceHz (infoOf (product)); }
/** The product's cached "tuner_display". */
inline int* tunerDisplay (const Product& product) { return tunerDisplay (infoOf (product)); }
/** The product's cached "tuner_tuning" row. */
inline int* tunerTuning (const Product& product) { return tunerTuning (infoOf (product)); }
/** The product's cached "hum_mains" mode. */
inline int* humMains (const Product& product) { return humMains (infoOf (product)); }
/** The product's cached "hum_last_on" mode. */
inline int* humLastOn (const Product& product) { return humLastOn (infoOf (product)); }
/** The product's cached "hum_width_playing". */
inline float* humWidthPlaying (const Product& product) { return humWidthPlaying (infoOf (product)); }
/** The product's cached "hum_width_quiet". */
inline float* humWidthQuiet (const Product& product) { return humWidthQuiet (infoOf (product)); }
/** The product's cached "hum_up_to". */
inline float* humUpTo (const Product& product) { return humUpTo (infoOf (product)); }
/** Sets and stores the product's "tuner_display". */
inline void setTunerDisplay (const Product& product, int value) { setTunerDisplay (infoOf (product), value); }
/** Sets and stores the product's "tuner_reference_hz", snapped to the allowed pitches. */
inline void setTunerReferenceHz (const Product& product, int hz) { setTunerReferenceHz (infoOf (product), hz); }
/** Sets and stores the product's "tuner_tuning" from a row of its kind (its first row otherwise). */
inline void setTunerTuning (const Product& product, const Tuning* row) { setTunerTuning (infoOf (product), row); }
/** Sets and stores the product's "hum_mains" (and "hum_last_on" for a mode that is on). */
inline void setHumMode (const Product& product, int mode) { setHumMode (infoOf (product), mode); }
/** The product's three hum-tune knobs. */
inline std::array<Knob, 3> knobs (const Product& product) { return knobs (infoOf (product)); }
} // namespace humtune
} // namespace prefs

namespace mirelka::appkit
{
/** The names of the product's flagship presets. */
inline juce::StringArray presetNames (const Product& product)
{
    return presetNames (juce::String (product.name));
}
} // namespace mirelka::appkit
