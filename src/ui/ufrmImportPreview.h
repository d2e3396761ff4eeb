#pragma once

#include "core/exchange/ImportRows.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// What an import would add, row by row, before anything is written: the operator may change
// what each row becomes (节假日 / 调休上班 / 不导入 for a calendar file; the row's own kind or
// 不导入 for a CSV file) and the weekday a make-up working day runs as. Rows already stored are
// shown greyed as "已存在" and are not written. 确定 accepts; the caller writes rows().
class TfrmImportPreview : public QDialog {
    Q_OBJECT
public:
    TfrmImportPreview(const ImportProposal& proposal, const QString& fileName,
                      QWidget* parent = nullptr);

    // The rows as the operator left them.
    const QList<ImportRow>& rows() const { return m_rows; }

private:
    enum Column { kColKind, kColName, kColBegin, kColEnd, kColWeekday, kColNote, kColState };
    void fillRow(int row);
    void kindChosen(int row, int index);
    void showCounts();

    QList<ImportRow> m_rows;
    QList<QList<ImportKind>> m_choices; // per row: the kinds its first column offers
    StoredRows m_stored;
    QLabel* lblCounts = nullptr;
    QTableWidget* tblRows = nullptr;
    QPlainTextEdit* memNotes = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
