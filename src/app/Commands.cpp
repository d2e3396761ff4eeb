/*
 * Shared helpers of the command-line commands: the help and version texts, applying the
 * data-folder environment variable, and printing one line that also yields an exit status. Every
 * print flushes at once, so the text shows before the command reads input or ends.
 */
#include "app/Commands.h"

#include "core/storage/DataFolder.h"

#include <QDir>

#include <cstdio>

namespace {

// Every option the program knows, and the settings it takes from the environment.
const char kHelp[] =
    "用法: timingplaymusic [选项]\n"
    "按计划的时间播放音乐。不带选项时打开主窗口；已有程序在同一数据文件夹上运行时，\n"
    "把它的窗口调到前面，或打开一个连接到后台程序的窗口。\n"
    "\n"
    "选项:\n"
    "  --headless              不开窗口运行定时播放 (不需要显示器)，消息写到标准错误\n"
    "  --headless --web 地址:端口\n"
    "                          同时在该地址上提供网页 (例如 127.0.0.1:8080)；不加时按\n"
    "                          Config.ini 的 [Web] Enabled、Address、Port。未加密的 HTTP\n"
    "                          只允许本机地址 (127.0.0.1、::1)\n"
    "  --status                显示在本数据文件夹上运行的程序正在播放什么、等待的队列、\n"
    "                          下一个计划和未处理的问题\n"
    "  --status --campus [--central 连接字符串]\n"
    "                          按中心数据库 (不写时用设置文件 [Central] 中的) 列出每个播放端：\n"
    "                          区域、最后联系时间、正在播放、下一个计划和问题；一分钟以上\n"
    "                          没有联系的标为“失联”\n"
    "  --preview [yyyy-MM-dd]  列出某一天 (不写日期为今天) 的计划和预计开始时间\n"
    "  --backup 文件           把数据库备份到文件 (程序运行时也可以)\n"
    "  --restore 文件          检查备份文件后用它替换数据库 (须先关闭在本数据文件夹上运行的程序)\n"
    "  --import 文件 [--yes]   从校历 (.ics) 或 CSV 文件导入节假日、调休上班、规则和计划：\n"
    "                          列出将添加的内容，加 --yes 才写入\n"
    "  --export 文件.csv       把计划、节假日和规则导出为 CSV (电子表格可打开)\n"
    "  --add-user 用户名 角色  添加用户，角色为 查看、操作 或 管理；密码在终端上输入两次\n"
    "                          (不回显)，或从标准输入读一行 (程序运行时也可以)\n"
    "  --central 连接字符串 --zone 区域 --player 名称\n"
    "                          与 --headless 一起用：按中心数据库 (PostgreSQL) 中本区域的\n"
    "                          计划播放，本地保留一份副本 (也可写在设置文件 [Central] 中)\n"
    "  --central-init 连接字符串 --zone 区域\n"
    "                          在中心数据库中建表，并把本数据文件夹的计划作为该区域的计划导入\n"
    "                          也把本数据文件夹的用户存入中心数据库 (同名用户已在其中的除外)\n"
    "  --help                  显示本帮助并退出\n"
    "  --version               显示版本并退出\n"
    "\n"
    "环境变量:\n"
    "  TIMINGPLAY_DATA_DIR     使用这个数据文件夹\n"
    "  TIMINGPLAY_DB_KEY       数据库的密钥 (不设置时用 Config.ini 中的设置或默认值)\n";

// Returns status 1 when flushing standard output fails, so --help and --version report a failed
// write as an error.
int print(const char* text) {
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int PrintHelp() {
    return print(kHelp);
}

int PrintVersion() {
    // TPM_VERSION must expand to a string literal, because it is joined to the neighbouring
    // literals into one string.
    return print("timingplaymusic " TPM_VERSION "\n");
}

// An unset or empty TIMINGPLAY_DATA_DIR leaves the default folder. Otherwise the value is made
// absolute against the working folder. With create, the folder is made first; the commands shown
// pass false, so a mistyped path is not created.
void ApplyDataFolderSetting(bool create) {
    const QString dataDir = qEnvironmentVariable("TIMINGPLAY_DATA_DIR");
    if (!dataDir.isEmpty()) {
        if (create)
            MakeDataFolder(dataDir);
        SetDataFolderOverride(QDir(dataDir).absolutePath());
    }
}

// Returns status unchanged, so callers can print and exit in one statement, as in "return
// PrintLine(stderr, text, 2)". qPrintable converts through the local 8-bit encoding.
int PrintLine(FILE* to, const QString& text, int status) {
    std::fprintf(to, "%s\n", qPrintable(text));
    std::fflush(to); // a prompt or an answer shows before the command reads or ends
    return status;
}
