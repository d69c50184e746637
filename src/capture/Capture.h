#pragma once

// The capture engine: capture loading and the capture stages that play captures.
#include "capture/CaptureLoading.h"
#include "capture/NamStage.h"
