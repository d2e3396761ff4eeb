#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// The program's modes besides the window, chosen by the first argument.

// "--headless": the schedule with no window and no display; messages go to standard error with
// a time stamp; windows and the status command attach through the engine's socket.
int RunHeadless(int argc, char* argv[]);

// "--status": prints what the engine running on the data folder plays now, its waiting queue,
// the next plan and the open messages; exit status 3 when no engine runs there.
int RunStatus(int argc, char* argv[]);
// "--status --campus [--central CONNINFO]": one line for every player the central server knows
// (the server of --central, else of [Central]); exit status 2 when it cannot be read.
int RunCampusStatus(const QStringList& arguments);

// "--help" and "--version": print to standard output and return the exit status (0). They need
// no display, no data folder and no Qt application object.
int PrintHelp();
int PrintVersion();

// Applies TIMINGPLAY_DATA_DIR (a fixed data folder for this run) when it is set; creates it
// when asked to.
void ApplyDataFolderSetting(bool create = true);

// One line on standard error, stamped with the local date and time; control characters in the
// text are written as escapes.
void LogLine(const QString& text);
// The text with its control characters (and line and paragraph separators) written as escapes:
// "\n", "\r", "\t", "\x00", "\u2028".
QString EscapeControls(const QString& text);

// Prints the text and a line end to `to` (standard output or error) and returns `status`, so
// that a command can end with it: `return PrintLine(stderr, reason, 2);`.
int PrintLine(FILE* to, const QString& text, int status = 0);
