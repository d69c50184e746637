#pragma once

// The capture container, model figures and rate converter library.
#include "capture/namz/Container.h"
#include "capture/namz/ModelTraits.h"
#include "capture/namz/RateConverter.h"
