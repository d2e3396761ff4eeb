#pragma once

#include "core/model/CampusReport.h"

#include <QList>
#include <QString>

#include <functional>

class EngineClient;

// Reads the campus through the engine of `client` (which reads the central server on a thread
// of its own), for a program attached to it that has no connection string: blocks its caller
// for at most `timeoutMs`, and must not be called on the client's thread, whose event loop
// brings the answer.
std::function<bool(QList<CampusPlayer>*, QString*)> EngineCampusReader(EngineClient& client,
                                                                       int timeoutMs = 15000);
