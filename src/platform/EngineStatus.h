#pragma once

#include "platform/EngineInterface.h"

#include <QHash>

#include <functional>
#include <memory>

class CentralSchedule;
struct CentralWrite;
class Engine;
class NextPlan;
class QTimer;

// What a running engine tells the programs that attach to it (status command, windows): the
// queue, the player panel, the volume, the next plan and the open messages, as typed values of
// the engine's interface (EngineInterface.rep), plus the commands such a program may send.
// Shared over the engine's local socket as the remote object "Engine".
class EngineStatus : public EngineSimpleSource {
    Q_OBJECT
public:
    // hasWindow: whether the engine's own process shows a window (a later start then brings it
    // to the front instead of opening one of its own). next: the window's own next-plan
    // prediction over the same lists, kept up to the clock by the window; without one the
    // status makes and keeps its own.
    EngineStatus(Engine& engine, bool hasWindow, NextPlan* next = nullptr,
                 QObject* parent = nullptr);

    void activate() override;
    void play() override;
    void pause() override;
    void stop() override;
    bool stopQueueEntry(quint64 entryId) override;
    // "试听" of a plan, named by its kind and ID (an attached window's rows may be sorted
    // otherwise than the engine's).
    void auditionPlan(PlanKindEnum::PlanKind kind, qint64 planId) override;
    void setLeftVolume(int position) override;
    void setRightVolume(int position) override;
    int reloadPlans() override;
    bool reloadSettings() override;
    void dismissMessage(quint64 id) override;
    // Where the web page is served and its certificate's fingerprint; empty: it is not served.
    void showWebPage(const QString& url, const QString& fingerprint);
    // The central schedule this engine follows (none: null), which attached programs' schedule
    // changes are handed to. It must outlive the status or be unset first.
    void setCentralSchedule(CentralSchedule* schedule);
    // Starts the write and returns; its answer is told once the writer is done.
    void writeSchedule(quint64 ticket, QByteArray change) override;
    void abandonScheduleWrite(quint64 ticket) override;
    // How the engine reads the campus (blocking; called on a thread of its own); none: a read
    // is answered with a refusal.
    using CampusReader = std::function<bool(QList<CampusPlayer>*, QString*)>;
    void setCampusReader(CampusReader read) { m_readCampus = std::move(read); }
    void readCampus(quint64 ticket) override;

signals:
    void activationRequested();

private:
    void refresh();
    void refreshNextPlan();
    void bumpPlanRevision();
    void answerFinishedWrites();

    Engine& m_engine;
    NextPlan* m_next = nullptr;
    QTimer* m_plansChanged = nullptr; // a plan revision is due once the burst is over
    CentralSchedule* m_central = nullptr;
    QHash<quint64, std::shared_ptr<CentralWrite>> m_writes; // by ticket, until answered
    QTimer* m_writesDone = nullptr; // looks for finished writes and reads while any runs
    struct CampusRead;
    CampusReader m_readCampus;
    QHash<quint64, std::shared_ptr<CampusRead>> m_campusReads; // by ticket, until answered
};
