/*
 * Supplies the shared machinery of the models: choice of vector kernels, aligned sample buffers,
 * weight reading, matrix products, activations and checked JSON access. At start-up one kernel set
 * is picked for the CPU, and the products and several activations go through its table, or through
 * plain loops when there is none. Layers read their weights in sequence, then store them a second
 * time in the tiled order the vector kernel takes. Histories keep past samples in front of the
 * write position, so that a convolution can treat its delayed taps as the inputs of one matrix
 * product. Bad documents and wrong weight counts end in std::runtime_error while loading; the
 * processing functions are noexcept and report nothing.
 */
#include "capture/nam/Core.h"

#include "capture/nam/WideKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace nam::detail
{
namespace
{
bool cpuRuns (KernelSet set) noexcept
{
    // Needed because the first call comes from the initialiser of current, which may run before
    // the runtime has set up its CPU data.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    switch (set)
    {
        case KernelSet::baseline: return true;
        case KernelSet::avx2: return avx2;
        case KernelSet::avx512:
            return avx2 && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                   && __builtin_cpu_supports ("avx512vl");
    }
    return false;
}

// A null result means baseline: callers then take their plain loops.
const WideKernels* kernelsOf (KernelSet set) noexcept
{
    switch (set)
    {
        case KernelSet::avx2: return avx2Kernels();
        case KernelSet::avx512: return avx512Kernels();
        case KernelSet::baseline: break;
    }
    return nullptr;
}

KernelSet widestSet() noexcept
{
    return cpuRuns (KernelSet::avx512) ? KernelSet::avx512 : cpuRuns (KernelSet::avx2) ? KernelSet::avx2
                                                                                       : KernelSet::baseline;
}
} // namespace

// A null, unknown or misspelt name, or a set this CPU can't run, falls back to the widest usable
// set. Names are matched exactly, so "AVX2" is not recognised.
KernelSet startingKernelSet (const char* asked) noexcept
{
    if (asked != nullptr)
        for (auto [name, set] : { std::pair { "baseline", KernelSet::baseline }, std::pair { "avx2", KernelSet::avx2 },
                                  std::pair { "avx512", KernelSet::avx512 } })
            if (std::strcmp (asked, name) == 0 && cpuRuns (set))
                return set;
    return widestSet();
}

namespace
{
// Chosen once at start-up, before any model exists; changed only by tests and benchmarks.
KernelSet current = startingKernelSet (std::getenv ("QM_NAM_KERNELS"));
// Must stay below current: variables of one file are initialised in order of declaration, and this
// one reads it.
const WideKernels* wide = kernelsOf (current);
} // namespace

// Ordered from narrowest to widest; baseline is always in the list.
std::vector<KernelSet> availableKernelSets()
{
    std::vector<KernelSet> sets;
    for (auto set : { KernelSet::baseline, KernelSet::avx2, KernelSet::avx512 })
        if (cpuRuns (set))
            sets.push_back (set);
    return sets;
}

KernelSet kernelSet() noexcept { return current; }

const WideKernels* wideKernelsInUse() noexcept { return wide; }

const char* kernelSetName (KernelSet set) noexcept
{
    switch (set)
    {
        case KernelSet::baseline: return "baseline";
        case KernelSet::avx2: return "AVX2";
        case KernelSet::avx512: return "AVX-512";
    }
    return "unknown";
}

// Leaves everything unchanged when the CPU lacks the set. current and wide must change together,
// and both are plain variables, so no model may be processing on another thread meanwhile.
bool useKernelSet (KernelSet set) noexcept
{
    if (! cpuRuns (set))
        return false;
    current = set;
    wide = kernelsOf (set);
    return true;
}

// Takes a double so that callers can add up products of channels and dilations without integer
// overflow.
void checkStateSize (double samples)
{
    if (samples > maxStateSamples)
        cfg::fail ("the model's state is too large (" + std::to_string ((long long) samples) + " samples)");
}

// ---------------------------------------------------------------------------------------
namespace
{
// If a line held 16 floats, 20 would become 32 and 32 would stay 32.
std::size_t roundUpToLine (std::size_t n) noexcept { return (n + lineFloats - 1) / lineFloats * lineFloats; }

// A row stride of whole cache lines, and an odd number of them: with a power-of-two multiple
// (4 KB and up is common for long histories) every row would fall into the same few sets of
// the first-level cache, and the rows a matrix product reads together would evict each other.
std::size_t rowStride (std::size_t n) noexcept
{
    const std::size_t s = roundUpToLine (n);
    // With 16 floats a line, n = 20 rounds to 32, which is two lines, so a third is added and the
    // stride is 48.
    return (s / lineFloats) % 2 == 0 ? s + lineFloats : s;
}
} // namespace

// Allocates and zeroes, so it belongs to preparation, not to processing. The extra line at the end
// leaves space to shift the first row to an aligned address.
void Signal::resize (int rows, int frames)
{
    numRows_ = rows;
    stride = rowStride ((std::size_t) std::max (frames, 1));
    buffer.assign ((std::size_t) std::max (rows, 1) * stride + lineFloats, 0.0f);
}

// Only records the shape; resize must follow before the history can be used.
void History::configure (int rows, int lookback)
{
    rows_ = rows;
    lookback_ = lookback;
}

void History::resize (int maxFrames)
{
    // Room for at least two blocks and twice the lookback, and for the lookbacks of trained
    // captures eight times it: the slide to the front then copies one sample per eight
    // processed, and the copied ones are the oldest, long out of the cache. The extra room is
    // at most 8192 samples a row, so the state bound still bounds the memory.
    const std::size_t room = (std::size_t) std::max ({ 2 * maxFrames, 2 * lookback_, std::min (8 * lookback_, 8192), 256 });
    // Places the write position on a line boundary, both now and after each slide. With 16 floats
    // a line and a lookback of 5, start is 16 and front is 11, so the 5 old samples occupy 11 to
    // 15.
    const std::size_t start = roundUpToLine ((std::size_t) lookback_);
    front = start - (std::size_t) lookback_;
    stride = rowStride (start + room);
    buffer.assign ((std::size_t) std::max (rows_, 1) * stride + lineFloats, 0.0f);
    pos = start;
}

// Silences the past without reallocating; the write position returns to where resize put it.
void History::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    pos = front + (std::size_t) lookback_;
}

