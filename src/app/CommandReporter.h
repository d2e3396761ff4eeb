#pragma once

#include "core/Clock.h"
#include "core/messages/MessageCenter.h"
#include "core/messages/Reporter.h"

// What a command-line command reports through: nobody is at a screen, so every text goes to
// standard error and every question is answered No.
struct CommandReporter {
    SystemClock clock;
    StderrPrompter prompter;
    MessageCenter messages{clock};
    Reporter reporter{prompter, messages};
};
