#pragma once

// Shutting the computer down or restarting it after the system's grace period, and
// cancelling a pending request. The platform layer runs the system's shutdown tool.
class PowerControl {
public:
    virtual ~PowerControl() = default;
    virtual void shutdown() = 0;
    virtual void restart() = 0;
    virtual void abort() = 0;
};
