#pragma once

// The signal-chain DSP library: math routines, filter sections, block primitives, the FFT and
// the convolvers.

#include "dsp/AlignedBuffer.h"
#include "dsp/BandFilter.h"
#include "dsp/BlockPrimitives.h"
#include "dsp/BlockTap.h"
#include "dsp/DelayLine.h"
#include "dsp/DspMath.h"
#include "dsp/Fft.h"
#include "dsp/Filters.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/Resample.h"
