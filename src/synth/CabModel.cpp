/*
 * Compiles resolved text keys into a Cab. The number readers at the top turn text into doubles
 * without regard to the locale, and the list, point, triple and range readers build on them.
 * compileCab uses these to fill the fields, falling back to the defaults of a fresh Cab or to
 * those written beside the key. Last, drawModes adds the random break-up modes and driver spreads
 * from a seeded generator, so equal keys give equal cabinets. Nothing here reports an error: bad
 * text becomes a number, usually 0.
 */
#include "synth/CabModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace pallon::synth
{
namespace
{
bool isBlank (char c)
{
    // The C locale's white space, which atof skips.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What strtod gives for a number too large or too small for a double: the decimal
// magnitude (digits before the point, or leading zeros after it, plus the exponent) tells
// an overflow from an underflow.
double outOfRange (std::string_view number)
{
    // "1e400" has one digit before the point plus 400, so 401 means overflow; "1e-400" gives -399
    // and means underflow.
    long long magnitude = 0;
    std::size_t i = 0;
    bool seenDigit = false;
    while (i < number.size() && std::isdigit ((unsigned char) number[i]))
    {
        // Leading zeros don't count towards the size: "007" has a magnitude of 1.
        if (number[i] != '0' || seenDigit)
        {
            seenDigit = true;
            ++magnitude;
        }
        ++i;
    }
    if (i < number.size() && number[i] == '.')
    {
        ++i;
        // Zeros after the point lower the magnitude only while no other digit has been seen:
        // "0.001" gives -2, but "1.001" stays at 1.
        while (! seenDigit && i < number.size() && number[i] == '0')
        {
            --magnitude;
            ++i;
        }
        while (i < number.size() && std::isdigit ((unsigned char) number[i]))
            ++i;
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E'))
    {
        long long exponent = 0;
        const char* first = number.data() + i + 1;
        const char* last = number.data() + number.size();
        // from_chars accepts a minus sign but not a plus, so the plus has to be skipped by hand.
        if (first < last && *first == '+')
            ++first;
        std::from_chars (first, last, exponent); // saturation does not matter here
        magnitude += exponent;
    }
    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}
} // namespace

double readNumber (std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank (text[i]))
        ++i;
    bool negative = false;
    // The sign is taken off here and put back at the end, because from_chars knows no leading plus
    // and the hexadecimal prefix comes after the sign.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // from_chars would take a second sign; atof does not.
    if (i >= text.size() || text[i] == '+' || text[i] == '-')
        return 0.0;

    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    double value = 0.0;
    auto format = std::chars_format::general;
    // At least one character must follow the prefix to enter this branch. "0x1A" reads as 26,
    // while a bare "0x" goes on to the decimal reader, which stops at the x and gives 0.
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X'))
    {
        // atof reads hexadecimal floats; from_chars wants them without the prefix.
        double hex = 0.0;
        const auto r = std::from_chars (first + 2, last, hex, std::chars_format::hex);
        if (r.ec == std::errc() || r.ec == std::errc::result_out_of_range)
        {
            value = r.ec == std::errc() ? hex : std::numeric_limits<double>::infinity();
            return negative ? -value : value;
        }
        return 0.0; // "0x" alone reads as the 0 before it
    }
    // Reading stops at the first character that doesn't fit, so "12 dB" gives 12.
    const auto r = std::from_chars (first, last, value, format);
    // On a range error from_chars leaves value untouched but still sets ptr to the end of the
    // number, so only the matched text is judged and what trails it is ignored.
    if (r.ec == std::errc::result_out_of_range)
        value = outOfRange (std::string_view (first, (std::size_t) (r.ptr - first)));
    else if (r.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

double numberOr (const Keys& keys, const std::string& key, double fallback)
{
    const auto found = keys.find (key);
    // Only a missing or empty value selects the fallback. Text such as "abc" counts as given and
    // reads as 0.
    if (found == keys.end() || found->second.empty())
        return fallback;
    return readNumber (found->second);
}

std::vector<double> parseNumbers (const std::string& text)
{
    std::vector<double> numbers;
    std::size_t start = 0;
    // The index runs one past the last character, so the end of the text closes the last number
    // just as a separator would.
    for (std::size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '/')
            continue;
        // Neighbouring separators yield nothing, so "1, 2" gives two numbers and "1,,2" does too:
        // an empty place can't be used to skip a position. A word does hold its place, as a 0.
        if (i > start)
            numbers.push_back (readNumber (std::string_view (text).substr (start, i - start)));
        start = i + 1;
    }
    return numbers;
}

std::vector<Point> pointsOf (const Keys& keys, const std::string& key)
{
    std::vector<Point> points;
    const auto found = keys.find (key);
    if (found == keys.end())
        return points;
    const auto n = parseNumbers (found->second);
    // Comparing i + 1 with the size, rather than i with size - 1, keeps an empty list from
    // wrapping the unsigned size around.
    for (std::size_t i = 0; i + 1 < n.size(); i += 2)
        points.push_back ({ n[i], n[i + 1] });
    return points;
}

std::vector<Triple> triplesOf (const Keys& keys, const std::string& key)
{
    std::vector<Triple> triples;
    const auto found = keys.find (key);
    if (found == keys.end() || found->second == "none")
        return triples;
    const auto n = parseNumbers (found->second);
    for (std::size_t i = 0; i + 2 < n.size(); i += 3)
        triples.push_back ({ n[i], n[i + 1], n[i + 2] });
    return triples;
}

std::pair<double, double> rangeOr (const Keys& keys, const std::string& key, double lo, double hi)
{
    const auto found = keys.find (key);
    if (found == keys.end())
        return { lo, hi };
    const std::string& v = found->second;
    const auto dots = v.find ("..");
    // "1200..7000" is cut at the first pair of dots into 1200 and 7000. The bounds are not sorted.
    // Unlike in numberOr, a key that is present but empty doesn't give the defaults: it falls
    // through and reads as 0 for both bounds.
    if (v.size() >= 2 && dots != std::string::npos)
        return { readNumber (std::string_view (v).substr (0, dots)), readNumber (std::string_view (v).substr (dots + 2)) };
    const double one = readNumber (v);
    return { one, one };
}

namespace
{
bool wordIs (const Keys& keys, const std::string& key, const char* word, const char* fallback = "")
{
    return keyOr (keys, key, fallback) == word;
}

std::vector<double> listOf (const Keys& keys, const std::string& key, const char* fallback = "")
{
    return parseNumbers (keyOr (keys, key, fallback));
}

double dbToGain (double db)
{
    // This is the amplitude rule: 0 dB gives 1, 6 dB about 1.995 and -6 dB about 0.501.
    return std::pow (10.0, db / 20.0);
}

// The low 32 bits of the seed truncated toward zero; a seed no 64-bit integer holds is
// clamped (NaN counts as 0) rather than converted with undefined behaviour.
std::uint32_t seedOf (double seed)
{
    if (std::isnan (seed))
        return 0;
    constexpr double top = 9223372036854775807.0; // rounds to 2^63
    // The range is checked before the cast, since casting a double that doesn't fit is undefined.
    // Infinities end at the two limits.
    std::int64_t whole = seed >= top    ? std::numeric_limits<std::int64_t>::max()
                         : seed <= -top ? std::numeric_limits<std::int64_t>::min()
                                        : static_cast<std::int64_t> (seed);
    // Going through the unsigned type makes the wrap well defined: 4294967301 gives 5 and -1 gives
    // 4294967295.
    return static_cast<std::uint32_t> (static_cast<std::uint64_t> (whole));
}

// Uniform numbers in [0, 1) from two 32-bit outputs, a first and b second.
struct Uniform
{
    explicit Uniform (std::uint32_t seed) : engine (seed) {}

    double operator()()
    {
        // Two separate statements fix which output is drawn first; within one expression the order
        // would be unspecified. The second output supplies the upper 32 bits and the first the
        // lower 21, together 53 bits, which a double holds exactly, so the result stays below 1.
        const std::uint64_t a = engine();
        const std::uint64_t b = engine();
        return static_cast<double> ((b << 21) + (a >> 11)) * 0x1.0p-53;
    }

    std::mt19937 engine;
};

double within (std::pair<double, double> range, double u)
{
    return range.first + u * (range.second - range.first);
}

// Draws one shared list of modes, then gives every driver a slightly detuned copy and a gain of
// its own. The order and number of draws are part of the result: an added, removed or moved
// uniform() call changes every value drawn after it, and with it the sound of existing cabinets.
// cab.drivers must be filled beforehand, and the lists are appended to, so call this once per
// cabinet.
void drawModes (Cab& cab, const Keys& keys)
{
    Uniform uniform (seedOf (numberOr (keys, "seed", 1.0)));

    const double count = std::trunc (numberOr (keys, "mode_count", 16.0));
    // The cap comes before the cast so that a huge count can't overflow an int. Negative counts
    // and NaN fail the comparison and give no modes.
    const int n = count > 0.0 ? static_cast<int> (std::min (count, 1.0e6)) : 0;
    const auto [lo, hi] = rangeOr (keys, "breakup_hz", 1200.0, 7000.0);
    const auto qRange = rangeOr (keys, "mode_Q", 3.0, 9.0);
    const auto residueRange = rangeOr (keys, "mode_residue_abs", 0.08, 0.4);
    const double gain = numberOr (keys, "mode_gain", 1.0);
    const double jitter = numberOr (keys, "mode_spacing_jitter_fraction", 0.2);
    // The mere presence of this key, whatever its value, selects the second way of setting
    // residues in the loop below.
    const bool levelled = keys.count ("mode_level_rel_piston_db_first3") > 0;
    const auto first3 = rangeOr (keys, "mode_level_rel_piston_db_first3", 4.0, 8.0);
    const auto rest = rangeOr (keys, "mode_level_rel_piston_db_rest", -2.0, 4.0);
    const double share = numberOr (keys, "mode_axisymmetric_share", 0.25);
    const double eps = numberOr (keys, "mode_asymmetry_eps", 0.0);
    const auto frequencySpread = rangeOr (keys, "driver_mode_frequency_spread_percent", -1.5, 1.5);
    const auto residueSpread = rangeOr (keys, "driver_mode_residue_spread_db", -1.0, 1.0);
    const auto sensitivitySpread = rangeOr (keys, "driver_sensitivity_spread_db", -0.5, 0.5);

    // Modes are spaced evenly in log frequency. With 16 modes from 1200 to 7000 Hz the step is
    // about 0.1176, so each lies some 12.5 % above the one before. The max keeps a single mode
    // from dividing by zero.
    const double step = std::log (hi / lo) / std::max (n - 1, 1);
    constexpr double pi = 3.14159265358979323846;

    std::vector<Mode> modes;
    modes.reserve ((std::size_t) n);
    for (int i = 0; i < n; ++i)
    {
        Mode m;
        const double u1 = uniform();
        // The jitter moves a mode by up to that fraction of a step either way, so the first can
        // fall a little below the range: at 0.2, down to about 1172 Hz for a lower bound of 1200.
        m.hz = lo * std::exp ((i + jitter * (2.0 * u1 - 1.0)) * step);
        const double u2 = uniform();
        // Interpolates by ratio rather than by difference: halfway between 3 and 9 is about 5.2,
        // not 6.
        m.q = qRange.first * std::pow (qRange.second / qRange.first, u2);
        // This draw, the next one and u6 are used only without levels, but they are taken in both
        // cases. Dropping them would shift the sequence for levelled cabinets.
        const double u3 = uniform();
        const double u4 = uniform();
        // A factor just under 7 keeps the floor within 0 to 6; the factors 2.999 and 3.999 below
        // do the same for the circular order.
        m.radialOrder = static_cast<std::int32_t> (std::floor (6.999 * uniform()));
        const double u6 = uniform();
        m.circularPhase = 2.0 * pi * uniform();
        m.radialPhase = pi * uniform();
        if (levelled)
        {
            // The level describes piston and mode together, so the piston's 1 is subtracted: 6 dB
            // leaves a residue of about 0.995, and -2 dB about -0.206.
            const double level = within (i < 3 ? first3 : rest, uniform());
            m.residue = dbToGain (level) - 1.0;
            // Only a positive level can have its sign turned, in about three cases of ten. The
            // short circuit also means that other levels consume no draw here.
            if (level > 0.0 && uniform() < 0.3)
                m.residue = -m.residue;
            // A draw is always below 1, so a share of 1 makes every mode axisymmetric and a share
            // of 0 makes none so.
            if (share > uniform())
                m.circularOrder = 0;
            else
                m.circularOrder = 1 + static_cast<std::int32_t> (std::floor (2.999 * uniform()));
            m.asymmetry = uniform() >= 0.5 ? eps : -eps;
        }
        else
        {
            // Here the range is a linear amplitude rather than a level, and the sign comes from
            // u3, negative for half the draws.
            m.residue = within (residueRange, u4) * gain;
            if (u3 < 0.5)
                m.residue = -m.residue;
            m.circularOrder = static_cast<std::int32_t> (std::floor (3.999 * u6));
            m.asymmetry = 0.0;
        }
        modes.push_back (m);
    }

    // The drivers draw in turn after the shared modes, so appending a driver leaves the values of
    // the earlier ones unchanged.
    for (std::size_t d = 0; d < cab.drivers.size(); ++d)
    {
        std::vector<Mode> own = modes;
        for (Mode& m : own)
        {
            // The spread is in percent, so 1.5 multiplies the frequency by 1.015.
            m.hz *= 1.0 + 0.01 * within (frequencySpread, uniform());
            m.residue *= dbToGain (within (residueSpread, uniform()));
        }
        cab.driverModes.push_back (std::move (own));
        cab.driverGains.push_back (dbToGain (within (sensitivitySpread, uniform())));
    }
}
} // namespace

// Most fields pass their own initial value as the fallback, so those defaults live in the Cab
// struct. Some lines read fields set further up, such as halfBack, rearPort, wooferLowpassHz and
// roomAbsorption, so they can't be reordered freely.
Cab compileCab (const Keys& keys)
{
    Cab c;
    c.drivers = pointsOf (keys, "driver_xy");
    c.radius = numberOr (keys, "effective_radius_m", c.radius);
    c.coneDepth = numberOr (keys, "cone_depth_fraction_of_radius", c.coneDepth);

    // Each number is taken on its own, so a list of two changes the width and height and leaves
    // the depth at its default.
    const auto baffle = listOf (keys, "baffle", "0.6,0.6,0.4");
    if (baffle.size() > 0)
        c.baffleWidth = baffle[0];
    if (baffle.size() > 1)
        c.baffleHeight = baffle[1];
    if (baffle.size() > 2)
        c.baffleDepth = baffle[2];

    // Any alignment other than the three words is a closed box.
    c.ported = wordIs (keys, "alignment", "ported");
    c.halfBack = wordIs (keys, "alignment", "half");
    c.openBack = wordIs (keys, "alignment", "open") || c.halfBack;
    c.openBackLowpassHz = numberOr (keys, "open_back_lowpass_hz", c.openBackLowpassHz);
    c.openBackLoss = numberOr (keys, "open_back_loss", c.openBackLoss);
    c.halfBackClosedFraction = numberOr (keys, "half_back_closed_fraction", c.halfBackClosedFraction);
    c.halfBackQ = numberOr (keys, "half_back_Q", c.halfBackQ);
    c.openBackFullBelowStep = numberOr (keys, "open_back_full_below_step", 0.0) > 0.0;
    c.backWall = numberOr (keys, "back_wall_m", c.backWall);
    c.backWallReflection = numberOr (keys, "back_wall_reflection", c.backWallReflection);
    c.openBackCavityShare = numberOr (keys, "open_back_cavity_share", c.openBackCavityShare);
    c.boxQ = numberOr (keys, "box_q_factor", c.boxQ);
    c.openQ = numberOr (keys, "open_q_factor", c.openQ);

    const auto echo = listOf (keys, "box_echo");
    if (echo.size() >= 3)
    {
        c.echoGain = echo[0];
        c.echoLowHz = echo[1];
        c.echoHighHz = echo[2];
        // The fourth number is snapped to a supported count: 7 and above give 7, below 2 gives 1,
        // and everything between, such as 5, gives 3.
        if (echo.size() >= 4)
            c.echoPaths = echo[3] >= 7.0 ? 7 : echo[3] < 2.0 ? 1
                                                             : 3;
    }

    // "ts" is taken as three numbers; a shorter list keeps the defaults of the missing ones.
    const auto ts = listOf (keys, "ts", "50,0.4,30");
    if (ts.size() > 0)
        c.fs = ts[0];
    if (ts.size() > 1)
        c.qts = ts[1];
    if (ts.size() > 2)
        c.vasLitres = ts[2];
    // An empty "chamber" keeps the default volume.
    const auto chamber = listOf (keys, "chamber", "60,1,1");
    if (chamber.size() > 0)
        c.boxLitres = chamber[0];
    if (chamber.size() > 1)
        c.chamberDrivers = chamber[1];
    if (chamber.size() > 2)
        c.chambers = chamber[2];

    c.portHz = numberOr (keys, "fb_hz", c.portHz);
    c.portLossQ = numberOr (keys, "port_loss_Q", c.portLossQ);
    c.rearPort = wordIs (keys, "port_face", "rear");
    c.coneFixedMassFraction = numberOr (keys, "cone_fixed_mass_fraction", c.coneFixedMassFraction);
    c.coilCornerHz = numberOr (keys, "coil_corner_hz", c.coilCornerHz);
    c.proximityStrength = numberOr (keys, "proximity_strength", c.proximityStrength);
    c.proximityCornerHz = numberOr (keys, "proximity_corner_hz", c.proximityCornerHz);
    // The fallback is 0 and not the field's initial 12000, so a cabinet without this key uses
    // micLowpassHz instead.
    c.micTopCornerHz = numberOr (keys, "mic_top_corner_hz", 0.0);
    c.figure8 = wordIs (keys, "mic_pattern", "figure8");
    if (const auto port = pointsOf (keys, "equivalent_port_xy"); ! port.empty())
        c.port = port.front();
    // The rear factor applies to the default area as well: 150 becomes 52.5. rearPort must be set
    // by now.
    c.portAreaCm2 = numberOr (keys, "equivalent_port_area_cm2", c.portAreaCm2) * (c.rearPort ? 0.35 : 1.0);
    c.portLeakLowpassHz = numberOr (keys, "port_high_frequency_leakage_lowpass_hz", c.portLeakLowpassHz);
    c.wooferLowpassHz = numberOr (keys, "woofer_lowpass_hz", c.wooferLowpassHz);
    c.wooferEnvelopeQ = numberOr (keys, "woofer_envelope_Q", c.wooferEnvelopeQ);
    // Without a key of its own, decoupling starts at the lower bound of the break-up range.
    c.coneDecoupleHz = numberOr (keys, "cone_decouple_hz", rangeOr (keys, "breakup_hz", 1200.0, 7000.0).first);
    if (const auto second = listOf (keys, "woofer_lowpass_second"); second.size() >= 2)
    {
        c.wooferLowpass2Hz = second[0];
        c.wooferLowpass2Q = second[1];
    }
    // These bands are taken whole or not at all; a list that is too short leaves the band at gain
    // 0. The first number is in dB, so a written 0 means a gain of 1, not silence.
    if (const auto cap = listOf (keys, "cap_top"); cap.size() >= 4)
        c.capTop = { dbToGain (cap[0]), cap[1], cap[2], cap[3] };
    if (const auto top = listOf (keys, "top_tail"); top.size() >= 3)
        c.tailTop = { dbToGain (top[0]), top[1], top[2] };
    // The fifth number is the open-back level, which the struct keeps second, hence the index out
    // of order.
    if (const auto box = listOf (keys, "box_tail"); box.size() >= 5)
        c.boxTail = { dbToGain (box[0]), dbToGain (box[4]), box[1], box[2], box[3] };
    c.coneDecoupleFloor = numberOr (keys, "cone_decouple_floor", c.coneDecoupleFloor);
    c.coneFloorJitterMs = numberOr (keys, "cone_floor_jitter_ms", c.coneFloorJitterMs);
    // Zero, a negative number or no key makes the scattered motion follow the woofer's own
    // low-pass.
    const double floorLowpass = numberOr (keys, "cone_floor_lowpass_hz", 0.0);
    c.coneFloorLowpassHz = floorLowpass > 0.0 ? floorLowpass : c.wooferLowpassHz;

    c.eq = triplesOf (keys, "body_eq");
    const auto top = triplesOf (keys, "top_eq");
    c.eq.insert (c.eq.end(), top.begin(), top.end());
    c.cavityModes = triplesOf (keys, "cavity_modes");
    // An explicit "none" also gives an empty list, so the per-chamber key is consulted in that
    // case too.
    if (c.cavityModes.empty())
        c.cavityModes = triplesOf (keys, "cavity_modes_per_chamber");
    c.panelModes = triplesOf (keys, "panel_modes");

    const auto hornAt = pointsOf (keys, "horn_xy");
    // A horn needs a position as well as a word other than "absent"; without horn_xy there is
    // none, whatever the word says.
    c.hasHorn = ! wordIs (keys, "horn", "absent", "present") && ! hornAt.empty();
    if (c.hasHorn)
        c.horn = hornAt.front();
    c.hornCrossoverHz = numberOr (keys, "horn_crossover_hz", c.hornCrossoverHz);
    c.hornFilterQ = numberOr (keys, "horn_filter_Q", c.hornFilterQ);
    c.hornLevelAtMic = keys.count ("horn_at_mic_db") > 0;
    // A level at the microphone replaces the sum of sensitivity and attenuator, which is 6 - 6 = 0
    // dB by default. The -10 applies only when the key is present but empty.
    c.hornDb = c.hornLevelAtMic ? numberOr (keys, "horn_at_mic_db", -10.0)
                                : numberOr (keys, "horn_sensitivity_relative_one_woofer_db", 6.0) + numberOr (keys, "horn_attenuator_db", -6.0);
    c.hornLowpassHz = numberOr (keys, "horn_lowpass_hz", c.hornLowpassHz);
    c.hornExtraDepth = numberOr (keys, "horn_extra_acoustic_depth_m", c.hornExtraDepth);
    c.hornEq = triplesOf (keys, "horn_response_eq");
    c.diffractionDb = numberOr (keys, "diffraction_total_amplitude_db", c.diffractionDb);
    c.diffractionLowpassHz = numberOr (keys, "diffraction_lowpass_hz", c.diffractionLowpassHz);
    c.micHighpassHz = numberOr (keys, "mic_highpass_hz", c.micHighpassHz);
    c.micLowpassHz = numberOr (keys, "mic_lowpass_hz", c.micLowpassHz);
    if (const auto offAxis = listOf (keys, "mic_off_axis"); offAxis.size() >= 2)
    {
        c.micOffAxisDb = offAxis[0];
        c.micOffAxisTopHz = offAxis[1];
    }
    c.micPresenceEq = triplesOf (keys, "mic_presence_eq");
    c.mic.distance = numberOr (keys, "mic_distance_m", numberOr (keys, "mic_distance_from_cap_plane_m", 0.05));
    c.mic.offsetX = numberOr (keys, "mic_radial_offset_fraction", c.mic.offsetX);
    c.mic.tiltDeg = numberOr (keys, "mic_axis_tilt_deg", c.mic.tiltDeg);
    // Copied once the three values above are final, so that it still holds the document's place
    // after a caller moves mic.
    c.refMic = { c.mic.distance, c.mic.offsetX, c.mic.tiltDeg };
    c.baffleStepDb = numberOr (keys, "baffle_step_depth_db", c.baffleStepDb);
    c.floorGap = numberOr (keys, "floor_gap_m", c.floorGap);
    c.floorReflection = numberOr (keys, "floor_reflection", c.floorReflection);
    c.roomWidth = numberOr (keys, "room_width_m", c.roomWidth);
    c.roomLength = numberOr (keys, "room_length_m", c.roomLength);
    c.roomHeight = numberOr (keys, "room_height_m", c.roomHeight);
    c.roomBack = numberOr (keys, "room_back_m", c.roomBack);
    c.roomSide = numberOr (keys, "room_side_m", c.roomSide);
    c.roomAbsorption = numberOr (keys, "room_absorption", c.roomAbsorption);
    // Without a value for the highs, absorption is the same at all frequencies, taken from the
    // line above.
    c.roomAbsorptionHigh = numberOr (keys, "room_absorption_high", c.roomAbsorption);
    c.roomTail = numberOr (keys, "room_tail", c.roomTail);
    c.lengthMs = numberOr (keys, "length_ms", c.lengthMs);
    c.tailFadeMs = numberOr (keys, "tail_fade_ms", c.tailFadeMs);

    // Runs after the drivers are read, since it makes one mode list and one gain for each; with no
    // drivers both stay empty.
    drawModes (c, keys);
    return c;
}
} // namespace pallon::synth
