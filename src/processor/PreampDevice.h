#pragma once

class AmpProcessor;

namespace core
{
/** Makes the processor take the "preamp_device" choice at once, after an editor or the channel
    engine set the parameter, instead of waiting for the timer. Pumps the captured block; when
    the device moved since it was last applied, applies it (forced) and marks the value seen so
    the timer does not apply it again. A refusal leaves the seen value, so the timer retries.
    Message thread. */
void applyPreampDevice (AmpProcessor& processor);
} // namespace core
