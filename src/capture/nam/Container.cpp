/*
 * Presents a list of mono models, ordered by max_value, as one model. parseContainer checks the
 * configuration and copies the submodel documents, ContainerConfig::build loads them, and
 * ContainerModel checks the loaded members and passes its calls on to the active one. The
 * constructor makes the last member active. Bad input found in the members ends in an exception
 * from the constructor, before any audio is processed.
 */
#include "capture/nam/Container.h"

#include "capture/nam/Architectures.h"
#include "capture/nam/Core.h"

#include <stdexcept>

namespace nam::container
{
namespace
{
// Checks all members and hands the container's rate back unchanged, so that it can be called
// inside the base class initialiser.
double checkedRate (const std::vector<Submodel>& members, double rate)
{
    if (members.empty())
        throw std::runtime_error ("SlimmableContainer: 'submodels' must be a non-empty array");
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        const auto& m = members[i];
        if (! m.model)
            throw std::runtime_error ("SlimmableContainer: submodel " + std::to_string (i) + " has no model");
        // Written as a negated comparison so that a NaN fails as well. Limits of 0.5 and 1.0 pass;
        // 0.5 and 0.5 do not.
        if (i > 0 && ! (m.maxValue > members[i - 1].maxValue))
            throw std::runtime_error ("SlimmableContainer: submodels must be sorted by ascending max_value");
        if (m.model->numInputChannels() != 1 || m.model->numOutputChannels() != 1)
            throw std::runtime_error ("SlimmableContainer: submodel " + std::to_string (i) + " is not mono");
        const double r = m.model->expectedSampleRate();
        // A rate of -1.0 on either side skips the comparison.
        if (r != -1.0 && rate != -1.0 && r != rate)
            throw std::runtime_error ("ContainerModel: submodel sample rate mismatch");
    }
    if (! (members.back().maxValue >= 1.0))
        throw std::runtime_error ("SlimmableContainer: the last max_value must be at least 1.0");
    return rate;
}
} // namespace

// The base class is initialised before members, so checkedRate still sees the full list before it
// is moved away.
ContainerModel::ContainerModel (std::vector<Submodel> submodels, double expectedSampleRate)
    : DSP (1, 1, checkedRate (submodels, expectedSampleRate)), members (std::move (submodels))
{
    // Cannot wrap below zero, because checkedRate has refused an empty list.
    active = members.size() - 1; // the full-size member plays
    prepare (members[active].model->maxBlockFrames());
}

void ContainerModel::Reset (double sampleRate, int maxBlockFrames)
{
    prepare (maxBlockFrames);
    auto& m = *members[active].model;
    // The prewarm setting is handed over first, so that it is in place when the member's Reset
    // runs.
    m.setPrewarmOnReset (prewarmOnReset());
    m.Reset (sampleRate, maxBlockFrames);
}

void ContainerModel::process (const float* const* input, float* const* output, int numFrames) noexcept
{
    members[active].model->process (input, output, numFrames);
}

void ContainerModel::prewarm() noexcept { members[active].model->prewarm(); }

int ContainerModel::prewarmSamples() const noexcept { return members[active].model->prewarmSamples(); }

// Nothing to allocate: process passes the caller's buffers straight to the active member.
void ContainerModel::prepareBuffers (int) {}

void ContainerModel::clearState() noexcept { DspAccess::clearState (*members[active].model); }

void ContainerModel::processBlock (const float* const* input, float* const* output, int numFrames) noexcept
{
    members[active].model->process (input, output, numFrames);
}
} // namespace nam::container

namespace nam::detail
{
namespace
{
struct ContainerConfig final : ModelConfig
{
    // maxValues[i] belongs to documents[i]; parseContainer fills both in step.
    std::vector<double> maxValues;
    std::vector<nlohmann::json> documents;

    const std::string& architecture() const noexcept override
    {
        // Static, because the caller gets a reference that must outlive the call.
        static const std::string name = "SlimmableContainer";
        return name;
    }

    // The weights argument is not used: each submodel is loaded from its own document by
    // loadModel.
    std::unique_ptr<DSP> build (std::vector<float>, double rate) const override
    {
        std::vector<container::Submodel> members;
        members.reserve (documents.size());
        for (std::size_t i = 0; i < documents.size(); ++i)
            members.push_back ({ maxValues[i], loadModel (documents[i]) });
        return std::make_unique<container::ContainerModel> (std::move (members), rate);
    }
};
} // namespace

// Checks the order and range of the limits here, before build spends time loading models.
std::unique_ptr<ModelConfig> parseContainer (const nlohmann::json& config, double)
{
    const std::string where = "SlimmableContainer config";
    const auto& list = cfg::member (config, "submodels", where);
    if (! list.is_array() || list.empty())
        cfg::fail ("SlimmableContainer: 'submodels' must be a non-empty array");
    auto c = std::make_unique<ContainerConfig>();
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const std::string w = where + ".submodels[" + std::to_string (i) + "]";
        c->maxValues.push_back (cfg::number (cfg::member (list[i], "max_value", w), w + ".max_value"));
        const auto& doc = cfg::member (list[i], "model", w);
        if (! doc.is_object())
            cfg::fail (w + ".model must be a model object");
        // Copied, so the configuration does not depend on the JSON it was parsed from.
        c->documents.push_back (doc);
    }
    for (std::size_t i = 1; i < c->maxValues.size(); ++i)
        if (! (c->maxValues[i] > c->maxValues[i - 1]))
            cfg::fail ("SlimmableContainer: submodels must be sorted by ascending max_value");
    if (! (c->maxValues.back() >= 1.0))
        cfg::fail ("SlimmableContainer: the last max_value must be at least 1.0");
    return c;
}
} // namespace nam::detail
