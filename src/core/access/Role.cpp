/*
 * Gives each action the least role allowed to do it, and compares roles by their order in the
 * enum. It also turns roles into their Chinese display text and back.
 */
#include "core/access/Role.h"

namespace {

// The least role that may do the action.
Role leastRole(AccessAction action) {
    switch (action) {
    case AccessAction::View:
        return Role::Viewer;
    case AccessAction::Play:
    case AccessAction::Pause:
    case AccessAction::Stop:
    case AccessAction::Audition:
    case AccessAction::DismissMessages:
    case AccessAction::Volume:
        return Role::Operator;
    case AccessAction::ViewSettings:
    case AccessAction::ViewUsers:
    case AccessAction::EditPlans:
    case AccessAction::EditHolidays:
    case AccessAction::EditRules:
    case AccessAction::EditSettings:
    case AccessAction::EditUsers:
        return Role::Admin;
    }
    return Role::Admin; // an action added without a line above: only the administrators
}

} // namespace

bool RoleMay(Role role, AccessAction action) {
    // Relies on the enum order Viewer < Operator < Admin. Operator (1) may Play, whose least role
    // is Operator (1), but not EditPlans, whose least role is Admin (2).
    return static_cast<int>(role) >= static_cast<int>(leastRole(action));
}

QString RoleText(Role role) {
    switch (role) {
    case Role::Viewer:
        return QStringLiteral("查看");
    case Role::Operator:
        return QStringLiteral("操作");
    case Role::Admin:
        return QStringLiteral("管理");
    }
    // Only reached for a value outside the enum. RoleFromText matches the empty text to no role.
    return {};
}

std::optional<Role> RoleFromText(const QString& text) {
    // Tries each role's text in turn. The match is exact, so "管理 " with a trailing space gives
    // none.
    for (Role role : {Role::Viewer, Role::Operator, Role::Admin})
        if (text == RoleText(role))
            return role;
    return std::nullopt;
}
