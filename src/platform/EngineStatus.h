#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Engine;
class NextPlan;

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
    Q_PROPERTY(int planRevision READ planRevision NOTIFY planRevisionChanged)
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

public slots:
    // A later start asks the engine's window to come to the front.
    void activate();
    // The player buttons (1 play, 2 pause, 3 stop) and "停止所选计划" on a queue row.
    void btnPlayClick(int tag);
    void mniStopThisPlanClick(int row);
    // "试听" of a plan, named by its kind and ID (an attached window's rows may be sorted
    // otherwise than the engine's).
    void auditionPlan(const QString& planType, const QString& id);
    void trckbrLeftChange(int position);
    void trckbrRightChange(int position);
    // An attached window changed plans or holidays, or saved the settings.
    void reloadPlans();
    void reloadSettings();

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
    void activationRequested();

private:
    void refresh();
    void refreshNextPlan();

    Engine& m_engine;
    NextPlan* m_next = nullptr;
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
};
