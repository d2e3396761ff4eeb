#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

// What a player of a central schedule reports with each contact.
struct PlayerReport {
    QString playing; // the plan that plays now; empty when none does
    QTime nextStart; // the next plan due today; invalid when none is
    QString nextName;
    int problems = 0; // open messages
    QString latestProblem;

    bool operator==(const PlayerReport&) const = default;
};

// One player as the central server knows it.
struct CampusPlayer {
    QString zone, name;
    QDateTime lastContact; // invalid: never
    qint64 silentFor = -1; // seconds since the last contact, by the server's clock; -1: never
    PlayerReport report;
};

// A player that has not been in contact for longer than this is lost (失联).
inline constexpr qint64 kCampusSilentSeconds = 60;
bool IsSilent(const CampusPlayer& player);

// The columns of the campus list (status command and window alike) and one player's cells.
// Stored texts are kept on one line.
QStringList CampusHeaders();
QStringList CampusCells(const CampusPlayer& player);
