#pragma once

#include "core/y/B.h"
