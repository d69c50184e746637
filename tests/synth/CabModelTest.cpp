/*
 * Checks how compileCab turns a section's text keys into a Cab, along with the readers for
 * numbers, ranges, points and triples. Small key maps made here show the effect of a few keys
 * against the defaults, while the locale test compiles the sections of both built-in documents.
 * The random modes are checked against a second implementation in Python: modalKeys gives
 * compileCab its keys, pythonModes writes the same values into a script, and the two results must
 * be exactly equal. A separate test compares the raw generator outputs on which that rests.
 */
#include "synth/CabSynth.h"

#include "support/Measure.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <locale.h>
#include <sstream>

namespace
{
using pallon::Keys;
using namespace pallon::synth;

// One row of the table test: check receives the Cab compiled from keys, and what names the row
// when it fails.
struct EdgeCase
{
    const char* what;
    Keys keys;
    std::function<void (const Cab&)> check;
};

// Groups the numbers in threes and drops an unfinished group, the same rule the "seven numbers"
// case expects of compileCab.
std::vector<Triple> triples (std::initializer_list<double> n)
{
    std::vector<double> v (n);
    std::vector<Triple> out;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        out.push_back ({ v[i], v[i + 1], v[i + 2] });
    return out;
}
} // namespace

TEST (CabModel, DefaultsOfARecordAndOfNoKeys)
{
    // A default Cab and a compiled empty map differ in this field: the declaration gives 12000,
    // while compileCab gives 0 when no key is present.
    const Cab made;
    EXPECT_EQ (made.micTopCornerHz, 12000.0);
    const Cab compiled = compileCab ({});
    EXPECT_EQ (compiled.micTopCornerHz, 0.0);
    // Apart from that field, the empty key map gives the declared defaults.
    Cab expected;
    expected.micTopCornerHz = 0.0;
    // A fallback in compileCab that drifts from the field's declared default fails here, so the
    // two have to be changed together.
    EXPECT_EQ (compiled, expected);
    EXPECT_TRUE (compiled.driverModes.empty());
    EXPECT_TRUE (compiled.driverGains.empty());
}

