#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pallon
{
/** The complete, user-editable description of one synthesised cabinet: the built-in cabinet,
    the overrides laid over it, two microphones, their blend and a final EQ. A plain value:
    every text is owned, copies share nothing, and each thread works on its own copy. */
struct State
{
    /** One microphone. */
    struct Mic
    {
        bool on = true;         ///< in use
        std::string model;      ///< model key; empty keeps the cabinet's microphone
        double x = -0.3;        ///< offset from the first driver's centre across, fraction of its radius
        double y = 0.0;         ///< the same up the baffle
        double distance = 0.05; ///< metres in front of the cap plane
        double angle = 0.0;     ///< axis tilt, degrees

        bool operator== (const Mic&) const = default;
    };

    /** One peaking band of the final EQ. */
    struct Bell
    {
        double hz = 1000.0; ///< centre frequency
        double db = 0.0;    ///< gain
        double q = 1.0;     ///< quality factor

        bool operator== (const Bell&) const = default;
    };

    /** The final EQ applied to the rendered responses. */
    struct Eq
    {
        bool on = false;                                                                                             ///< in use
        double high_pass = 0.0;                                                                                      ///< high-pass corner, Hz; 0 or less for none
        double low_pass = 0.0;                                                                                       ///< low-pass corner, Hz; 0 or less for none
        std::int32_t high_pass_slope = 12;                                                                           ///< dB per octave
        std::int32_t low_pass_slope = 12;                                                                            ///< dB per octave
        std::array<Bell, 3> bells { Bell { 250.0, 0.0, 1.0 }, Bell { 800.0, 0.0, 1.0 }, Bell { 3500.0, 0.0, 1.0 } }; ///< in order

        /** Every field equal; doubles as numbers, so a NaN equals nothing. */
        bool operator== (const Eq&) const = default;
    };

    std::string box;                             ///< built-in cabinet; synthesis starts from "<box> cap"
    std::int32_t back = -1;                      ///< -1 own, 0 closed, 1 ported, 2 open, 3 half; other values keep the own back
    std::string speaker;                         ///< speaker override; empty keeps the cabinet's
    bool wall = false;                           ///< the cabinet stands in front of a wall
    std::string cone;                            ///< cone override; empty keeps the speaker's
    std::string room;                            ///< room override; empty keeps the cabinet's
    bool horn = true;                            ///< keep the cabinet's horn where it has one
    double horn_db = 0.0;                        ///< dB added to the horn's level at the microphone
    Mic a;                                       ///< microphone A
    Mic b { false, "u87", 0.4, 0.0, 0.25, 0.0 }; ///< microphone B
    double blend = 0.5;                          ///< share of microphone B, 0 to 1
    bool align = true;                           ///< each microphone's response starts at its own first arrival
    bool invert = false;                         ///< microphone B's polarity reversed in the mix
    double shift = 0.0;                          ///< ms; positive delays B, negative delays A
    Eq eq;                                       ///< final EQ

    /** The default state: no cabinet chosen, A on at the cap, B off. */
    State() = default;
    State (const State&) = default;
    State& operator= (const State&) = default;

    /** Takes the other's fields; the other keeps valid, empty texts. */
    State (State&& other) noexcept { moveFrom (other); }

    /** Takes the other's fields; the other keeps valid, empty texts. */
    State& operator= (State&& other) noexcept
    {
        if (this != &other)
            moveFrom (other);
        return *this;
    }

    /** Every field back to its default. */
    void initEmpty() { *this = State(); }

    /** Takes the other's fields, leaving its texts empty. */
    void moveFrom (State& other) noexcept;

    /** Every field equal, in field order: texts by bytes, doubles as numbers (a NaN equals
        nothing, not even its own copy), microphones that are off included. */
    bool operator== (const State&) const = default;
};
} // namespace pallon
