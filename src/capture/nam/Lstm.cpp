#include "capture/nam/Architectures.h"
#include "capture/nam/Core.h"

#include <algorithm>
#include <cmath>

namespace nam::detail
{
namespace
{
/** Stacked LSTM cells stepped one sample at a time, then a dense head. All in float32,
    which tracks long cell-state accumulation as trained. */
class LstmModel final : public DSP
{
public:
    struct Cell
    {
        int inputs = 0;
        Matrix w;                  // 4H x (inputs + H): gates i, f, g, o
        std::vector<float> wt;     // w column by column, so all 4H gates accumulate together
        std::vector<float> b;      // 4H
        std::vector<float> h0, c0; // stored initial state
        std::vector<float> xh, c;  // [input ; hidden] and cell state
        std::vector<float> a;      // gate pre-activations
    };

    LstmModel (int in, int out, double rate, int hidden, std::vector<Cell> cells, Matrix headW, std::vector<float> headB)
        : DSP (in, out, rate), H (hidden), cells_ (std::move (cells)), headW_ (std::move (headW)), headB_ (std::move (headB))
    {
        const int p = (int) std::trunc (0.5 * rate);
        prewarm_ = p > 0 ? p : 1;
        packForKernel();
        clearState();
    }

    int prewarmSamples() const noexcept override { return prewarm_; }

protected:
    void prepareBuffers (int) override {}

    void clearState() noexcept override
    {
        for (std::size_t l = 0; l < cells_.size(); ++l)
        {
            auto& cell = cells_[l];
            std::copy (cell.h0.begin(), cell.h0.end(), cell.xh.begin() + cell.inputs);
            cell.c = cell.c0;
            if (kernel_ != nullptr)
            {
                // The padding of the kernel's state blocks stays zero.
                std::copy (cell.h0.begin(), cell.h0.end(), layerPacks_[l].h);
                std::copy (cell.c0.begin(), cell.c0.end(), layerPacks_[l].c);
            }
        }
    }

    void processBlock (const float* const* input, float* const* output, int n) noexcept override
    {
        if (kernel_ != nullptr)
        {
            kernel_ (pack_, input, output, n);
            return;
        }
        const int nIn = numInputChannels(), nOut = numOutputChannels();
        for (int t = 0; t < n; ++t)
        {
            if (cells_.empty())
            {
                // No cells: the input passes through.
                float x[maxModelChannels];
                for (int ch = 0; ch < nIn; ++ch)
                    x[ch] = input[ch][t];
                for (int ch = 0; ch < nOut; ++ch)
                    output[ch][t] = ch < nIn ? x[ch] : 0.0f;
                continue;
            }
            for (int ch = 0; ch < nIn; ++ch)
                cells_.front().xh[(std::size_t) ch] = input[ch][t];
            for (std::size_t l = 0; l < cells_.size(); ++l)
            {
                auto& cell = cells_[l];
                step (cell);
                if (l + 1 < cells_.size())
                    std::copy (cell.xh.begin() + cell.inputs, cell.xh.end(), cells_[l + 1].xh.begin());
            }
            const auto& top = cells_.back();
            const float* h = top.xh.data() + top.inputs;
            for (int o = 0; o < nOut; ++o)
            {
                float acc = 0.0f;
                for (int i = 0; i < H; ++i)
                    acc += headW_.at (o, i) * h[i];
                output[o][t] = acc + headB_[(std::size_t) o];
            }
        }
    }

private:
    /** Chooses the fixed-size kernel of the vector set in use for this shape, if there is
        one, and lays the weights and the state out for it: every gate a block of whole
        vectors, the padding zero so that it stays zero through the recurrence. */
    void packForKernel()
    {
        const auto* wide = wideKernelsInUse();
        const int layers = (int) cells_.size();
        if (wide == nullptr || layers == 0)
            return;
        int width = 1;
        const auto kernel = wide->lstmKernel (H, layers, &width);
        if (kernel == nullptr)
            return;
        const int P = (H + width - 1) / width * width;
        const int out = numOutputChannels();
        std::size_t floats = 0;
        for (const auto& cell : cells_)
            floats += (std::size_t) (cell.inputs + H + 1) * 4 * (std::size_t) P + 2 * (std::size_t) P;
        floats += (std::size_t) out * (std::size_t) P + (std::size_t) out;
        packed_.assign (floats + lineFloats, 0.0f);
        float* next = lineAligned (packed_.data());
        auto take = [&next] (std::size_t count) { float* p = next; next += count; return p; };
        layerPacks_.resize (cells_.size());
        for (std::size_t l = 0; l < cells_.size(); ++l)
        {
            const auto& cell = cells_[l];
            const int cols = cell.inputs + H;
            float* w = take ((std::size_t) cols * 4 * (std::size_t) P);
            float* b = take (4 * (std::size_t) P);
            for (int g = 0; g < 4; ++g)
                for (int i = 0; i < H; ++i)
                {
                    // The sigmoid gates (all but g) are stored halved: the kernel takes their
                    // sigmoid as a tanh of half the pre-activation. Halving is exact.
                    const float scale = g == 2 ? 1.0f : 0.5f;
                    const int row = g * H + i;
                    for (int col = 0; col < cols; ++col)
                        w[((std::size_t) col * 4 + (std::size_t) g) * (std::size_t) P + (std::size_t) i] = scale * cell.w.at (row, col);
                    b[(std::size_t) g * (std::size_t) P + (std::size_t) i] = scale * cell.b[(std::size_t) row];
                }
            layerPacks_[l] = { w, b, take ((std::size_t) P), take ((std::size_t) P), cell.inputs };
        }
        float* headW = take ((std::size_t) out * (std::size_t) P);
        float* headB = take ((std::size_t) out);
        for (int o = 0; o < out; ++o)
        {
            for (int i = 0; i < H; ++i)
                headW[(std::size_t) o * (std::size_t) P + (std::size_t) i] = headW_.at (o, i);
            headB[o] = headB_[(std::size_t) o];
        }
        pack_ = { layerPacks_.data(), out, headW, headB };
        kernel_ = kernel;
    }

