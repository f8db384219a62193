#pragma once

// Shows the hourglass while it lives; every way out of the scope restores the pointer.
class HourglassGuard
{
public:
    HourglassGuard();
    ~HourglassGuard();
    HourglassGuard(const HourglassGuard &) = delete;
    HourglassGuard &operator=(const HourglassGuard &) = delete;
    void release();

private:
    bool m_active = true;
};
