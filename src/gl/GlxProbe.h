#pragma once

namespace gpu
{
/** Whether the display's server offers OpenGL windows at all (GLX and a frame-buffer
    configuration); asked once per process, on the message thread. */
bool displayOffersGl();
} // namespace gpu
