/*
 * Parses a WaveNet configuration, builds the model from a flat list of weights and plays it block
 * by block. parseWaveNet checks the shapes and the way the layer arrays chain, so that build and
 * the audio path can index rows without checking again. build then consumes the weights strictly
 * in order and prepares merged matrices where a layer's modulation allows it. During playback two
 * streams run through the arrays: the residual stream, passed from layer to layer, and the head
 * sum, to which each layer adds. The histories carry state between blocks and advance only once
 * their frames have been read.
 */
#include "capture/nam/Architectures.h"
#include "capture/nam/Core.h"

#include <algorithm>
#include <array>

namespace nam::detail
{
namespace
{
// The mode decides how many rows a layer's convolution produces. With none there are B rows; gated
// and blended need 2B, the signal in rows 0 to B-1 and its gate or blend weight in rows B to 2B-1.
enum class Gating
{
    none,
    gated,
    blended
};

// The eight modulation sites of a layer, in weight order.
enum FilmSite
{
    // These values index films, filmOn, filmKeys and the rows table in build, so a change of order
    // must be made in all of them. It would also change the order in which the modulation weights
    // are read.
    convPre,
    convPost,
    mixinPre,
    mixinPost,
    activationPre,
    activationPost,
    layer1x1Post,
    head1x1Post,
    // Not a site but their count; it must stay last, as it sizes the arrays and ends the loops
    // over the sites.
    filmSites
};
// The configuration keys, in the order of FilmSite, since parseArray looks up films[f] under
// filmKeys[f].
const char* const filmKeys[filmSites] = { "conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                                          "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film" };

// One site's settings as parseFilm returns them; the defaults describe a site that is switched
// off.
struct FilmSpec
{
    bool active = false, shift = true;
    int groups = 1;
};

// The settings that may differ between layers of one array. act2 works on the second half of the
// rows and is used only by the gated and blended modes.
struct LayerSpec
{
    int kernel = 1, dilation = 1;
    Gating mode = Gating::none;
    Activation act, act2;
};

// What the layers of one array have in common, plus one LayerSpec per entry of "dilations".
// parseArray fills it and build reads it without changing it, so one configuration can build
// several models.
struct ArraySpec
{
    int inputSize = 1, conditionSize = 1, channels = 1, bottleneck = 1;
    int headSize = 1, headKernel = 1;
    bool headBias = false;
    int groupsInput = 1, groupsMixin = 1;
    bool layer1x1 = true;
    int layer1x1Groups = 1;
    bool head1x1 = false;
    int head1x1Out = 0, head1x1Groups = 1;
    std::array<FilmSpec, filmSites> films;
    std::vector<LayerSpec> layers;

    // Rows of the head sum, that is the width of what each layer adds to it: the head1x1 output if
    // there is one, otherwise the activated bottleneck rows.
    int headInputs() const noexcept { return head1x1 ? head1x1Out : bottleneck; }
};

// A chain of convolutions after the last array, one per kernel. channels is the width between
// stages and outChannels the width after the last one.
struct PostHeadSpec
{
    int channels = 1, outChannels = 1;
    std::vector<int> kernels;
    Activation act;
};

// ---------------------------------------------------------------------------------------
/** Feature-wise modulation v = v * s[0:D] (+ s[D:2D]) with s = P (c) + b. */
struct Film
{
    bool active = false, shift = false;
    int D = 0;
    Pointwise map;
    Signal s;

    // An inactive site returns before touching the reader, because it has no weights in the list.
    // An active one maps the condition to D scale rows, followed by D offset rows when shift is
    // set: 8 modulated rows with shift need a map with 16 outputs.
    void read (WeightReader& r, const FilmSpec& spec, int conditionRows, int rows)
    {
        active = spec.active;
        if (! active)
            return;
        shift = spec.shift;
        D = rows;
        map.read (r, conditionRows, (shift ? 2 : 1) * rows, spec.groups, true);
    }

    // s exists only for active sites; modulate relies on it having been sized for at least n
    // frames.
    void resize (int maxFrames)
    {
        if (active)
            s.resize ((shift ? 2 : 1) * D, maxFrames);
    }

    void apply (Rows v, ConstRows c, int n) noexcept
    {
        if (active) // most sites of most captures are inactive: the test stays inline
            modulate (v, c, n);
    }

private:
    // Changes v in place. The scales and offsets are computed from c for the whole block first, so
    // each frame has its own pair. With D = 2 and shift, row 1 of v is multiplied by row 1 of s
    // and then gets row 3 added.
    void modulate (Rows v, ConstRows c, int n) noexcept
    {
        map.apply (c, s.rows(), n);
        for (int r = 0; r < D; ++r)
        {
            float* vr = v.row (r);
            const float* scale = s.row (r);
            if (shift)
            {
                const float* add = s.row (D + r);
                for (int t = 0; t < n; ++t)
                    vr[t] = vr[t] * scale[t] + add[t];
            }
            else
                for (int t = 0; t < n; ++t)
                    vr[t] *= scale[t];
        }
    }
};

// One dilated convolution layer with its history, weights and working signals. build fills it,
// then calls fuse and, for some first layers, fuseNarrow; resize must follow before process can
// run.
struct Layer
{
    // Row counts that build takes from the specification: C of the residual stream, B of the
    // activated signal, G of the convolution output (B or 2B), Dc of the condition and HO of the
    // head sum.
    int C = 0, B = 0, G = 0, Dc = 0, HO = 0;
    Gating mode = Gating::none;
    // Which modulation sites are active, beside the layer's other per-block facts: each
    // Film is a cache line or more away, and most sites of most captures are inactive.
    std::array<bool, filmSites> filmOn {};
    Activation act, act2;
    History convIn;
    Convolution conv;
    Pointwise mixin;
    bool hasLayer1x1 = false, hasHead1x1 = false;
    Pointwise layer1x1, head1x1;
    std::array<Film, filmSites> films;
    // Working signals overwritten within a block: the input mixin's output, a condition copy that
    // may be modulated, the blended result, the layer1x1 output and the head1x1 output. None of
    // them carries state to the next block.
    Signal mix, conditionCopy, blend, q, h;
    // Without modulation around them, the convolution and the input mixin run as one matrix
    // over the taps and the condition rows: z = [W_0 .. W_K-1 M] [x(t-(K-1)d) .. x(t) c].
    bool fused = false;
    // The merged matrix, row after row, and the same weights as arranged by tileWeights; gemm is
    // given both. They are copies, so a later change to conv or mixin would not reach them until
    // fuse runs again.
    std::vector<float> fusedW, fusedTiled;
    std::vector<RowSpan> fusedSpans;
    // Without a post-layer1x1 modulation, the layer1x1 output is added straight into r.
    bool directResidual = false;
    // The first layer of an array whose input has fewer rows than its channels: its input is
    // the rechannel map R of the array's input, so the fused matrix [W_0 R .. W_K-1 R M] runs
    // on the array's input instead (one row, not sixteen, per tap for a mono capture).
    std::vector<float> narrowW, narrowTiled;
    std::vector<RowSpan> narrowSpans;
    int narrowRows = 0;

    // Must run after conv, mixin and the films have been read, since it copies their weights and
    // flags. The filmOn flags are filled before the early return because process tests them in
    // layers that are not fused too.
    void fuse()
    {
        for (int f = 0; f < filmSites; ++f)
            filmOn[(std::size_t) f] = films[(std::size_t) f].active;
        // These three sites act on the convolution or the mixin term alone, which no longer exists
        // separately once both are one product. Modulation before the convolution does not prevent
        // merging, as it is applied to the history before the taps are read.
        fused = ! films[convPost].active && ! films[mixinPre].active && ! films[mixinPost].active;
        // An active layer1x1Post site rules out the direct path only in blended layers, because
        // process applies that site in no other mode.
        directResidual = hasLayer1x1 && ! (mode == Gating::blended && films[layer1x1Post].active);
        if (! fused)
            return;
        // Inputs per output row: C for each tap, then the condition rows. A kernel of 3 with 16
        // channels and one condition row gives 3 * 16 + 1 = 49.
        const int J = conv.kernel * C + Dc;
        fusedW.assign ((std::size_t) G * (std::size_t) J, 0.0f);
        for (int row = 0; row < G; ++row)
        {
            for (int j = 0; j < conv.kernel * C; ++j)
                fusedW[(std::size_t) (row * J + j)] = conv.packed[(std::size_t) (row * conv.kernel * C + j)];
            for (int i = 0; i < Dc; ++i)
                fusedW[(std::size_t) (row * J + conv.kernel * C + i)] = mixin.m.at (row, i);
        }
        fusedTiled = tileWeights (fusedW, G, J);
        // One span per tap and a last one for the condition. They are sized here so that process
        // only has to overwrite them.
        fusedSpans.assign ((std::size_t) conv.kernel + 1, RowSpan {});
    }

    /** Whether the taps may run on the array's input through R (C x in): a fused layer with
        no modulation before its convolution, and fewer input rows than channels. */
    bool narrows (const Matrix& R) const noexcept { return fused && ! films[convPre].active && R.cols < C && R.rows == C; }

    // Call it only after fuse and only when narrows (R) holds. Since the rechannel map has no
    // bias, W_k (R x) equals (W_k R) x and needs no extra constant. With a kernel of 3, 16
    // channels, one input row and one condition row, the 49 inputs per output row shrink to 3 * 1
    // + 1 = 4.
    void fuseNarrow (const Matrix& R)
    {
        const int K = conv.kernel, in = R.cols, J = K * in + Dc;
        narrowRows = in;
        narrowW.assign ((std::size_t) G * (std::size_t) J, 0.0f);
        for (int row = 0; row < G; ++row)
        {
            for (int k = 0; k < K; ++k)
                for (int i = 0; i < in; ++i)
                {
                    // The products are summed in double and rounded to float once, which keeps the
                    // rounding error of the merged weight small.
                    double sum = 0.0;
                    for (int ch = 0; ch < C; ++ch)
                        sum += (double) conv.packed[(std::size_t) (row * K * C + k * C + ch)] * (double) R.at (ch, i);
                    narrowW[(std::size_t) (row * J + k * in + i)] = (float) sum;
                }
            for (int i = 0; i < Dc; ++i)
                narrowW[(std::size_t) (row * J + K * in + i)] = mixin.m.at (row, i);
        }
        narrowTiled = tileWeights (narrowW, G, J);
        narrowSpans.assign ((std::size_t) K + 1, RowSpan {});
    }

    // Tests the compact flag before going to the Film itself; for an inactive site this leaves v
    // untouched.
    void modulate (FilmSite site, Rows v, ConstRows c, int n) noexcept
    {
        if (filmOn[(std::size_t) site])
            films[(std::size_t) site].apply (v, c, n);
    }

    // Must run before process, and again for a larger block size. Optional signals are sized only
    // where the layer's settings lead process to use them.
    void resize (int maxFrames)
    {
        convIn.resize (maxFrames);
        mix.resize (G, maxFrames);
        if (films[mixinPre].active)
            conditionCopy.resize (Dc, maxFrames);
        if (mode == Gating::blended)
            blend.resize (B, maxFrames);
        if (hasLayer1x1)
            q.resize (C, maxFrames);
        if (hasHead1x1)
            h.resize (HO, maxFrames);
        for (auto& f : films)
            f.resize (maxFrames);
    }

    /** One layer over n frames: rOut = rIn + the layer's residual, the head contribution
        added to A. rIn may be this layer's own history head (the previous layer wrote
        straight into it) unless the input is modulated; rOut may be rIn. Without `residual`
        (nothing reads the stream after this layer) rOut is left alone. z is scratch of G
        rows, shared by every layer of the model (one set of lines in the cache, not one a
        layer). */
    void process (ConstRows rIn, Rows rOut, ConstRows c, Rows A, Rows z, int n, const History* narrowIn, bool residual) noexcept
    {
        // The new frames go to the head of the history first, because the taps with no delay read
        // them from there. Modulation before the convolution therefore changes the stored frames,
        // and later blocks see the modulated values as their past.
        Rows a = convIn.head (n);
        copyRows (rIn, a, C, n);
        modulate (convPre, a, c, n);
        if (narrowIn != nullptr)
        {
            // Delays for a kernel of 3 and a dilation of 4 are 8, 4 and 0, matching the column
            // order of narrowW. The caller must already have written this block's input to the
            // head of narrowIn, or the last tap would read old frames.
            for (int k = 0; k < conv.kernel; ++k) // oldest tap first
                narrowSpans[(std::size_t) k] = spanOf (narrowIn->delayed ((conv.kernel - 1 - k) * conv.dilation), narrowRows);
            narrowSpans[(std::size_t) conv.kernel] = spanOf (c, Dc);
            // The convolution's bias is the only one needed, as the input mixin is read without a
            // bias.
            gemm (narrowW.data(), narrowTiled.data(), G, narrowSpans.data(), conv.kernel + 1, conv.bias.data(), {}, z, n);
        }
        else if (fused)
        {
            // Fills the first conv.kernel spans; the condition takes the one after them, in line
            // with the last Dc columns of fusedW.
            conv.tapSpans (convIn, fusedSpans.data());
            fusedSpans[(std::size_t) conv.kernel] = spanOf (c, Dc);
            gemm (fusedW.data(), fusedTiled.data(), G, fusedSpans.data(), conv.kernel + 1, conv.bias.data(), {}, z, n);
        }
        else
        {
            // With modulation between the two terms they are computed separately: convolution into
            // z, mixin into mix, each modulated on its own and only then summed.
            conv.apply (convIn, z, n);
            modulate (convPost, z, c, n);
            ConstRows cm = c;
            if (filmOn[mixinPre])
            {
                // c is shared by the layers that follow, so the modulated condition goes into a
                // copy. The scales are still derived from the unmodified c.
                copyRows (c, conditionCopy.rows(), Dc, n);
                modulate (mixinPre, conditionCopy.rows(), c, n);
                cm = conditionCopy.rows();
            }
            mixin.apply (cm, mix.rows(), n);
            modulate (mixinPost, mix.rows(), c, n);
            addRows (mix.rows(), z, G, n);
        }
        // Covers the G rows, so in gated and blended layers the gate or weight half is modulated
        // along with the signal.
        modulate (activationPre, z, c, n);

        Rows v = z;
        // The plain layer adds its activation straight to the head sum in the same pass.
        const bool headInActivation = mode == Gating::none && ! filmOn[activationPost] && ! hasHead1x1;
        switch (mode)
        {
            case Gating::none:
                if (headInActivation)
                    act.applyAccumulate (v, B, n, A);
                else
                    act.apply (v, B, n);
                break;
            case Gating::gated:
            {
                // Rows B to 2B-1 become the gate. Each half gets its own activation before the
                // product, which is left in the signal half.
                Rows gate = v.offset (B);
                act.apply (v, B, n);
                act2.apply (gate, B, n);
                for (int row = 0; row < B; ++row)
                {
                    float* x = v.row (row);
                    const float* g = gate.row (row);
                    for (int t = 0; t < n; ++t)
                        x[t] *= g[t];
                }
                break;
            }
            case Gating::blended:
            {
                // The raw rows are needed again for the mix, so the activation works on a copy in
                // blend. The weight moves each sample between the two: weight 0.25, activated 0.8
                // and raw 2.0 give 0.25 * 0.8 + 0.75 * 2.0 = 1.7.
                Rows raw = z, weight = z.offset (B);
                v = blend.rows();
                copyRows (raw, v, B, n);
                act.apply (v, B, n);
                act2.apply (weight, B, n);
                for (int row = 0; row < B; ++row)
                {
                    float* x = v.row (row);
                    const float* w = weight.row (row);
                    const float* z0 = raw.row (row);
                    for (int t = 0; t < n; ++t)
                        x[t] = w[t] * x[t] + (1.0f - w[t]) * z0[t];
                }
                break;
            }
        }
        modulate (activationPost, v, c, n);

        // The direct path adds the layer1x1 output to rIn on its way to rOut. The other path holds
        // it in q, because it has to be modulated before the addition.
        if (residual && directResidual)
            layer1x1.applyOnto (v, rIn, rOut, n);
        else if (residual && hasLayer1x1)
        {
            layer1x1.apply (v, q.rows(), n);
            // Applied only in blended layers, as the captures were trained.
            if (mode == Gating::blended)
                modulate (layer1x1Post, q.rows(), c, n);
        }
        // The head contribution is taken from the activated rows v, not from the residual stream.
        // Without a head1x1, HO equals B, so v can be added as it is; the plain case did this
        // during the activation.
        if (hasHead1x1)
        {
            head1x1.apply (v, h.rows(), n);
            modulate (head1x1Post, h.rows(), c, n);
            addRows (h.rows(), A, HO, n);
        }
        else if (! headInActivation)
            addRows (v, A, B, n);
        // Without a layer1x1 the residual stream passes to the next layer unchanged, and this
        // layer contributes to the head sum only.
        if (residual && ! directResidual)
        {
            copyRows (rIn, rOut, C, n);
            if (hasLayer1x1)
                addRows (q.rows(), rOut, C, n);
        }
        // Comes last, since advancing the history moves its head, and the taps above were
        // addressed relative to this block's head.
        convIn.commit (n);
    }
};

// A run of layers of equal width with a rechannel map in front and a head convolution behind.
// process leaves two results: r, the residual stream for the next array, and y, the head output
// that starts the next array's head sum.
struct LayerArray
{
    int in = 0, C = 0, HO = 0, headSize = 0;
    Pointwise rechannel;
    std::vector<Layer> layers;
    History headIn;
    Convolution head;
    Signal r, y;
    bool narrow = false; // the first layer's taps run on the input (see Layer::fuseNarrow)
    History narrowIn;

    void resize (int maxFrames)
    {
        r.resize (C, maxFrames);
        y.resize (headSize, maxFrames);
        headIn.resize (maxFrames);
        if (narrow)
            narrowIn.resize (maxFrames);
        for (auto& l : layers)
            l.resize (maxFrames);
    }

    // The histories are what outlives a block, so emptying them resets the array. The remaining
    // signals are written anew before they are read.
    void clear() noexcept
    {
        headIn.clear();
        if (narrow)
            narrowIn.clear();
        for (auto& l : layers)
            l.convIn.clear();
    }

    /** Without `residualOut` the stream after the last layer is not needed (the last array:
        only its head is played), and r is left alone. */
    void process (ConstRows x, const Signal* previousHead, ConstRows c, Rows z, int n, bool residualOut) noexcept
    {
        // The residual stream goes straight into the next layer's history where its input is
        // not modulated first; otherwise, and after the last layer, it is r.
        const auto target = [&] (std::size_t l) {
            return l < layers.size() && ! layers[l].filmOn[convPre] ? layers[l].convIn.head (n) : r.rows();
        };
        // The rechannel output lands directly where the first layer expects its input: in its
        // history, or in r when that layer modulates its input first.
        Rows rIn = target (0);
        rechannel.apply (x, rIn, n);
        // Has to happen before the first layer runs, which reads its taps from this history.
        if (narrow)
            copyRows (x, narrowIn.head (n), in, n);
        // The head sum is built in place in the head convolution's history. The layers only add to
        // it, so it must start from the previous array's head output or from zero; parseWaveNet
        // has checked that the previous output has HO rows.
        Rows A = headIn.head (n);
        if (previousHead)
            copyRows (previousHead->rows(), A, HO, n);
        else
            zeroRows (A, HO, n);
        for (std::size_t l = 0; l < layers.size(); ++l)
        {
            Rows rOut = target (l + 1);
            layers[l].process (rIn, rOut, c, A, z, n, l == 0 && narrow ? &narrowIn : nullptr, l + 1 < layers.size() || residualOut);
            rIn = rOut;
        }
        // Runs after the last layer has added its part. The two histories advance only now, as the
        // layers and the head read them relative to the current block.
        head.apply (headIn, y.rows(), n);
        headIn.commit (n);
        if (narrow)
            narrowIn.commit (n);
    }
};

// One convolution of the post-stack head with the history it reads. The activation is shared by
// the stages and is kept in the model.
struct PostHeadStage
{
    History input;
    Convolution conv;
};

// The playable model. It owns the arrays, the optional post-stack head and the optional condition
// model, and shares one scratch signal among the layers, which is possible because they run one
// after another.
class WaveNetModel final : public DSP
{
public:
    WaveNetModel (int in, int out, double rate, std::vector<LayerArray> arrays, std::vector<PostHeadStage> post,
                  Activation postAct, float scale, std::unique_ptr<DSP> condition)
        : DSP (in, out, rate), arrays_ (std::move (arrays)), post_ (std::move (post)), postAct_ (std::move (postAct)),
          headScale (scale), condition_ (std::move (condition))
    {
        // The stages run in series, so their lookbacks add up: the last output frame depends on
        // the sum of them. A condition model comes first in the chain, so its own prewarm count
        // replaces the starting value of 1.
        int p = condition_ ? condition_->prewarmSamples() : 1;
        for (const auto& a : arrays_)
        {
            for (const auto& l : a.layers)
                p += l.conv.lookback();
            p += a.head.lookback();
        }
        for (const auto& s : post_)
            p += s.conv.lookback();
        prewarm_ = p;
    }

    int prewarmSamples() const noexcept override { return prewarm_; }

protected:
    void prepareBuffers (int maxFrames) override
    {
        // Longer blocks run in stretches of at most maxStretchFrames: every layer's signals
        // then stay in the second-level cache. The output is the same, the model being causal.
        maxFrames = std::min (maxFrames, maxStretchFrames);
        stretch_ = maxFrames;
        input_.resize (numInputChannels(), maxFrames);
        // The shared scratch must hold the widest layer of any array. A plain layer with a
        // bottleneck of 16 needs 16 rows, a gated one with 12 needs 24, so the result would be 24.
        int rows = 1;
        for (auto& a : arrays_)
        {
            a.resize (maxFrames);
            for (const auto& l : a.layers)
                rows = std::max (rows, l.G);
        }
        scratch_.resize (rows, maxFrames);
        for (auto& s : post_)
            s.input.resize (maxFrames);
        if (! post_.empty())
            postOut_.resize (numOutputChannels(), maxFrames);
        // The condition model is prepared for the shortened block, as it is called once per
        // stretch. The row pointers are taken after the resize because they point into the storage
        // of conditionOut_.
        if (condition_)
        {
            DspAccess::prepare (*condition_, maxFrames);
            conditionOut_.resize (condition_->numOutputChannels(), maxFrames);
            conditionPtrs_.resize ((std::size_t) condition_->numOutputChannels());
            for (int ch = 0; ch < condition_->numOutputChannels(); ++ch)
                conditionPtrs_[(std::size_t) ch] = conditionOut_.row (ch);
        }
    }

    void clearState() noexcept override
    {
        for (auto& a : arrays_)
            a.clear();
        for (auto& s : post_)
            s.input.clear();
        // The condition model has histories of its own; left uncleared, it would carry old signal
        // into the first blocks after a reset.
        if (condition_)
            DspAccess::clearState (*condition_);
    }

    void processBlock (const float* const* input, float* const* output, int n) noexcept override
    {
        if (n <= stretch_)
        {
            processStretch (input, output, n);
            return;
        }
        // The fixed size is enough for the outputs because parseWaveNet limits the output channels
        // to maxModelChannels. With a stretch of 256, a block of 600 frames runs as 256, 256 and
        // 88.
        const float* in[maxModelChannels];
        float* out[maxModelChannels];
        for (int start = 0; start < n; start += stretch_)
        {
            for (int ch = 0; ch < numInputChannels(); ++ch)
                in[ch] = input[ch] + start;
            for (int ch = 0; ch < numOutputChannels(); ++ch)
                out[ch] = output[ch] + start;
            processStretch (in, out, std::min (stretch_, n - start));
        }
    }

private:
    static constexpr int maxStretchFrames = 256;

    // Runs at most stretch_ frames through the whole model. The output is written at the very end,
    // after the input has been read for the stretch.
    void processStretch (const float* const* input, float* const* output, int n) noexcept
    {
        for (int ch = 0; ch < numInputChannels(); ++ch)
            std::copy (input[ch], input[ch] + n, input_.row (ch));
        // Without a condition model, the layers are conditioned on the model's own input.
        ConstRows c = input_.rows();
        if (condition_)
        {
            DspAccess::processBlock (*condition_, input, conditionPtrs_.data(), n);
            c = conditionOut_.rows();
        }
        const Signal* previousHead = nullptr;
        ConstRows x = input_.rows();
        // Each array after the first takes the residual stream of the one before as input and its
        // head output as the start of its head sum. The last array is told to skip its final
        // residual, since only its head output is used below.
        for (auto& a : arrays_)
        {
            a.process (x, previousHead, c, scratch_.rows(), n, &a != &arrays_.back());
            previousHead = &a.y;
            x = a.r.rows();
        }
        const Signal& Y = arrays_.back().y;
        if (post_.empty())
        {
            for (int ch = 0; ch < numOutputChannels(); ++ch)
            {
                const float* src = Y.rows().row (ch);
                for (int t = 0; t < n; ++t)
                    output[ch][t] = headScale * src[t];
            }
            return;
        }
        // Post-stack head: activation, then convolution, per stage; the scale comes first.
        ConstRows stageIn = Y.rows();
        // The head scale is applied once, before the first activation. That position matters
        // because the activation need not be linear; later stages multiply by 1.
        float scale = headScale;
        for (std::size_t j = 0; j < post_.size(); ++j)
        {
            auto& s = post_[j];
            Rows h = s.input.head (n);
            for (int row = 0; row < s.conv.in; ++row)
            {
                const float* src = stageIn.row (row);
                float* dst = h.row (row);
                for (int t = 0; t < n; ++t)
                    dst[t] = scale * src[t];
            }
            scale = 1.0f;
            postAct_.apply (h, s.conv.in, n);
            // Each convolution writes straight into the next stage's history, so that stage finds
            // its input already in place and activates it there.
            Rows outRows = j + 1 < post_.size() ? post_[j + 1].input.head (n) : postOut_.rows();
            s.conv.apply (s.input, outRows, n);
            stageIn = outRows;
        }
        // Advancing the histories waits until the loop has ended, because the head of a stage's
        // history is taken twice: when the previous stage fills it and when the stage itself runs.
        for (auto& s : post_)
            s.input.commit (n);
        for (int ch = 0; ch < numOutputChannels(); ++ch)
            std::copy (postOut_.row (ch), postOut_.row (ch) + n, output[ch]);
    }

    std::vector<LayerArray> arrays_;
    std::vector<PostHeadStage> post_;
    Activation postAct_;
    float headScale;
    std::unique_ptr<DSP> condition_;
    Signal input_, conditionOut_, postOut_, scratch_;
    std::vector<float*> conditionPtrs_;
    int prewarm_ = 1;
    int stretch_ = 1;
};

// ---------------------------------------------------------------------------------------
struct WaveNetConfig final : ModelConfig
{
    int inChannels = 1;
    std::vector<ArraySpec> arrays;
    std::optional<PostHeadSpec> postHead;
    // Holds the condition model's document rather than a built model, so that each build loads a
    // separate instance and no two models share its state.
    std::shared_ptr<const nlohmann::json> conditionDocument;

    const std::string& architecture() const noexcept override
    {
        static const std::string name = "WaveNet";
        return name;
    }

    // Without a post-stack head, this reads the last array, so arrays must not be empty;
    // parseWaveNet refuses such a configuration.
    int outChannels() const noexcept { return postHead ? postHead->outChannels : arrays.back().headSize; }

    // The order of the reads is the format of the weight list. Per array: the rechannel map, then
    // for each layer the convolution, the mixin, the optional layer1x1 and head1x1 and the active
    // modulation sites, then the head convolution. The post-stack stages and the head scale
    // follow. A moved read would give later parts the wrong numbers even when the total count
    // still fits.
    std::unique_ptr<DSP> build (std::vector<float> weights, double rate) const override
    {
        std::unique_ptr<DSP> condition;
        if (conditionDocument)
            condition = loadModel (*conditionDocument);

        WeightReader r (weights);
        // Running total of history samples, channels times lookback, checked after each addition.
        // It is kept in double so that large products cannot overflow an int.
        double state = 0.0;
        std::vector<LayerArray> runtime;
        runtime.reserve (arrays.size());
        for (const auto& spec : arrays)
        {
            LayerArray a;
            a.in = spec.inputSize;
            a.C = spec.channels;
            a.HO = spec.headInputs();
            a.headSize = spec.headSize;
            a.rechannel.read (r, spec.inputSize, spec.channels, 1, false);
            const int B = spec.bottleneck, C = spec.channels, Dc = spec.conditionSize;
            for (const auto& ls : spec.layers)
            {
                Layer l;
                l.C = C;
                l.B = B;
                l.G = (ls.mode == Gating::none ? 1 : 2) * B;
                l.Dc = Dc;
                l.HO = a.HO;
                l.mode = ls.mode;
                l.act = ls.act;
                l.act2 = ls.act2;
                l.conv.read (r, C, l.G, ls.kernel, ls.dilation, spec.groupsInput, true);
                l.convIn.configure (C, l.conv.lookback());
                state += (double) C * l.conv.lookback();
                checkStateSize (state);
                l.mixin.read (r, Dc, l.G, spec.groupsMixin, false);
                l.hasLayer1x1 = spec.layer1x1;
                if (spec.layer1x1)
                    l.layer1x1.read (r, B, C, spec.layer1x1Groups, true);
                l.hasHead1x1 = spec.head1x1;
                if (spec.head1x1)
                    l.head1x1.read (r, B, spec.head1x1Out, spec.head1x1Groups, true);
                // Rows modulated at each site, in FilmSite order. For a gated layer with 16
                // channels, a bottleneck of 8 and one condition row the list starts 16, 16, 1, 16,
                // 16, 8, 16. The 0 without a head1x1 is never used, as parseArray refuses that
                // site when it is active.
                const int rows[filmSites] = { C, l.G, Dc, l.G, l.G, B, C, spec.head1x1 ? spec.head1x1Out : 0 };
                for (int f = 0; f < filmSites; ++f)
                    l.films[(std::size_t) f].read (r, spec.films[(std::size_t) f], Dc, rows[f]);
                // Needs the modulation flags read just above, and must come before the narrows
                // test below, which looks at fused.
                l.fuse();
                a.layers.push_back (std::move (l));
            }
            // Only the first layer qualifies, since its input alone is a plain linear map of the
            // array's input. The input history gets the lookback of that layer's convolution,
            // because the same taps are read from it.
            if (! a.layers.empty() && a.layers[0].narrows (a.rechannel.m))
            {
                a.narrow = true;
                a.layers[0].fuseNarrow (a.rechannel.m);
                a.narrowIn.configure (a.in, a.layers[0].conv.lookback());
                state += (double) a.in * a.layers[0].conv.lookback();
                checkStateSize (state);
            }
            a.head.read (r, a.HO, spec.headSize, spec.headKernel, 1, 1, spec.headBias);
            a.headIn.configure (a.HO, a.head.lookback());
            runtime.push_back (std::move (a));
        }
        std::vector<PostHeadStage> post;
        Activation postAct;
        if (postHead)
        {
            postAct = postHead->act;
            int cin = arrays.back().headSize;
            for (std::size_t j = 0; j < postHead->kernels.size(); ++j)
            {
                // Inner stages end in channels, the last one in outChannels. Three kernels with a
                // head size of 1, 8 channels and 1 output channel give 1 to 8, 8 to 8 and 8 to 1.
                const int cout = j + 1 < postHead->kernels.size() ? postHead->channels : postHead->outChannels;
                PostHeadStage s;
                s.conv.read (r, cin, cout, postHead->kernels[j], 1, 1, true);
                s.input.configure (cin, s.conv.lookback());
                post.push_back (std::move (s));
                cin = cout;
            }
        }
        const float scale = r.next(); // the head scale is the last weight
        r.finish();
        return std::make_unique<WaveNetModel> (inChannels, outChannels(), rate, std::move (runtime), std::move (post),
                                               std::move (postAct), scale, std::move (condition));
    }
};

// Other strings are refused rather than treated as none. The function ends on cfg::fail, which
// therefore must not return.
Gating parseGating (const nlohmann::json& v, const std::string& where)
{
    if (! v.is_string())
        cfg::fail (where + " must be \"none\", \"gated\" or \"blended\"");
    const auto s = v.get<std::string>();
    if (s == "none") return Gating::none;
    if (s == "gated") return Gating::gated;
    if (s == "blended") return Gating::blended;
    cfg::fail ("Invalid gating_mode: " + s);
}

// A missing key or a plain false leaves the site inactive. An object switches it on unless it says
// "active": false, with shift on and one group by default.
FilmSpec parseFilm (const nlohmann::json& layer, const char* key, const std::string& where)
{
    FilmSpec f;
    if (! layer.contains (key))
        return f;
    const auto& v = layer[key];
    if (v.is_boolean() && ! v.get<bool>())
        return f;
    if (! v.is_object())
        cfg::fail (where + "." + key + " must be false or an object");
    const std::string w = where + "." + key;
    f.active = cfg::has (v, "active") ? cfg::booleanAt (v, "active", w) : true;
    f.shift = cfg::has (v, "shift") ? cfg::booleanAt (v, "shift", w) : true;
    f.groups = cfg::positiveOr (v, "groups", 1, w);
    return f;
}

constexpr int maxWidth = 1024; // channels of any stage; far above any trained capture

// Reads a positive width and refuses values above maxWidth, so a damaged document cannot ask for
// huge matrices.
int widthAt (const nlohmann::json& obj, const char* key, const std::string& where)
{
    const int v = cfg::positiveAt (obj, key, where);
    if (v > maxWidth)
        cfg::fail (where + "." + key + " is above " + std::to_string (maxWidth));
    return v;
}

/** Reads one layer-array object; slimmable is set when the array asks for channel slicing. */
ArraySpec parseArray (const nlohmann::json& j, const std::string& where, bool& slimmable)
{
    if (! j.is_object())
        cfg::fail (where + " must be an object");
    ArraySpec a;
    a.inputSize = widthAt (j, "input_size", where);
    a.conditionSize = widthAt (j, "condition_size", where);
    a.channels = widthAt (j, "channels", where);
    a.bottleneck = cfg::has (j, "bottleneck") ? widthAt (j, "bottleneck", where) : a.channels;

    // The number of dilations sets the number of layers. Lists given for kernels, activations or
    // gating modes must have the same length, while a single value applies to each layer.
    const auto dilations = cfg::integers (cfg::member (j, "dilations", where), where + ".dilations");
    if (dilations.empty())
        cfg::fail (where + ".dilations must not be empty");
    const std::size_t L = dilations.size();

    const bool hasK = j.contains ("kernel_size"), hasKs = j.contains ("kernel_sizes");
    if (hasK && hasKs)
        cfg::fail (where + ": only one of kernel_size (int) or kernel_sizes (array) may be provided");
    if (! hasK && ! hasKs)
        cfg::fail (where + ": one of kernel_size (int) or kernel_sizes (array) is required");
    std::vector<int> kernels;
    if (hasK)
        kernels.assign (L, cfg::integerAt (j, "kernel_size", where));
    else
    {
        kernels = cfg::integers (j["kernel_sizes"], where + ".kernel_sizes");
        if (kernels.size() != L)
            cfg::fail (where + ": kernel_sizes has " + std::to_string (kernels.size()) + " entries for "
                       + std::to_string (L) + " dilations");
    }

    const auto& actJson = cfg::member (j, "activation", where);
    std::vector<Activation> acts;
    if (actJson.is_array())
    {
        if (actJson.size() != L)
            cfg::fail (where + ": activation array size (" + std::to_string (actJson.size())
                       + ") must match dilations size (" + std::to_string (L) + ")");
        for (std::size_t i = 0; i < L; ++i)
            acts.push_back (Activation::parse (actJson[i], where + ".activation[" + std::to_string (i) + "]"));
    }
    else
        acts.assign (L, Activation::parse (actJson, where + ".activation"));

    // Layers are plain unless told otherwise, and a gate without its own activation uses the
    // sigmoid.
    std::vector<Gating> modes (L, Gating::none);
    std::vector<Activation> secondary (L, Activation::sigmoidGate());
    // gating_mode takes precedence: when it is present, the older "gated" flag is not looked at.
    if (j.contains ("gating_mode"))
    {
        const auto& gm = j["gating_mode"];
        const nlohmann::json* sec = j.contains ("secondary_activation") ? &j["secondary_activation"] : nullptr;
        if (gm.is_array())
        {
            if (gm.size() != L)
                cfg::fail (where + ": gating_mode has " + std::to_string (gm.size()) + " entries for "
                           + std::to_string (L) + " layers");
            if (sec && sec->is_array() && sec->size() != L)
                cfg::fail (where + ": secondary_activation has " + std::to_string (sec->size()) + " entries for "
                           + std::to_string (L) + " layers");
            for (std::size_t i = 0; i < L; ++i)
            {
                modes[i] = parseGating (gm[i], where + ".gating_mode[" + std::to_string (i) + "]");
                // A secondary activation is parsed only for layers that use one, so entries at the
                // positions of plain layers are ignored.
                if (modes[i] != Gating::none && sec)
                    secondary[i] = Activation::parse (sec->is_array() ? (*sec)[i] : *sec,
                                                      where + ".secondary_activation");
            }
        }
        else
        {
            const Gating m = parseGating (gm, where + ".gating_mode");
            modes.assign (L, m);
            if (m != Gating::none && sec)
            {
                if (sec->is_array())
                    cfg::fail (where + ": secondary_activation must be one activation when gating_mode is one mode");
                secondary.assign (L, Activation::parse (*sec, where + ".secondary_activation"));
            }
        }
    }
    else if (j.contains ("gated") && cfg::boolean (j["gated"], where + ".gated"))
        modes.assign (L, Gating::gated);

    // The older form with head_size has no kernel size, so its head convolution looks at the
    // current frame only.
    if (j.contains ("head") && ! j["head"].is_null())
    {
        const auto& h = j["head"];
        const std::string w = where + ".head";
        a.headSize = widthAt (h, "out_channels", w);
        a.headKernel = cfg::positiveAt (h, "kernel_size", w);
        a.headBias = cfg::booleanAt (h, "bias", w);
    }
    else if (j.contains ("head_size"))
    {
        a.headSize = widthAt (j, "head_size", where);
        a.headKernel = 1;
        a.headBias = cfg::booleanAt (j, "head_bias", where);
    }
    else
        cfg::fail (where + ": expected 'head' object or legacy 'head_size' and 'head_bias'");

    a.groupsInput = cfg::positiveOr (j, "groups_input", 1, where);
    a.groupsMixin = cfg::positiveOr (j, "groups_input_mixin", 1, where);
    if (j.contains ("layer1x1"))
    {
        const std::string w = where + ".layer1x1";
        a.layer1x1 = cfg::booleanAt (j["layer1x1"], "active", w);
        a.layer1x1Groups = cfg::positiveAt (j["layer1x1"], "groups", w);
    }
    // Without the layer1x1 nothing maps bottleneck rows back to channels, so the two widths have
    // to agree.
    if (! a.layer1x1 && a.bottleneck != a.channels)
        cfg::fail (where + ": When layer1x1.active is false, bottleneck (" + std::to_string (a.bottleneck)
                   + ") must equal channels (" + std::to_string (a.channels) + ")");
    if (j.contains ("head1x1"))
    {
        const std::string w = where + ".head1x1";
        a.head1x1 = cfg::booleanAt (j["head1x1"], "active", w);
        a.head1x1Out = widthAt (j["head1x1"], "out_channels", w);
        a.head1x1Groups = cfg::positiveAt (j["head1x1"], "groups", w);
    }
    for (int f = 0; f < filmSites; ++f)
        a.films[(std::size_t) f] = parseFilm (j, filmKeys[f], where);
    // An active site needs an output to modulate. It would otherwise consume weights for a stage
    // that does not exist.
    if (a.films[layer1x1Post].active && ! a.layer1x1)
        cfg::fail (where + ": layer1x1_post_film is active but layer1x1 is not");
    if (a.films[head1x1Post].active && ! a.head1x1)
        cfg::fail (where + ": head1x1_post_film is active but head1x1 is not");

    for (std::size_t i = 0; i < L; ++i)
    {
        LayerSpec l;
        l.kernel = kernels[i];
        l.dilation = dilations[i];
        if (l.kernel < 1)
            cfg::fail (where + ": kernel sizes must be at least 1");
        if (l.dilation < 1)
            cfg::fail (where + ": dilations must be at least 1");
        // The product is formed in 64 bits, as two valid ints could overflow one. The distance
        // runs from the current frame to the oldest tap: a kernel of 3 with dilation 512 reaches
        // back 1024 samples.
        if ((long long) (l.kernel - 1) * l.dilation > maxLookbackSamples)
            cfg::fail (where + ": a layer reaches back more than " + std::to_string (maxLookbackSamples) + " samples");
        l.mode = modes[i];
        l.act = acts[i];
        l.act2 = secondary[i];
        const std::string lw = where + " layer " + std::to_string (i);
        // Both activations run over the bottleneck rows, also in layers whose convolution yields
        // twice as many, so that is the width they are checked against.
        l.act.checkRows (a.bottleneck, l.mode != Gating::none, lw + " activation");
        if (l.mode != Gating::none)
            l.act2.checkRows (a.bottleneck, true, lw + " secondary_activation");
        a.layers.push_back (std::move (l));
    }

    // The block is only checked here, and nothing of it is kept except the slimmable flag; the
    // array is built at its full width. A missing or empty method is accepted and has no effect.
    if (j.contains ("slimmable") && ! j["slimmable"].is_null())
    {
        const auto& s = j["slimmable"];
        if (! s.is_object())
            cfg::fail (where + ".slimmable must be an object or null");
        std::string method;
        if (s.contains ("method"))
        {
            if (! s["method"].is_string())
                cfg::fail (where + ".slimmable.method must be a string");
            method = s["method"].get<std::string>();
        }
        if (method == "slice_channels_uniform")
        {
            slimmable = true;
            if (s.contains ("kwargs") && s["kwargs"].is_object() && s["kwargs"].contains ("allowed_channels"))
            {
                const auto allowed = cfg::integers (s["kwargs"]["allowed_channels"], where + ".slimmable.kwargs.allowed_channels");
                // For 16 channels the list 4, 8, 16 passes, while 8, 8, 16 and 4, 8 do not. An
                // empty list makes ascending false, which also keeps the test below from calling
                // back() on it.
                bool ascending = ! allowed.empty() && allowed.front() >= 1;
                for (std::size_t i = 1; i < allowed.size(); ++i)
                    ascending = ascending && allowed[i] > allowed[i - 1];
                if (! ascending || allowed.back() != a.channels)
                    cfg::fail (where + ": slimmable allowed_channels must ascend strictly and end at channels");
            }
            if (a.groupsInput != 1 || a.groupsMixin != 1 || a.layer1x1Groups != 1 || a.head1x1Groups != 1 || a.headKernel != 1)
                cfg::fail (where + ": a slimmable layer array needs groups 1 and head kernel size 1");
        }
        else if (! method.empty())
            cfg::fail (where + ": unsupported slimmable method " + method);
    }
    return a;
}
} // namespace

std::unique_ptr<ModelConfig> parseWaveNet (const nlohmann::json& config, double expectedSampleRate)
{
    const std::string where = "WaveNet config";
    if (! config.is_object())
        cfg::fail (where + " must be an object");
    auto c = std::make_unique<WaveNetConfig>();
    const auto& layers = cfg::member (config, "layers", where);
    if (! layers.is_array() || layers.empty())
        cfg::fail ("WaveNet config requires at least one layer array");
    cfg::number (cfg::member (config, "head_scale", where), where + ".head_scale"); // read, but the last weight rules
    c->inChannels = channelCount (config, "in_channels", where);

    // Set by any array that asks for slicing and never reset by the others; it is needed below to
    // refuse a post-stack head.
    bool slimmable = false;
    for (std::size_t i = 0; i < layers.size(); ++i)
        c->arrays.push_back (parseArray (layers[i], where + ".layers[" + std::to_string (i) + "]", slimmable));

    int conditionRows = c->inChannels;
    if (config.contains ("condition_dsp") && ! config["condition_dsp"].is_null())
    {
        const auto& doc = config["condition_dsp"];
        if (! doc.is_object())
            cfg::fail (where + ".condition_dsp must be a model object or null");
        // Loaded once to learn its channel counts and sample rate, then dropped. A faulty
        // condition model is thus reported while parsing, before any weights of the outer model
        // are read.
        auto probe = loadModel (doc);
        if (probe->numInputChannels() != c->inChannels)
            cfg::fail ("input channels of WaveNet (" + std::to_string (c->inChannels) + ") don't match input channels of condition DSP ("
                       + std::to_string (probe->numInputChannels()) + ")");
        // An exact comparison, so two unknown rates (-1 and -1) match, but an unknown one does not
        // match a known one.
        if (probe->expectedSampleRate() != expectedSampleRate)
            cfg::fail ("Condition DSP expected sample rate (" + std::to_string (probe->expectedSampleRate())
                       + ") doesn't match WaveNet expected sample rate (" + std::to_string (expectedSampleRate) + ")");
        conditionRows = probe->numOutputChannels();
        c->conditionDocument = std::make_shared<const nlohmann::json> (doc);
    }

    for (std::size_t i = 0; i < c->arrays.size(); ++i)
    {
        const auto& a = c->arrays[i];
        const std::string w = where + ".layers[" + std::to_string (i) + "]";
        // The residual stream leaving an array has that array's channels, which is what the next
        // one takes in. For 16 channels with head size 8 followed by 8 channels with head size 1,
        // the second array needs input size 16 and a head sum of 8 rows.
        const int expectedInput = i == 0 ? c->inChannels : c->arrays[i - 1].channels;
        if (a.inputSize != expectedInput)
            cfg::fail (w + ": input_size (" + std::to_string (a.inputSize) + ") must be " + std::to_string (expectedInput));
        if (a.conditionSize != conditionRows)
            cfg::fail (w + ": condition_size (" + std::to_string (a.conditionSize) + ") must be " + std::to_string (conditionRows));
        if (i > 0)
        {
            const int prevHead = c->arrays[i - 1].headSize;
            if (a.channels != prevHead)
                cfg::fail ("channels of layer " + std::to_string (i) + " (" + std::to_string (a.channels)
                           + ") doesn't match head_size of preceding layer (" + std::to_string (prevHead) + ")");
            // LayerArray::process copies HO rows from the previous head output, so a different
            // width would read or leave out rows.
            if (a.headInputs() != prevHead)
                cfg::fail (w + ": its head width (" + std::to_string (a.headInputs())
                           + ") doesn't match head_size of preceding layer (" + std::to_string (prevHead) + ")");
        }
    }

    if (config.contains ("head") && ! config["head"].is_null())
    {
        const auto& h = config["head"];
        const std::string w = where + ".head";
        if (slimmable)
            cfg::fail ("a slimmable WaveNet may not have a post-stack head");
        PostHeadSpec p;
        p.channels = widthAt (h, "channels", w);
        p.outChannels = widthAt (h, "out_channels", w);
        if (p.outChannels > maxModelChannels)
            cfg::fail (w + ".out_channels is above " + std::to_string (maxModelChannels));
        p.kernels = cfg::integers (cfg::member (h, "kernel_sizes", w), w + ".kernel_sizes");
        if (p.kernels.empty())
            cfg::fail (w + ".kernel_sizes must not be empty");
        for (int k : p.kernels)
            if (k < 1 || k - 1 > maxLookbackSamples)
                cfg::fail (w + ".kernel_sizes must be at least 1");
        p.act = Activation::parse (cfg::member (h, "activation", w), w + ".activation");
        // The first stage activates the last array's head output, while any later stage activates
        // channels rows, so both widths are checked where both occur.
        p.act.checkRows (c->arrays.back().headSize, false, w + ".activation");
        if (p.kernels.size() > 1)
            p.act.checkRows (p.channels, false, w + ".activation");
        if (h.contains ("in_channels") && ! h["in_channels"].is_null()
            && cfg::integer (h["in_channels"], w + ".in_channels") != c->arrays.back().headSize)
            cfg::fail (w + ".in_channels must equal the last layer array's head_size");
        c->postHead = std::move (p);
    }
    else if (c->arrays.back().headSize > maxModelChannels)
        cfg::fail (where + ": the last head_size is above " + std::to_string (maxModelChannels));
    return c;
}
} // namespace nam::detail
