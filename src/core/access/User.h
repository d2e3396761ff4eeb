#pragma once

#include "core/access/Role.h"

#include <QString>

// A user of the program's other front ends (the window on the machine itself needs no login).
// The password's hash stays in the store.
struct User {
    qint64 id = 0;
    QString name;
    Role role = Role::Viewer;

    friend bool operator==(const User&, const User&) = default;
};
