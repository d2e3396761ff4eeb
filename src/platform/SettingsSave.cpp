#include "platform/SettingsSave.h"

#include "platform/AutorunHelper.h"

#include <QCoreApplication>

namespace {

const QString kAutorunFailed =
    QStringLiteral("设置【开机自动启动】失败，可能被360、金山等软件阻止！");

} // namespace

SettingsSaveResult SaveWindowSettings(const Settings& wanted) {
    SettingsSaveResult result;
    // WriteSettings saves only what the window edits; the other settings are not touched.
    result.stored.autorun = wanted.autorun;
    result.stored.powerSlots = wanted.powerSlots;
    if (!wanted.autorun) {
        DeleteRegValue(kAutorunKey, kAutorunName); // nothing to remove is fine
    } else if (QString refusal; !WriteRegString(
                   kAutorunKey, kAutorunName, QCoreApplication::applicationFilePath(), &refusal)) {
        result.autorunRefusal = refusal.isEmpty() ? kAutorunFailed : refusal;
        result.stored.autorun = false;
    }
    result.saved = WriteSettings(result.stored, &result.error);
    return result;
}
