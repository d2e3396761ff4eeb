#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Engine;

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
public:
    // hasWindow: whether the engine's own process shows a window (a later start then brings it
    // to the front instead of opening one of its own).
    EngineStatus(Engine& engine, bool hasWindow, QObject* parent = nullptr);

    bool hasWindow() const { return m_hasWindow; }
    QString nowPlaying() const { return m_nowPlaying; }
    QStringList queue() const { return m_queue; }
    QString nextPlan() const { return m_nextPlan; }
    QStringList messages() const { return m_messages; }

public slots:
    // A later start asks the engine's window to come to the front.
    void activate();
    // The player buttons (1 play, 2 pause, 3 stop) and "停止所选计划" on a queue row.
    void btnPlayClick(int tag);
    void mniStopThisPlanClick(int row);

signals:
    void nowPlayingChanged(const QString& text);
    void queueChanged(const QStringList& rows);
    void nextPlanChanged(const QString& text);
    void messagesChanged(const QStringList& messages);
    void activationRequested();

private:
    void refresh();

    Engine& m_engine;
    bool m_hasWindow;
    QString m_nowPlaying;
    QStringList m_queue;
    QString m_nextPlan;
    QStringList m_messages;
};
