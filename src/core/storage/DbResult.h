#pragma once

#include <QString>

// The outcome of every database call: success, or a failure with the text to show the user
// (never the key). Nothing in the database layer shows a message: the caller decides how.
class DbResult {
public:
    enum class Kind {
        Ok,
        Statement, // a statement (insert, update, delete) failed, or the database would not open
        Query,     // a query failed, or a field it should have had is missing
        BadRowId,  // a row ID cell that is not a whole number refused the command
        Central,   // the central server did not take the change; nothing was changed here
    };

    DbResult() = default;
    static DbResult failure(Kind kind, const QString& text) { return DbResult(kind, text); }

    bool ok() const { return m_kind == Kind::Ok; }
    explicit operator bool() const { return ok(); }
    Kind kind() const { return m_kind; }
    const QString& error() const { return m_error; }

private:
    DbResult(Kind kind, const QString& text) : m_kind(kind), m_error(text) {}
    Kind m_kind = Kind::Ok;
    QString m_error;
};

// Shows a failed database result as it has always been shown: a failed statement or a change the
// central server did not take in the plain box, a failed query or a refused row ID in the error
// box. Nothing for a success.
void ShowDbFailure(const DbResult& result);
