#pragma once

#include "core/model/PlanValues.h"
#include "core/storage/DbResult.h"

#include <QDate>

#include <vector>

class Database;

// The two views of the log list: today's rows or all of them.
enum class RunLogView { Today, All };

// The tb_Log rows of the view, newest first: `limit` of them (all when negative) after
// skipping `offset`. today: the date whose rows the Today view holds.
DbResult ReadRunLogRows(Database& db, RunLogView view, const QDate& today, int offset, int limit,
                        std::vector<LogEntry>* entries);
