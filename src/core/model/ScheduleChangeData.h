#pragma once

#include "core/model/CentralSchedule.h"

#include <QByteArray>

// A schedule change as bytes, for handing it to another process (a window to its engine): every
// field of the change and of its rows. The one place that knows the layout.
QByteArray ScheduleChangeData(const ScheduleChange& change);
// False when the bytes are not a whole change of this layout (then *change is untouched).
bool ScheduleChangeFromData(const QByteArray& data, ScheduleChange* change);
