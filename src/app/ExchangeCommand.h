#pragma once

// "--import FILE [--yes]": reads a calendar (.ics) or CSV file and prints, one row a line, what
// it would add (and what is there already or left out); writes only with --yes.
// "--export FILE": the plans, holidays and rules as CSV.
// Exit status 0 when done, 2 on a failure (a file that cannot be used, a database that
// refused; nothing is written then).
bool IsExchangeCommand(int argc, char* argv[]);
int RunExchangeCommand(int argc, char* argv[]);
