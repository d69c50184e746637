// The microphone drawings: the files read by Python's own XML parser against their frame,
// style and anchors; drawn in a colour and as silhouettes, read back by pixel; the caches
// counted; and a sheet of all eight.

#include "Looks.h"
#include "panel/ui/CabPicker.h"
#include "panel/ui/MicDrawings.h"
#include "support/Measure.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using cabtest::clearImage;
using pallon::CabPicker;
using namespace pallon::ui;

// The order sets the columns of the sheet below, and with them its golden image. That test also
// counts on exactly eight entries.
const char* const keys[] { "md421", "sm57", "re20", "d112", "u87", "u47", "ribbon", "e906" };

// Points into the source tree, so these tests need the checked-out data at run time.
juce::File micFolder()
{
    return juce::File (QM_SOURCE_DIR).getChildFile ("data/cabinets/mics");
}

TEST (MicDrawings, FilesKeepTheirFrameStyleAndAnchors)
{
    // The script gathers every fault instead of stopping at the first. cable_end serves twice: its
    // keys are the file names expected, and its values end the first path, so sm57 must open with
    // "M18 3V9". The lowest edge of any shape, stroke width left out, must lie in 86 … 90: the
    // re20 body, 14 + 76, is just at the limit. Path heights come from absolute commands only, and
    // a relative one raises an error.
    const std::string script = "folder = '" + micFolder().getFullPathName().toStdString() + "'\n" + R"PY(
import os, re, xml.etree.ElementTree as ET
NS = '{http://www.w3.org/2000/svg}'
root_attrs = {'viewBox': '0 0 36 96', 'fill': 'none', 'stroke': '#000000', 'stroke-width': '1.4',
              'stroke-linecap': 'round', 'stroke-linejoin': 'round'}
cable_end = {'md421': 8, 'sm57': 9, 're20': 9, 'd112': 42, 'u87': 11, 'u47': 21, 'ribbon': 11, 'e906': 17}
# (key, tag, attributes the element must have): the places the drawings are known by.
anchors = [
    ('md421', 'rect', dict(x=14, y=8, width=8, height=5)), ('md421', 'rect', dict(x=10.5, y=21, width=15, height=5)),
    ('md421', 'rect', dict(x=11, y=56, width=14, height=31)),
    ('sm57', 'rect', dict(x=13, y=9, width=10, height=7)), ('sm57', 'circle', dict(cx=18, cy=20)),
    ('sm57', 'rect', dict(y=73.5, width=14, height=4)),
    ('re20', 'rect', dict(x=13, y=9, width=10, height=5)), ('re20', 'rect', dict(x=7, y=14, width=22, height=76)),
    ('re20', 'rect', dict(x=15.5, y=54)), ('re20', 'rect', dict(x=7, y=62, height=4)),
    ('d112', 'rect', dict(x=14.5, y=42, width=7, height=6)),
    ('d112', 'circle', dict(cx=12, cy=51, r=2.4)), ('d112', 'circle', dict(cx=24, cy=51, r=2.4)),
    ('u87', 'rect', dict(x=13, y=8, width=10, height=5)), ('u87', 'circle', dict(cx=18, cy=16.5)),
    ('u87', 'rect', dict(x=15, y=51)), ('u87', 'rect', dict(x=7.5, y=57, width=21, height=5)),
    ('u87', 'ellipse', dict(cx=18, cy=75, rx=6.4, ry=8.5)),
    ('u47', 'rect', dict(x=14, y=18, width=8, height=6)),
    ('u47', 'circle', dict(cx=11.5, cy=28.5, r=1.6)), ('u47', 'circle', dict(cx=24.5, cy=28.5, r=1.6)),
    ('u47', 'rect', dict(x=15, y=57)), ('u47', 'rect', dict(x=4.5, y=61, width=27, height=5)),
    ('u47', 'ellipse', dict(cx=18, cy=77, rx=8.5, ry=9)),
    ('ribbon', 'rect', dict(x=14, y=9, width=8, height=5)), ('ribbon', 'rect', dict(x=11, y=14, width=14, height=76)),
    ('ribbon', 'circle', dict(cx=18, cy=28)), ('ribbon', 'rect', dict(x=13, y=54, width=10, height=30, rx=3)),
    ('e906', 'rect', dict(x=13.5, y=17, width=9, height=7)),
    ('e906', 'rect', dict(x=4, y=51, width=28, height=39, rx=4.5)), ('e906', 'rect', dict(width=23, height=34)),
]
def num(v): return float(v)
def path_ys(d):
    ys, y = [], 0.0
    for cmd, args in re.findall(r'([MLHVQCZmlhvqcz])([^MLHVQCZmlhvqcz]*)', d):
        vals = [float(t) for t in re.findall(r'-?\d*\.?\d+', args)]
        if cmd.islower() and cmd not in 'z':
            raise ValueError('relative command ' + cmd)
        if cmd in 'MLQC':
            ys += vals[1::2]
        elif cmd == 'V':
            ys += vals
    return ys
def bottom(e):
    t, a = e.tag[len(NS):], e.attrib
    if t == 'rect': return num(a['y']) + num(a['height'])
    if t == 'circle': return num(a['cy']) + num(a['r'])
    if t == 'ellipse': return num(a['cy']) + num(a['ry'])
    return max(path_ys(a['d']))
faults = []
names = sorted(n[:-4] for n in os.listdir(folder) if n.endswith('.svg'))
if names != sorted(cable_end): faults.append('files: %s' % names)
for key in names:
    text = open(os.path.join(folder, key + '.svg'), encoding='utf-8').read()
    root = ET.fromstring(text)
    def bad(what): faults.append('%s: %s' % (key, what))
    if root.tag != NS + 'svg': bad('root ' + root.tag)
    for k, v in root_attrs.items():
        if root.get(k) != v: bad('root %s=%r' % (k, root.get(k)))
    elements = list(root.iter())[1:]
    if any(e.tag[len(NS):] not in ('path', 'rect', 'circle', 'ellipse') for e in elements): bad('tags')
    if len(list(root)) != len(elements): bad('nested elements')
    if not 13 <= len(elements) <= 21: bad('%d elements' % len(elements))
    if not 1200 <= len(text) <= 1900: bad('%d characters' % len(text))
    whites = flanks = 0
    for e in elements:
        fill, op = e.get('fill'), e.get('fill-opacity')
        if fill == '#000000':
            if op is None or not 0.12 <= num(op) <= 0.55: bad('black fill at %s' % op)
            if op == '0.22' and e.get('stroke') == 'none': flanks += 1
        elif fill == '#ffffff':
            whites += 1
            if op is None or not 0.18 <= num(op) <= 0.22 or e.get('stroke') != 'none': bad('highlight %s' % e.attrib)
        elif fill is not None: bad('fill ' + fill)
        if e.get('stroke') not in (None, 'none'): bad('stroke ' + e.get('stroke'))
        w = e.get('stroke-width')
        if w is not None and not 0.6 <= num(w) <= 0.9: bad('stroke-width ' + w)
        so = e.get('stroke-opacity')
        if so is not None and not 0.25 <= num(so) <= 0.75: bad('stroke-opacity ' + so)
    if not 1 <= whites <= 2: bad('%d highlights' % whites)
    if flanks < 1: bad('no shaded flank')
    if elements[0].get('d') != 'M18 3V%g' % cable_end[key]: bad('cable %s' % elements[0].get('d'))
    low = max(bottom(e) for e in elements)
    if not 86 <= low <= 90: bad('bottom at %g' % low)
    for k, tag, want in anchors:
        if k != key: continue
        if not any(e.tag == NS + tag and all(e.get(a) is not None and abs(num(e.get(a)) - v) < 1e-6 for a, v in want.items())
                   for e in elements):
            bad('no %s %s' % (tag, want))
    if key == 'e906' and 'M7 88.8H29' not in text: bad('no bottom line')
print('\n'.join(faults) if faults else 'ok %d' % len(names))
)PY";
    // Any fault replaces the "ok" line, so a failing comparison prints the full list of faults.
    EXPECT_EQ (qmtest::runPython (script), "ok 8\n");
}

