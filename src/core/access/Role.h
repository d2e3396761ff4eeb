#pragma once

#include <QString>

#include <optional>

// What a user may do. Each role may do what the one before it may, and more.
enum class Role {
    Viewer,   // "查看": sees everything but the settings and the users
    Operator, // "操作": also plays, pauses, stops, auditions, sets the volume and dismisses
              // messages
    Admin,    // "管理": also edits plans, holidays, rules, settings and users
};

// The things a front end lets a user do; RoleMay is the one place that says who may.
enum class AccessAction {
    View, // plans, holidays, rules, the log, what plays, messages, the audit trail
    ViewSettings,
    ViewUsers,
    Play,
    Pause,
    Stop,
    Audition,
    DismissMessages,
    Volume,
    EditPlans,
    EditHolidays,
    EditRules,
    EditSettings,
    EditUsers,
};

bool RoleMay(Role role, AccessAction action);

// The role's stored and shown text.
QString RoleText(Role role);
// The role of a stored or typed text; none for any other text.
std::optional<Role> RoleFromText(const QString& text);
