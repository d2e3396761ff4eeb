// The main menu (web pages and the desktop launcher) and the popup menus of the playing queue
// and the run log.

#include "core/Clock.h"
#include "core/exchange/ImportFile.h"
#include "core/exchange/ImportWrite.h"
#include "core/model/RunLog.h"
#include "core/model/uPlanLists.h"
#include "core/storage/Backup.h"
#include "core/storage/DataFolder.h"
#include "core/storage/FileSafety.h"
#include "core/storage/Settings.h"
#include "platform/DesktopShortcut.h"
#include "platform/MusicLength.h"
#include "ui/Boxes.h"
#include "ui/CampusView.h"
#include "ui/GridTreeView.h"
#include "ui/PlanListMenus.h"
#include "ui/WebPage.h"
#include "ui/ufrmCalendar.h"
#include "ui/ufrmImportPreview.h"
#include "ui/ufrmMain.h"
#include "ui/ufrmPreview.h"
#include "ui/ufrmUsers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace {

// These captions are reused beyond the bar. The backup and restore captions become file-dialog
// titles in chooseFile, and the import and export captions become the titles of their choosers.
const QString kMenuShop = QStringLiteral("官方网站");
const QString kMenuSupport = QStringLiteral("联系客服");
const QString kMenuChat = QStringLiteral("联系【旺旺客服】");
const QString kMenuQQ = QStringLiteral("联系【QQ  客服】");
const QString kMenuShortcut = QStringLiteral("创建桌面快捷方式");
const QString kMenuStopPlan = QStringLiteral("停止所选计划");
const QString kMenuPreview = QStringLiteral("计划预览");
const QString kMenuCalendar = QStringLiteral("校历");
const QString kMenuBackup = QStringLiteral("备份");
const QString kMenuRestore = QStringLiteral("恢复");
const QString kMenuImportCalendar = QStringLiteral("导入校历…");
const QString kMenuImportCsv = QStringLiteral("导入CSV…");
const QString kMenuExportCsv = QStringLiteral("导出CSV…");
const QString kMenuUsers = QStringLiteral("用户");
const QString kMenuCampus = QStringLiteral("校园");

// A file beside the executable, or else a copy of the resource in the data folder (written
// when missing or different, so that a newer program brings its newer copy).
QString shippedFile(const QString& besideExe, const QString& resource, const QString& dataName) {
    // A copy beside the executable wins and is returned as it is, with nothing written; for
    // example, a doc/guide.html in the program's folder is opened in place.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(besideExe);
    if (QFileInfo::exists(beside))
        return beside;
    QFile source(resource);
    // An unreadable resource gives an empty path, and so does a failed write below; callers get no
    // path rather than a stale file.
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = source.readAll();
    const QString target = QDir(DataFolder()).filePath(dataName);
    QFile existing(target);
    // Comparing the whole content skips the write when the copy already matches. If the copy
    // cannot be read or differs, the code falls through and rewrites it.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return target;
    // The read handle is released before WriteFileSafely replaces the same file.
    existing.close();
    if (!WriteFileSafely(target, content).ok())
        return {};
    return target;
}

QAction* addItem(QMenu* menu, const char* name, const QString& caption, const QString& icon) {
    QAction* a = menu->addAction(QIcon(icon), caption);
    // The object name lets the action be found later with findChild, by the same kind of lookup
    // that setCampusReader uses for its own item.
    a->setObjectName(QLatin1String(name));
    return a;
}

} // namespace

QString TfrmMain::userGuidePath() {
    // The build tree's copy beside the executable, then an installed one under <prefix>/share
    // (both have the screenshots beside them), then the built-in copy, without pictures.
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const char* candidate : {"doc/guide.html", "../share/doc/timingplaymusic/guide.html"}) {
        // cleanPath folds the "../" away, so a program in <prefix>/bin checks and returns
        // <prefix>/share/doc/timingplaymusic/guide.html.
        const QString path = QDir::cleanPath(programDir.filePath(QLatin1String(candidate)));
        if (QFileInfo::exists(path))
            return path;
    }
    return shippedFile(QStringLiteral("doc/guide.html"), QStringLiteral(":/main/guide.html"),
                       QStringLiteral("guide.html"));
}

