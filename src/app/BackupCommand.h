#pragma once

// "--backup FILE": a keyed copy of the data database, taken also while an engine runs.
// "--restore FILE": puts a copy back after checking it; refused while a program runs on the
// data folder. Both print what they did; exit status 0 when done, 2 on a failure, 3 when
// refused.
bool IsBackupCommand(int argc, char* argv[]);
int RunBackupCommand(int argc, char* argv[]);