// Returns the rows where the next n samples go. It may move the write position, so take the head
// before reading delayed taps of the same block. n must not exceed the maxFrames given to resize:
// the room of at least two such blocks then guarantees that it fits after a slide.
Rows History::head (int n) noexcept
{
    float* base = lineAligned (buffer.data());
    if (pos + (std::size_t) n > stride)
    {
        for (int r = 0; r < rows_; ++r)
        {
            float* row = base + (std::size_t) r * stride;
            // Only the newest lookback samples of each row are still needed; anything older is
            // dropped.
            std::memmove (row + front, row + pos - (std::size_t) lookback_, (std::size_t) lookback_ * sizeof (float));
        }
        pos = front + (std::size_t) lookback_;
    }
    return { base + pos, stride };
}

// ---------------------------------------------------------------------------------------
std::vector<float> tileWeights (const std::vector<float>& W, int rows, int J)
{
    // Same coefficients in another order: rows are grouped into tiles, and within a tile the
    // entries run column by column. A tile of two rows a b c and d e f is stored as a d b e c f.
    std::vector<float> t (W.size());
    for (int r0 = 0, R = 0; r0 < rows; r0 += R)
    {
        // The last tile may have fewer rows. Tiles before it fill exactly r0 * J floats, which is
        // why the offset below needs no table.
        R = gemmTileRows (rows - r0);
        float* tile = t.data() + (std::size_t) r0 * (std::size_t) J;
        for (int j = 0; j < J; ++j)
            for (int a = 0; a < R; ++a)
                tile[(std::size_t) (j * R + a)] = W[(std::size_t) (r0 + a) * (std::size_t) J + (std::size_t) j];
    }
    return t;
}