QString TfrmMain::launcherIconPath() {
    // The icon is given as a real file path because a ":/" resource path is readable only inside
    // this program, and a launcher file needs a path that other programs can open.
    return shippedFile(QStringLiteral("timingplaymusic.svg"),
                       QStringLiteral(":/main/icons/app.svg"),
                       QStringLiteral("timingplaymusic.svg"));
}

QUrl TfrmMain::linkFor(const QUrl& address) {
    // An empty configured address falls back to the local user guide, so each link item still
    // opens a page when its setting is blank.
    return address.isEmpty() ? QUrl::fromLocalFile(userGuidePath()) : address;
}

void TfrmMain::buildMainMenu() {
    // The bar is parented to the window and kept in mm1, so that setCampusReader can append its
    // item to it later.
    mm1 = new QMenuBar(this);
    mm1->setObjectName(QStringLiteral("mm1"));
    setMenuBar(mm1);

    // A menu bar draws an item's icon in place of its caption, so the bar's own items have none.
    const auto runs = [this](QAction* item, MenuCommand command) {
        // Every bar item goes through RunMenuCommand, so the switch there is the single place
        // where commands are dispatched; the command is captured by value for each item.
        connect(item, &QAction::triggered, this, [this, command] { RunMenuCommand(command); });
    };
    QAction* shop = mm1->addAction(kMenuShop);
    shop->setObjectName(QStringLiteral("mniN1"));
    runs(shop, MenuCommand::Shop);
    // The submenu's own item does nothing.
    auto* support = new QMenu(kMenuSupport, mm1);
    support->setObjectName(QStringLiteral("mniN8Menu"));
    // addMenu returns the action that stands for the submenu on the bar. Naming that action
    // separately from the QMenu lets each be found by its own name.
    QAction* supportItem = mm1->addMenu(support);
    supportItem->setObjectName(QStringLiteral("mniN8"));
    runs(addItem(support, "mniN10", kMenuChat, QStringLiteral(":/main/icons/chat.svg")),
         MenuCommand::ChatSupport);
    runs(addItem(support, "mniQQ1", kMenuQQ, QStringLiteral(":/main/icons/chat.svg")),
         MenuCommand::QQSupport);
    QAction* shortcut = mm1->addAction(kMenuShortcut);
    shortcut->setObjectName(QStringLiteral("mniN11"));
    runs(shortcut, MenuCommand::DesktopShortcut);
    QAction* preview = mm1->addAction(kMenuPreview);
    preview->setObjectName(QStringLiteral("mniPreview"));
    runs(preview, MenuCommand::Preview);
    QAction* calendar = mm1->addAction(kMenuCalendar);
    calendar->setObjectName(QStringLiteral("mniCalendar"));
    runs(calendar, MenuCommand::Calendar);
    QAction* backup = mm1->addAction(kMenuBackup);
    backup->setObjectName(QStringLiteral("mniBackup"));
    runs(backup, MenuCommand::Backup);
    QAction* restore = mm1->addAction(kMenuRestore);
    restore->setObjectName(QStringLiteral("mniRestore"));
    runs(restore, MenuCommand::Restore);
    // The caption field is a reference to a namespace-scope constant, so it stays valid for as
    // long as the array is used. Items are appended in array order, after Restore.
    const struct {
        const char* name;
        const QString& caption;
        MenuCommand command;
    } exchange[] = {{"mniImportCalendar", kMenuImportCalendar, MenuCommand::ImportCalendar},
                    {"mniImportCsv", kMenuImportCsv, MenuCommand::ImportCsv},
                    {"mniExportCsv", kMenuExportCsv, MenuCommand::ExportCsv},
                    {"mniUsers", kMenuUsers, MenuCommand::Users}};
    for (const auto& item : exchange) {
        QAction* action = mm1->addAction(item.caption);
        action->setObjectName(QLatin1String(item.name));
        runs(action, item.command);
    }
}

