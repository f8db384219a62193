/*
 * Throws RuntimeError, with QUORIX standing in for an empty source.
 */
#include "platform/Failure.h"
#include "platform/MsgBox.h"

void RaiseError(int number, const QString &description, const QString &source)
{
    throw RuntimeError(number, source.isEmpty() ? QStringLiteral("QUORIX") : source, description);
}
