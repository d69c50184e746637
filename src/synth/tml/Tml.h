#pragma once

// Cabinet preset documents: the document model and parser, the writer and measure, and
// the reader with its diagnostics.

#include "synth/tml/Document.h"
#include "synth/tml/Reader.h"

namespace pallon
{
/** The documents are TOML files; callers that name them so reach the same parser, writer
    and reader. */
namespace toml = tml;
} // namespace pallon
