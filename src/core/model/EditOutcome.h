#pragma once

#include "core/model/ShowFailure.h"
#include "core/storage/DbResult.h"

#include <QString>

// The input an editor is asked to correct.
enum class EditField { None, Name, PlayDate, Music, Times, Limits, Dates, Rule, Zones };

// What an edit came to. message: the text for the editor's status line (an add or a refusal)
// or for the box after a modify; empty when a failure was shown already (an unknown row).
struct EditOutcome {
    bool ok = false;
    QString message;
    EditField field = EditField::None;
};

// The outcome of a modification's statement. An update of a row that is gone (deleted
// meanwhile, by another window or program) changes nothing: that is no success. `check` looks
// the row up and sets `exists`; `reload` reads the list again. Failures are shown through the
// reporter.
template <class Check, class Reload>
EditOutcome ModifiedOutcome(Reporter& reporter, const DbResult& modified, Check check,
                            const bool& exists, Reload reload) {
    if (modified.kind() == DbResult::Kind::Central) // said in the outcome, the rows as they were
        return {false, modified.error(), EditField::None};
    ShowDbFailure(reporter, modified);
    if (modified.kind() == DbResult::Kind::BadRowId)
        return {};
    if (!modified)
        return {false, QStringLiteral("修改失败！"), EditField::None};
    if (const DbResult checked = check(); !checked) {
        ShowDbFailure(reporter, checked);
        return {};
    }
    reload();
    if (!exists)
        return {false, QStringLiteral("修改失败！此记录已被删除。"), EditField::None};
    return {true, QStringLiteral("修改成功！"), EditField::None};
}
