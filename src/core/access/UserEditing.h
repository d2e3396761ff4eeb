#pragma once

#include "core/access/Role.h"
#include "core/model/AuditTrail.h"
#include "core/storage/DbResult.h"

#include <QByteArray>
#include <QString>

// The changes to the users, each in one transaction with its audit row under the actor (the
// password's hash never enters the audit trail). A 管理 is always left: the last one can be
// neither given another role nor removed. Users are named by id; a refusal or failure comes
// back as the result's text, nothing is shown here.
class UserEditing {
public:
    explicit UserEditing(Actor actor) : m_actor(std::move(actor)) {}

    DbResult add(const QString& name, Role role, const QByteArray& password) const;
    DbResult setRole(qint64 id, Role role) const;
    DbResult setPassword(qint64 id, const QByteArray& password) const;
    DbResult remove(qint64 id) const;

private:
    Actor m_actor;
};
