#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error, bool allowInPlace,
                         bool *created)
{
    if (created)
        *created = false;
    QString target = path;
    const QFileInfo fi(path);
    if (fi.isSymLink() && !fi.symLinkTarget().isEmpty())
        target = fi.symLinkTarget();
    QSaveFile f(target);
    f.setDirectWriteFallback(allowInPlace);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (created)
        *created = true;
    // commit() does not look at a flush that failed (a full disk, a size limit): it would put a
    // cut-off file in place of the old one and report success. Flush first and check.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}