// Computes y = W x + bias + addend for n frames. W is row-major and tiled holds the same weights
// from tileWeights; both are passed because either path may run. The input rows of all spans, in
// order, match the columns of W. A null bias or null addend data counts as zero.
void gemm (const float* W, const float* tiled, int rows, const RowSpan* spans, int numSpans, const float* bias, ConstRows addend,
           Rows y, int n) noexcept
{
    // The vector kernel needs at least one span and no empty one (true of every map a model
    // builds); anything else takes the plain loops.
    bool dense = wide && numSpans > 0;
    for (int s = 0; dense && s < numSpans; ++s)
        dense = spans[s].count > 0;
    if (dense)
    {
        wide->gemm (tiled, rows, spans, numSpans, bias, addend.data, (long) addend.stride, y.data, (long) y.stride, n);
        return;
    }
    // The columns of W are the inputs of all spans together.
    int J = 0;
    for (int s = 0; s < numSpans; ++s)
        J += spans[s].count;
    for (int r = 0; r < rows; ++r)
    {
        // Each row starts as addend plus bias, and the weighted inputs are then added one at a
        // time.
        float* __restrict yr = y.row (r);
        const float b = bias ? bias[r] : 0.0f;
        if (addend.data)
        {
            const float* ar = addend.row (r);
            for (int t = 0; t < n; ++t)
                yr[t] = ar[t] + b;
        }
        else
            std::fill (yr, yr + n, b);
        const float* w = W + (std::size_t) r * (std::size_t) J;
        for (int s = 0; s < numSpans; ++s)
            for (int i = 0; i < spans[s].count; ++i)
            {
                // The pointer moves on before the zero test; otherwise a skipped weight would
                // shift all later ones onto the wrong input.
                const float wj = *w++;
                if (wj == 0.0f)
                    continue; // the zero blocks of grouped maps
                const float* __restrict xj = spans[s].data + (long) i * spans[s].stride;
                for (int t = 0; t < n; ++t)
                    yr[t] += wj * xj[t];
            }
    }
}

// A row that is already in place is skipped.
void copyRows (ConstRows x, Rows y, int rows, int n) noexcept
{
    for (int r = 0; r < rows; ++r)
        if (x.row (r) != y.row (r))
            std::memmove (y.row (r), x.row (r), (std::size_t) n * sizeof (float));
}

// x and y must not overlap, as both are declared __restrict.
void addRows (ConstRows x, Rows y, int rows, int n) noexcept
{
    for (int r = 0; r < rows; ++r)
    {
        const float* __restrict xr = x.row (r);
        float* __restrict yr = y.row (r);
        for (int t = 0; t < n; ++t)
            yr[t] += xr[t];
    }
}

// Clears the first n frames of each row; the rest of the stride keeps its contents.
void zeroRows (Rows y, int rows, int n) noexcept
{
    for (int r = 0; r < rows; ++r)
        std::fill (y.row (r), y.row (r) + n, 0.0f);
}

// ---------------------------------------------------------------------------------------
float WeightReader::next()
{
    // Catches a shortage at the exact weight, even where no require call came first.
    if (pos >= w.size())
        throw std::runtime_error ("Weight mismatch: " + std::to_string (w.size())
                                  + " weights were provided, but the model needs more.");
    return w[pos++];
}

// Checks a whole layer ahead, without consuming anything, so that a short file fails before its
// matrices are allocated. The count is a double because the product of the dimensions could
// overflow an int.
void WeightReader::require (double n) const
{
    if (n > (double) (w.size() - pos))
        throw std::runtime_error ("Weight mismatch: " + std::to_string (w.size())
                                  + " weights were provided, but the model needs more.");
}

// Leftover weights mean that configuration and weights don't belong together, even though each
// layer could be filled.
void WeightReader::finish() const
{
    if (pos != w.size())
        throw std::runtime_error ("Weight mismatch: the model uses " + std::to_string (pos) + " weights, but "
                                  + std::to_string (w.size()) + " were provided.");
}

namespace
{
void checkGroups (int in, int out, int groups)
{
    // Has to come first, as the remainders below would divide by zero.
    if (groups < 1)
        cfg::fail ("groups must be at least 1 (got " + std::to_string (groups) + ")");
    if (in % groups != 0)
        cfg::fail ("in_channels (" + std::to_string (in) + ") must be divisible by numGroups (" + std::to_string (groups) + ")");
    if (out % groups != 0)
        cfg::fail ("out_channels (" + std::to_string (out) + ") must be divisible by numGroups (" + std::to_string (groups) + ")");
}
// The limit is 16777216 entries: a 4096 by 4096 map just passes.
void checkDense (double entries)
{
    // Grouped maps are stored whole; this bounds what a document can make us allocate.
    if (entries > (double) (1 << 24))
        cfg::fail ("a layer is too large (" + std::to_string ((long long) entries) + " coefficients)");
}
} // namespace

