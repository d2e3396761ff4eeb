#pragma once

// "--add-user NAME ROLE": adds a user of the other front ends with the role "查看", "操作" or
// "管理". The password is asked twice on the terminal without echo, or read as one line from
// standard input when that is no terminal; never taken from the command line. Works while an
// engine runs on the data folder; audited as "本机命令行". On a player of a central schedule the
// user is added on the server (see CommandCentralRoute). Exit status 0 when added, 2 when
// refused or failed (nothing is stored then).
bool IsAddUserCommand(int argc, char* argv[]);
int RunAddUserCommand(int argc, char* argv[]);
