#pragma once

// The signal-chain DSP library: math routines, filter sections, block primitives, the FFT and
// the convolvers, the dry paths, the drive, the limiter and the demo player.

#include "dsp/AlignedBuffer.h"
#include "dsp/BandFilter.h"
#include "dsp/Biquad.h"
#include "dsp/BlockPrimitives.h"
#include "dsp/BlockTap.h"
#include "dsp/BypassWire.h"
#include "dsp/DelayLine.h"
#include "dsp/DemoPlayer.h"
#include "dsp/DriveStage.h"
#include "dsp/DryDelay.h"
#include "dsp/DspMath.h"
#include "dsp/Dynamics.h"
#include "dsp/Fft.h"
#include "dsp/FirDesign.h"
#include "dsp/Filters.h"
#include "dsp/HumFilter.h"
#include "dsp/MixedPhase.h"
#include "dsp/Oversampler.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/Resample.h"