TEST (MicDrawings, TheMapHoldsTheEightFilesAsTheyAre)
{
    const auto& drawings = micDrawings();
    // Equal size here and every key found below together mean that the map has no extra entries.
    ASSERT_EQ (drawings.size(), std::size (keys));
    for (const auto* key : keys)
    {
        const auto found = drawings.find (key);
        ASSERT_NE (found, drawings.end()) << key;
        // Compares the whole text, so a file edited without the map following it fails here.
        EXPECT_EQ (juce::String (found->second), micFolder().getChildFile (juce::String (key) + ".svg").loadFileAsString())
            << key;
    }
}

TEST (MicDrawings, SetEveryAttributeWritesOneIntoEachValue)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // The name must match exactly, case included, with =" right behind it. The value runs to the
    // next quote, or to the end of the text if there is none, and no quote is added. In the nested
    // case the first value is "fill-opacity=", closed by the second quote, so 0.5" stays behind as
    // plain text. Values that are already 1 must come out unchanged, so the search has to move on
    // past what it wrote.
    const std::vector<Case> cases {
        { R"(<a fill-opacity="0.3" b fill-opacity="0.55"/>)", R"(<a fill-opacity="1" b fill-opacity="1"/>)" },
        { R"(<a fill-opacity="")", R"(<a fill-opacity="1")" },
        { R"(x fill-opacity="0.3)", R"(x fill-opacity="1)" },
        { R"(<a Fill-Opacity="0.3" fill-opacity ="0.3"/>)", R"(<a Fill-Opacity="0.3" fill-opacity ="0.3"/>)" },
        { R"(<a fill-opacity="1" c="2" fill-opacity="1"/>)", R"(<a fill-opacity="1" c="2" fill-opacity="1"/>)" },
        { R"(<a stroke-opacity="0.2"/>)", R"(<a stroke-opacity="0.2"/>)" },
        { R"(fill-opacity="fill-opacity="0.5")", R"(fill-opacity="1"0.5")" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        // The function edits in place; the copy keeps the input for the failure message.
        auto text = c.text;
        setEveryAttribute (text, "fill-opacity");
        EXPECT_EQ (text, c.expected) << c.text;
    }
}

