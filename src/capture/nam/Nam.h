#pragma once

/** The neural-capture model layer: plays .nam captures (WaveNet, LSTM, ConvNet, Linear and
    "SlimmableContainer" models) exactly as they were trained. Plain C++ over nlohmann-json;
    no JUCE.

    Building a model
    - From a parsed .nam document: nam::loadModel (json) (or nam::loadModelFile (path)).
      Versions 0.5.0 to 0.7.0 load; later 0.7.x loads with a warning; others are refused.
    - From parts (a configuration, its weights and metadata), as the NAMZ loader does:
          nam::verifyConfigVersion (doc["version"]);
          auto config = nam::ConfigParserRegistry::instance().parse (architecture, doc["config"], rate);
          nam::ModelMetadata meta { version, rate, loudness, inputLevel, outputLevel };
          auto model = nam::createModel (*config, std::move (weights), meta);
      where rate comes from nam::readSampleRate (doc) (-1 when absent). A configuration can
      build any number of independent models.
    - Containers from members: nam::container::ContainerModel (std::vector<Submodel>, rate);
      it plays its last (full-size) member.
    Every fault (unsupported version, unknown architecture, missing or mistyped field, a
    weight count that does not fit, a non-finite weight) throws std::runtime_error whose
    text names the fault; a document is never played wrongly.

    Playing a model (nam::DSP)
    - Reset (sampleRate, maxBlockFrames) off the audio thread: sizes the buffers, clears the
      state and, with prewarmOnReset() (the default), feeds ceil (prewarmSamples() / maxBlock)
      blocks of silence so the output starts from the model's steady state.
    - process (inputs, outputs, frames) on the audio thread: one pointer per channel
      (numInputChannels(), numOutputChannels(); 1 and 1 for every known capture); never
      allocates, locks or waits; longer blocks than maxBlockFrames are cut internally. The
      output does not depend on how the input is cut into blocks.
    - expectedSampleRate() (-1: unknown), hasLoudness()/loudnessDb(), hasInputLevel()/
      inputLevelDbu(), hasOutputLevel()/outputLevelDbu() and their setters. The model never
      resamples and never applies levels: that is the host's part. */

#include "capture/nam/Container.h"
#include "capture/nam/Dsp.h"
#include "capture/nam/Model.h"
