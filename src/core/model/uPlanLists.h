#pragma once

#include "core/model/uVirtualTreeHelper.h"

#include <QString>

// The seven lists of the main window: four plan lists, the holiday list, the playing queue
// and the run log, with their column layouts.
struct PlanLists {
    PlanLists();
    TVirtualTreeAdapter once, day, week, month, holiday, playing, log;

    // The plan list of a plan kind; nullptr for an unknown kind.
    TVirtualTreeAdapter* ForType(const QString& planType);
};

// Reload one list from the database inside one update bracket. On a failed query the list
// keeps its rows; the error is returned in *error when given, else shown with ShowError.
bool GetPlanList(TVirtualTreeAdapter& list, const QString& planType, QString* error = nullptr);
bool GetHolidayList(TVirtualTreeAdapter& list, QString* error = nullptr);
// The one-time plans left "等待播放" or "正在播放", back into the playing queue as waiting.
bool GetOncePlayingList(TVirtualTreeAdapter& queue, QString* error = nullptr);