    void step (Cell& cell) noexcept
    {
        // All 4H pre-activations at once, column by column: each still sums its products in
        // input order, then adds its bias, but the gates fill the vector lanes.
        const int cols = cell.w.cols, G = 4 * H;
        float* __restrict a = cell.a.data();
        std::fill (a, a + G, 0.0f);
        for (int k = 0; k < cols; ++k)
        {
            const float x = cell.xh[(std::size_t) k];
            const float* __restrict wk = cell.wt.data() + (std::size_t) k * (std::size_t) G;
            for (int r = 0; r < G; ++r)
                a[r] += wk[r] * x;
        }
        const float* __restrict b = cell.b.data();
        for (int r = 0; r < G; ++r)
            a[r] += b[r];
        // Gates i and f are adjacent, then g, then o: three calls cover all four.
        sigmoidInPlace (a, 2 * H);
        tanhInPlace (a + 2 * H, H);
        sigmoidInPlace (a + 3 * H, H);
        float* c = cell.c.data();
        for (int i = 0; i < H; ++i)
            c[i] = a[H + i] * c[i] + a[i] * a[2 * H + i];
        // tanh (c) into the g block, which is no longer needed.
        float* tc = a + 2 * H;
        std::copy (c, c + H, tc);
        tanhInPlace (tc, H);
        float* h = cell.xh.data() + cell.inputs;
        for (int i = 0; i < H; ++i)
            h[i] = a[3 * H + i] * tc[i];
    }

    int H;
    std::vector<Cell> cells_;
    Matrix headW_;
    std::vector<float> headB_;
    int prewarm_ = 1;
    // The fixed-size kernel, when one fits: its packed weights and state, in one block.
    LstmKernel kernel_ = nullptr;
    std::vector<float> packed_;
    std::vector<LstmLayerPack> layerPacks_;
    LstmPack pack_ {};
};

struct LstmConfig final : ModelConfig
{
    int layers = 0, inputSize = 1, hidden = 1, in = 1, out = 1;

    const std::string& architecture() const noexcept override
    {
        static const std::string name = "LSTM";
        return name;
    }

    std::unique_ptr<DSP> build (std::vector<float> weights, double rate) const override
    {
        WeightReader r (weights);
        std::vector<LstmModel::Cell> cells;
        for (int l = 0; l < layers; ++l)
        {
            LstmModel::Cell cell;
            cell.inputs = l == 0 ? inputSize : hidden;
            const int cols = cell.inputs + hidden;
            r.require (4.0 * hidden * cols + 6.0 * hidden);
            cell.w.resize (4 * hidden, cols);
            for (int row = 0; row < 4 * hidden; ++row)
                for (int col = 0; col < cols; ++col)
                    cell.w.at (row, col) = r.next();
            for (int i = 0; i < 4 * hidden; ++i)
                cell.b.push_back (r.next());
            cell.wt.resize (cell.w.w.size());
            for (int row = 0; row < 4 * hidden; ++row)
                for (int col = 0; col < cols; ++col)
                    cell.wt[(std::size_t) col * (std::size_t) (4 * hidden) + (std::size_t) row] = cell.w.at (row, col);
            for (int i = 0; i < hidden; ++i)
                cell.h0.push_back (r.next());
            for (int i = 0; i < hidden; ++i)
                cell.c0.push_back (r.next());
            cell.xh.assign ((std::size_t) cols, 0.0f);
            cell.c.assign ((std::size_t) hidden, 0.0f);
            cell.a.assign ((std::size_t) (4 * hidden), 0.0f);
            cells.push_back (std::move (cell));
        }
        // The head is stored even without cells (the input then passes through).
        Matrix headW;
        std::vector<float> headB;
        r.require ((double) out * hidden + out);
        headW.resize (out, hidden);
        for (int o = 0; o < out; ++o)
            for (int i = 0; i < hidden; ++i)
                headW.at (o, i) = r.next();
        for (int o = 0; o < out; ++o)
            headB.push_back (r.next());
        r.finish();
        return std::make_unique<LstmModel> (in, out, rate, hidden, std::move (cells), std::move (headW), std::move (headB));
    }
};
} // namespace

std::unique_ptr<ModelConfig> parseLstm (const nlohmann::json& config, double)
{
    const std::string where = "LSTM config";
    auto c = std::make_unique<LstmConfig>();
    c->layers = cfg::integerAt (config, "num_layers", where);
    if (c->layers < 0)
        cfg::fail (where + ".num_layers must not be negative");
    c->inputSize = cfg::positiveAt (config, "input_size", where);
    c->hidden = cfg::positiveAt (config, "hidden_size", where);
    if (c->hidden > 1024)
        cfg::fail (where + ".hidden_size is above 1024");
    c->in = channelCount (config, "in_channels", where);
    c->out = channelCount (config, "out_channels", where);
    if (c->inputSize != c->in)
        cfg::fail (where + ": input_size (" + std::to_string (c->inputSize) + ") must equal in_channels ("
                   + std::to_string (c->in) + ")");
    return c;
}
} // namespace nam::detail
