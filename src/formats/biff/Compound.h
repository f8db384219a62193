#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorix::biff {

// The compound (OLE2) file container, through libgsf.

struct CompoundStream {
    QString name;       // as stored
    QByteArray data;
};

// Reads the top-level streams of a compound file held in memory. Only streams whose name is
// in `wanted` (compared without regard to case) are read, each up to maxStreamSize bytes.
// False and *error when the bytes are not a compound file or a stream cannot be read.
bool readCompoundStreams(const QByteArray &file, const QStringList &wanted,
                         QList<CompoundStream> *streams, QStringList *allNames, QString *error,
                         qint64 maxStreamSize = 64 * 1024 * 1024);

// A compound file holding one stream.
bool writeCompoundFile(const QString &streamName, const QByteArray &data, QByteArray *file,
                       QString *error);

} // namespace quorix::biff
