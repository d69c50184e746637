/*
 * Maps a control's default text onto 0 to 1, by division for a swept control and by index for
 * named positions.
 */
#include "capture/device/DefaultPosition.h"

#include <algorithm>

namespace device
{
double defaultPosition (const ToneControl& control)
{
    const auto& text = control.default_value.empty() ? control.reference : control.default_value;

    if (control.sweep > 0)
    {
        const int number = trimmedNumber (text);
        if (number < 0)
            return 0.5;
        // With a sweep of 10, "7" gives 0.7 and "12" is held at 1.0.
        return std::clamp ((double) number / (double) control.sweep, 0.0, 1.0);
    }

    const auto count = control.positions.size();
    // Three positions sit at 0, 0.5 and 1; a lone one sits at 0, which avoids dividing by zero.
    for (size_t p = 0; p < count; ++p)
        if (control.positions[p].value == text)
            return count > 1 ? (double) p / (double) (count - 1) : 0.0;
    return 0.5;
}
} // namespace device