void TfrmMain::setCampusReader(CampusReader read) {
    // Only the first reader takes effect; a later call finds the existing item and returns without
    // replacing the reader.
    if (findChild<QAction*>(QStringLiteral("mniCampus")))
        return;
    QAction* campus = mm1->addAction(kMenuCampus);
    campus->setObjectName(QStringLiteral("mniCampus"));
    connect(campus, &QAction::triggered, this, [this, read = std::move(read)] {
        // Only a view parented directly to this window counts. The first trigger creates it with
        // the captured reader, and later triggers call refresh() on the same view instead of
        // building a new one.
        auto* view = findChild<CampusView*>(QString(), Qt::FindDirectChildrenOnly);
        if (!view)
            view = new CampusView(read, this);
        else
            view->refresh();
        // show, raise and activateWindow together bring back a view that was hidden, closed or
        // covered by another window.
        view->show();
        view->raise();
        view->activateWindow();
    });
}

void TfrmMain::RunMenuCommand(MenuCommand command) {
    // Each command says how it ended: a page that cannot be opened is reported by OpenWebPage.
    switch (command) {
    case MenuCommand::Shop:
        // Each link is read from the settings at click time, so a changed setting applies on the
        // next click without rebuilding the menu.
        OpenWebPage(linkFor(ReadSettings().shopLink), this);
        break;
    case MenuCommand::ChatSupport:
        OpenWebPage(linkFor(ReadSettings().chatSupportLink), this);
        break;
    case MenuCommand::QQSupport:
        OpenWebPage(linkFor(ReadSettings().qqLink), this);
        break;
    case MenuCommand::DesktopShortcut:
        createDesktopShortcut();
        break;
    case MenuCommand::Preview:
        showPreview();
        break;
    case MenuCommand::Backup:
        backupDatabase();
        break;
    case MenuCommand::Restore:
        restoreDatabase();
        break;
    case MenuCommand::Calendar:
        showCalendar();
        break;
    case MenuCommand::ImportCalendar:
        // true selects the iCalendar chooser and filter; false, in the case below, selects the CSV
        // one.
        importFile(true);
        break;
    case MenuCommand::ImportCsv:
        importFile(false);
        break;
    case MenuCommand::ExportCsv:
        exportCsv();
        break;
    case MenuCommand::Users:
        showUsers();
        break;
    }
}

QString TfrmMain::chooseFile(bool save, const QString& suggested) {
    // In save mode it uses the backup caption, in open mode the restore caption; both use the
    // database-backup filter.
    return chooseFile(save, suggested, save ? kMenuBackup : kMenuRestore,
                      QStringLiteral("数据库备份 (*.dll);;所有文件 (*)"));
}

QString TfrmMain::chooseFile(bool save, const QString& suggested, const QString& caption,
                             const QString& filter) {
    // When m_chooseFile is set it replaces the dialog entirely, and the caption and filter are
    // ignored. Throughout this file an empty result means the choice was cancelled.
    if (m_chooseFile)
        return m_chooseFile(save, suggested);
    return save ? QFileDialog::getSaveFileName(this, caption, suggested, filter)
                : QFileDialog::getOpenFileName(this, caption, suggested, filter);
}

void TfrmMain::importFile(bool calendar) {
    const QString file = calendar
                             ? chooseFile(false, QDir::homePath(), kMenuImportCalendar,
                                          QStringLiteral("iCalendar 日历 (*.ics);;所有文件 (*)"))
                             : chooseFile(false, QDir::homePath(), kMenuImportCsv,
                                          QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    // The file is only proposed here, and nothing is written yet. On an error the message is shown
    // and the database is left untouched.
    const ImportProposal proposal = ProposeImportFile(lists().db(), file);
    if (!proposal.ok()) {
        ShowErrorBox(proposal.error);
        return;
    }
    // Window-modal and not waited for: the schedule's timers go on meanwhile.
    auto* preview = new TfrmImportPreview(proposal, file, this);
    // The dialog deletes itself on close, so each import builds a fresh one; the lambda's preview
    // pointer is used only inside accepted, while the dialog still exists.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::WindowModal);
    connect(preview, &QDialog::accepted, this, [this, preview] {
        // The rows written are whatever preview->rows() holds when the dialog is accepted.
        const ImportWritten written = WriteImportRows(
            lists().db(), m_engine.reporter(), preview->rows(), &lists(), Actor::LocalWindow());
        if (!written.ok()) {
            // The message states that nothing was written, so a failure leaves no partial import
            // behind.
            ShowErrorBox(QStringLiteral("导入失败，没有写入任何内容：\r") + written.error);
            return;
        }
        // With 3 rows added and 2 skipped, the text is the added count followed by one line for
        // each skipped entry, all joined with "\r".
        QString text = QStringLiteral("已添加 %1 条。").arg(written.added);
        if (!written.skipped.isEmpty())
            text += QStringLiteral("\r未导入：\r") + written.skipped.join(QStringLiteral("\r"));
        ShowInfoBox(text);
    });
    preview->show();
}

void TfrmMain::exportCsv() {
    // The date comes from the engine's clock rather than the system clock, formatted as eight
    // digits yyyyMMdd.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("计划与节假日-%1.csv")
            .arg(m_engine.clock().now().toString(QStringLiteral("yyyyMMdd"))));
    const QString file = chooseFile(true, suggested, kMenuExportCsv,
                                    QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    // ExportCsvFile returns an empty string on success, and otherwise the message to show.
    if (const QString refused = ExportCsvFile(lists().db(), file); !refused.isEmpty()) {
        ShowErrorBox(refused);
        return;
    }
    ShowInfoBox(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(file)));
}

