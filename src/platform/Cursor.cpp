/*
 * Qt stacks override cursors, so m_active lets each guard pop its own entry only once.
 */
#include "platform/Cursor.h"

#include <QApplication>
#include <QCursor>

HourglassGuard::HourglassGuard()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

HourglassGuard::~HourglassGuard()
{
    release();
}

void HourglassGuard::release()
{
    if (m_active) {
        m_active = false;
        QApplication::restoreOverrideCursor();
    }
}
