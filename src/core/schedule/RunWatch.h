#pragma once

#include "core/model/PlanValues.h"
#include "core/schedule/MissedPlans.h"

#include <QDate>
#include <QObject>
#include <QString>

class RunLog;
class Scheduler;
struct PlanLists;

// Keeps, in a small file of the data folder, how far the program had got: the last second the
// scheduler evaluated and the plan that was playing. At the next start the file tells which
// plans were missed while the program was not running (reported through MissedPlans) and which
// plan was cut off by its end ("播放失败"). The file is written at most once a minute, when the
// playing plan changes, and at exit; the first start of a data folder finds none and reports
// nothing.
class RunWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kWriteEverySeconds = 60;

    // Its failures are shown through the run log's reporter.
    RunWatch(PlanLists& lists, Scheduler& scheduler, RunLog& runLog, QObject* parent = nullptr);

    // After the lists and the restored queue are loaded, before the first tick.
    void Start();
    // At exit: records the last evaluated second.
    void Stop();

    static QString StateFilePath();

private:
    struct Playing {
        bool active = false;
        Plan plan;
        QDate due;
        bool operator==(const Playing&) const = default;
    };

    Playing playingNow() const;
    qint64 watermark() const;
    void write(qint64 second);
    void onQueueChanged();

    PlanLists& m_lists;
    Scheduler& m_scheduler;
    RunLog& m_runLog;
    MissedPlans m_missed;
    bool m_started = false;
    qint64 m_written = 0; // the second last written
    Playing m_playing;    // as last written
};
