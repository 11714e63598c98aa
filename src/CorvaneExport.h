// The one export macro of the library: classes and functions that make up the
// exported boundary carry KELVO_API; everything else stays hidden.
#pragma once

#include "CorvaneLanguage.h"

#define KELVO_API __attribute__((visibility("default")))
