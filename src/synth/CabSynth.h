#pragma once

// The cabinet synthesis: cabinet text documents and the built-in documents.
#include "synth/CabText.h"
#include "synth/Resources.h"
