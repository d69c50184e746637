#pragma once

// Vector kernels written once over a lane type and compiled per instruction set, each in
// its own translation unit with its own flags (WideAvx2.cpp, WideAvx512.cpp). Only plain
// pointers cross this boundary, so no inline library code is compiled with wider flags
// than the baseline. Internal to the model layer.

namespace nam::detail
{
/** `count` input rows of a matrix product, row i at data + i * stride. */
struct RowSpan
{
    const float* data;
    long stride;
    int count;
};

/** Rows of the next tile of the vector matrix kernel when `remaining` output rows are left:
    six where possible, and never a tail of one or two rows when four can avoid it (16 rows
    are 6 + 6 + 4, 8 are 4 + 4). Weights are tiled to match. Internal linkage: the copies
    compiled with wider flags are never shared with the baseline. */
static constexpr int gemmTileRows (int remaining) noexcept
{
    return remaining == 6 || remaining >= 10 ? 6 : remaining >= 7 ? 4
                                                                  : remaining;
}

/** One layer of an LSTM stack as the fixed-size kernels read it. Gates i, f, g, o each take
    a block of `gateFloats` floats (the hidden size padded to whole vectors with zeros). */
struct LstmLayerPack
{
    const float* weights; ///< (inputs + hidden) columns, each the four gate blocks in order
    const float* bias;    ///< the four gate blocks
    float* h;             ///< hidden state, one gate block (padding stays 0)
    float* c;             ///< cell state, one gate block (padding stays 0)
    int inputs;           ///< input columns: the model's inputs for the first layer, else hidden
};

/** A whole LSTM stack and its dense head. */
struct LstmPack
{
    const LstmLayerPack* layers;
    int outputs;              ///< output channels
    const float* headWeights; ///< one gate block per output
    const float* headBias;    ///< one per output
};

/** Plays n frames through an LSTM stack with its state kept in registers for the block. */
using LstmKernel = void (*) (const LstmPack& pack, const float* const* input, float* const* output, int n);

/** The vector kernels of one instruction set. */
struct WideKernels
{
    /** Y[r][0:n] = addend[r] + bias[r] + sum_j W[r][j] X[j][0:n] for r < rows, where X is the
        spans' rows in order and W is tiled (see tileWeights); row r of Y is at Y + r * yStride,
        of the addend at addend + r * addStride. Bias and addend may be null; the addend may
        be Y itself. Needs numSpans >= 1 and every span's count >= 1. */
    void (*gemm) (const float* tiledW, int rows, const RowSpan* spans, int numSpans, const float* bias, const float* addend,
                  long addStride, float* Y, long yStride, int n);
    /** In-place tanh, accurate to a few float ulps. */
    void (*tanh) (float* v, int n);
    /** v = tanh (v) in place, then sum += v, over rows of n frames (rows of v vStride floats
        apart, of sum sumStride apart). */
    void (*tanhAccumulate) (float* v, long vStride, float* sum, long sumStride, int rows, int n);
    /** In-place 1 / (1 + exp (-v)), accurate to a few float ulps. */
    void (*sigmoid) (float* v, int n);
    /** In-place v / (1 + exp (-v)). */
    void (*silu) (float* v, int n);
    /** The fixed-size LSTM kernel for this hidden size and number of layers, or null (the
        general path then plays the model); writes the floats per vector of the kernel, to
        a multiple of which its gate blocks are padded. */
    LstmKernel (*lstmKernel) (int hidden, int layers, int* width);
};

const WideKernels* avx2Kernels();   // AVX2 + FMA
const WideKernels* avx512Kernels(); // AVX-512 F/DQ/VL (+ the AVX2 set)
} // namespace nam::detail

