#pragma once

#include "core/model/CampusReport.h"

#include <QList>
#include <QString>

class PgConnection;

// Every player the central server knows, by zone and name, with what it reported last.
bool ReadCampus(PgConnection& db, QList<CampusPlayer>* players, QString* error);

// Connects, reads and closes: for a thread of its own (the window's campus view) or a command.
bool ReadCampus(const QString& connInfo, QList<CampusPlayer>* players, QString* error);
