#pragma once

#include <QIcon>

// The six pictures of the list menus, drawn in code: 0 audition, 1 add, 2 edit, 3 delete,
// 4 enable, 5 disable. Any other index gives an empty icon.
QIcon ListMenuIcon(int index);
