#pragma once

// The cabinet synthesis: cabinet text documents and the built-in documents, the cabinet
// description, the synthesis state, the assembly of one microphone's cabinet, its render,
// the microphone pair's mix and the WAV bytes of a response.
#include "synth/Assembly.h"
#include "synth/CabModel.h"
#include "synth/CabText.h"
#include "synth/PairRenderer.h"
#include "synth/Render.h"
#include "synth/Resources.h"
#include "synth/State.h"
#include "synth/WavWriter.h"
