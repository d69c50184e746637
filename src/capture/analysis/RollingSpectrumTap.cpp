#include "capture/analysis/RollingSpectrumTap.h"

namespace mirelka::analysis
{
// The device scope's instance is compiled once here, with the library's warnings.
template class RollingSpectrumTapT<14>;
} // namespace mirelka::analysis
