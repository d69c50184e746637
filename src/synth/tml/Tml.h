#pragma once

// Cabinet preset documents: the document model and parser, the writer and measure, and
// the reader with its diagnostics.

#include "synth/tml/Document.h"
#include "synth/tml/Reader.h"
