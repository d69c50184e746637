/*
 * Runs two setup calls in order: look-and-feel first, input picker second.
 */
#include "editor/EditorStart.h"

#include "face/Fonts.h"
#include "standalone/inputs/Program.h"

namespace ui
{
void startEditor()
{
    face::useLookAndFeel();
    standaloneInputs::ensurePicker();
}
} // namespace ui