TEST (CabModel, EdgeCasesOfTheKeys)
{
    const std::vector<EdgeCase> cases = {
        { "no alignment is sealed", {}, [] (const Cab& c) { EXPECT_FALSE (c.ported || c.openBack || c.halfBack); } },
        { "sealed", { { "alignment", "sealed" } }, [] (const Cab& c) { EXPECT_FALSE (c.ported || c.openBack || c.halfBack); } },
        { "ported", { { "alignment", "ported" } }, [] (const Cab& c) { EXPECT_TRUE (c.ported); EXPECT_FALSE (c.openBack || c.halfBack); } },
        { "open", { { "alignment", "open" } }, [] (const Cab& c) { EXPECT_TRUE (c.openBack); EXPECT_FALSE (c.ported || c.halfBack); } },
        { "half", { { "alignment", "half" } }, [] (const Cab& c) { EXPECT_TRUE (c.openBack && c.halfBack); EXPECT_FALSE (c.ported); } },
        { "an unknown word is sealed", { { "alignment", "Ported" } }, [] (const Cab& c) { EXPECT_FALSE (c.ported || c.openBack || c.halfBack); } },
        { "horn absent despite a point", { { "horn", "absent" }, { "horn_xy", "0.1/0.2" } }, [] (const Cab& c) { EXPECT_FALSE (c.hasHorn); } },
        { "horn_xy without a point", { { "horn_xy", "0.1" } }, [] (const Cab& c) { EXPECT_FALSE (c.hasHorn); } },
        { "horn_xy with a point", { { "horn_xy", "0.1/0.2, 0.3/0.4" } }, [] (const Cab& c) {
             EXPECT_TRUE (c.hasHorn);
             EXPECT_EQ (c.horn, (Point { 0.1, 0.2 }));
         } },
        { "mic_presence_eq none", { { "mic_presence_eq", "none" } }, [] (const Cab& c) { EXPECT_TRUE (c.micPresenceEq.empty()); } },
        { "seven numbers give two triples", { { "body_eq", "1/2/3, 4/5/6, 7" } }, [] (const Cab& c) { EXPECT_EQ (c.eq, triples ({ 1, 2, 3, 4, 5, 6 })); } },
        { "body then top", { { "body_eq", "1/2/3" }, { "top_eq", "4 5 6" } }, [] (const Cab& c) { EXPECT_EQ (c.eq, triples ({ 1, 2, 3, 4, 5, 6 })); } },
        { "box_echo 1", { { "box_echo", "0.2, 100, 200, 1" } }, [] (const Cab& c) {
             EXPECT_EQ (c.echoGain, 0.2);
             EXPECT_EQ (c.echoLowHz, 100.0);
             EXPECT_EQ (c.echoHighHz, 200.0);
             // The fourth number is brought down to a path count of 1, 3 or 7: in the rows below
             // 1.9 gives 1, 6.5 gives 3 and 12 gives 7. With three numbers the count keeps its
             // default of 3.
             EXPECT_EQ (c.echoPaths, 1);
         } },
        { "box_echo 1.9", { { "box_echo", "0.2, 100, 200, 1.9" } }, [] (const Cab& c) { EXPECT_EQ (c.echoPaths, 1); } },
        { "box_echo 6.5", { { "box_echo", "0.2, 100, 200, 6.5" } }, [] (const Cab& c) { EXPECT_EQ (c.echoPaths, 3); } },
        { "box_echo 7", { { "box_echo", "0.2, 100, 200, 7" } }, [] (const Cab& c) { EXPECT_EQ (c.echoPaths, 7); } },
        { "box_echo 12", { { "box_echo", "0.2, 100, 200, 12" } }, [] (const Cab& c) { EXPECT_EQ (c.echoPaths, 7); } },
        { "box_echo of three", { { "box_echo", "0.2, 100, 200" } }, [] (const Cab& c) { EXPECT_EQ (c.echoPaths, 3); EXPECT_EQ (c.echoGain, 0.2); } },
        { "box_echo of two changes nothing", { { "box_echo", "0.2, 100" } }, [] (const Cab& c) {
             // Three numbers are the least that count. With two, even the gain 0.2 and the 100 Hz
             // that were given are dropped, and the four fields keep their defaults.
             EXPECT_EQ (c.echoGain, 0.0);
             EXPECT_EQ (c.echoLowHz, 300.0);
             EXPECT_EQ (c.echoHighHz, 3000.0);
             EXPECT_EQ (c.echoPaths, 3);
         } },
        { "a lone breakup_hz", { { "breakup_hz", "2000" }, { "driver_xy", "0/0" }, { "driver_mode_frequency_spread_percent", "0" }, { "mode_spacing_jitter_fraction", "0.4" } }, [] (const Cab& c) {
             ASSERT_EQ (c.driverModes.size(), 1u);
             ASSERT_EQ (c.driverModes[0].size(), 16u);
             // One number is a range with equal ends, so the step between modes is log(2000/2000)
             // = 0 and the jitter of 0.4 has nothing to scale. With the spread between drivers at
             // 0 as well, the modes sit at exactly 2000.
             for (const Mode& m : c.driverModes[0])
                 EXPECT_EQ (m.hz, 2000.0);
             EXPECT_EQ (c.coneDecoupleHz, 2000.0);
         } },
        { "an empty first3 level range", { { "mode_level_rel_piston_db_first3", "" }, { "driver_xy", "0/0" }, { "driver_mode_residue_spread_db", "0" } }, [] (const Cab& c) {
             ASSERT_EQ (c.driverModes.size(), 1u);
             // The key is present but empty, so its range is 0 to 0 dB instead of a fallback. A
             // level L becomes a residue of 10^(L/20) - 1, which is 0 for L = 0; the driver spread
             // is a factor and leaves it at 0.
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ (c.driverModes[0][(std::size_t) i].residue, 0.0) << i;
         } },
        { "cap_top -22 dB", { { "cap_top", "-22/6500/11000/0.7" } }, [] (const Cab& c) {
             // -22 dB is 10^(-22/20) = 0.0794. This check pins the figure, the exact one below
             // pins the formula.
             EXPECT_NEAR (c.capTop.gain, 0.0794, 5e-5);
             EXPECT_EQ (c.capTop.gain, std::pow (10.0, -22.0 / 20.0));
             EXPECT_EQ (c.capTop.highpassHz, 6500.0);
             EXPECT_EQ (c.capTop.lowpassHz, 11000.0);
             EXPECT_EQ (c.capTop.q, 0.7);
         } },
        { "cap_top of three keeps the defaults", { { "cap_top", "-22/6500/11000" } }, [] (const Cab& c) { EXPECT_EQ (c.capTop, Cab {}.capTop); } },
        { "box_tail's fifth number is the open level", { { "box_tail", "-20, 400, 2000, 10, -40" } }, [] (const Cab& c) {
             // Levels are in decibels: -20 gives 10^(-20/20) = 0.1 and -40 gives 0.01.
             EXPECT_EQ (c.boxTail.gain, 0.1);
             EXPECT_EQ (c.boxTail.openGain, 0.01);
             EXPECT_EQ (c.boxTail.decayMs, 10.0);
         } },
        { "a rear port shrinks its area", { { "port_face", "rear" }, { "equivalent_port_area_cm2", "100" } }, [] (const Cab& c) {
             EXPECT_TRUE (c.rearPort);
             // A rear port counts for 0.35 of its area, so 100 becomes 35. The tolerance allows
             // for rounding in the product.
             EXPECT_NEAR (c.portAreaCm2, 35.0, 1e-12);
         } },
        { "a front port keeps it", { { "port_face", "front" }, { "equivalent_port_area_cm2", "100" } }, [] (const Cab& c) { EXPECT_EQ (c.portAreaCm2, 100.0); } },
        { "five numbers give two points", { { "driver_xy", "1 2 3 4 5" } }, [] (const Cab& c) {
             EXPECT_EQ (c.drivers, (std::vector<Point> { { 1, 2 }, { 3, 4 } }));
             // The fifth number has no partner and is dropped. Modes and gains follow the two
             // drivers kept, not the numbers read.
             EXPECT_EQ (c.driverModes.size(), 2u);
             EXPECT_EQ (c.driverGains.size(), 2u);
         } },
        { "baffle of two keeps the depth", { { "baffle", "0.7, 0.5" } }, [] (const Cab& c) {
             // Unlike box_echo and cap_top, a short baffle list is used as far as it goes: width
             // and height are taken and the depth keeps its default of 0.4.
             EXPECT_EQ (c.baffleWidth, 0.7);
             EXPECT_EQ (c.baffleHeight, 0.5);
             EXPECT_EQ (c.baffleDepth, 0.4);
         } },
        { "chamber of one", { { "chamber", "80" } }, [] (const Cab& c) {
             EXPECT_EQ (c.boxLitres, 80.0);
             EXPECT_EQ (c.chamberDrivers, 1.0);
             EXPECT_EQ (c.chambers, 1.0);
         } },
        { "mic distance falls back to the cap-plane key", { { "mic_distance_from_cap_plane_m", "0.12" }, { "mic_radial_offset_fraction", "0.5" } }, [] (const Cab& c) {
             EXPECT_EQ (c.mic.distance, 0.12);
             // The fallback reaches the reference microphone too, so both stand at the same
             // distance.
             EXPECT_EQ (c.refMic.distance, 0.12);
             EXPECT_EQ (c.refMic.offset, 0.5);
         } },
        { "horn level without a level at the mic", { { "horn_attenuator_db", "-3" } }, [] (const Cab& c) {
             EXPECT_FALSE (c.hornLevelAtMic);
             // The attenuator's -3 is stored as 3, with the sign turned.
             EXPECT_EQ (c.hornDb, 3.0);
         } },
        { "horn level at the mic", { { "horn_at_mic_db", "" } }, [] (const Cab& c) {
             // The presence of the key decides, even with an empty value; that value holds no
             // number, so the level stays at its default of -10.
             EXPECT_TRUE (c.hornLevelAtMic);
             EXPECT_EQ (c.hornDb, -10.0);
         } },
        { "cavity modes per chamber when the plain list is empty", { { "cavity_modes", "none" }, { "cavity_modes_per_chamber", "100/2/0.5" } }, [] (const Cab& c) { EXPECT_EQ (c.cavityModes, triples ({ 100, 2, 0.5 })); } },
        { "cone floor low-pass follows the woofer", { { "woofer_lowpass_hz", "4200" }, { "cone_floor_lowpass_hz", "0" } }, [] (const Cab& c) { EXPECT_EQ (c.coneFloorLowpassHz, 4200.0); } },
        { "room absorption high follows low", { { "room_absorption", "0.45" } }, [] (const Cab& c) { EXPECT_EQ (c.roomAbsorptionHigh, 0.45); } },
        { "figure8", { { "mic_pattern", "figure8" } }, [] (const Cab& c) { EXPECT_TRUE (c.figure8); } },
        { "full below step", { { "open_back_full_below_step", "0.5" } }, [] (const Cab& c) { EXPECT_TRUE (c.openBackFullBelowStep); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.check (compileCab (c.keys));
    }
}

TEST (CabModel, ValueReaders)
{
    EXPECT_EQ (parseNumbers ("1/2/3/4"), (std::vector<double> { 1, 2, 3, 4 }));
    EXPECT_EQ (parseNumbers ("1, 2, 3"), (std::vector<double> { 1, 2, 3 }));
    EXPECT_EQ (parseNumbers ("1 2 3"), (std::vector<double> { 1, 2, 3 }));
    // Runs of separators count as one, so they leave no empty tokens that would read as 0.
    EXPECT_EQ (parseNumbers (",, 1,,/ 2 "), (std::vector<double> { 1, 2 }));
    // The token with the tab reads as 1 by the prefix rule. The x holds no number but still gives
    // an entry of 0, so the 3 keeps its position.
    EXPECT_EQ (parseNumbers ("1\t2 x 3"), (std::vector<double> { 1, 0, 3 })); // a tab stays in its token
    EXPECT_TRUE (parseNumbers ("").empty());

    struct Range
    {
        const char* value;
        double lo, hi;
    };
    // The text is split at the first "..": "1..2..3" has the ends "1" and "2..3", and the second
    // reads as 2. An end without a number reads as 0, so "5.." gives 5 and 0; the ends are not put
    // in order.
    const Range ranges[] = { { "1.5..7", 1.5, 7 }, { "-3..-1", -3, -1 }, { "2000", 2000, 2000 }, { "", 0, 0 }, { "..", 0, 0 }, { "5..", 5, 0 }, { "..6", 0, 6 }, { "1..2..3", 1, 2 } };
    for (const Range& r : ranges)
        EXPECT_EQ (rangeOr ({ { "k", r.value } }, "k", 9, 10), std::make_pair (r.lo, r.hi)) << r.value;
    // A missing key gives the fallback range, while the empty value above gives 0 and 0. numberOr
    // differs: there an empty value falls back as well.
    EXPECT_EQ (rangeOr ({}, "k", 9, 10), std::make_pair (9.0, 10.0));

    EXPECT_EQ (numberOr ({ { "k", "" } }, "k", 4), 4.0);
    EXPECT_EQ (numberOr ({}, "k", 4), 4.0);
    EXPECT_TRUE (pointsOf ({}, "k").empty());
    EXPECT_TRUE (triplesOf ({ { "k", "none" } }, "k").empty());
    EXPECT_EQ (triplesOf ({ { "k", "1 2" } }, "k").size(), 0u);
}

// The reader keeps atof's prefix rule; the C library's own atof (in the C locale) is the reference.
TEST (CabModel, NumbersReadAsAtofReadsThemInTheCLocale)
{
    // The texts cover what a prefix rule has to decide: leading white space, doubled signs,
    // letters after a number, unfinished exponents, hexadecimal, infinity, overflow and underflow,
    // and a comma, where reading stops, so "3,14" is 3.
    const char* texts[] = { "0.76", "  -12.5", "\t+3", "1e3", "2.5E-2x", "7abc", "abc", "", " ", "-", "+-1", "--1",
                            ".5", "5.", "-.5e1", "1e", "1e+", "0x1p3", "0x", "0X10", "inf", "-Infinity", "1e999",
                            "-1e999", "1e-999", "00012", "3,14", "1..2", "\n\v\f\r 8" };
    for (const char* t : texts)
    {
        // atof follows the locale in force. A program starts in the C locale and this test does
        // not change it, so the reference is read with a decimal point.
        const double expected = std::atof (t);
        const double got = readNumber (t);
        // NaN is unequal to itself, so an equality check would fail on a right answer.
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (got)) << t;
        else
            EXPECT_EQ (got, expected) << '"' << t << '"';
    }
    EXPECT_TRUE (std::isnan (readNumber ("nan")));
}

namespace
{
// A comma-decimal locale on this thread only, undone on scope exit.
struct GermanNumbers
{
    // newlocale returns 0 when the locale is not installed. The object then changes nothing, and
    // the test has to check german itself.
    GermanNumbers() : german (newlocale (LC_ALL_MASK, "de_DE.UTF-8", (locale_t) 0))
    {
        // uselocale switches this thread and returns the locale it had, which the destructor needs
        // to put it back.
        if (german != (locale_t) 0)
            previous = uselocale (german);
    }
    ~GermanNumbers()
    {
        if (german != (locale_t) 0)
        {
            // The earlier locale comes back first, because freeing one that the thread still uses
            // is undefined.
            uselocale (previous);
            freelocale (german);
        }
    }
    locale_t german;
    locale_t previous = (locale_t) 0;
};

// Lists the sections of both documents, not just those ending in " cap": first the bass
// document's, then the guitar's. The locale test walks the list twice and relies on the same order
// both times.
std::vector<std::pair<int, std::string>> capSections()
{
    std::vector<std::pair<int, std::string>> out;
    for (int kind : { 1, 2 })
        for (const auto& s : pallon::builtInDocument (kind))
            out.push_back ({ kind, s.first });
    return out;
}
} // namespace

TEST (CabModel, TheLocaleDoesNotChangeTheCabinets)
{
    std::vector<Cab> inC;
    for (const auto& [kind, name] : capSections())
        inC.push_back (compileCab (resolveSection (pallon::builtInDocument (kind), name)));
    EXPECT_NEAR (inC.front().lengthMs, 250.0, 0.0);

    // In force until the test ends, also when a failed ASSERT returns early, since the destructor
    // restores the locale. The references in inC had to be compiled before this line.
    GermanNumbers german;
    ASSERT_NE (german.german, (locale_t) 0) << "the de_DE.UTF-8 locale is missing (scripts/setup installs locales-all)";
    // The locale is really in force: the C library now reads "0.76" as 0.
    ASSERT_EQ (std::atof ("0.76"), 0.0);
    EXPECT_EQ (readNumber ("0.76"), 0.76);
    std::size_t i = 0;
    for (const auto& [kind, name] : capSections())
        EXPECT_EQ (compileCab (resolveSection (pallon::builtInDocument (kind), name)), inC[i++]) << name;
}

namespace
{
// Picks one run for both sides: modalKeys turns it into keys, pythonModes into variables of the
// script.
struct ModalCase
{
    std::uint32_t seed;
    int drivers;
    bool levelled; // the first-three level key present
};

// The draw order written again in Python over numpy's Mersenne Twister (legacy seeding, raw
// 32-bit outputs). Prints per driver its modes (hz q residue radial circular cphase rphase
// asymmetry) and its gain.
std::string pythonModes (const ModalCase& c)
{
    std::ostringstream s;
    s.precision (17);
    // N, lo, hi, qlo, qhi, j, f3, s and e repeat the values in modalKeys; the remaining ranges
    // stand for compileCab's fallbacks, so a change to either has to be made here too. u() joins
    // two 32-bit outputs into a 53-bit fraction, the second giving the high 32 bits and the first
    // the low 21. The order and number of draws matter: u3, u4 and u6 are drawn even in the branch
    // that does not use them, while a levelled mode draws for its sign only when its level is
    // above 0.
    s << "import math, numpy as np\n"
         "seed, drivers, levelled = "
      << c.seed << ", " << c.drivers << ", " << (c.levelled ? "True" : "False") << "\n"
                                                                                   "bg = np.random.MT19937(); bg._legacy_seeding(seed)\n"
                                                                                   "raw = iter(bg.random_raw(200000).tolist())\n"
                                                                                   "def u():\n"
                                                                                   "    a = next(raw); b = next(raw)\n"
                                                                                   "    return (b * 2**21 + (a >> 11)) * 2.0**-53\n"
                                                                                   "N, lo, hi = 12, 1500.0, 6000.0\n"
                                                                                   "qlo, qhi = 4.0, 10.0\n"
                                                                                   "rlo, rhi, g = 0.08, 0.4, 1.0\n"
                                                                                   "j = 0.25\n"
                                                                                   "f3 = (4.0, 8.0); rest = (-2.0, 4.0)\n"
                                                                                   "s, e = 0.3, 0.05\n"
                                                                                   "fsp = (-1.5, 1.5); rsp = (-1.0, 1.0); gsp = (-0.5, 0.5)\n"
                                                                                   "step = math.log(hi / lo) / max(N - 1, 1)\n"
                                                                                   "modes = []\n"
                                                                                   "for i in range(N):\n"
                                                                                   "    hz = lo * math.exp((i + j * (2 * u() - 1)) * step)\n"
                                                                                   "    q = qlo * (qhi / qlo) ** u()\n"
                                                                                   "    u3 = u(); u4 = u()\n"
                                                                                   "    radial = math.floor(6.999 * u())\n"
                                                                                   "    u6 = u()\n"
                                                                                   "    cph = 2 * math.pi * u()\n"
                                                                                   "    rph = math.pi * u()\n"
                                                                                   "    if levelled:\n"
                                                                                   "        rg = f3 if i < 3 else rest\n"
                                                                                   "        L = rg[0] + u() * (rg[1] - rg[0])\n"
                                                                                   "        res = 10 ** (L / 20) - 1\n"
                                                                                   "        if L > 0 and u() < 0.3: res = -res\n"
                                                                                   "        circ = 0 if s > u() else 1 + math.floor(2.999 * u())\n"
                                                                                   "        asym = e if u() >= 0.5 else -e\n"
                                                                                   "    else:\n"
                                                                                   "        res = (rlo + u4 * (rhi - rlo)) * g\n"
                                                                                   "        if u3 < 0.5: res = -res\n"
                                                                                   "        circ = math.floor(3.999 * u6)\n"
                                                                                   "        asym = 0.0\n"
                                                                                   "    modes.append([hz, q, res, radial, circ, cph, rph, asym])\n"
                                                                                   "for d in range(drivers):\n"
                                                                                   "    for m in modes:\n"
                                                                                   "        hz = m[0] * (1 + 0.01 * (fsp[0] + u() * (fsp[1] - fsp[0])))\n"
                                                                                   "        res = m[2] * 10 ** ((rsp[0] + u() * (rsp[1] - rsp[0])) / 20)\n"
                                                                                   "        print(repr(hz), repr(m[1]), repr(res), m[3], m[4], repr(m[5]), repr(m[6]), repr(m[7]))\n"
                                                                                   "    print(repr(10 ** ((gsp[0] + u() * (gsp[1] - gsp[0])) / 20)))\n";
    return s.str();
}

// The text form of the script's constants. Ranges not given here are left to compileCab's
// fallbacks.
Keys modalKeys (const ModalCase& c)
{
    Keys k = { { "seed", std::to_string (c.seed) }, { "mode_count", "12" }, { "breakup_hz", "1500..6000" }, { "mode_Q", "4..10" }, { "mode_spacing_jitter_fraction", "0.25" }, { "mode_axisymmetric_share", "0.3" }, { "mode_asymmetry_eps", "0.05" } };
    // The presence of this key switches compileCab to the levelled draws, as the flag does in the
    // script.
    if (c.levelled)
        k["mode_level_rel_piston_db_first3"] = "4..8";
    std::string xy;
    // Two drivers give "0.000000/0, 0.100000/0". The script is told just their number, so the
    // comparison requires that modes and gains do not depend on where the drivers sit.
    for (int d = 0; d < c.drivers; ++d)
        xy += (d ? ", " : "") + std::to_string (0.1 * d) + "/0";
    k["driver_xy"] = xy;
    return k;
}
} // namespace

// The modal comparison needs both sides to draw from the same raw stream. Testing that by itself
// separates a difference in the generator or its seeding from one in the draw order. 4294967295 is
// the largest 32-bit seed.
TEST (CabModel, GeneratorOutputsEqualNumpys)
{
    const std::string out = qmtest::runPython ("import numpy as np\n"
                                               "for seed in (1, 41214, 4294967295):\n"
                                               "    b = np.random.MT19937(); b._legacy_seeding(seed)\n"
                                               "    print(' '.join(str(x) for x in b.random_raw(6).tolist()))\n");
    std::istringstream in (out);
    for (std::uint32_t seed : { 1u, 41214u, 4294967295u })
    {
        std::mt19937 engine (seed);
        for (int i = 0; i < 6; ++i)
        {
            // Stays 0 when the script printed too little, so the comparison does not run on a
            // value left from the previous turn.
            std::uint64_t expected = 0;
            in >> expected;
            EXPECT_EQ (engine(), expected) << "seed " << seed << " output " << i;
        }
    }
}

TEST (CabModel, ModalDataFollowTheDrawOrder)
{
    // Both forms run with one, two and four drivers, since they use different numbers of draws per
    // mode.
    for (const ModalCase& c : { ModalCase { 1, 1, true }, ModalCase { 41214, 2, true }, ModalCase { 77, 4, true },
                                ModalCase { 1, 4, false }, ModalCase { 41214, 1, false }, ModalCase { 77, 2, false } })
    {
        SCOPED_TRACE ("seed " + std::to_string (c.seed) + ", " + std::to_string (c.drivers) + " drivers" + (c.levelled ? ", levelled" : ""));
        const Cab cab = compileCab (modalKeys (c));
        std::istringstream in (qmtest::runPython (pythonModes (c)));
        ASSERT_EQ (cab.driverModes.size(), (std::size_t) c.drivers);
        for (int d = 0; d < c.drivers; ++d)
        {
            ASSERT_EQ (cab.driverModes[(std::size_t) d].size(), 12u);
            for (const Mode& m : cab.driverModes[(std::size_t) d])
            {
                Mode e;
                in >> e.hz >> e.q >> e.residue >> e.radialOrder >> e.circularOrder >> e.circularPhase >> e.radialPhase >> e.asymmetry;
                // Stops at the first failed read; the comparisons after it would say nothing about
                // compileCab.
                ASSERT_TRUE (in) << "python printed too little";
                // Exact equality is possible because Python's repr prints enough digits to read
                // back the same double.
                EXPECT_EQ (m, e) << "driver " << d << ": hz " << m.hz << " vs " << e.hz << ", residue " << m.residue << " vs " << e.residue;
            }
            // The gain is drawn after the driver's twelve modes and printed on a line of its own
            // after them.
            double gain = 0;
            in >> gain;
            EXPECT_EQ (cab.driverGains[(std::size_t) d], gain) << "driver " << d;
        }
    }
}

TEST (CabModel, DriversShareTheDrawsAndSeedsChangeThem)
{
    // The base modes are drawn once, then the drivers take their spreads and gain in turn. A
    // further driver therefore adds draws at the end, and the first one comes out the same with
    // one driver or with four.
    const Cab one = compileCab (modalKeys ({ 41214, 1, true }));
    const Cab four = compileCab (modalKeys ({ 41214, 4, true }));
    const Cab again = compileCab (modalKeys ({ 41214, 4, true }));
    const Cab other = compileCab (modalKeys ({ 41215, 4, true }));
    EXPECT_EQ (four.driverModes, again.driverModes);
    EXPECT_EQ (four.driverGains, again.driverGains);
    EXPECT_EQ (one.driverModes[0], four.driverModes[0]);
    EXPECT_EQ (one.driverGains[0], four.driverGains[0]);
    EXPECT_NE (four.driverModes[1], four.driverModes[0]);
    for (std::size_t d = 0; d < 4; ++d)
    {
        EXPECT_NE (other.driverGains[d], four.driverGains[d]) << d;
        for (std::size_t i = 0; i < four.driverModes[d].size(); ++i)
            EXPECT_NE (other.driverModes[d][i].hz, four.driverModes[d][i].hz) << d << " " << i;
    }
    // No modes: each driver still draws its gain.
    Keys none = modalKeys ({ 41214, 2, true });
    // With no modes, the gain is the one draw left to a driver. The two gains are then successive
    // draws and have to differ.
    none["mode_count"] = "0";
    const Cab silent = compileCab (none);
    ASSERT_EQ (silent.driverModes.size(), 2u);
    EXPECT_TRUE (silent.driverModes[0].empty());
    EXPECT_EQ (silent.driverGains.size(), 2u);
    EXPECT_NE (silent.driverGains[0], silent.driverGains[1]);
}
