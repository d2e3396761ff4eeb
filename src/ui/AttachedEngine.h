#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class EngineClient;
class TVirtualTreeAdapter;
struct PlanLists;
class RunLog;

// A window attached to an engine that runs in another process (the windowless program): the
// window's own engine loads the lists but never runs; this object keeps the window's queue,
// player panel, volume and log in step with the running engine and sends the window's
// commands there.
class AttachedEngine : public QObject {
    Q_OBJECT
public:
    AttachedEngine(EngineClient& client, PlanLists& lists, RunLog& runLog,
                   QObject* parent = nullptr);

    // Copies the engine's current state into the window's lists (after they were loaded).
    void syncAll();

    // The window's commands, sent to the running engine.
    void btnPlayClick(int tag);
    void mniStopThisPlanClick(int row);
    void auditionPlan(const TVirtualTreeAdapter& list, int row);
    void trckbrLeftChange(int position);
    void trckbrRightChange(int position);
    void reloadSettings();
    // Plans or holidays were changed in this window: the engine reloads them.
    void plansChanged();

    // True while the window reloads its lists because another window changed plans.
    bool followingEngine() const { return m_following; }

signals:
    // The player panel: three time texts and whether play, pause and stop are enabled.
    void playerPanelChanged(const QString& remainingPlan, const QString& allTime,
                            const QString& remainingTime, bool play, bool pause, bool stop);
    // What holds the queue after the pause or stop button (all empty when nothing does).
    void holdChanged(const QString& status, const QString& note, const QDateTime& until);
    void volumeChanged(int left, int right);
    // The engine is gone (stopped, or its socket closed).
    void engineLost();

private slots:
    void syncQueue();
    void syncPanel();
    void syncVolume();
    void syncLog();
    void syncPlans();

private:
    EngineClient& m_client;
    PlanLists& m_lists;
    RunLog& m_runLog;
    bool m_following = false;
    int m_planRevision = 0;
};
