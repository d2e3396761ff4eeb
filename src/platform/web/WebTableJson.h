#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class TVirtualTreeAdapter;

// How the rows of a list go to the page, by their position in the list's display order.
struct WebTableRows {
    // The row's id, sent as text: a queue entry id may pass what a JavaScript number holds
    // exactly.
    std::function<qint64(int row)> id;
    // The text the page shows in a visible cell, from the list's own text; none: that text.
    std::function<QString(int row, int column, const QString& text)> cell = {};
    // The row's typed values, sent as "values"; none: no values.
    std::function<QJsonObject(int row)> values = {};
};

// A list as the window shows it: {"columns": [caption of each visible column], "rows": [{"id",
// "cells": [text of each visible cell], "values"}, ...]}, the rows in display order.
QJsonObject WebTableJson(const TVirtualTreeAdapter& table, const WebTableRows& rows);
