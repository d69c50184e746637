#pragma once

// Building blocks shared by the architectures: signal buffers, convolution histories,
// dense maps, the weight stream, activations and checked reads of configuration values.
// Internal to the model layer.

#include "capture/nam/Dsp.h"
#include "capture/nam/WideKernels.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nam
{
/** Lets the model classes drive other models' protected steps (members, condition models). */
class DspAccess
{
public:
    static void prepare (DSP& d, int maxFrames) { d.prepare (maxFrames); }
    static void clearState (DSP& d) noexcept { d.clearState(); }
    static void processBlock (DSP& d, const float* const* in, float* const* out, int n) noexcept { d.processBlock (in, out, n); }
};
} // namespace nam

namespace nam::detail
{
/** Largest causal lookback of one convolution, in samples: far beyond any trained capture
    (the longest known is about 1200), and it bounds the state a document can ask for. */
constexpr int maxLookbackSamples = 1 << 16;
/** Most samples of convolution history one model may hold (64 MB): trained captures hold
    well under a million, and a tiny document must not be able to ask for gigabytes. */
constexpr double maxStateSamples = (double) (1 << 24);
/** Throws when `samples` (summed over a model's histories) is above maxStateSamples. */
void checkStateSize (double samples);
/** Most input or output channels a model may have. */
constexpr int maxModelChannels = 64;

/** A view of rows of samples, each row contiguous, rows `stride` floats apart. */
struct Rows
{
    float* data = nullptr;
    std::size_t stride = 0;
    float* row (int r) const noexcept { return data + (std::size_t) r * stride; }
    Rows offset (int rows) const noexcept { return { row (rows), stride }; }
};

/** A read-only view of rows of samples. */
struct ConstRows
{
    const float* data = nullptr;
    std::size_t stride = 0;
    ConstRows() = default;
    ConstRows (const float* d, std::size_t s) : data (d), stride (s) {}
    ConstRows (Rows r) : data (r.data), stride (r.stride) {}
    const float* row (int r) const noexcept { return data + (std::size_t) r * stride; }
    ConstRows offset (int rows) const noexcept { return { row (rows), stride }; }
};

/** Floats per 64-byte cache line: rows start on line boundaries so vector loads of aligned
    frames never straddle two lines. */
constexpr std::size_t lineFloats = 16;

/** The first cache-line-aligned float of a buffer allocated with lineFloats of slack. */
inline float* lineAligned (float* p) noexcept
{
    return reinterpret_cast<float*> ((reinterpret_cast<std::uintptr_t> (p) + 63u) & ~(std::uintptr_t) 63u);
}
inline const float* lineAligned (const float* p) noexcept { return lineAligned (const_cast<float*> (p)); }

/** rows x frames of scratch samples, each row starting on a cache line. */
class Signal
{
public:
    void resize (int rows, int frames);
    Rows rows() noexcept { return { base(), stride }; }
    ConstRows rows() const noexcept { return { lineAligned (buffer.data()), stride }; }
    float* row (int r) noexcept { return base() + (std::size_t) r * stride; }
    int numRows() const noexcept { return numRows_; }

private:
    float* base() noexcept { return lineAligned (buffer.data()); }
    std::vector<float> buffer;
    std::size_t stride = 0;
    int numRows_ = 0;
};

/** The past and present input of a causal convolution: `lookback` samples of history
    followed by room for the current block, per row. The block is written at head(), read
    back at any delay up to lookback, and then committed; the history slides to the front
    only when the room runs out. */
class History
{
public:
    void configure (int rows, int lookback);
    void resize (int maxFrames);
    void clear() noexcept;
    /** Makes room for n frames (n <= maxFrames) and returns where they go. */
    Rows head (int n) noexcept;
    /** The rows as they were `delay` samples before the current block's first frame. */
    ConstRows delayed (int delay) const noexcept { return { lineAligned (buffer.data()) + pos - (std::size_t) delay, stride }; }
    /** Takes the current block of n frames into the history. */
    void commit (int n) noexcept { pos += (std::size_t) n; }
    int lookback() const noexcept { return lookback_; }
    int numRows() const noexcept { return rows_; }

private:
    // Each row: `front` unused floats, so that the block after the lookback starts on a cache
    // line, then the lookback and the room for blocks.
    std::vector<float> buffer;
    std::size_t stride = 0, pos = 0, front = 0;
    int rows_ = 0, lookback_ = 0;
};

/** A dense row-major matrix; grouped maps are stored with their zero blocks. */
struct Matrix
{
    int rows = 0, cols = 0;
    std::vector<float> w;
    void resize (int r, int c)
    {
        rows = r;
        cols = c;
        w.assign ((std::size_t) r * (std::size_t) c, 0.0f);
    }
    float& at (int r, int c) noexcept { return w[(std::size_t) r * (std::size_t) cols + (std::size_t) c]; }
    float at (int r, int c) const noexcept { return w[(std::size_t) r * (std::size_t) cols + (std::size_t) c]; }
};

/** W (rows x J, row-major) tiled for the vector matrix kernel: tiles of gemmTileRows rows,
    each stored column by column. */
std::vector<float> tileWeights (const std::vector<float>& W, int rows, int J);

/** y[r] = addend[r] + bias[r] + sum_j W[r J + j] X[j] over n frames, for r < rows, where X
    is the spans' rows in order (J in all): the one matrix kernel every map and convolution
    runs on. W is row-major, `tiled` the same weights from tileWeights. Bias and addend may
    be null; the addend may be y itself. */
void gemm (const float* W, const float* tiled, int rows, const RowSpan* spans, int numSpans, const float* bias, ConstRows addend,
           Rows y, int n) noexcept;

/** The rows of a ConstRows as a span. */
inline RowSpan spanOf (ConstRows x, int count) noexcept { return { x.data, (long) x.stride, count }; }

/** y = x for `rows` rows. */
void copyRows (ConstRows x, Rows y, int rows, int n) noexcept;
/** y += x for `rows` rows. */
void addRows (ConstRows x, Rows y, int rows, int n) noexcept;
/** Zeroes `rows` rows. */
void zeroRows (Rows y, int rows, int n) noexcept;

/** The flat weight list, consumed front to back while a model is built. */
class WeightReader
{
public:
    explicit WeightReader (const std::vector<float>& weights) : w (weights) {}
    /** The next weight; throws when the list is exhausted. */
    float next();
    /** Throws unless at least n more weights remain (checked before anything is sized). */
    void require (double n) const;
    /** Throws unless every weight has been consumed. */
    void finish() const;
    std::size_t used() const noexcept { return pos; }

private:
    const std::vector<float>& w;
    std::size_t pos = 0;
};

/** Pointwise map in -> out with block-diagonal groups: weights block by block, each
    row-major, then the biases. */
struct Pointwise
{
    Matrix m;
    std::vector<float> bias;  // empty: none
    std::vector<float> tiled; // m for the vector kernel
    void read (WeightReader& r, int in, int out, int groups, bool withBias);
    void apply (ConstRows x, Rows y, int n) const noexcept;                       // y = M x + b
    void applyAdd (ConstRows x, Rows y, int n) const noexcept;                    // y += M x + b
    void applyOnto (ConstRows x, ConstRows addend, Rows y, int n) const noexcept; // y = addend + M x + b
};

/** Causal dilated convolution: y[t] = b + sum_k W_k x[t - (K-1-k) d]. */
struct Convolution
{
    int in = 0, out = 0, kernel = 1, dilation = 1;
    std::vector<Matrix> taps;           // taps[k] multiplies x[t - (K-1-k) d]
    std::vector<float> bias;            // empty: none
    std::vector<float> packed;          // out x (K in): taps side by side, oldest first, for the matrix kernel
    std::vector<float> tiled;           // packed for the vector kernel
    mutable std::vector<RowSpan> spans; // one per tap
    /** Weights in PyTorch Conv1d order: group, output row, input column, tap (fastest). */
    void read (WeightReader& r, int inChannels, int outChannels, int kernelSize, int dilationSamples, int groups, bool withBias);
    int lookback() const noexcept { return (kernel - 1) * dilation; }
    /** The K spans of in rows of the current block, oldest tap first (the packed order). */
    void tapSpans (const History& x, RowSpan* into) const noexcept;
    /** y = conv of the n frames at the history's head. */
    void apply (const History& x, Rows y, int n) const noexcept;
};

/** An element-wise activation, with per-channel slopes for PReLU. */
class Activation
{
public:
    enum class Kind
    {
        identity,
        tanh,
        fastTanh,
        hardTanh,
        relu,
        leakyRelu,
        prelu,
        sigmoid,
        silu,
        hardSwish,
        leakyHardTanh,
        softsign
    };