juce::Image drawn (const char* key, std::uint32_t colour, float scale = 3.0f, float angle = 0.0f)
{
    // The drawings' frame is 36 × 96 units, so the default scale of 3 gives 108 × 288 pixels.
    const int w = (int) (36 * scale), h = (int) (96 * scale);
    auto image = clearImage (w, h);
    juce::Graphics g (image);
    CabPicker::Drawn d (g);
    d.drawIcon (key, { 0, 0, (float) w, (float) h }, colour, angle, { w / 2.0f, h / 2.0f });
    // juce::Image is a counted handle to shared pixels, so the returned copy holds what was drawn
    // through the Graphics above.
    return image;
}

// Where a point of the drawing lands in drawn(): the framework fits the drawing's own bounds
// into the area, centred, so the test asks the framework for that fit of the file's text.
juce::Point<int> pixelOf (const char* key, float x, float y, float scale = 3.0f)
{
    // Takes a plain key only. For a silhouette pass the key without "-solid", as the map holds no
    // such entry.
    const auto& text = micDrawings().at (key);
    const auto drawing = juce::Drawable::createFromImageData (text.data(), text.size());
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                         .getTransformToFit (drawing->getDrawableBounds(), { 0, 0, 36 * scale, 96 * scale });
    // Changes x and y in place, from drawing units to pixels.
    fit.transformPoint (x, y);
    return { (int) std::floor (x), (int) std::floor (y) };
}