// The weights hold only the diagonal blocks of a grouped map, row by row, followed by the biases.
// With 4 inputs, 4 outputs and 2 groups, 8 weights are read, and the second group fills rows 2 to
// 3, columns 2 to 3.
void Pointwise::read (WeightReader& r, int in, int out, int groups, bool withBias)
{
    checkGroups (in, out, groups);
    r.require ((double) out * (in / groups) + (withBias ? out : 0));
    checkDense ((double) out * in);
    m.resize (out, in);
    const int o = out / groups, i = in / groups;
    for (int g = 0; g < groups; ++g)
        for (int row = 0; row < o; ++row)
            for (int col = 0; col < i; ++col)
                m.at (g * o + row, g * i + col) = r.next();
    bias.clear();
    if (withBias)
        for (int row = 0; row < out; ++row)
            bias.push_back (r.next());
    // Must be rebuilt whenever m changes, since the vector path reads only this copy.
    tiled = tileWeights (m.w, out, in);
}

// Overwrites y, because the empty addend counts as zero. x and y must be different rows.
void Pointwise::apply (ConstRows x, Rows y, int n) const noexcept
{
    const RowSpan span = spanOf (x, m.cols);
    gemm (m.w.data(), tiled.data(), m.rows, &span, 1, bias.empty() ? nullptr : bias.data(), {}, y, n);
}

// y is both addend and target, so the product is added to what it already holds.
void Pointwise::applyAdd (ConstRows x, Rows y, int n) const noexcept
{
    applyOnto (x, y, y, n);
}

// Writes addend plus the mapped x into y, which saves a separate pass of addRows.
void Pointwise::applyOnto (ConstRows x, ConstRows addend, Rows y, int n) const noexcept
{
    const RowSpan span = spanOf (x, m.cols);
    gemm (m.w.data(), tiled.data(), m.rows, &span, 1, bias.empty() ? nullptr : bias.data(), addend, y, n);
}

void Convolution::read (WeightReader& r, int inChannels, int outChannels, int kernelSize, int dilationSamples, int groups, bool withBias)
{
    checkGroups (inChannels, outChannels, groups);
    if (kernelSize < 1)
        cfg::fail ("kernel size must be at least 1 (got " + std::to_string (kernelSize) + ")");
    if (dilationSamples < 1)
        cfg::fail ("dilation must be at least 1 (got " + std::to_string (dilationSamples) + ")");
    // Widened before multiplying, so that a large kernel and dilation can't overflow and slip
    // under the limit.
    if ((long long) (kernelSize - 1) * dilationSamples > maxLookbackSamples)
        cfg::fail ("a convolution reaches back more than " + std::to_string (maxLookbackSamples) + " samples");
    r.require ((double) outChannels * (inChannels / groups) * kernelSize + (withBias ? outChannels : 0));
    checkDense ((double) outChannels * inChannels * kernelSize);
    in = inChannels;
    out = outChannels;
    kernel = kernelSize;
    dilation = dilationSamples;
    taps.assign ((std::size_t) kernel, Matrix {});
    for (auto& t : taps)
        t.resize (out, in);
    const int o = out / groups, i = in / groups;
    // The tap index runs fastest: the weights list all taps of one input-output pair before the
    // next input.
    for (int g = 0; g < groups; ++g)
        for (int row = 0; row < o; ++row)
            for (int col = 0; col < i; ++col)
                for (int k = 0; k < kernel; ++k)
                    taps[(std::size_t) k].at (g * o + row, g * i + col) = r.next();
    bias.clear();
    if (withBias)
        for (int row = 0; row < out; ++row)
            bias.push_back (r.next());
    // The taps are laid side by side, turning the convolution into one matrix product with kernel
    // * in inputs. With kernel 2 and 3 inputs, tap 1, input 2 lands in column 5.
    const std::size_t J = (std::size_t) kernel * (std::size_t) in;
    packed.assign ((std::size_t) out * J, 0.0f);
    for (int row = 0; row < out; ++row)
        for (int k = 0; k < kernel; ++k)
            for (int col = 0; col < in; ++col)
                packed[(std::size_t) row * J + (std::size_t) (k * in + col)] = taps[(std::size_t) k].at (row, col);
    tiled = tileWeights (packed, out, (int) J);
    // Sized here so that apply allocates nothing while processing.
    spans.assign ((std::size_t) kernel, RowSpan {});
}

