#pragma once

#include "core/messages/MessageCenter.h"
#include "core/model/PlanValues.h"
#include "ui/EngineCommands.h"
#include "ui/EngineView.h"

#include <QString>

#include <optional>

class Clock;
class EngineClient;
struct PlanLists;
class RunLog;

// A window attached to an engine that runs in another process (the windowless program): the
// window's own engine loads the lists but never runs; this object keeps the window's lists,
// queue, player panel, volume, log and messages in step with the running engine and sends the
// window's commands there. A command that changes the schedule waits a bounded time for the
// engine's answer; without one the person is told that the change may not be in the schedule.
class AttachedEngine : public EngineView, public EngineCommands {
    Q_OBJECT
public:
    // How long a person's command waits for the engine's answer.
    static constexpr int kConfirmMs = 3000;

    AttachedEngine(EngineClient& client, PlanLists& lists, RunLog& runLog, Clock& clock,
                   QObject* parent = nullptr);

    PanelState playerPanel() const override;
    HoldState hold() const override;
    VolumePositions volume() const override;
    QString webPage() const override;
    QString webFingerprint() const override;
    // The engine's open messages, for the window's message panel; dismissing one there
    // dismisses it in the engine.
    MessageCenter& messages() override { return m_messages; }
    EngineCommands& commands() override { return *this; }

    // The engine runs in its own process: nothing to start.
    void start() override {}
    // Copies the engine's current state into the window's lists and panels, and from now on
    // has the engine reload the plans whenever this window changed a list.
    void listsLoaded() override;

    // The window's commands, sent to the running engine.
    void btnPlayClick(int tag) override;
    // "停止所选计划" on the queue entry with this id.
    void stopQueueEntry(quint64 entryId) override;
    void auditionPlan(PlanKind kind, qint64 planId) override;
    void trckbrLeftChange(int position) override;
    void trckbrRightChange(int position) override;
    void reloadSettings() override;
    // Plans or holidays were changed in this window: the engine reloads them.
    void plansChanged();

    // True while the window reloads its lists because the engine's plans changed.
    bool followingEngine() const { return m_following; }

private slots:
    void syncQueue();
    void syncPanel();
    void syncVolume();
    void syncLog();
    void syncPlans();
    void syncMessages();
    void syncWebPage();

private:
    // Waits up to kConfirmMs for the engine's answer to a command (made by call on the live
    // copy); none when the engine is not there or did not answer.
    template <typename T, typename Call> std::optional<T> confirmed(Call call);
    // Takes up the engine's plan changes that came while a command waited.
    void catchUp();
    void sendDismissed(const QList<quint64>& ids);

    EngineClient& m_client;
    PlanLists& m_lists;
    RunLog& m_runLog;
    MessageCenter m_messages;
    bool m_following = false;
    bool m_waiting = false;     // a command waits for the engine's answer
    bool m_plansBehind = false; // the engine's plans changed while it did
    int m_planRevision = 0;
};
