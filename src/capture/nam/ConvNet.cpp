/*
 * Turns a JSON configuration and a flat list of weights into a running stack of dilated
 * convolutions. Parsing checks the document and fills a config, whose build reads the weights
 * strictly in sequence and hands finished blocks to the model. While processing, each block writes
 * its output straight into the history of the block after it, and the dense head mixes the last
 * one down to the output channels. The histories move on only once the whole chain has run.
 */
#include "capture/nam/Architectures.h"
#include "capture/nam/Core.h"

#include <cmath>

namespace nam::detail
{
namespace
{
/** Dilated kernel-2 convolution blocks (optionally batch-normalised) and a dense head. */
class ConvNetModel final : public DSP
{
public:
    struct Block
    {
        Convolution conv;
        std::vector<float> scale, loc; // batch norm folded to y = x * scale + loc; empty: none
        History input;
    };

    ConvNetModel (int in, int out, double rate, int channels, Activation act, std::vector<Block> blocks, Pointwise head)
        : DSP (in, out, rate), C (channels), activation (std::move (act)), blocks_ (std::move (blocks)), head_ (std::move (head))
    {
        for (auto& b : blocks_)
            b.input.configure (b.conv.in, b.conv.lookback());
        // A kernel-2 block reaches back by its dilation, so one output depends on 1 plus their
        // sum: dilations 1, 2 and 4 give 8 samples.
        int sum = 1;
        for (const auto& b : blocks_)
            sum += b.conv.dilation;
        prewarm_ = sum;
    }

    int prewarmSamples() const noexcept override { return prewarm_; }

protected:
    void prepareBuffers (int maxFrames) override
    {
        for (auto& b : blocks_)
            b.input.resize (maxFrames);
        last.resize (C, maxFrames);
        result.resize (numOutputChannels(), maxFrames);
    }

    void clearState() noexcept override
    {
        for (auto& b : blocks_)
            b.input.clear();
    }

    void processBlock (const float* const* input, float* const* output, int n) noexcept override
    {
        Rows x = blocks_.front().input.head (n);
        for (int ch = 0; ch < numInputChannels(); ++ch)
            std::copy (input[ch], input[ch] + n, x.row (ch));
        for (std::size_t j = 0; j < blocks_.size(); ++j)
        {
            auto& b = blocks_[j];
            // Writing into the next block's history makes this output its input without a copy;
            // the last block has no successor and uses last.
            Rows y = j + 1 < blocks_.size() ? blocks_[j + 1].input.head (n) : last.rows();
            b.conv.apply (b.input, y, n);
            // Without batch norm scale is empty and this loop does nothing.
            for (std::size_t r = 0; r < b.scale.size(); ++r)
            {
                float* v = y.row ((int) r);
                for (int t = 0; t < n; ++t)
                    v[t] = v[t] * b.scale[r] + b.loc[r];
            }
            activation.apply (y, C, n);
        }
        // The head writes rows at a fixed stride, while output is a set of separate channel
        // pointers, hence the detour through result.
        head_.apply (last.rows(), result.rows(), n);
        for (int ch = 0; ch < numOutputChannels(); ++ch)
            std::copy (result.row (ch), result.row (ch) + n, output[ch]);
        for (auto& b : blocks_)
            b.input.commit (n);
    }

private:
    int C;
    Activation activation;
    std::vector<Block> blocks_;
    Pointwise head_;
    Signal last, result;
    int prewarm_ = 1;
};

struct ConvNetConfig final : ModelConfig
{
    int channels = 1, in = 1, out = 1, groups = 1;
    std::vector<int> dilations;
    bool batchnorm = false;
    Activation activation;

    const std::string& architecture() const noexcept override
    {
        static const std::string name = "ConvNet";
        return name;
    }

    // Weight order: for each block the convolution, then mean, var, gamma, beta and one eps; after
    // all blocks the head. A surplus or shortage throws.
    std::unique_ptr<DSP> build (std::vector<float> weights, double rate) const override
    {
        WeightReader r (weights);
        std::vector<ConvNetModel::Block> blocks (dilations.size());
        double state = 0.0;
        for (std::size_t j = 0; j < dilations.size(); ++j)
        {
            auto& b = blocks[j];
            // Summed as a double and checked before the block is read: 1 input, 16 channels and
            // dilations 1, 2, 4 give 1 + 32 + 64 = 97.
            state += (double) (j == 0 ? in : channels) * dilations[j];
            checkStateSize (state);
            // With batch norm the convolution has no bias in the weights; loc supplies the offset.
            b.conv.read (r, j == 0 ? in : channels, channels, 2, dilations[j], groups, ! batchnorm);
            if (batchnorm)
            {
                std::vector<float> mean, var, gamma, beta;
                for (auto* v : { &mean, &var, &gamma, &beta })
                    for (int c = 0; c < channels; ++c)
                        v->push_back (r.next());
                const float eps = r.next();
                for (int c = 0; c < channels; ++c)
                {
                    // gamma * (x - mean) / sqrt(eps + var) + beta, regrouped. With gamma 2, eps +
                    // var 4, mean 3 and beta 1, s is 1 and loc is -2, so x = 5 gives 3 either way.
                    const float s = gamma[(std::size_t) c] / std::sqrt (eps + var[(std::size_t) c]);
                    b.scale.push_back (s);
                    b.loc.push_back (beta[(std::size_t) c] - s * mean[(std::size_t) c]);
                }
            }
        }
        Pointwise head;
        head.read (r, channels, out, 1, true);
        r.finish();
        return std::make_unique<ConvNetModel> (in, out, rate, channels, activation, std::move (blocks), std::move (head));
    }
};
} // namespace

// Group divisibility and dilations below 1 are not checked here; Convolution::read refuses them
// during build.
std::unique_ptr<ModelConfig> parseConvNet (const nlohmann::json& config, double)
{
    const std::string where = "ConvNet config";
    auto c = std::make_unique<ConvNetConfig>();
    c->channels = cfg::positiveAt (config, "channels", where);
    if (c->channels > 1024)
        cfg::fail (where + ".channels is above 1024");
    c->dilations = cfg::integers (cfg::member (config, "dilations", where), where + ".dilations");
    if (c->dilations.empty())
        cfg::fail (where + ".dilations must not be empty");
    c->batchnorm = cfg::booleanAt (config, "batchnorm", where);
    c->activation = Activation::parse (cfg::member (config, "activation", where), where + ".activation");
    c->activation.checkRows (c->channels, false, where + ".activation");
    c->groups = cfg::positiveOr (config, "groups", 1, where);
    c->in = channelCount (config, "in_channels", where);
    c->out = channelCount (config, "out_channels", where);
    return c;
}
} // namespace nam::detail
