#pragma once

namespace clapdisplay
{
/** Sends the framework's buffered X11 requests (map, unmap, reparent) to the server now.
    The host's loop only wakes the framework for incoming events, so a window shown or
    hidden by a host call would otherwise wait for the next event. Message thread only. */
void flushFrameworkDisplay() noexcept;
} // namespace clapdisplay
