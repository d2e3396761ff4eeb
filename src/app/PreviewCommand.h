#pragma once

// `timingplaymusic --preview [yyyy-MM-dd]`: the day's plans as tab-separated lines.
bool IsPreviewCommand(int argc, char* argv[]);
// Runs the command with a core application of its own (no display needed); the exit status.
int RunPreviewCommand(int argc, char* argv[]);
