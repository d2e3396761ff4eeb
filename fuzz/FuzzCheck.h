#pragma once

#include <cstdio>
#include <cstdlib>

// A property a fuzz target insists on: when it fails, the input is a finding. Aborting makes
// libFuzzer (and the replay driver) keep the input.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);       \
            std::fflush(stderr);                                                                   \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
