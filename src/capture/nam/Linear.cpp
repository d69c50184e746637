/*
 * Implements the Linear architecture as a direct time-domain FIR filter. parseLinear checks the
 * JSON and fills a LinearConfig, whose build turns the flat weight list into taps and an optional
 * bias for a LinearModel. While playing, the model keeps past input in a History and sums one
 * delayed copy of the block per tap.
 */
#include "capture/nam/Architectures.h"
#include "capture/nam/Core.h"

#include <algorithm>
#include <cctype>

namespace nam::detail
{
namespace
{
/** FIR filter: y[t] = b + sum_k h[k] x[t - k], the same taps on each channel. */
class LinearModel final : public DSP
{
public:
    LinearModel (int in, int out, double rate, std::vector<float> taps, float biasValue)
        : DSP (in, out, rate), h (std::move (taps)), b (biasValue), filtered (std::min (in, out))
    {
        // The current sample is not history, so 4 taps need a lookback of 3. The parser's positive
        // receptive field keeps this from going below 0.
        history.configure (filtered, (int) h.size() - 1);
    }

    int prewarmSamples() const noexcept override { return 0; }

protected:
    void prepareBuffers (int maxFrames) override { history.resize (maxFrames); }
    void clearState() noexcept override { history.clear(); }

    void processBlock (const float* const* input, float* const* output, int n) noexcept override
    {
        // head comes first: it may move the stored samples, and delayed reads relative to the
        // position it leaves.
        Rows x = history.head (n);
        // Input and output may alias, so every filtered channel is copied before the first output
        // is written.
        for (int ch = 0; ch < filtered; ++ch)
            std::copy (input[ch], input[ch] + n, x.row (ch));
        for (int ch = 0; ch < filtered; ++ch)
        {
            float* y = output[ch];
            std::fill (y, y + n, 0.0f);
            // Goes tap by tap over the whole block. With taps 0.5 and 0.25, b = 0.1 and a silent
            // past, the input 1, 0 gives 0.6, 0.35.
            for (std::size_t k = 0; k < h.size(); ++k)
            {
                const float* xk = history.delayed ((int) k).row (ch);
                const float hk = h[k];
                for (int t = 0; t < n; ++t)
                    y[t] += hk * xk[t];
            }
            for (int t = 0; t < n; ++t)
                y[t] += b;
        }
        // Outputs without a matching input are silent, without even the bias: 1 input and 2
        // outputs leave output 1 at zero.
        for (int ch = filtered; ch < numOutputChannels(); ++ch)
            std::fill (output[ch], output[ch] + n, 0.0f);
        // Only now does the block become the past; committing earlier would shift what delayed
        // returns above.
        history.commit (n);
    }

private:
    std::vector<float> h;
    float b;
    int filtered;
    History history;
};

struct LinearConfig final : ModelConfig
{
    int receptiveField = 1, in = 1, out = 1;
    bool bias = false;

    const std::string& architecture() const noexcept override
    {
        static const std::string name = "Linear";
        return name;
    }

    std::unique_ptr<DSP> build (std::vector<float> weights, double rate) const override
    {
        WeightReader r (weights);
        // The count must match exactly: a receptive field of 3 with bias takes 4 weights, newest
        // tap first and bias last. Too few throw here, leftovers throw in finish.
        r.require ((double) receptiveField + (bias ? 1 : 0));
        std::vector<float> taps;
        for (int k = 0; k < receptiveField; ++k)
            taps.push_back (r.next());
        const float b = bias ? r.next() : 0.0f;
        r.finish();
        return std::make_unique<LinearModel> (in, out, rate, std::move (taps), b);
    }
};
} // namespace

int channelCount (const nlohmann::json& config, const char* key, const std::string& where)
{
    const int n = cfg::positiveOr (config, key, 1, where);
    if (n > maxModelChannels)
        cfg::fail (where + "." + key + " is above " + std::to_string (maxModelChannels));
    return n;
}

std::unique_ptr<ModelConfig> parseLinear (const nlohmann::json& config, double)
{
    const std::string where = "Linear config";
    auto c = std::make_unique<LinearConfig>();
    c->receptiveField = cfg::positiveAt (config, "receptive_field", where);
    // The limit is on lookback, one less than the field, so 65537 is still accepted.
    if (c->receptiveField - 1 > maxLookbackSamples)
        cfg::fail (where + ".receptive_field is above " + std::to_string (maxLookbackSamples + 1));
    c->bias = cfg::booleanAt (config, "bias", where);
    c->in = channelCount (config, "in_channels", where);
    c->out = channelCount (config, "out_channels", where);
    // The name is only checked, ignoring case, and not stored: any accepted one gets the same
    // direct filter.
    if (cfg::has (config, "implementation"))
    {
        const auto& v = config["implementation"];
        if (! v.is_string())
            cfg::fail (where + ".implementation must be a string");
        std::string s = v.get<std::string>();
        std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char ch) { return (char) std::tolower (ch); });
        static const char* known[] = { "auto", "direct", "legacy", "old", "fft", "partitioned_fft", "partitioned-fft" };
        if (std::none_of (std::begin (known), std::end (known), [&] (const char* k) { return s == k; }))
            cfg::fail ("Unsupported Linear implementation: " + v.get<std::string>());
    }
    return c;
}
} // namespace nam::detail