TEST (MicDrawings, ARe20InGreenKeepsItsDepthAndWhiteHighlights)
{
    const auto image = drawn ("re20", 0xff00ff00);
    qmtest::saveShot (image, "re20-green");
    // The capsule's outline at x 7, half-way down: full green.
    const auto outlineAt = pixelOf ("re20", 7.0f, 40.0f);
    const auto outline = image.getPixelAt (outlineAt.x, outlineAt.y);
    EXPECT_GT (outline.getAlpha(), 245);
    EXPECT_EQ (outline.getRed(), 0);
    EXPECT_GT (outline.getGreen(), 245);
    EXPECT_EQ (outline.getBlue(), 0);
    // The dark band (opacity 0.5) over the capsule (0.14): green at 1 − 0.86 × 0.5 = 0.57.
    const auto bandAt = pixelOf ("re20", 18.0f, 64.0f);
    const auto band = image.getPixelAt (bandAt.x, bandAt.y);
    // 0.57 × 255 is about 145; the allowance of 8 takes up rounding in the two blends.
    EXPECT_NEAR (band.getAlpha(), 0.57 * 255, 8);
    EXPECT_EQ (band.getRed(), 0);
    // getPixelAt returns the colour with the alpha divided out again, so green reads near 255 even
    // where the cover is only 57 %.
    EXPECT_GT (band.getGreen(), 245);
    // The body's left highlight: white 0.2 over green 0.14 keeps red and blue.
    const auto highlightAt = pixelOf ("re20", 9.8f, 40.0f);
    const auto highlight = image.getPixelAt (highlightAt.x, highlightAt.y);
    // The two layers cover 1 − 0.8 × 0.86 = 0.31 together. White's share of that is 0.2 / 0.31, so
    // red and blue come out near 163, while green, present in both, stays full.
    EXPECT_GT (highlight.getRed(), 120);
    EXPECT_GT (highlight.getBlue(), 120);
    EXPECT_GT (highlight.getGreen(), 245);
}

TEST (MicDrawings, AnInvisibleColourLeavesOnlyTheHighlights)
{
    // The alpha is 0 and the green is kept: everything drawn in the asked colour vanishes, while
    // the white highlights do not depend on it.
    const auto image = drawn ("re20", 0x0000ff00);
    int white = 0, other = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 0)
                (p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() > 200 ? white : other)++;
    EXPECT_GT (white, 200);
    EXPECT_EQ (other, 0);
    const auto highlight = pixelOf ("re20", 9.8f, 40.0f), outline = pixelOf ("re20", 7.0f, 40.0f);
    // The highlight's opacity of 0.2 gives an alpha of about 51.
    EXPECT_GT (image.getPixelAt (highlight.x, highlight.y).getAlpha(), 30);
    EXPECT_EQ (image.getPixelAt (outline.x, outline.y).getAlpha(), 0);
}

TEST (MicDrawings, ASilhouetteIsOneFlatColour)
{
    const juce::Colour colour (0xff3366cc);
    const auto image = drawn ("sm57-solid", colour.getARGB());
    qmtest::saveShot (image, "sm57-solid");
    int solid = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Pixels are stored multiplied by their alpha in 8 bits, so faint ones lose colour
            // precision: at alpha 20 one step is about 13 levels, more than the tolerance of 6, at
            // 96 under 3.
            if (p.getAlpha() < 96)
                continue;
            // Alpha is set to full first, so only the colour is compared and antialiased edges may
            // pass.
            ASSERT_TRUE (qmtest::near (p.withAlpha ((juce::uint8) 255), colour, 6)) << x << "," << y;
            // Counts fully opaque pixels. The bound below is 4860, a quarter of a 108 × 180 pixel
            // block.
            solid += p.getAlpha() == 255 ? 1 : 0;
        }
    // The tube, the cup and the highlights' places are all filled whole.
    EXPECT_GT (solid, 36 * 3 * 60 * 3 / 4);
    const auto tube = pixelOf ("sm57", 18.0f, 33.0f), highlight = pixelOf ("sm57", 14.1f, 40.0f);
    EXPECT_EQ (image.getPixelAt (tube.x, tube.y).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (highlight.x, highlight.y).getAlpha(), 255); // where the white highlight was
}

