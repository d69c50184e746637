// AVX2 + FMA kernels (compiled with -mavx2 -mfma; chosen at run time).

#include "capture/nam/Lanes8.h"

#define QM_NAM_WIDE_IMPLEMENTATION
namespace nam::detail
{
namespace
{
using Lanes = Lanes8<16>;
} // namespace
} // namespace nam::detail

#include "capture/nam/WideKernels.h"

namespace nam::detail
{
const WideKernels* avx2Kernels() { return &wideKernels; }
} // namespace nam::detail
