#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Engine;
class NextPlan;
class QTimer;

// What a running engine tells the programs that attach to it (status command, windows): what
// plays now, the waiting queue, the next plan and the open messages, plus the commands such a
// program may send. Shared over the engine's local socket as a remote object named "Engine".
class EngineStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasWindow READ hasWindow CONSTANT)
    Q_PROPERTY(QString nowPlaying READ nowPlaying NOTIFY nowPlayingChanged)
    Q_PROPERTY(QStringList queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(QString nextPlan READ nextPlan NOTIFY nextPlanChanged)
    Q_PROPERTY(QStringList messages READ messages NOTIFY messagesChanged)
    // For attached windows: the queue's rows (cells of each), the player panel (three time
    // texts, then whether play, pause and stop are enabled, then what holds the queue after the
    // pause or stop button: the shown status, the panel's sentence and until when), the volume
    // positions (left, right)
    // and a number that grows whenever the run log or the plan lists changed.
    Q_PROPERTY(QVariantList queueCells READ queueCells NOTIFY queueCellsChanged)
    Q_PROPERTY(QVariantList playerPanel READ playerPanel NOTIFY playerPanelChanged)
    Q_PROPERTY(QVariantList volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(int logRevision READ logRevision NOTIFY logRevisionChanged)
    // Grows whenever the engine's plan lists or holidays changed: reloaded, or a status the
    // engine itself wrote (a one-time plan queued, played, stopped).
    Q_PROPERTY(int planRevision READ planRevision NOTIFY planRevisionChanged)
    // The open messages for an attached window's message panel, oldest first: each a map of
    // "id" (qulonglong), "text", "first" and "last" (QDateTime) and "count".
    Q_PROPERTY(QVariantList messageEntries READ messageEntries NOTIFY messageEntriesChanged)
public:
    // hasWindow: whether the engine's own process shows a window (a later start then brings it
    // to the front instead of opening one of its own).
    EngineStatus(Engine& engine, bool hasWindow, QObject* parent = nullptr);

    bool hasWindow() const { return m_hasWindow; }
    QString nowPlaying() const { return m_nowPlaying; }
    QStringList queue() const { return m_queue; }
    QString nextPlan() const { return m_nextPlan; }
    QStringList messages() const { return m_messages; }
    QVariantList queueCells() const { return m_queueCells; }
    QVariantList playerPanel() const { return m_playerPanel; }
    QVariantList volume() const { return m_volume; }
    int logRevision() const { return m_logRevision; }
    int planRevision() const { return m_planRevision; }
    QVariantList messageEntries() const { return m_messageEntries; }

public slots:
    // A later start asks the engine's window to come to the front.
    void activate();
    // The player buttons (1 play, 2 pause, 3 stop).
    void btnPlayClick(int tag);
    // "停止所选计划" on the queue entry with this id (the entry's row may have moved meanwhile);
    // false when it is no longer queued.
    bool stopQueueEntry(qulonglong entryId);
    // "试听" of a plan, named by its kind and ID (an attached window's rows may be sorted
    // otherwise than the engine's).
    void auditionPlan(const QString& planType, const QString& id);
    void trckbrLeftChange(int position);
    void trckbrRightChange(int position);
    // An attached window changed plans or holidays: the answer comes once the change is in
    // the schedule, the plan revision that holds it; -1 when a list failed to load.
    int reloadPlans();
    // An attached window saved the settings; true once they are read again.
    bool reloadSettings();
    // The message panel of an attached window dismissed one of the engine's messages.
    void dismissMessage(qulonglong id);

signals:
    void nowPlayingChanged(const QString& text);
    void queueChanged(const QStringList& rows);
    void nextPlanChanged(const QString& text);
    void messagesChanged(const QStringList& messages);
    void queueCellsChanged(const QVariantList& rows);
    void playerPanelChanged(const QVariantList& panel);
    void volumeChanged(const QVariantList& positions);
    void logRevisionChanged(int revision);
    void planRevisionChanged(int revision);
    void messageEntriesChanged(const QVariantList& entries);
    void activationRequested();

private:
    void refresh();
    void refreshNextPlan();
    void bumpPlanRevision();

    Engine& m_engine;
    NextPlan* m_next = nullptr;
    QTimer* m_plansChanged = nullptr; // a plan revision is due once the burst is over
    bool m_hasWindow;
    QString m_nowPlaying;
    QStringList m_queue;
    QString m_nextPlan;
    QStringList m_messages;
    QVariantList m_queueCells;
    QVariantList m_playerPanel;
    QVariantList m_volume;
    int m_logRevision = 0;
    int m_planRevision = 0;
    QVariantList m_messageEntries;
};