    /** Parses the string or object form. */
    static Activation parse (const nlohmann::json& j, const std::string& where);
    static Activation sigmoidGate()
    {
        Activation a;
        a.kind = Kind::sigmoid;
        return a;
    }

    /** Checks that the activation fits `rows` channels (PReLU slope lists); gated positions
        may carry more slopes than rows. */
    void checkRows (int rows, bool gatedPosition, const std::string& where) const;

    /** Applies in place to rows x n. */
    void apply (Rows x, int rows, int n) const noexcept;
    /** Applies in place to rows x n, then adds the result to sum. */
    void applyAccumulate (Rows x, int rows, int n, Rows sum) const noexcept;

    Kind kind = Kind::identity;

private:
    float alpha = 0.01f;       // LeakyReLU, single PReLU slope
    std::vector<float> slopes; // PReLU per channel
    float lo = -1.0f, hi = 1.0f, loSlope = 0.01f, hiSlope = 0.01f;
};

/** In-place tanh of n values on the widest kernels in use (the C library's otherwise). */
void tanhInPlace (float* v, int n) noexcept;
/** In-place 1 / (1 + exp (-v)) of n values on the widest kernels in use. */
void sigmoidInPlace (float* v, int n) noexcept;

/** The vector kernels in use, or null on the baseline. Models that choose a kernel of their
    own ask at load time. */
const WideKernels* wideKernelsInUse() noexcept;

/** The kernel sets: the portable baseline and the vector kernels of each instruction set. */
enum class KernelSet
{
    baseline,
    avx2,   ///< AVX2 + FMA
    avx512, ///< AVX-512 F/DQ/VL with the AVX2 set
};

/** The kernel set models start with: the one QM_NAM_KERNELS names ("baseline", "avx2" or
    "avx512", read once at start-up, so that every set can be measured on one machine), or
    the widest this CPU runs when it is unset, names no set or names one the CPU cannot run. */
KernelSet startingKernelSet (const char* asked) noexcept;

/** The kernel sets this CPU runs, the baseline first and the widest (the default) last. */
std::vector<KernelSet> availableKernelSets();
/** The kernel set in use. */
KernelSet kernelSet() noexcept;
/** A name for messages and test traces ("baseline", "AVX2", "AVX-512"). */
const char* kernelSetName (KernelSet set) noexcept;
/** Chooses the kernel set that models made from now on use; returns false, changing
    nothing, when this CPU cannot run it. For tests and benchmarks that compare the sets:
    call it before any model is loaded or processed, never while one plays. */
bool useKernelSet (KernelSet set) noexcept;

/** Checked reads of configuration values; errors name the key. */
namespace cfg
{
const nlohmann::json& member (const nlohmann::json& obj, const char* key, const std::string& where);
bool has (const nlohmann::json& obj, const char* key);
int integer (const nlohmann::json& v, const std::string& what);
int integerAt (const nlohmann::json& obj, const char* key, const std::string& where);
int integerOr (const nlohmann::json& obj, const char* key, int fallback, const std::string& where);
int positiveAt (const nlohmann::json& obj, const char* key, const std::string& where);
int positiveOr (const nlohmann::json& obj, const char* key, int fallback, const std::string& where);
bool boolean (const nlohmann::json& v, const std::string& what);
bool booleanAt (const nlohmann::json& obj, const char* key, const std::string& where);
double number (const nlohmann::json& v, const std::string& what);
std::vector<int> integers (const nlohmann::json& v, const std::string& what);
[[noreturn]] void fail (const std::string& message);
} // namespace cfg
} // namespace nam::detail
