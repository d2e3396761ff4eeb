/*
 * Helpers for the SQLite layer. TSQLiteTable holds a whole result with a row cursor and a
 * lower-cased index of column names. GetDBFileName maps "Data\" names into the data folder, and
 * DatabaseKey takes the key from the environment, then the settings file, then a built-in
 * fallback. ParseId and TakeRowId turn row ID cells or numbers into DbResult refusals.
 */
#include "core/storage/SqliteHelper.h"

#include "core/storage/DataFolder.h"
#include "core/storage/Settings.h"

#include <QDir>

namespace {

const char* const kDefaultKey = "Lamp@WRH";

} // namespace

TSQLiteTable::TSQLiteTable(QStringList columns, QList<QStringList> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {
    // When two columns share a name regardless of case, the later one wins, because QHash::insert
    // replaces.
    for (int i = 0; i < m_columns.size(); ++i)
        m_index.insert(m_columns.at(i).toLower(), i);
}

int TSQLiteTable::FieldIndex(const QString& name) const {
    return m_index.value(name.toLower(), -1);
}

QString TSQLiteTable::FieldAsString(const QString& name) const {
    return FieldAsString(FieldIndex(name));
}

QString TSQLiteTable::FieldAsString(int column) const {
    // Past the last row, or given a bad index such as FieldIndex's -1, the result is empty text.
    if (Eof() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows.at(m_cursor).at(column);
}

QString SqlLines(std::initializer_list<QString> lines) {
    QString sql;
    for (const QString& line : lines)
        sql += line + QStringLiteral("\r\n");
    return sql;
}

QString GetDBFileName(const QString& fileName) {
    // Only the backslash form is recognised; "Data/Data.dll" is returned unchanged.
    static const QString prefix = QStringLiteral("Data\\");
    if (fileName.startsWith(prefix))
        return QDir(DataFolder()).filePath(fileName.mid(prefix.size()));
    return fileName;
}

QByteArray DatabaseKey() {
    const QByteArray env = qgetenv("TIMINGPLAY_DB_KEY");
    // An empty variable counts as unset, as does an empty DbKey below.
    if (!env.isEmpty())
        return env;
    const QByteArray key = ReadSettings().databaseKey;
    return key.isEmpty() ? QByteArray(kDefaultKey) : key;
}

bool ParseId(const QString& cell, qint64* id) {
    bool ok = false;
    const qint64 value = cell.toLongLong(&ok);
    // Stricter than toLongLong alone: " 12" and "+12" are refused, while "-3" passes.
    if (!ok || cell.trimmed() != cell || cell.startsWith(QLatin1Char('+')))
        return false;
    if (id)
        *id = value;
    return true;
}

namespace {

DbResult badRowId(const QString& shown) {
    return DbResult::failure(DbResult::Kind::BadRowId, QStringLiteral("记录ID无效: ") + shown);
}

} // namespace

DbResult TakeRowId(const QString& cell, qint64* id) {
    return ParseId(cell, id) ? DbResult() : badRowId(cell);
}

DbResult TakeRowId(qint64 id) {
    return id > 0 ? DbResult() : badRowId(QString::number(id));
}
