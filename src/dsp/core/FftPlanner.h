#pragma once

#include <mutex>

namespace dsp
{
/** FFTW's planners keep global state: every plan of the project is made and destroyed
    under this one lock. */
std::mutex& fftPlannerMutex();
} // namespace dsp
