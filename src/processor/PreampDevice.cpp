#include "processor/PreampDevice.h"

#include "processor/AmpProcessor.h"
#include "dsp/core/DspMath.h"
#include "processor/ParameterIds.h"

namespace core
{
void applyPreampDevice (AmpProcessor& processor)
{
    processor.pumpCapture();
    const auto* device = processor.parameters().getRawParameterValue (params::deviceId (params::preampPrefix));
    if (device == nullptr)
        return;
    const float value = device->load (std::memory_order_relaxed);
    if (dsp::sameValue (value, processor.appliedDeviceValue()))
        return;
    if (! processor.applyDevice (true))
        return;
    // The timer compares the device number it reads each tick, so that is what is marked seen.
    processor.markDeviceSeen (device->load (std::memory_order_relaxed));
}
} // namespace core
