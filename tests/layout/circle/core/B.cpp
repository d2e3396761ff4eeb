#include "core/B.h"

#include "core/A.h"