// The order must match the columns of packed. Kernel 3 with dilation 4 gives delays of 8, 4 and 0
// samples. into needs space for kernel entries.
void Convolution::tapSpans (const History& x, RowSpan* into) const noexcept
{
    for (int k = 0; k < kernel; ++k) // oldest tap first
        into[k] = spanOf (x.delayed ((kernel - 1 - k) * dilation), in);
}

// Call it after the block's input is in the history and before that is committed. It fills the
// shared spans, so one convolution can't be applied from two threads at once.
void Convolution::apply (const History& x, Rows y, int n) const noexcept
{
    tapSpans (x, spans.data());
    gemm (packed.data(), tiled.data(), out, spans.data(), kernel, bias.empty() ? nullptr : bias.data(), {}, y, n);
}

// ---------------------------------------------------------------------------------------
namespace
{
// A rational approximation without exponentials. It is odd and gives 0 at 0, but it isn't clamped:
// for large inputs the ratio tends to about 1.008.
float fastTanh (float x) noexcept
{
    const float ax = std::fabs (x), x2 = x * x;
    return (x * (2.45550750702956f + 2.45550750702956f * ax + (0.893229853513558f + 0.821226666969744f * ax) * x2))
           / (2.44506634652299f + (2.44506634652299f + x2) * std::fabs (x + 0.814642734961073f * x * ax));
}

// v > 0 ? v : slope v, written so that the product need not be guarded by the branch (with
// trapping maths on, a guarded product keeps the loop scalar). The same values: for v > 0 the
// added product is a zero, for the rest the maximum is.
void leaky (float* __restrict v, int n, float slope) noexcept
{
    // With slope 0.1, -2 gives 0 + 0.1 * -2 = -0.2, and 3 gives 3 + 0 = 3.
    for (int t = 0; t < n; ++t)
        v[t] = std::max (v[t], 0.0f) + slope * std::min (v[t], 0.0f);
}

// The fallback covers only an absent key; a value that isn't a finite number throws.
float floatParam (const nlohmann::json& obj, const char* key, float fallback, const std::string& where)
{
    if (! obj.contains (key))
        return fallback;
    return (float) cfg::number (obj[key], where + "." + key);
}
} // namespace

// Accepts a bare name, which takes the default parameters, or an object with "type" and optional
// parameters. Names are case-sensitive, and an unknown one throws instead of becoming the
// identity.
Activation Activation::parse (const nlohmann::json& j, const std::string& where)
{
    std::string name;
    const nlohmann::json* params = nullptr;
    if (j.is_string())
        name = j.get<std::string>();
    else if (j.is_object())
    {
        const auto& t = cfg::member (j, "type", where);
        if (! t.is_string())
            cfg::fail (where + ".type must be a string");
        name = t.get<std::string>();
        params = &j;
    }
    else
        cfg::fail ("Invalid activation config: expected string or object (" + where + ")");

    // Static, so that the reference p stays valid when the activation was given as a string.
    static const nlohmann::json noParams = nlohmann::json::object();
    const auto& p = params ? *params : noParams;
    Activation a;
    if (name == "Tanh")
        a.kind = Kind::tanh;
    else if (name == "Fasttanh")
        a.kind = Kind::fastTanh;
    else if (name == "Hardtanh")
        a.kind = Kind::hardTanh;
    else if (name == "ReLU")
        a.kind = Kind::relu;
    else if (name == "Sigmoid")
        a.kind = Kind::sigmoid;
    else if (name == "SiLU")
        a.kind = Kind::silu;
    else if (name == "Hardswish")
        a.kind = Kind::hardSwish;
    else if (name == "Softsign")
        a.kind = Kind::softsign;
    else if (name == "LeakyReLU")
    {
        a.kind = Kind::leakyRelu;
        a.alpha = floatParam (p, "negative_slope", 0.01f, where);
    }
    else if (name == "PReLU")
    {
        a.kind = Kind::prelu;
        // A single negative_slope wins over a negative_slopes list if both are present. With
        // neither, slopes stays empty and alpha keeps its initial value.
        if (p.contains ("negative_slope"))
            a.alpha = floatParam (p, "negative_slope", 0.01f, where);
        else if (p.contains ("negative_slopes"))
        {
            const auto& list = p["negative_slopes"];
            if (! list.is_array() || list.empty())
                cfg::fail (where + ".negative_slopes must be a non-empty array of numbers");
            for (const auto& s : list)
                a.slopes.push_back ((float) cfg::number (s, where + ".negative_slopes"));
        }
    }
    else if (name == "LeakyHardtanh" || name == "LeakyHardTanh")
    {
        a.kind = Kind::leakyHardTanh;
        a.lo = floatParam (p, "min_val", -1.0f, where);
        a.hi = floatParam (p, "max_val", 1.0f, where);
        a.loSlope = floatParam (p, "min_slope", 0.01f, where);
        a.hiSlope = floatParam (p, "max_slope", 0.01f, where);
    }
    else
        cfg::fail ("Unknown activation type: " + name);
    return a;
}

