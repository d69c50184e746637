#pragma once

// The cabinet panels' static catalogues and their name lists.
#include "panel/Catalogue.h"
#include "panel/NameList.h"
