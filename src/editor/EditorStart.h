#pragma once

namespace ui
{
/** What comes before every editor a product makes: the house look-and-feel, and in a
    program the input picker, started with the first editor (a plug-in has none). Message
    thread. */
void startEditor();
} // namespace ui