// Must pass before apply, which indexes slopes by row without a check. In a gated position surplus
// slopes are allowed: 16 slopes for 8 rows pass there and fail elsewhere.
void Activation::checkRows (int rows, bool gatedPosition, const std::string& where) const
{
    if (kind != Kind::prelu || slopes.empty())
        return;
    // One slope per channel; anything else would make the output depend on the block size.
    const bool fits = gatedPosition ? slopes.size() >= (std::size_t) rows : slopes.size() == (std::size_t) rows;
    if (! fits)
        cfg::fail (where + ": PReLU has " + std::to_string (slopes.size()) + " negative_slopes for "
                   + std::to_string (rows) + " channels");
}

void tanhInPlace (float* v, int n) noexcept
{
    if (wide)
        wide->tanh (v, n);
    else
        for (int t = 0; t < n; ++t)
            v[t] = std::tanh (v[t]);
}

void sigmoidInPlace (float* v, int n) noexcept
{
    if (wide)
        wide->sigmoid (v, n);
    else
        for (int t = 0; t < n; ++t)
            v[t] = 1.0f / (1.0f + std::exp (-v[t]));
}

// Works in place on the first n frames of each row.
void Activation::apply (Rows x, int rows, int n) const noexcept
{
    // Parameters in locals: a store through v could otherwise alias them, which keeps the
    // loops below from being vectorised.
    const float alphaHere = alpha, loHere = lo, hiHere = hi, loSlopeHere = loSlope, hiSlopeHere = hiSlope;
    for (int r = 0; r < rows; ++r)
    {
        float* __restrict v = x.row (r);
        switch (kind)
        {
            case Kind::identity: break;
            case Kind::tanh:
                tanhInPlace (v, n);
                break;
            case Kind::fastTanh:
                for (int t = 0; t < n; ++t) v[t] = fastTanh (v[t]);
                break;
            case Kind::hardTanh:
                for (int t = 0; t < n; ++t) v[t] = std::min (std::max (v[t], -1.0f), 1.0f);
                break;
            case Kind::relu:
                for (int t = 0; t < n; ++t) v[t] = v[t] > 0.0f ? v[t] : 0.0f;
                break;
            case Kind::leakyRelu:
                leaky (v, n, alphaHere);
                break;
            case Kind::prelu:
            {
                // An empty list means one slope shared by all rows.
                leaky (v, n, slopes.empty() ? alphaHere : slopes[(std::size_t) r]);
                break;
            }
            case Kind::sigmoid:
                sigmoidInPlace (v, n);
                break;
            case Kind::silu:
                if (wide)
                    wide->silu (v, n);
                else
                    for (int t = 0; t < n; ++t) v[t] = v[t] * (1.0f / (1.0f + std::exp (-v[t])));
                break;
            case Kind::hardSwish:
                // Gives 0 up to -3 and v itself from 3 on; between them, v = 1 gives 1 * 4 / 6,
                // about 0.67.
                for (int t = 0; t < n; ++t) v[t] = v[t] * std::min (std::max (v[t] + 3.0f, 0.0f), 6.0f) * (1.0f / 6.0f);
                break;
            case Kind::leakyHardTanh:
                for (int t = 0; t < n; ++t)
                {
                    const float y = v[t];
                    // Continues from the limits, so there is no jump. With limits -1 and 1 and
                    // slopes 0.01, -3 gives -2 * 0.01 - 1 = -1.02, and 3 gives 1.02.
                    v[t] = y < loHere ? (y - loHere) * loSlopeHere + loHere : (y > hiHere ? (y - hiHere) * hiSlopeHere + hiHere : y);
                }
                break;
            case Kind::softsign:
                for (int t = 0; t < n; ++t) v[t] = v[t] / (1.0f + std::fabs (v[t]));
                break;
        }
    }
}

