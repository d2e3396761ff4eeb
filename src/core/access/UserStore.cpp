/*
 * Reads and writes tb_User through a Database. Each reader first asks whether the table exists and
 * treats a missing table as no users; AddUser creates the table on the first store. Rows are read
 * as ID, UserName and Role text. A row whose role text is unknown is dropped by every reader, so
 * that user is neither listed nor able to log in. A login goes through FindLogin and then
 * MatchLogin, and CheckLogin chains the two. A missing user is verified against a fixed hash, so
 * it costs about as long as a wrong password.
 */
#include "core/access/UserStore.h"

#include "core/access/PasswordHash.h"
#include "core/storage/AccessSchema.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

namespace {

const QStringList kUserFields{QStringLiteral("ID"), QStringLiteral("UserName"),
                              QStringLiteral("Role")};

// A row of kUserFields; false when its role text is unknown (such a user cannot log in).
bool userFromFields(const QStringList& fields, User* user) {
    // fields.value gives empty text for a missing column, and RoleFromText rejects empty text.
    const std::optional<Role> role = RoleFromText(fields.value(2));
    if (!role)
        return false;
    *user = {fields.value(0).toLongLong(), fields.value(1), *role};
    return true;
}

} // namespace

QString UserStore::NameRefusal(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("用户名不能为空。");
    // Catches whitespace at either end: " bob" trims to "bob", which differs, so it is refused.
    if (name.trimmed() != name)
        return QStringLiteral("用户名的开头和结尾不能有空格。");
    // size counts UTF-16 units, so a character outside the basic plane counts as two of the 64.
    if (name.size() > 64)
        return QStringLiteral("用户名不能超过64个字符。");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("用户名不能含有控制字符。");
    return {};
}

DbResult UserStore::UserExists(Database& db, const QString& name, bool* exists) {
    *exists = false;
    bool present = false;
    // A missing table is a success with no user, not an error.
    if (DbResult r = UserTablePresent(db, &present); !r || !present)
        return r;
    return db.exists(QStringLiteral("select ID from tb_User where UserName =?"), {name}, exists);
}

DbResult UserStore::AddUser(Database& db, const QString& name, Role role,
                            const QByteArray& password) {
    if (const QString refusal = NameRefusal(name); !refusal.isEmpty())
        return DbResult::failure(DbResult::Kind::Statement, refusal);
    // The checks come in this order so that bad input is refused before the costly hash runs and
    // before any table is created.
    if (password.isEmpty())
        return DbResult::failure(DbResult::Kind::Statement, QStringLiteral("密码不能为空。"));
    QString error;
    const QByteArray hash = HashPassword(password, &error);
    if (hash.isEmpty())
        return DbResult::failure(DbResult::Kind::Statement, error);
    // The table is only created once hashing has succeeded.
    if (DbResult r = EnsureUserTable(db); !r)
        return r;
    bool exists = false;
    if (DbResult r = UserExists(db, name, &exists); !r)
        return r;
    if (exists)
        return DbResult::failure(DbResult::Kind::Statement,
                                 QStringLiteral("用户已存在: %1").arg(name));
    // The name is UNIQUE: another program adding it meanwhile makes this statement fail.
    return db.execute(QStringLiteral("insert into tb_User (UserName, Role, PasswordHash) values "
                                     "(?,?,?)"),
                      {name, RoleText(role), QString::fromLatin1(hash)});
}

DbResult UserStore::FindUser(Database& db, const QString& name, std::optional<User>* user) {
    // Reset first, so a failure or a missing table leaves none.
    user->reset();
    bool present = false;
    if (DbResult r = UserTablePresent(db, &present); !r || !present)
        return r;
    return db.queryEach(QStringLiteral("select ID, UserName, Role from tb_User where UserName =?"),
                        {name}, kUserFields, [user](const QStringList& fields) {
                            // A row with an unknown role is skipped, so that user reads as not
                            // found.
                            if (User found; userFromFields(fields, &found))
                                *user = found;
                        });
}

DbResult UserStore::ListUsers(Database& db, QList<User>* users) {
    users->clear();
    bool present = false;
    if (DbResult r = UserTablePresent(db, &present); !r || !present)
        return r;
    // The database sorts by UserName. Users whose role text is unknown are left out of the list.
    return db.queryEach(QStringLiteral("select ID, UserName, Role from tb_User order by UserName"),
                        {}, kUserFields, [users](const QStringList& fields) {
                            if (User found; userFromFields(fields, &found))
                                users->append(found);
                        });
}

namespace {

// The stored user and hash of the row the condition picks; none when there is none.
DbResult findLoginWhere(Database& db, const QString& condition, const QVariant& value,
                        UserStore::LoginRecord* record) {
    *record = {};
    // When the table is missing, no query runs and the record stays empty with a successful
    // result.
    bool present = false;
    if (DbResult r = UserTablePresent(db, &present); !r)
        return r;
    QList<QStringList> rows;
    if (present)
        if (DbResult r = db.queryFields(
                QStringLiteral("select ID, UserName, Role, PasswordHash from tb_User where ") +
                    condition,
                {value}, kUserFields + QStringList{QStringLiteral("PasswordHash")}, &rows);
            !r)
            return r;
    if (User found; !rows.isEmpty() && userFromFields(rows.first(), &found)) {
        record->user = found;
        // The fourth field is the hash, stored as Latin-1 text, so it converts back byte for byte.
        record->hash = rows.first().value(3).toLatin1();
    }
    return {};
}

} // namespace

DbResult UserStore::FindLogin(Database& db, const QString& name, LoginRecord* record) {
    return findLoginWhere(db, QStringLiteral("UserName =?"), name, record);
}

DbResult UserStore::FindLoginById(Database& db, qint64 userId, LoginRecord* record) {
    return findLoginWhere(db, QStringLiteral("ID =?"), userId, record);
}

std::optional<User> UserStore::MatchLogin(const LoginRecord& record, const QByteArray& password) {
    // Made once: a hash no password matches, verified in place of a missing user's.
    static const QByteArray standIn = HashPassword(QByteArrayLiteral("\x01stand-in"));
    const bool matches = VerifyPassword(record.user ? record.hash : standIn, password);
    if (matches && record.user)
        return record.user;
    return std::nullopt;
}

DbResult UserStore::CheckLogin(Database& db, const QString& name, const QByteArray& password,
                               std::optional<User>* user) {
    user->reset();
    LoginRecord record;
    if (DbResult r = FindLogin(db, name, &record); !r)
        return r;
    *user = MatchLogin(record, password);
    return {};
}
