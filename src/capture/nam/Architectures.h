#pragma once

// The configuration parsers of the built-in architectures. Internal to the model layer.

#include "capture/nam/Model.h"

namespace nam::detail
{
std::unique_ptr<ModelConfig> parseLinear (const nlohmann::json& config, double expectedSampleRate);
std::unique_ptr<ModelConfig> parseConvNet (const nlohmann::json& config, double expectedSampleRate);
std::unique_ptr<ModelConfig> parseLstm (const nlohmann::json& config, double expectedSampleRate);
std::unique_ptr<ModelConfig> parseWaveNet (const nlohmann::json& config, double expectedSampleRate);
std::unique_ptr<ModelConfig> parseContainer (const nlohmann::json& config, double expectedSampleRate);

/** Checks the in/out channel counts every architecture may carry. */
int channelCount (const nlohmann::json& config, const char* key, const std::string& where);
} // namespace nam::detail
