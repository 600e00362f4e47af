// The game framework, whole: include this to use it.
#pragma once

#include "kova/assets.h"
#include "kova/controls.h"
#include "kova/draw.h"
#include "kova/effects.h"
#include "kova/flow.h"
#include "kova/globals.h"
#include "kova/menu.h"
#include "kova/online.h"
#include "kova/random.h"
#include "kova/save.h"
#include "kova/screens.h"
#include "kova/sfx.h"
#include "kova/text.h"