void TfrmMain::backupDatabase() {
    // The suggested name carries the time to the second, so several backups made on one day get
    // different names.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("Data-%1.dll")
            .arg(m_engine.clock().now().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString file = chooseFile(true, suggested);
    if (file.isEmpty())
        return;
    const DbResult done = BackupDatabase(lists().db(), file);
    if (!done) {
        ShowErrorBox(done.error());
        return;
    }
    ShowInfoBox(QStringLiteral("已备份到 %1").arg(QDir::toNativeSeparators(file)));
}

void TfrmMain::restoreDatabase() {
    // An attached window refuses to restore before any file is chosen and points the user to the
    // command-line restore instead.
    if (m_attached) {
        // The service holds the database: it is stopped first and the copy put back there.
        ShowErrorBox(
            QStringLiteral("本窗口连接到后台服务：请先停止服务，再用 timingplaymusic --restore "
                           "文件 恢复。"));
        return;
    }
    const QString file = chooseFile(false, QDir::homePath());
    if (file.isEmpty())
        return;
    // The backup file is checked before the yes/no question, so a bad file is refused without
    // asking anything.
    if (const DbResult checked = CheckBackupFile(lists().db(), file); !checked) {
        ShowErrorBox(checked.error());
        return;
    }
    if (!AskYesNoBox(
            QStringLiteral("即将用备份文件替换当前的计划、节假日和运行日志，替换后不能恢复！") +
            QStringLiteral("\r\r") + QStringLiteral("选择【是】继续，选择【否】取消操作。")))
        return;
    if (const DbResult done = RestoreDatabase(lists().db(), file); !done) {
        ShowErrorBox(done.error());
        return;
    }
    // The lists and the log are read from the copy now; what plays or waits in the queue goes
    // on as it was.
    m_engine.runLog().RereadStoredRows();
    const QStringList errors = m_engine.ReloadPlans();
    // Passing whether the caption is the today caption keeps the log in the today or all mode it
    // showed before the restore.
    m_engine.runLog().ShowRunLog(m_engine.runLog().caption() == kLogCaptionToday);
    if (!errors.isEmpty()) {
        ShowErrorBox(errors.join(QStringLiteral("\r")));
        return;
    }
    ShowInfoBox(QStringLiteral("已从 %1 恢复").arg(QDir::toNativeSeparators(file)));
}

void TfrmMain::showUsers() {
    // There is one users window for each main window: a direct child is reused if it exists, and
    // it is otherwise created with this window as parent.
    auto* users = findChild<TfrmUsers*>(QString(), Qt::FindDirectChildrenOnly);
    if (!users)
        users = new TfrmUsers(lists().db(), this);
    users->show();
    users->raise();
    users->activateWindow();
}

void TfrmMain::showPreview() {
    auto* preview = findChild<TfrmPreview*>(QString(), Qt::FindDirectChildrenOnly);
    if (!preview)
        preview = new TfrmPreview(
            lists(), m_engine.clock(), MusicLengthCache(MusicLengthMs),
            [this](const Plan& plan) { m_planListMenus->EditPlan(plan.kind, plan.id); }, this);
    preview->show();
    preview->raise();
    preview->activateWindow();
}

void TfrmMain::showCalendar() {
    auto* calendar = findChild<TfrmCalendar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!calendar)
        calendar = new TfrmCalendar(lists(), m_engine.clock(),
                                    {[this](qint64 id) { m_planListMenus->EditHoliday(id); },
                                     [this](qint64 id) { m_planListMenus->EditRule(id); }},
                                    this);
    calendar->show();
    calendar->raise();
    calendar->activateWindow();
}

