#pragma once

#include <QString>
#include <QStringList>

class Database;

struct CentralPlayerConfig;

// "--central-init CONNINFO --zone NAME": makes the central schedule's tables on the server, in
// one transaction, and takes the data folder's plans in as that zone's (its holidays and rules
// as ones of all zones). A second run finds the tables and changes nothing. Exit status 0 when
// done or already there, 2 on a failure.
bool IsCentralInitCommand(int argc, char* argv[]);
int RunCentralInitCommand(int argc, char* argv[]);

// The player of an engine: "--central CONNINFO --zone NAME --player NAME" among the arguments,
// else [Central] of the settings. False with no error when none is set up; false with *error
// when it is set up wrongly. The local database must be open already.
bool CentralPlayerConfigFor(Database& db, const QStringList& arguments, CentralPlayerConfig* config,
                            QString* error);
