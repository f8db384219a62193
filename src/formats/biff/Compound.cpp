// glib names a struct member "signals", which Qt defines as a keyword: gsf comes first.
#include <gsf/gsf.h>

#include "formats/biff/Compound.h"

#include <mutex>

namespace quorix::biff {

namespace {

void initGsf()
{
    // A second thread arriving during the first call waits until it is done, so none uses libgsf
    // half set up.
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // A damaged file makes libgsf log assertion failures on stderr; we report the failure
        // ourselves.
        const auto quiet = [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {};
        // The null domain catches messages logged without one. Handlers belong to the whole
        // process, so other code logging in these domains falls silent too.
        for (const char *domain : {static_cast<const char *>(nullptr), "libgsf", "libgsf:msole", "libgsf:utils"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK), quiet, nullptr);
    });
}

// Takes over err: the text is copied before the error is freed, so the caller must not touch err
// afterwards. A null err gives fallback.
QString gerrorText(GError *err, const char *fallback)
{
    QString s = err && err->message ? QString::fromUtf8(err->message) : QString::fromUtf8(fallback);
    if (err)
        g_error_free(err);
    return s;
}

} // namespace

bool readCompoundStreams(const QByteArray &file, const QStringList &wanted,
                         QList<CompoundStream> *streams, QStringList *allNames, QString *error,
                         qint64 maxStreamSize)
{
    initGsf();
    streams->clear();
    // The OLE2 signature; anything else is not a compound file.
    static const char sig[8] = {char(0xD0), char(0xCF), char(0x11), char(0xE0),
                                char(0xA1), char(0xB1), char(0x1A), char(0xE1)};
    if (file.size() < 512 || !file.startsWith(QByteArray(sig, 8))) {
        *error = QStringLiteral("not a compound document file");
        return false;
    }
    // FALSE leaves the buffer with file, so nothing is copied and file must stay unchanged until
    // the last reader is released.
    GsfInput *input = gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()),
                                           file.size(), FALSE);
    GError *err = nullptr;
    GsfInfile *ole = gsf_infile_msole_new(input, &err);
    // ole holds its own reference to the source, so ours is dropped before the null check and both
    // paths are covered.
    g_object_unref(input);
    if (!ole) {
        *error = QStringLiteral("damaged compound document file (%1)")
                     .arg(gerrorText(err, "unreadable directory"));
        return false;
    }
    bool ok = true;
    const int n = gsf_infile_num_children(ole);
    for (int i = 0; i < n && ok; ++i) {
        const char *cname = gsf_infile_name_by_index(ole, i);
        if (!cname)
            continue;
        // Taken before the filter, so allNames also lists storages and unwanted streams; after a
        // failure it is partial.
        const QString name = QString::fromUtf8(cname);
        if (allNames)
            allNames->append(name);
        bool want = false;
        for (const QString &w : wanted)
            want = want || name.compare(w, Qt::CaseInsensitive) == 0;
        if (!want)
            continue;
        GsfInput *child = gsf_infile_child_by_index(ole, i);
        if (!child)
            continue;
        // libgsf gives streams the infile class too, so the class alone does not tell; the child
        // count is -1 for a stream and 0 for an empty storage.
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            g_object_unref(child); // a storage, not a stream
            continue;
        }
        const gsf_off_t size = gsf_input_size(child);
        // Checked before the allocation, because the size comes from the directory of a possibly
        // damaged file. No stream can be larger than the file that holds it.
        if (size < 0 || size > maxStreamSize || size > file.size()) {
            *error = QStringLiteral("the stream \"%1\" has an impossible size").arg(name);
            ok = false;
        } else {
            QByteArray data(qsizetype(size), Qt::Uninitialized);
            if (size > 0 && !gsf_input_read(child, size_t(size), reinterpret_cast<guint8 *>(data.data()))) {
                *error = QStringLiteral("the stream \"%1\" is cut short").arg(name);
                ok = false;
            } else {
                streams->append({name, data});
            }
        }
        g_object_unref(child);
    }
    g_object_unref(ole);
    return ok;
}

bool writeCompoundFile(const QString &streamName, const QByteArray &data, QByteArray *file,
                       QString *error)
{
    initGsf();
    GsfOutput *mem = gsf_output_memory_new();
    GsfOutfile *ole = gsf_outfile_msole_new(mem);
    if (!ole) {
        g_object_unref(mem);
        *error = QStringLiteral("cannot create a compound document");
        return false;
    }
    const QByteArray name = streamName.toUtf8();
    GsfOutput *child = gsf_outfile_new_child(ole, name.constData(), FALSE);
    bool ok = child != nullptr;
    if (ok) {
        ok = gsf_output_write(child, size_t(data.size()), reinterpret_cast<const guint8 *>(data.constData()));
        // The close stands left of && so that it runs even after a failed write.
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
    }
    // Closing the container writes its directory and tables into mem, so this comes after the
    // child is closed and before the bytes are fetched.
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    if (ok) {
        // mem owns these bytes; QByteArray copies them before mem is released below.
        const guint8 *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(mem));
        const gsf_off_t size = gsf_output_size(mem);
        *file = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
    } else {
        *error = QStringLiteral("cannot write the compound document");
    }
    g_object_unref(mem);
    return ok;
}

} // namespace quorix::biff
