#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pallon::Panel
{
/** The cabinet panel's editable description of a cabinet, in the panel's own units: floats
    and indices into the catalogue's lists. */
struct Setup
{
    /** One microphone. */
    struct Mic
    {
        float x = -0.3f;        ///< across the first driver's face, its radius 1, to the right
        float y = 0.0f;         ///< the same, upwards
        float distance = 0.05f; ///< metres
        bool horn = true;       ///< the cabinet keeps its horn (a state's `horn`, carried in both)
        std::string model;      ///< microphone key; empty for the cabinet's own
        float angle = 0.0f;     ///< degrees
        float hornDb = 0.0f;    ///< the horn's level in dB (a state's `horn_db`, carried in both)
    };

    /** One bell of the filter block. */
    struct Bell
    {
        double hz = 1000.0;
        double db = 0.0;
        double q = 1.0;
    };

    /** The filter block as a cabinet state holds it. */
    struct Eq
    {
        bool on = false;
        double high_pass = 0.0;            ///< Hz; 0 or less for none
        double low_pass = 0.0;             ///< Hz; 0 or less for none
        std::int32_t high_pass_slope = 12; ///< dB per octave
        std::int32_t low_pass_slope = 12;  ///< dB per octave
        std::array<Bell, 3> bells { Bell { 250.0, 0.0, 1.0 }, Bell { 800.0, 0.0, 1.0 }, Bell { 3500.0, 0.0, 1.0 } };
    };

    Mic a;                                                ///< microphone A
    Mic b { 0.4f, 0.0f, 0.25f, true, "u87", 0.0f, 0.0f }; ///< microphone B
    float blend = 0.5f;                                   ///< share of microphone B
    bool align = true;
    bool invert = false;
    bool aOn = true;
    bool bOn = false;
    std::int32_t back = -1;    ///< 0 closed, 1 ported, 2 open, 3 half; -1 the cabinet's own
    float shift = 0.0f;        ///< microphone B's time shift, ms
    std::int32_t speaker = -1; ///< index into the catalogue's speaker keys; -1 the cabinet's own
    bool wall = false;
    bool altCone = false;   ///< the catalogue's alternative cone in place of the speaker's
    std::int32_t room = -1; ///< index into the catalogue's room keys; -1 none
    Eq eq;
};
} // namespace pallon::Panel
