#pragma once

#include "core/model/CampusReport.h"

#include <QDialog>
#include <QList>

#include <functional>

class QLabel;
class QTimer;
class QTreeWidget;

// "校园": every player of the central schedule, as the server has them, by zone: what plays,
// the next plan, the open problems and the last contact; a player silent for over a minute is
// marked 失联. The server is read on a thread of its own every few seconds (and on 刷新), never
// on the window's thread; while a read is out no other starts.
class CampusView : public QDialog {
    Q_OBJECT
public:
    // Reads the players; false with the reason. Called on another thread.
    using Reader = std::function<bool(QList<CampusPlayer>* players, QString* error)>;

    explicit CampusView(Reader read, QWidget* parent = nullptr);

    // Starts a read unless one is out.
    void refresh();
    // Shows what a read brought.
    void showPlayers(const QList<CampusPlayer>& players, const QString& error);

private:
    Reader m_read;
    bool m_reading = false;
    QTimer* m_every;
    QLabel* lblState;
    QTreeWidget* vstCampus;
};
