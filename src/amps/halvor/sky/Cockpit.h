#pragma once

#include <array>
#include <string>

// The Corvane cabin's tables: its dials, drums, instruments, layers and the places of the
// editor's parts. One copy, read by the view, both cabins, the editor and the art tool, in the
// 1672 × 941 stage's pixels (y downwards, angles in degrees clockwise).
namespace halvor
{
/** One needle dial: where it turns and how a value maps to its angle. */
struct Dial
{
    const char* name;
    double pivotX, pivotY;
    double zeroOffset;           ///< degrees taken off the mapped angle
    double in0, out0, in1, out1; ///< value in0 shows angle out0, in1 shows out1
    double fallback;             ///< the value shown when the view computes none
};

/** Rows in the order of the view's gauges: compass, incline, vario, the two altimeters, gas, tuner. */
inline constexpr std::array<Dial, 7> dials { {
    { "compass", 836, 699, 0, 0, 0, 360, -360, 0 },
    { "incline", 978, 609, 0, -18, 27, 18, -27, 0 },
    { "vario", 692, 707, 270, -1, 110, 1, 430, 0 },
    { "alt_short", 592, 707, 0, 0, 0, 10, 360, 0 },
    { "alt_long", 592, 707, 0, 0, 0, 1, 360, 0 },
    { "gas_main", 1088, 707, -24, 0, -120, 1, 120, 0.4 },
    { "tuner", 267, 770, 0, -50, -40, 50, 40, 0 },
} };

/** A note drum's window on the stage. */
struct Drum
{
    const char* name;
    double centreX, centreY, width, height;
};

inline constexpr std::array<Drum, 2> drums { {
    { "note", 253, 709, 32, 34 },
    { "sharp", 286, 709, 22, 34 },
} };

/** A rectangle on the stage: x and y of its top-left corner, width and height. */
struct StageRect
{
    double x, y, w, h;
};

/** A point on the stage. */
struct StagePoint
{
    double x, y;
};

inline constexpr double stageWidth = 1672, stageHeight = 941;

/** One round instrument: its needle turns about the centre; the radius bounds its face. */
struct Instrument
{
    const char* name;
    double centreX, centreY, radius;
};

/** In the dial table's order; the two altimeters share one face. */
inline constexpr std::array<Instrument, 7> instruments { {
    { "compass", 836, 699, 42 },
    { "incline", 978, 609, 108 },
    { "vario", 692, 707, 31 },
    { "alt_short", 592, 707, 31 },
    { "alt_long", 592, 707, 31 },
    { "gas_main", 1088, 707, 31 },
    { "tuner", 267, 770, 145 },
} };

/** The wheel's picture square and the pivot it turns about (the medallion's centre). */
inline constexpr StageRect wheelArea { 536, 277, 600, 600 };
inline constexpr StagePoint wheelPivot { 836, 577 };
/** The three spokes' directions, degrees clockwise from straight up. */
inline constexpr std::array<double, 3> wheelSpokes { { 90, 180, 270 } };

/** The rows of sky seen through the dashboard: its panel leaves rows windowTop … windowBottom
    clear (its see-through pixels outside the drum windows span them), from which the GL cabin
    derives the sky's rows, four more each way. */
inline constexpr double windowTop = 58, windowBottom = 642;
/** The wide window's sides; the rows above and below are the cabin's roof and panel. */
inline constexpr double windowLeft = 40, windowRight = 1632;

/** The strip of history and register keys that repaints with their state. */
inline constexpr StageRect historyStrip { 1188, 685, 434, 44 };

/** The cabin's thirteen pictures, each drawn in three lights: its base name and the stage
    rectangle its art covers at design size. */
struct CabinLayer
{
    const char* name;
    StageRect design;
};

inline constexpr int cabinLayerCount = 13;

namespace detail
{
constexpr StageRect aroundInstrument (const Instrument& i)
{
    return { i.centreX - i.radius, i.centreY - i.radius, 2 * i.radius, 2 * i.radius };
}
} // namespace detail

/** Dashboard, wheel, front, glass, the seven needles ("needle_" and the instrument's name),
    the note drum and the sharp drum. */
inline constexpr std::array<CabinLayer, cabinLayerCount> cabinLayers { {
    { "dashboard", { 0, 0, stageWidth, stageHeight } },
    { "wheel", wheelArea },
    { "front", { 0, 0, stageWidth, stageHeight } },
    { "glass", { 0, 0, stageWidth, stageHeight } },
    { "needle_compass", detail::aroundInstrument (instruments[0]) },
    { "needle_incline", detail::aroundInstrument (instruments[1]) },
    { "needle_vario", detail::aroundInstrument (instruments[2]) },
    { "needle_alt_short", detail::aroundInstrument (instruments[3]) },
    { "needle_alt_long", detail::aroundInstrument (instruments[4]) },
    { "needle_gas_main", detail::aroundInstrument (instruments[5]) },
    { "needle_tuner", detail::aroundInstrument (instruments[6]) },
    { "drum_note", { 0, 0, 32, 256 } },
    { "drum_sharp", { 0, 0, 22, 256 } },
} };

/** The file of a cabin layer in a light (0 clean, 1 dirty, 2 flash; any other value the nearest
    of them): base + "_" + "clean", "dirty" or "flash" + ".webp", except the clean dashboard,
    "dashboard.webp". */
std::string lightFileName (const std::string& baseName, int light);

/** A drum strip: eight faces of 32 units round its 256 units. */
inline constexpr int drumFaces = 8;
inline constexpr double drumFaceHeight = 32;

/** The marked values of a dial's scale: count ticks from first in steps, each drawn along the
    value's needle angle (dialAngle) from inner to outer times the instrument's radius. */
struct DialScale
{
    int dial; ///< the row in dials and instruments
    double first, step;
    int count;
    double inner, outer;
};

/** The compass, incline, vario, the altimeters' shared face, gas and tuner. */
inline constexpr std::array<DialScale, 6> dialScales { {
    { 0, 0, 30, 12, 0.74, 0.94 },
    { 1, -18, 6, 7, 0.80, 0.95 },
    { 2, -1, 0.25, 9, 0.70, 0.94 },
    { 3, 0, 1, 10, 0.70, 0.94 },
    { 5, 0, 0.25, 5, 0.66, 0.94 },
    { 6, -50, 10, 11, 0.86, 0.96 },
} };

/** The places of the editor's parts that the dashboard carries beds, sockets and plates for. */
namespace places
{
/** Round sockets: the compressor knob's and the gain knob's. */
inline constexpr StagePoint compSocket { 354.6667, 843 };
inline constexpr double compSocketDiameter = 76;
inline constexpr StagePoint gainSocket { 485.3333, 843 };
inline constexpr double gainSocketDiameter = 112;
inline constexpr StageRect compKnob { 323, 812, 63, 63 };
inline constexpr StageRect gainKnob { 436.83334, 794.5, 97, 97 };
/** The gain-reduction column's plate and the column itself. */
inline constexpr StageRect squeezePlate { 400.6667, 799, 10, 88 };
inline constexpr StageRect squeeze { 403, 803, 6, 80 };
/** The tone knobs' row. */
inline constexpr StageRect toneRow { 572, 805, 468, 76 };
inline constexpr double toneKnobArt = 63;
/** Labels and signs sit on this centre line, 20 units high. */
inline constexpr double labelCentreY = 773;
/** The effect faders: centres of their plates (16 × 116) and their bounds (40 × 116). */
inline constexpr std::array<StagePoint, 3> faderCentres { { { 1082, 847 }, { 1122, 847 }, { 1162, 847 } } };
inline constexpr double faderPlateWidth = 16, faderPlateHeight = 116, faderWidth = 40;
/** The cabinet screen, its read-out and the cabinet's sketch. */
inline constexpr StageRect cabinetScreen { 1244, 797, 220, 12 };
inline constexpr StageRect readout { 1232, 767, 244, 20 };
inline constexpr StageRect sketch { 1279, 819, 150, 96 };
/** The telegraph lever and its three detents (PARK, CLEAN, DIRTY). */
inline constexpr StageRect lever { 186, 776, 158, 132 };
inline constexpr std::array<double, 3> leverDetents { { 796, 842, 888 } };
inline constexpr double leverKnobX = 210;
/** The tuner face and learn glass over the tuner's dial. */
inline constexpr StageRect tunerFace { 117, 610, 300, 135 };
/** The medallion ring round the wheel's hub. */
inline constexpr StageRect medallion { 766, 507, 140, 140 };
/** The in and out columns: meters and faders. */
inline constexpr std::array<StageRect, 2> meters { { { 99, 793, 10, 80 }, { 1563, 793, 10, 80 } } };
inline constexpr std::array<StageRect, 2> columnFaders { { { 52, 789, 40, 88 }, { 1580, 789, 40, 88 } } };
/** The four lamps: input clip, output clip, gate, limiter. */
inline constexpr std::array<StageRect, 4> lamps { { { 98, 879, 12, 12 }, { 1562, 879, 12, 12 }, { 48, 901, 12, 12 }, { 1544, 901, 12, 12 } } };
/** The history and register keys: centres and the size each is drawn at. */
inline constexpr std::array<StagePoint, 6> keyCentres { { { 1232, 707 }, { 1322, 707 }, { 1399, 707 }, { 1463, 707 }, { 1527, 707 }, { 1591, 707 } } };
inline constexpr std::array<StagePoint, 6> keySizes { { { 80, 36 }, { 80, 36 }, { 54, 36 }, { 54, 36 }, { 54, 36 }, { 54, 36 } } };
/** The gate and limiter signs in the lower corners. */
inline constexpr StagePoint gateSign { 98, 907 };
inline constexpr StagePoint limiterSign { 1594, 907 };
/** The compressor's and the gain's labels, and the widest their text may be drawn. */
inline constexpr StageRect compLabel { 316.6667, 763, 94, 20 };
inline constexpr double compLabelLimit = 88;
inline constexpr StageRect gainLabel { 429.3333, 763, 112, 20 };
inline constexpr double gainLabelLimit = 106;
/** The effect faders' signs, centred over each fader on the label line. */
inline constexpr double faderSignWidth = 37.3333, faderSignHeight = 20;
/** A band of the label line: the in column's, the effect faders' and the out column's. */
struct Band
{
    const char* id;
    StagePoint centre;
    double width, height;
    const char* label;
};
inline constexpr std::array<Band, 3> bands { {
    { "band_in", { 88, 773 }, 72, 20, "In" },
    { "band_reverb", { 1122, 773 }, 112, 20, "Reverb" },
    { "band_out", { 1584, 773 }, 72, 20, "Out" },
} };
} // namespace places

/** The needle angle in degrees for a value on dial row: the incline stops at ±28.5°, the compass
    and altimeters wrap by fmod into ±360°. A row outside the table gives 0. */
double dialAngle (int row, double value);
} // namespace halvor
