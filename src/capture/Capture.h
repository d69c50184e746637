#pragma once

// The capture engine: capture loading and the capture stages that play captures.
#include "capture/namz/CaptureLoading.h"
#include "capture/rigplayer/NamStage.h"
