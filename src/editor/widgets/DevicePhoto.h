#pragma once

#include "capture/device/DeviceLibrary.h"

#include <juce_graphics/juce_graphics.h>

/** A capture pack's picture, shared by every panel that shows one. Message thread. */
namespace devicephoto
{
/** The picture the pack's rig names, decoded as WebP or by what its bytes are, with the
    size its header states checked before anything is decoded; null when the name leaves
    the pack, the file is missing, too big, or does not decode. */
juce::Image read (const device::DeviceLibrary::Pack& pack);
} // namespace devicephoto
