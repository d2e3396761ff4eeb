// "--status --campus": what every player of the central schedule reported last.

#include "app/Commands.h"

#include "central/CampusQuery.h"
#include "central/PgConnection.h"
#include "core/storage/Settings.h"

int RunCampusStatus(const QStringList& arguments) {
    // A "--central" among the arguments overrides the settings' ConnInfo. When it is the last
    // argument, value() gives an empty string and the error below follows.
    const qsizetype at = arguments.indexOf(QStringLiteral("--central"));
    QString connInfo;
    if (at >= 0)
        connInfo = arguments.value(at + 1);
    else
        connInfo = ReadSettings().centralConnInfo;
    if (connInfo.isEmpty())
        return PrintLine(stderr,
                         QStringLiteral("没有设置中心数据库 (--central 连接字符串，或设置文件 "
                                        "[Central] 中的 ConnInfo)"),
                         2);
    // A refused connection string ends the command before any connection is tried.
    if (const QString refused = ConnInfoRefusal(connInfo); !refused.isEmpty())
        return PrintLine(stderr, refused, 2);
    QList<CampusPlayer> players;
    QString error;
    if (!ReadCampus(connInfo, &players, &error))
        return PrintLine(stderr, QStringLiteral("无法读取中心数据库: ") + error, 2);
    // The output is tab-separated: one header line, then one line per player in the order
    // ReadCampus returns them.
    PrintLine(stdout, CampusHeaders().join(QLatin1Char('\t')));
    for (const CampusPlayer& p : players)
        PrintLine(stdout, CampusCells(p).join(QLatin1Char('\t')));
    return 0;
}
