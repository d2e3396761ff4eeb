#pragma once

#include "core/model/PlanValues.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <utility>
#include <vector>

class PlanTable;

// A plan list as the window shows it, taken on the engine's thread (a copy of its rows, cheap
// as their texts are shared) and made into the page's JSON on a server thread: a list of ten
// thousand plans costs the engine a copy, not the texts and the JSON.
struct PlanListSnapshot {
    QList<int> columns; // the visible ones, in order
    QStringList captions;
    std::vector<std::pair<int, Plan>> rows; // each row's number and plan
};

PlanListSnapshot SnapshotOf(const PlanTable& table);

// {"columns": [caption, ...], "rows": [{"id": "plan id", "cells": [text, ...]}, ...]}
QByteArray PlanListJson(const PlanListSnapshot& list);