#ifdef QM_NAM_WIDE_IMPLEMENTATION
// Included once by each per-instruction-set file after it defines `struct Lanes`.
namespace nam::detail
{
namespace
{
using V = Lanes::V;
constexpr int L = Lanes::width;

inline V expLanes (V x)
{
    // exp by range reduction to [-ln2/2, ln2/2] and a degree-6 polynomial (about 1 ulp).
    x = Lanes::min (Lanes::max (x, Lanes::set (-87.3f)), Lanes::set (88.3f));
    const V n = Lanes::roundNearest (Lanes::mul (x, Lanes::set (1.44269504088896341f)));
    x = Lanes::fnmadd (n, Lanes::set (0.693359375f), x);
    x = Lanes::fnmadd (n, Lanes::set (-2.12194440e-4f), x);
    V p = Lanes::set (1.9875691500e-4f);
    p = Lanes::fmadd (p, x, Lanes::set (1.3981999507e-3f));
    p = Lanes::fmadd (p, x, Lanes::set (8.3334519073e-3f));
    p = Lanes::fmadd (p, x, Lanes::set (4.1665795894e-2f));
    p = Lanes::fmadd (p, x, Lanes::set (1.6666665459e-1f));
    p = Lanes::fmadd (p, x, Lanes::set (5.0000001201e-1f));
    p = Lanes::fmadd (p, Lanes::mul (x, x), Lanes::add (x, Lanes::set (1.0f)));
    return Lanes::mul (p, Lanes::pow2 (n));
}

inline V tanhLanes (V x)
{
    // An odd rational minimax fit x P(x^2) / Q(x^2) (degrees 5 and 3 in x^2) on [0, 8.5]:
    // relative error below 3.6e-8 before rounding, about 2.4 float ulps at 1 after it, as
    // close in float as a fit of higher degree and a tenth cheaper. Beyond 8.5 tanh is 1 to
    // within that. Odd in x, so negative arguments need no sign handling.
    x = Lanes::min (Lanes::max (x, Lanes::set (-8.5f)), Lanes::set (8.5f));
    const V z = Lanes::mul (x, x);
    V p = Lanes::set (2.0896427784868776e-11f);
    p = Lanes::fmadd (p, z, Lanes::set (-1.3790991163674775e-08f));
    p = Lanes::fmadd (p, z, Lanes::set (9.599466477240535e-06f));
    p = Lanes::fmadd (p, z, Lanes::set (2.9568530315976726e-03f));
    p = Lanes::fmadd (p, z, Lanes::set (1.295273127869567e-01f));
    p = Lanes::fmadd (p, z, Lanes::set (1.0f));
    V q = Lanes::set (2.3310468173799728e-04f);
    q = Lanes::fmadd (q, z, Lanes::set (2.391068649292631e-02f));
    q = Lanes::fmadd (q, z, Lanes::set (4.6286044519969577e-01f));
    q = Lanes::fmadd (q, z, Lanes::set (1.0f));
    // A true division: measured faster here than a refined reciprocal estimate, and exact.
    return Lanes::div (Lanes::mul (x, p), q);
}

inline V sigmoidLanes (V x)
{
    const V one = Lanes::set (1.0f);
    return Lanes::div (one, Lanes::add (one, expLanes (Lanes::sub (Lanes::set (0.0f), x))));
}

template <typename F>
inline void mapInPlace (float* v, int n, F f)
{
    int t = 0;
    for (; t + L <= n; t += L)
        Lanes::store (v + t, f (Lanes::load (v + t)));
    if (t < n)
        Lanes::storePart (v + t, f (Lanes::loadPart (v + t, n - t)), n - t);
}

void tanhWide (float* v, int n) { mapInPlace (v, n, tanhLanes); }
void tanhAccumulateWide (float* v, long vStride, float* sum, long sumStride, int rows, int n)
{
    for (int r = 0; r < rows; ++r, v += vStride, sum += sumStride)
    {
        int t = 0;
        for (; t + L <= n; t += L)
        {
            const V y = tanhLanes (Lanes::load (v + t));
            Lanes::store (v + t, y);
            Lanes::store (sum + t, Lanes::add (Lanes::load (sum + t), y));
        }
        if (t < n)
        {
            const int m = n - t;
            const V y = tanhLanes (Lanes::loadPart (v + t, m));
            Lanes::storePart (v + t, y, m);
            Lanes::storePart (sum + t, Lanes::add (Lanes::loadPart (sum + t, m), y), m);
        }
    }
}
void sigmoidWide (float* v, int n) { mapInPlace (v, n, sigmoidLanes); }
void siluWide (float* v, int n)
{
    mapInPlace (v, n, [] (V x) { return Lanes::mul (x, sigmoidLanes (x)); });
}

// R output rows by C vectors of frames, accumulated over every input row in registers. The
// tile's weights are column by column, R per input row, so one pointer walks them. Whether
// there is a bias or an addend is fixed at compile time: a run-time test in the set-up made
// the compiler keep the accumulators on the stack across the loop.
template <int R, int C, bool Part, bool Bias, bool Add>
inline void gemmTile (const float* w, const RowSpan* spans, int numSpans, const float* bias, const float* addend, long addStride,
                      float* Y, long yStride, int t, int part)
{
    V acc[R][C];
    for (int r = 0; r < R; ++r)
    {
        const V b = Bias ? Lanes::set (bias[r]) : Lanes::set (0.0f);
        for (int c = 0; c < C; ++c)
        {
            if constexpr (Add)
            {
                const float* a = addend + r * addStride + t + c * L;
                acc[r][c] = Lanes::add (Part ? Lanes::loadPart (a, part) : Lanes::load (a), b);
            }
            else
                acc[r][c] = b;
        }
    }
    // Every span has at least one row and there is at least one span: loops that run at least
    // once let the compiler keep the accumulators in registers throughout.
    const RowSpan* span = spans;
    do
    {
        const float* x = span->data + t;
        const long stride = span->stride;
        int j = span->count;
        do
        {
            V xv[C];
            for (int c = 0; c < C; ++c)
                xv[c] = Part ? Lanes::loadPart (x + c * L, part) : Lanes::load (x + c * L);
            for (int r = 0; r < R; ++r)
            {
                const V wv = Lanes::set (w[r]);
                for (int c = 0; c < C; ++c)
                    acc[r][c] = Lanes::fmadd (wv, xv[c], acc[r][c]);
            }
            x += stride;
            w += R;
        } while (--j > 0);
    } while (++span != spans + numSpans);
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c)
        {
            float* y = Y + r * yStride + t + c * L;
            if (Part)
                Lanes::storePart (y, acc[r][c], part);
            else
                Lanes::store (y, acc[r][c]);
        }
}

// One tile of R rows over the frames [t, end): as many vectors of frames per step as
// registers allow (six rows take two, fewer rows three), then single vectors, then a part.
template <int R, bool Bias, bool Add>
inline void gemmRows (const float* w, const RowSpan* spans, int numSpans, const float* bias, const float* addend, long addStride,
                      float* Y, long yStride, int t, int end)
{
    constexpr int C = (R >= 5 ? 2 : 3) < Lanes::tileVectors ? (R >= 5 ? 2 : 3) : Lanes::tileVectors;
    for (; t + C * L <= end; t += C * L)
        gemmTile<R, C, false, Bias, Add> (w, spans, numSpans, bias, addend, addStride, Y, yStride, t, 0);
    if constexpr (C > 2)
        for (; t + 2 * L <= end; t += 2 * L)
            gemmTile<R, 2, false, Bias, Add> (w, spans, numSpans, bias, addend, addStride, Y, yStride, t, 0);
    if constexpr (C > 1)
        for (; t + L <= end; t += L)
            gemmTile<R, 1, false, Bias, Add> (w, spans, numSpans, bias, addend, addStride, Y, yStride, t, 0);
    if (t < end)
        gemmTile<R, 1, true, Bias, Add> (w, spans, numSpans, bias, addend, addStride, Y, yStride, t, end - t);
}

template <bool Bias, bool Add>
void gemmWith (const float* W, int rows, const RowSpan* spans, int numSpans, const float* bias, const float* addend, long addStride,
               float* Y, long yStride, int n)
{
    int J = 0;
    for (int s = 0; s < numSpans; ++s)
        J += spans[s].count;
    // All output rows for one stretch of six vectors of frames, then the next: the stretch of
    // every input row stays in the first-level cache while the rows are swept.
    constexpr int stretch = 6 * L;
    // The tile of R rows from row r over the frames [t, end).
    const auto tile = [&]<int R> (int r, int t, int end) {
        gemmRows<R, Bias, Add> (W + (long) r * J, spans, numSpans, Bias ? bias + r : nullptr, Add ? addend + r * addStride : nullptr,
                                addStride, Y + r * yStride, yStride, t, end);
    };
    for (int t = 0; t < n; t += stretch)
    {
        const int end = n < t + stretch ? n : t + stretch;
        // The widths of trained captures' layers as fixed sequences of tiles, with no jump
        // through a table per tile (the weights are tiled by the same rule).
        static_assert (gemmTileRows (16) == 6 && gemmTileRows (10) == 6 && gemmTileRows (4) == 4 && gemmTileRows (8) == 4);
        if (rows == 16)
        {
            tile.template operator()<6> (0, t, end);
            tile.template operator()<6> (6, t, end);
            tile.template operator()<4> (12, t, end);
            continue;
        }
        if (rows == 8)
        {
            tile.template operator()<4> (0, t, end);
            tile.template operator()<4> (4, t, end);
            continue;
        }
        for (int r = 0; r < rows;)
        {
            const int R = gemmTileRows (rows - r);
            switch (R)
            {
                case 6: tile.template operator()<6> (r, t, end); break;
                case 5: tile.template operator()<5> (r, t, end); break;
                case 4: tile.template operator()<4> (r, t, end); break;
                case 3: tile.template operator()<3> (r, t, end); break;
                case 2: tile.template operator()<2> (r, t, end); break;
                default: tile.template operator()<1> (r, t, end); break;
            }
            r += R;
        }
    }
}

void gemmWide (const float* W, int rows, const RowSpan* spans, int numSpans, const float* bias, const float* addend, long addStride,
               float* Y, long yStride, int n)
{
    if (bias)
        (addend ? gemmWith<true, true> : gemmWith<true, false>) (W, rows, spans, numSpans, bias, addend, addStride, Y, yStride, n);
    else
        (addend ? gemmWith<false, true> : gemmWith<false, false>) (W, rows, spans, numSpans, bias, addend, addStride, Y, yStride, n);
}

// ---------------------------------------------------------------------------------------
// LSTM stacks of fixed size. Per frame and layer: the gate pre-activations of all four gates
// as NV vectors each, summed over the input and hidden columns in S interleaved partial sums
// (a short dependency chain: the recurrence is latency-bound), the activations on registers,
// and the cell state held in registers across the whole block. Frames of the next layer and
// the next frame of this one overlap in the processor where the data allows.

// tanhLanes for the recurrence, whose every step waits on two of them: the polynomials by
// Estrin's scheme (a dependency chain of four operations, not seven) and the division as a
// reciprocal estimate with one Newton step (within an ulp or two of it).
template <typename Ln>
inline typename Ln::V tanhShortChain (typename Ln::V x)
{
    using Vec = typename Ln::V;
    x = Ln::min (Ln::max (x, Ln::set (-8.5f)), Ln::set (8.5f));
    const Vec z = Ln::mul (x, x);
    const Vec z2 = Ln::mul (z, z);
    const Vec z4 = Ln::mul (z2, z2);
    const Vec p01 = Ln::fmadd (Ln::set (1.310478002e-01f), z, Ln::set (1.0f));
    const Vec p23 = Ln::fmadd (Ln::set (1.140242330e-05f), z, Ln::set (3.127270844e-03f));
    const Vec p45 = Ln::fmadd (Ln::set (5.802821765e-11f), z, Ln::set (-2.126562570e-08f));
    const Vec p456 = Ln::fmadd (Ln::set (-9.914251630e-14f), z2, p45);
    const Vec p = Ln::fmadd (p456, z4, Ln::fmadd (p23, z2, p01));
    const Vec q01 = Ln::fmadd (Ln::set (4.643810987e-01f), z, Ln::set (1.0f));
    const Vec q23 = Ln::fmadd (Ln::set (2.580325818e-04f), z, Ln::set (2.458769269e-02f));
    const Vec q = Ln::fmadd (q23, z2, q01);
    Vec r = Ln::reciprocal (q);
    r = Ln::fmadd (r, Ln::fnmadd (q, r, Ln::set (1.0f)), r);
    return Ln::mul (Ln::mul (x, p), r);
}

// 1 / (1 + exp (-2 y)) = (1 + tanh (y)) / 2: the weights of the sigmoid gates are stored
// halved (exact in binary), so their pre-activations arrive as y = x / 2.
template <typename Ln>
inline typename Ln::V sigmoidOfHalf (typename Ln::V y)
{
    using Vec = typename Ln::V;
    const Vec half = Ln::set (0.5f);
    return Ln::fmadd (half, tanhShortChain<Ln> (y), half);
}

template <typename Ln, int H, int Layers>
void lstmFixed (const LstmPack& pack, const float* const* input, float* const* output, int n)
{
    using Vec = typename Ln::V;
    constexpr int W = Ln::width;
    constexpr int NV = (H + W - 1) / W;
    constexpr int P = NV * W;
    // As many partial sums as the registers hold next to the cell states and temporaries.
    constexpr int budget = (Ln::registers - Layers * NV - 4) / (4 * NV);
    constexpr int S = budget >= 4 ? 4 : budget >= 2 ? 2
                                                    : 1;
    static_assert (H % S == 0, "the hidden columns split evenly over the partial sums");

    alignas (64) float h[Layers][P];
    Vec c[Layers][NV];
    const float* weights[Layers];
    const float* bias[Layers];
    for (int l = 0; l < Layers; ++l)
    {
        const auto& layer = pack.layers[l];
        for (int k = 0; k < P; ++k)
            h[l][k] = layer.h[k];
        for (int v = 0; v < NV; ++v)
            c[l][v] = Ln::load (layer.c + v * W);
        weights[l] = layer.weights;
        bias[l] = layer.bias;
    }
    const int inputs = pack.layers[0].inputs;
    const int outputs = pack.outputs;

    for (int t = 0; t < n; ++t)
    {
        // Unrolled, so that each layer's cell state stays in registers of its own.
#pragma GCC unroll 4
        for (int l = 0; l < Layers; ++l)
        {
            Vec acc[S][4][NV];
            for (int g = 0; g < 4; ++g)
                for (int v = 0; v < NV; ++v)
                {
                    acc[0][g][v] = Ln::load (bias[l] + g * P + v * W);
                    for (int s = 1; s < S; ++s)
                        acc[s][g][v] = Ln::set (0.0f);
                }
            const float* w = weights[l];
            // One column: its input value times the column's weights into partial sum s.
            auto column = [&] (Vec (&sum)[4][NV], float x) {
                const Vec xv = Ln::set (x);
#pragma GCC unroll 4
                for (int g = 0; g < 4; ++g)
#pragma GCC unroll 4
                    for (int v = 0; v < NV; ++v)
                        sum[g][v] = Ln::fmadd (Ln::load (w + g * P + v * W), xv, sum[g][v]);
                w += 4 * P;
            };
            if (l == 0)
            {
                // The model's inputs are known ahead of the recurrence: off its critical path.
                for (int j = 0; j < inputs; ++j)
                    column (acc[0], input[j][t]);
            }
            else
            {
#pragma GCC unroll 32
                for (int j = 0; j < H; j += S)
#pragma GCC unroll 4
                    for (int s = 0; s < S; ++s)
                        column (acc[s], h[l - 1][j + s]);
            }
#pragma GCC unroll 32
            for (int j = 0; j < H; j += S)
#pragma GCC unroll 4
                for (int s = 0; s < S; ++s)
                    column (acc[s], h[l][j + s]);
            for (int s = 1; s < S; ++s)
                for (int g = 0; g < 4; ++g)
                    for (int v = 0; v < NV; ++v)
                        acc[0][g][v] = Ln::add (acc[0][g][v], acc[s][g][v]);
            for (int v = 0; v < NV; ++v)
            {
                const Vec i = sigmoidOfHalf<Ln> (acc[0][0][v]);
                const Vec f = sigmoidOfHalf<Ln> (acc[0][1][v]);
                const Vec g = tanhShortChain<Ln> (acc[0][2][v]);
                const Vec o = sigmoidOfHalf<Ln> (acc[0][3][v]);
                c[l][v] = Ln::fmadd (f, c[l][v], Ln::mul (i, g));
                Ln::store (h[l] + v * W, Ln::mul (o, tanhShortChain<Ln> (c[l][v])));
            }
            // The next columns read the hidden state back one value at a time from this
            // line: one vector store, not a lane extraction per value.
            asm volatile(""
                         :
                         : "r"(&h[l][0])
                         : "memory");
        }
        for (int o = 0; o < outputs; ++o)
        {
            const float* hw = pack.headWeights + o * P;
            Vec y = Ln::mul (Ln::load (hw), Ln::load (h[Layers - 1]));
            for (int v = 1; v < NV; ++v)
                y = Ln::fmadd (Ln::load (hw + v * W), Ln::load (h[Layers - 1] + v * W), y);
            output[o][t] = Ln::sum (y) + pack.headBias[o];
        }
    }

    for (int l = 0; l < Layers; ++l)
    {
        for (int k = 0; k < P; ++k)
            pack.layers[l].h[k] = h[l][k];
        for (int v = 0; v < NV; ++v)
            Ln::store (pack.layers[l].c + v * W, c[l][v]);
    }
}

template <typename Ln, int H>
LstmKernel lstmOfLayers (int layers)
{
    switch (layers)
    {
        case 1: return lstmFixed<Ln, H, 1>;
        case 2: return lstmFixed<Ln, H, 2>;
        default: return nullptr;
    }
}

template <typename Ln>
LstmKernel lstmOfSize (int hidden, int layers)
{
    switch (hidden)
    {
        case 8: return lstmOfLayers<Ln, 8> (layers);
        case 12: return lstmOfLayers<Ln, 12> (layers);
        case 16: return lstmOfLayers<Ln, 16> (layers);
        case 20: return lstmOfLayers<Ln, 20> (layers);
        case 24: return lstmOfLayers<Ln, 24> (layers);
        case 32: return lstmOfLayers<Ln, 32> (layers);
        default: return nullptr;
    }
}

LstmKernel lstmKernelWide (int hidden, int layers, int* width)
{
#ifdef QM_NAM_NARROW_LANES
    // Narrower vectors of this set where they waste fewer lanes (8 hidden: one gate a vector
    // instead of half of one), with all of its registers.
    auto padded = [hidden] (int w) { return (hidden + w - 1) / w * w; };
    if (padded (NarrowLanes::width) < padded (L))
    {
        *width = NarrowLanes::width;
        return lstmOfSize<NarrowLanes> (hidden, layers);
    }
#endif
    *width = L;
    return lstmOfSize<Lanes> (hidden, layers);
}

const WideKernels wideKernels = { gemmWide, tanhWide, tanhAccumulateWide, sigmoidWide, siluWide, lstmKernelWide };
} // namespace
} // namespace nam::detail
#endif
