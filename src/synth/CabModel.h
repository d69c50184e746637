#pragma once

#include "synth/CabText.h"

#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pallon::synth
{
/** A point on the baffle, metres from its centre (x to the right, y up). */
struct Point
{
    double x = 0.0; ///< across the baffle
    double y = 0.0; ///< up the baffle

    bool operator== (const Point&) const = default;
};

/** A band: centre frequency, quality factor and a level whose unit the list names (dB for
    equaliser lists, a linear gain for mode lists). */
struct Triple
{
    double hz = 0.0;    ///< centre frequency
    double q = 0.0;     ///< quality factor
    double value = 0.0; ///< level

    bool operator== (const Triple&) const = default;
};

/** One cone break-up mode. */
struct Mode
{
    double hz = 0.0;                ///< centre frequency
    double q = 0.0;                 ///< quality factor
    double residue = 0.0;           ///< signed linear amplitude against the piston motion
    std::int32_t radialOrder = 0;   ///< 0 to 6
    std::int32_t circularOrder = 0; ///< 0 to 3
    double circularPhase = 0.0;     ///< radians, 0 to 2 pi
    double radialPhase = 0.0;       ///< radians, 0 to pi
    double asymmetry = 0.0;         ///< added to the circular shape

    bool operator== (const Mode&) const = default;
};

/** One loudspeaker cabinet described physically, with the microphone that hears it, the floor
    and room around it and the drivers' random break-up modes. Lengths in metres, frequencies
    in Hz, levels in dB unless a field says linear. The baffle is z = 0, the box behind it.
    A plain value: built by compileCab, adjusted by its caller, then only read. */
struct Cab
{
    std::vector<Point> drivers;          ///< centre of each driver
    double radius = 0.105;               ///< effective piston radius of every driver
    double coneDepth = 0.25;             ///< cone apex depth behind the rim, fraction of radius
    double baffleWidth = 0.6;            ///< front baffle width
    double baffleHeight = 0.6;           ///< front baffle height
    bool ported = false;                 ///< vented box
    bool openBack = false;               ///< open (or half-open) back
    double openBackLowpassHz = 150.0;    ///< low-pass on the open back's radiation
    double openBackLoss = 0.48;          ///< damping of the path round the box
    bool halfBack = false;               ///< the back is partly closed
    double halfBackClosedFraction = 0.5; ///< closed share of a half back
    double halfBackQ = 1.2;              ///< Q of the half back's low-pass
    bool openBackFullBelowStep = false;  ///< the rear wave is heard whole below the baffle step
    double backWall = 0.0;               ///< distance of a reflecting wall behind the box; 0 none
    double backWallReflection = 0.0;     ///< pressure reflection factor of that wall
    double openBackCavityShare = 1.0;    ///< share of the cavity modes an open back keeps
    double boxQ = 1.0;                   ///< factor on the closed box's total Q
    double openQ = 1.0;                  ///< factor on the open back's total Q
    double echoGain = 0.0;               ///< internal echo through the cone; 0 none
    double echoLowHz = 300.0;            ///< echo high-pass corner
    double echoHighHz = 3000.0;          ///< echo low-pass corner
    std::int32_t echoPaths = 3;          ///< 1, 3 or 7 echo paths
    double fs = 50.0;                    ///< driver free-air resonance
    double qts = 0.4;                    ///< driver total Q
    double vasLitres = 30.0;             ///< driver equivalent compliance volume
    double boxLitres = 60.0;             ///< volume of one chamber
    double chamberDrivers = 1.0;         ///< drivers sharing one chamber
    double chambers = 1.0;               ///< number of chambers
    double portHz = 45.0;                ///< port tuning
    double portLossQ = 8.0;              ///< leakage Q of the vented box
    bool rearPort = false;               ///< the port opens at the back
    bool hornLevelAtMic = false;         ///< hornDb is the level at the document's own mic place
    double coneFixedMassFraction = 0.0;  ///< cone share that stays a piston above decoupling
    double coilCornerHz = 0.0;           ///< voice-coil roll-off corner; 0 none
    double proximityStrength = 1.0;      ///< microphone proximity effect strength
    double proximityCornerHz = 0.0;      ///< where the proximity effect stops growing; 0 never
    double micTopCornerHz = 12000.0;     ///< capsule top roll-off; 0 selects micLowpassHz
    double baffleDepth = 0.4;            ///< box depth
    bool figure8 = false;                ///< figure-of-eight capsule, else cardioid
    Point port;                          ///< equivalent port position
    double portAreaCm2 = 150.0;          ///< port area, already scaled for a rear port
    double portLeakLowpassHz = 700.0;    ///< low-pass on the midrange leaking from the port
    double wooferLowpassHz = 5000.0;     ///< driver top low-pass corner
    double wooferEnvelopeQ = 0.707;      ///< its Q
    double coneDecoupleHz = 1200.0;      ///< where the outer cone stops following the piston
    double wooferLowpass2Hz = 0.0;       ///< second top low-pass; 0 none
    double wooferLowpass2Q = 0.707;      ///< its Q

    /** The dust cap's own top band. */
    struct CapTop
    {
        double gain = 0.0;          ///< linear; 0 none
        double highpassHz = 8500.0; ///< two second-order high-passes
        double lowpassHz = 11000.0; ///< falling edge
        double q = 0.707;           ///< Q of the falling edge

        bool operator== (const CapTop&) const = default;
    } capTop; ///< cap band

    /** The top's ringing tail. */
    struct TailTop
    {
        double gain = 0.0;          ///< linear against the direct sound; 0 none
        double highpassHz = 4000.0; ///< high-pass corner
        double decayMs = 12.0;      ///< exponential decay time constant

        bool operator== (const TailTop&) const = default;
    } tailTop; ///< top tail

    /** The box's ringing tail. */
    struct BoxTail
    {
        double gain = 0.0;         ///< linear, closed back; 0 none
        double openGain = 0.0;     ///< linear, open back
        double highpassHz = 400.0; ///< high-pass corner
        double lowpassHz = 2000.0; ///< low-pass corner
        double decayMs = 12.0;     ///< decay time constant

        bool operator== (const BoxTail&) const = default;
    } boxTail; ///< box tail

    double coneDecoupleFloor = 0.0;             ///< decoupled motion that stays, scattered; 0 none
    double coneFloorJitterMs = 0.3;             ///< largest time scatter of that motion
    double coneFloorLowpassHz = 5000.0;         ///< low-pass of the scattered motion
    std::vector<std::vector<Mode>> driverModes; ///< one mode list per driver
    std::vector<double> driverGains;            ///< one linear sensitivity per driver
    std::vector<Triple> eq;                     ///< peaking equalisers on the cone (dB)
    std::vector<Triple> cavityModes;            ///< standing waves inside the box (gain)
    std::vector<Triple> panelModes;             ///< panel resonances (gain)
    bool hasHorn = false;                       ///< the box has a horn
    Point horn;                                 ///< horn mouth position
    double hornCrossoverHz = 4000.0;            ///< horn high-pass corner
    double hornFilterQ = 0.707;                 ///< its Q
    double hornDb = 0.0;                        ///< horn level
    double hornLowpassHz = 17000.0;             ///< horn top low-pass (Q 0.707)
    double hornExtraDepth = 0.04;               ///< horn source depth behind the baffle
    std::vector<Triple> hornEq;                 ///< peaking equalisers on the horn (dB)
    double diffractionDb = -24.0;               ///< total level of the four edge sources
    double diffractionLowpassHz = 4000.0;       ///< low-pass on each edge source
    double micHighpassHz = 35.0;                ///< microphone high-pass (Q 0.707)
    double micLowpassHz = 12000.0;              ///< microphone low-pass, used when micTopCornerHz is 0
    double micOffAxisDb = 4.0;                  ///< extra top loss off axis (4: the built-in curve)
    double micOffAxisTopHz = 8000.0;            ///< where the whole off-axis loss applies

    std::vector<Triple> micPresenceEq; ///< microphone peaking equalisers (dB)

    /** Where the capsule is. */
    struct Mic
    {
        double distance = 0.05; ///< in front of the cap plane
        double offsetX = 0.0;   ///< from the first driver's centre across, fraction of radius
        double offsetY = 0.0;   ///< the same up the baffle
        double tiltDeg = 0.0;   ///< axis tilt towards the driver's centre

        bool operator== (const Mic&) const = default;
    } mic; ///< the microphone place

    /** The document's own microphone place, kept when a caller moves the microphone. */
    struct RefMic
    {
        double distance = 0.05; ///< in front of the cap plane
        double offset = 0.0;    ///< across, fraction of radius
        double tiltDeg = 0.0;   ///< axis tilt

        bool operator== (const RefMic&) const = default;
    } refMic; ///< the document's place

    double baffleStepDb = 0.5;       ///< baffle-step loss at low frequencies
    double floorGap = 0.0;           ///< box bottom above the floor
    double floorReflection = 0.0;    ///< floor reflection factor; above 0 adds floor images
    double roomWidth = 0.0;          ///< 0 for no room
    double roomLength = 0.0;         ///< room length
    double roomHeight = 0.0;         ///< room height
    double roomBack = 1.0;           ///< box back to the room's back wall
    double roomSide = 0.0;           ///< box offset from the room's centre line
    double roomAbsorption = 0.3;     ///< mean absorption at low frequencies
    double roomAbsorptionHigh = 0.3; ///< mean absorption at high frequencies
    double roomTail = 1.0;           ///< level of the room's reverberant tail
    double lengthMs = 200.0;         ///< impulse-response length
    double tailFadeMs = 30.0;        ///< raised-cosine fade at the end
    double referenceDelay = -1.0;    ///< seconds that become time zero; below 0 the earliest arrival
    double sampleRate = 48000.0;     ///< rate of the response

    /** The earliest time, in seconds, at which sound from a cone reaches the microphone;
        0 without drivers. */
    double firstArrival() const;

    /** The box's share of the cone's output Hc and the port's share Hp at f Hz (a closed or
        open box has no port share). */
    std::pair<std::complex<double>, std::complex<double>> boxResponse (double f) const;

    /** For an open back at f Hz: the load factor L on the cone and the rear transfer T. */
    std::pair<std::complex<double>, std::complex<double>> openBackLoad (double f) const;

    /** Every field equal (doubles as numbers). */
    bool operator== (const Cab&) const = default;
};

/** The cabinet that the resolved keys describe, with its random modal data. Never fails:
    keys it does not read are ignored and text that is no number reads as 0. */
Cab compileCab (const Keys& keys);

/** The key's number, or the fallback when it is absent or empty. Reads like the C library's
    atof (leading blanks, a sign, the longest numeric prefix, 0 when there is none) but
    whatever the process's locale: the decimal point is always ".". */
double numberOr (const Keys& keys, const std::string& key, double fallback);

/** The numbers of a list parted by spaces, commas or slashes, in text order. */
std::vector<double> parseNumbers (const std::string& text);

/** The key's numbers two at a time; an odd last number is dropped. */
std::vector<Point> pointsOf (const Keys& keys, const std::string& key);

/** The key's numbers three at a time; "none", an absent key or a short tail give nothing. */
std::vector<Triple> triplesOf (const Keys& keys, const std::string& key);

/** The key's range "a..b", or a lone number as both bounds; (lo, hi) when absent. */
std::pair<double, double> rangeOr (const Keys& keys, const std::string& key, double lo, double hi);

/** A text read as atof reads it, in any locale. */
double readNumber (std::string_view text);
} // namespace pallon::synth
