/*
 * Filters one or two channels in place by convolution with a single impulse response. A new
 * response is first converted to the prepared sample rate, then held until the convolver accepts
 * it. Preparing again drops a held response, so set the response after preparing.
 */
#include "dsp/convolution/BandFilter.h"

#include "dsp/convolution/Resample.h"

#include <algorithm>
#include <cmath>

namespace mirelka::rigplayer
{
bool BandFilter::prepare (const dsp::Spec& spec, double maxSeconds)
{
    const double sampleRateHz = spec.sampleRateHz;
    const int channelCount = spec.numChannels;
    ready = false;
    hasWaiting = false;
    pendingLength = 0;
    // The negated comparison also rejects a NaN rate. As the ready flag is already cleared, a
    // failed call leaves process returning false.
    if ((channelCount != 1 && channelCount != 2) || ! (sampleRateHz > 0.0 && sampleRateHz <= 3000000.0))
        return false;
    sampleRate = sampleRateHz;
    channels = channelCount;
    if (! (maxSeconds >= 0.0))
        return false;
    const double wanted = std::ceil (sampleRateHz * maxSeconds);
    const int maxLength = wanted > 0.0 ? (int) std::min (wanted, (double) dsp::PartitionedConvolver::maxLength) : 0;
    // At 48000 Hz this gives 2400 samples; the floor of 1 covers very low rates.
    const int fade = std::max (1, (int) std::lround (0.05 * sampleRateHz));
    ready = convolution.setup (dsp::PartitionedConvolver::headLength, maxLength, fade, channelCount);
    pending.clear();
    return ready;
}

void BandFilter::setResponse (const float* const* channelData, int length, double responseRate)
{
    if (channelData == nullptr || channelData[0] == nullptr || length < 1)
        return;
    std::vector<float> converted;
    if (responseRate >= 8000.0 && std::isfinite (responseRate)
        && std::fabs (responseRate - sampleRate) > 1e-6 * std::max (responseRate, sampleRate))
    {
        converted = dsp::resampleKaiser (channelData[0], length, responseRate, sampleRate, { 32, 8.0, 0.95 });
        // Keeps the filter's level when the tap count changes: from 96000 to 48000 Hz about half
        // the taps remain, so each is doubled.
        double gain = responseRate / sampleRate;
        if (! (gain > 0.0) || ! std::isfinite (gain))
            gain = 1.0;
        for (auto& s : converted)
            s = (float) (s * gain);
    }
    else
        converted.assign (channelData[0], channelData[0] + length);
    if (converted.empty())
        return;
    pending.assign (1, std::move (converted));
    pendingLength = (int) pending[0].size();
    hasWaiting = true;
    commit();
}

bool BandFilter::commit()
{
    if (! hasWaiting)
        return true;
    if (! ready)
        return false;
    // Both channels share the one held response.
    const float* both[2] = { pending[0].data(), pending[0].data() };
    // A refused load keeps the response waiting, so a later commit can retry it.
    if (convolution.loadIr (both, channels, pendingLength))
        hasWaiting = false;
    return ! hasWaiting;
}

bool BandFilter::process (float* const* channelData, int channelCount, int n) noexcept
{
    // On false the buffers are left untouched.
    if (! ready || ! convolution.isReady() || channelCount < 0 || n < 0 || channelCount != convolution.channelCount())
        return false;
    if (n == 0)
        return true;
    convolution.processSwapping (channelData, channelData, n);
    return true;
}
} // namespace mirelka::rigplayer