void TfrmMain::createDesktopShortcut() {
    const QString program = QCoreApplication::applicationFilePath();
    const QString icon = launcherIconPath();
    QString error;
    const QString desktop = DesktopFolder();
    // An empty DesktopFolder() means there is no desktop, and the code takes the data-folder path
    // below.
    if (!desktop.isEmpty()) {
        const QString path =
            WriteLauncher(desktop, kProductTitle, kProductVersion, program, icon, &error);
        // WriteLauncher returns an empty path on failure and fills error with the reason.
        if (path.isEmpty())
            ShowErrorBox(QStringLiteral("无法在桌面创建快捷方式：\r%1").arg(error));
        else
            ShowInfoBox(QStringLiteral("桌面快捷方式已创建：\r%1").arg(DisplayPath(path)));
        return;
    }
    // No desktop to put it on: the launcher goes into the data folder, and the user is offered
    // that folder to copy it from.
    const QString folder = DataFolder();
    const QString path =
        WriteLauncher(folder, kProductTitle, kProductVersion, program, icon, &error);
    if (path.isEmpty()) {
        ShowErrorBox(QStringLiteral("没有找到桌面文件夹，也无法保存快捷方式：\r%1").arg(error));
        return;
    }
    if (AskYesNoBox(QStringLiteral("没有找到桌面文件夹，快捷方式已保存到：\r%1\r\r"
                                   "可以把它复制到需要的位置。是否打开该文件夹？")
                        .arg(DisplayPath(path))))
        OpenWebPage(QUrl::fromLocalFile(folder), this);
}

void TfrmMain::buildPopupMenus() {
    pmPlaying = new QMenu(this);
    pmPlaying->setObjectName(QStringLiteral("pmPlaying"));
    QAction* stop = addItem(pmPlaying, "mniStopThisPlan", kMenuStopPlan,
                            QStringLiteral(":/main/icons/stop.svg"));
    // Stop acts on the playing view's focused row; the click position is used only to place the
    // menu.
    connect(stop, &QAction::triggered, this, [this] { stopQueueRow(vstPlaying->focusedRow()); });
    connect(vstPlaying, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The position arrives in viewport coordinates and is mapped to global coordinates, which
        // popup expects.
        pmPlaying->popup(vstPlaying->viewport()->mapToGlobal(pos));
    });
    // The head plan paused or stopped by the buttons reads "已暂停" / "已停止" (of this window's
    // engine or the one it is attached to); what is stored stays "正在播放".
    vstPlaying->setDisplayTextRule([this](int row, int column, const QString& text) {
        // Only the status cell of row 0 is replaced, and only while the stored head status is
        // still Playing and m_heldStatus is not empty. With m_heldStatus empty, every cell shows
        // its stored text.
        const bool held = row == 0 && column == kPlanCellStatus &&
                          m_engine.lists().playing.HeadStatus() == Status::Playing &&
                          !m_heldStatus.isEmpty();
        return held ? m_heldStatus : text;
    });

    pmLog = new QMenu(this);
    pmLog->setObjectName(QStringLiteral("pmLog"));
    const struct {
        const char* name;
        const QString& caption;
        const char* icon;
        RunLog::Command command;
    } logItems[] = {
        {"mniLogToday", kMenuLogToday, ":/main/icons/today.svg", RunLog::Command::ShowToday},
        {"mniLogAll", kMenuLogAll, ":/main/icons/all.svg", RunLog::Command::ShowAll},
        {"mniLogDeleteAll", kMenuLogDeleteAll, ":/main/icons/delete.svg",
         RunLog::Command::DeleteAll},
    };
    for (const auto& item : logItems) {
        QAction* action = addItem(pmLog, item.name, item.caption, QLatin1String(item.icon));
        connect(action, &QAction::triggered, this,
                [this, command = item.command] { m_engine.RunLogCommand(command); });
    }
    connect(vstLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmLog->popup(vstLog->viewport()->mapToGlobal(pos)); });
}
