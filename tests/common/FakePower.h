#pragma once

#include "core/schedule/PowerControl.h"

#include <QStringList>

// A power control that records the requests instead of shutting anything down.
class FakePower : public PowerControl {
public:
    void shutdown() override { calls << QStringLiteral("shutdown"); }
    void restart() override { calls << QStringLiteral("restart"); }
    void abort() override { calls << QStringLiteral("abort"); }
    QStringList calls;
};
