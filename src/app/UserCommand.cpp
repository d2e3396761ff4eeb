#include "app/UserCommand.h"

#include "app/CommandCentralRoute.h"
#include "app/Commands.h"
#include "core/access/PasswordHash.h"
#include "core/access/UserStore.h"
#include "core/model/UserEditing.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseNotices.h"
#include "core/storage/SqliteHelper.h"
#include "platform/EngineLink.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings while echo is off, put back also when Ctrl-C ends the program.
termios g_savedTerminal;
volatile std::sig_atomic_t g_echoOff = 0;

void restoreAndQuit(int signal) {
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// One line of standard input without its line end; false at the end of input with nothing
// read. The bytes never pass through a buffer that is not wiped.
bool readLine(QByteArray* line) {
    line->clear();
    bool any = false;
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        any = true;
        if (c == '\n')
            break;
        line->append(static_cast<char>(c));
    }
    if (line->endsWith('\r'))
        line->chop(1);
    return any;
}

// Asks on the terminal with echo off; the prompt and the line end go to standard error.
bool askWithoutEcho(const char* prompt, QByteArray* line) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios quiet;
    const bool terminal = tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0;
    if (terminal) {
        quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_echoOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool read = readLine(line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
    }
    std::fputs("\n", stderr);
    return read;
}

// The password: twice on a terminal, once from anything else. Empty when refused; *refusal
// tells why.
QByteArray readPassword(QString* refusal) {
    QByteArray first, second;
    if (!isatty(STDIN_FILENO)) {
        readLine(&first);
    } else {
        std::signal(SIGINT, restoreAndQuit);
        std::signal(SIGTERM, restoreAndQuit);
        std::signal(SIGHUP, restoreAndQuit);
        askWithoutEcho("密码: ", &first);
        if (!first.isEmpty()) {
            askWithoutEcho("再次输入密码: ", &second);
            if (second != first) {
                WipeSecret(first);
                *refusal = QStringLiteral("两次输入的密码不一致，未添加用户。");
            }
        }
        WipeSecret(second);
    }
    if (first.isEmpty() && refusal->isEmpty())
        *refusal = QStringLiteral("密码不能为空，未添加用户。");
    return first;
}

int addUser(Database& db, const QString& name, const QString& roleText) {
    const std::optional<Role> role = RoleFromText(roleText);
    if (!role)
        return PrintLine(stderr,
                         QStringLiteral("未知的角色: %1 (可用的角色: %2、%3、%4)")
                             .arg(roleText, RoleText(Role::Viewer), RoleText(Role::Operator),
                                  RoleText(Role::Admin)),
                         2);
    if (const QString refusal = UserStore::NameRefusal(name); !refusal.isEmpty())
        return PrintLine(stderr, refusal, 2);
    bool exists = false;
    if (const DbResult r = UserStore::UserExists(db, name, &exists); !r)
        return PrintLine(stderr, r.error(), 2);
    if (exists)
        return PrintLine(stderr, QStringLiteral("用户已存在: %1").arg(name), 2);

    QString refusal;
    QByteArray password = readPassword(&refusal);
    if (!refusal.isEmpty())
        return PrintLine(stderr, refusal, 2);
    // On a player the user goes to the central server, like an import.
    EngineClient engine;
    const std::unique_ptr<CentralSchedule> central = CommandCentralRoute(engine, db);
    SetCentralSchedule(central.get());
    const DbResult added =
        UserEditing(db, Actor::LocalCommand()).AddUserWithPassword(name, *role, password);
    SetCentralSchedule(nullptr);
    WipeSecret(password);
    if (!added)
        return PrintLine(stderr, added.error(), 2);
    return PrintLine(stdout, QStringLiteral("已添加用户 %1 (角色: %2)").arg(name, RoleText(*role)),
                     0);
}

} // namespace

bool IsAddUserCommand(int argc, char* argv[]) {
    return argc > 1 && std::strcmp(argv[1], "--add-user") == 0;
}

int RunAddUserCommand(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("timingplaymusic"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return PrintLine(stderr, QStringLiteral("用法: timingplaymusic --add-user 用户名 角色"), 2);
    ApplyDataFolderSetting();
    const std::unique_ptr<Database> db = Database::ForDataFolder();
    ShowDatabaseNotices(*db);
    return addUser(*db, args.at(2), args.at(3));
}
