#include "face/Text.h"

#include <cmath>

namespace face
{
juce::String percentText (float share)
{
    // nearbyint follows the default rounding mode, halves to even.
    return juce::String ((long long) std::nearbyint ((double) share * 100.0)) + " %";
}
} // namespace face