// Adds the activated x to sum. Only tanh has a joint kernel for this; the general path first
// overwrites x with the activated values, and x must not overlap sum.
void Activation::applyAccumulate (Rows x, int rows, int n, Rows sum) const noexcept
{
    if (kind == Kind::tanh && wide)
    {
        wide->tanhAccumulate (x.data, (long) x.stride, sum.data, (long) sum.stride, rows, n);
        return;
    }
    apply (x, rows, n);
    addRows (x, sum, rows, n);
}

// ---------------------------------------------------------------------------------------
namespace cfg
{
void fail (const std::string& message) { throw std::runtime_error (message); }

// Answers false for something that isn't an object, where member would throw.
bool has (const nlohmann::json& obj, const char* key) { return obj.is_object() && obj.contains (key); }

// The result refers into obj and is valid only as long as obj lives unchanged.
const nlohmann::json& member (const nlohmann::json& obj, const char* key, const std::string& where)
{
    if (! obj.is_object())
        fail (where + " must be an object");
    auto it = obj.find (key);
    if (it == obj.end())
        fail (where + " is missing \"" + key + "\"");
    return *it;
}

int integer (const nlohmann::json& v, const std::string& what)
{
    if (v.is_number_integer() || v.is_number_unsigned())
    {
        // The unsigned case comes first because the library counts unsigned values as integers
        // too, and one above the signed 64-bit range would turn negative when read as signed.
        if (v.is_number_unsigned())
        {
            const auto u = v.get<std::uint64_t>();
            if (u > (std::uint64_t) std::numeric_limits<int>::max())
                fail (what + " is out of range");
            return (int) u;
        }
        const auto s = v.get<std::int64_t>();
        if (s > std::numeric_limits<int>::max() || s < std::numeric_limits<int>::min())
            fail (what + " is out of range");
        return (int) s;
    }
    if (v.is_number_float())
    {
        const double d = v.get<double>();
        // Whole numbers written as floats are accepted: 4.0 gives 4, while 4.5 is refused. The
        // range is tested before the cast, which would be undefined outside int.
        if (std::isfinite (d) && d == std::floor (d) && std::fabs (d) <= (double) std::numeric_limits<int>::max())
            return (int) d;
    }
    fail (what + " must be an integer");
}

int integerAt (const nlohmann::json& obj, const char* key, const std::string& where)
{
    return integer (member (obj, key, where), where + "." + key);
}

// A key that is present with a bad value throws; it does not fall back.
int integerOr (const nlohmann::json& obj, const char* key, int fallback, const std::string& where)
{
    if (! has (obj, key))
        return fallback;
    return integer (obj[key], where + "." + key);
}

int positiveAt (const nlohmann::json& obj, const char* key, const std::string& where)
{
    const int v = integerAt (obj, key, where);
    if (v < 1)
        fail (where + "." + key + " must be at least 1 (got " + std::to_string (v) + ")");
    return v;
}

// Only a value from the document is checked; the fallback is returned as given.
int positiveOr (const nlohmann::json& obj, const char* key, int fallback, const std::string& where)
{
    if (! has (obj, key))
        return fallback;
    return positiveAt (obj, key, where);
}

// Strict: 0, 1 and "true" are refused.
bool boolean (const nlohmann::json& v, const std::string& what)
{
    if (! v.is_boolean())
        fail (what + " must be true or false");
    return v.get<bool>();
}

bool booleanAt (const nlohmann::json& obj, const char* key, const std::string& where)
{
    return boolean (member (obj, key, where), where + "." + key);
}

double number (const nlohmann::json& v, const std::string& what)
{
    if (! v.is_number())
        fail (what + " must be a number");
    const double d = v.get<double>();
    // Tested as a float, the precision the weights and parameters are used in: 1e300 is finite as
    // a double but not as a float, so it is refused.
    if (! std::isfinite ((float) d))
        fail (what + " is not a finite number");
    return d;
}

// An empty array gives an empty list, so callers that need entries must check. The index goes into
// the message, as in "dilations[2] must be an integer".
std::vector<int> integers (const nlohmann::json& v, const std::string& what)
{
    if (! v.is_array())
        fail (what + " must be an array of integers");
    std::vector<int> out;
    out.reserve (v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out.push_back (integer (v[i], what + "[" + std::to_string (i) + "]"));
    return out;
}
} // namespace cfg
} // namespace nam::detail
