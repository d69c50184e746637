#pragma once

#include "capture/nam/Dsp.h"

#include <memory>
#include <vector>

namespace nam::container
{
/** One member of a container: it plays for sizes below maxValue. */
struct Submodel
{
    double maxValue = 0.0;      ///< upper end of the size range this member serves
    std::unique_ptr<DSP> model; ///< the member model
};

/** A model holding several members of different sizes ("SlimmableContainer"). It plays its
    last member (the largest maxValue), the full-size model; Reset and prewarm reach only
    the member that plays. Mono in and out. Audio thread: safe (process). */
class ContainerModel final : public DSP
{
public:
    /** Takes the members in document order. Throws std::runtime_error when there are none,
        when their maxValues are not strictly ascending, when the last is below 1.0, when a
        member is not mono, or when a member's expected rate differs from the container's
        while neither is -1. */
    ContainerModel (std::vector<Submodel> submodels, double expectedSampleRate);

    void Reset (double sampleRate, int maxBlockFrames) override;
    void process (const float* const* input, float* const* output, int numFrames) noexcept override;
    void prewarm() noexcept override;
    int prewarmSamples() const noexcept override;

    /** The members in document order. */
    const std::vector<Submodel>& submodels() const noexcept { return members; }
    /** Index of the member that plays. */
    std::size_t activeIndex() const noexcept { return active; }

protected:
    void prepareBuffers (int maxFrames) override;
    void clearState() noexcept override;
    void processBlock (const float* const* input, float* const* output, int numFrames) noexcept override;

private:
    std::vector<Submodel> members;
    std::size_t active = 0;
};
} // namespace nam::container
