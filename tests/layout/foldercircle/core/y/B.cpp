#include "core/y/B.h"

#include "core/x/C.h"