TEST (MicDrawings, AQuarterTurnAboutTheCentreSwapsTheInksExtent)
{
    for (const auto* key : keys)
    {
        // The canvas is 300 square so that the 72 × 192 area fits either way: turned about (150,
        // 150) it reaches 96 to each side. Area and pivot share that centre, so the turn does not
        // move the drawing away.
        auto image = [&] (float angle) {
            auto out = clearImage (300, 300);
            juce::Graphics g (out);
            CabPicker::Drawn d (g);
            d.drawIcon (key, { 150 - 36, 150 - 96, 72, 192 }, 0xffffffff, angle, { 150, 150 });
            return out;
        };
        const auto upright = qmtest::inkBounds (image (0.0f), juce::Colours::transparentBlack, 0);
        const auto turned = qmtest::inkBounds (image (juce::MathConstants<float>::halfPi), juce::Colours::transparentBlack, 0);
        // Without this, a blank image would pass the two swap checks.
        EXPECT_GT (upright.getHeight(), 150) << key;
        // One pixel of slack, as an antialiased edge may touch one more column after the turn than
        // it did rows before.
        EXPECT_NEAR (turned.getWidth(), upright.getHeight(), 1) << key;
        EXPECT_NEAR (turned.getHeight(), upright.getWidth(), 1) << key;
    }
}

TEST (MicDrawings, CachesParseEachKeyOnceAndKeepUnknownKeysOut)
{
    // Keys are matched with their case, and so is the suffix. "-solid" alone leaves an empty key,
    // which must be unknown too.
    for (const auto* unknown : { "x", "x-solid", "-solid", "SM57", "sm57-SOLID" })
    {
        // The caches outlive a single test, so only differences between two readings mean
        // anything, not the figures themselves.
        const auto before = micCacheFigures();
        EXPECT_EQ (qmtest::peakAlpha (drawn (unknown, 0xffffffff, 1.0f)), 0) << unknown;
        const auto after = micCacheFigures();
        EXPECT_EQ (after.parsed, before.parsed) << unknown;
        EXPECT_EQ (after.silhouettes, before.silhouettes) << unknown;
        EXPECT_EQ (after.parses, before.parses) << unknown;
    }
    for (const auto* key : { "u47", "u47-solid" })
    {
        // Drawn before the figures are read: this call may parse, depending on which tests ran
        // earlier, and only the second must not.
        const auto first = drawn (key, 0xffffffff, 1.0f);
        const auto before = micCacheFigures();
        const auto second = drawn (key, 0xffffffff, 1.0f);
        const auto after = micCacheFigures();
        EXPECT_EQ (after.parses, before.parses) << key;
        EXPECT_EQ (after.parsed, before.parsed) << key;
        EXPECT_TRUE (qmtest::sameWithin (first, second, { 0, 0.0 })) << key;
    }
    // The silhouette cache holds the solid text once parsed; a plain key never enters it.
    EXPECT_GE (micCacheFigures().silhouettes, 1u);
}

TEST (MicDrawings, SheetInTwoColoursAndAsSilhouettes)
{
    // Each cell holds the 36 × 96 area set in by 6 from the left and top, leaving 6 free on the
    // right and 18 below.
    constexpr int cellW = 48, cellH = 120;
    juce::Image sheet (juce::Image::ARGB, cellW * 8, cellH * 3, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff111119));
        CabPicker::Drawn d (g);
        const std::pair<const char*, std::uint32_t> rows[] { { "", 0xffff8a3d }, { "", 0xffb9a6ff }, { "-solid", 0xff9778ff } };
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 8; ++i)
            {
                const pallon::ui::Rect area { (float) (i * cellW + 6), (float) (row * cellH + 6), 36.0f, 96.0f };
                // The pivot is left at its default, which has no effect with an angle of 0.
                d.drawIcon (std::string (keys[i]) + rows[row].first, area, rows[row].second, 0.0f, {});
            }
    }
    qmtest::saveShot (sheet, "mic-sheet");
    expectMatchesGolden (sheet, "panel/ui", "mic-sheet");
}
} // namespace
