/*
 * Keeps two images and hands all decoding, scaling and encoding to the Picture functions. Load
 * fills both images, Size rebuilds only the shown one from the loaded one, and painting and saving
 * read only the shown one. A save therefore has the pixel size last set through Size, whatever
 * size the widget has on screen.
 */
#include "controls/imaging/ImageBox.h"
#include "platform/AtomicFile.h"

#include "controls/imaging/Picture.h"

#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

ImageBox::ImageBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

int ImageBox::Load(const QString &path)
{
    m_error.clear();
    if (!QFileInfo(path).isFile()) {
        m_error = QStringLiteral("File not found: %1").arg(path);
        return ErrFileNotFound;
    }
    Picture::ReadResult r = Picture::Read(path);
    if (r.image.isNull()) {
        m_error = r.error.isEmpty() ? QStringLiteral("Invalid image file format.") : r.error;
        return ErrInvalidFormat;
    }
    // Keep a format that scales well and draws fast.
    QImage img = r.image.hasAlphaChannel() ? r.image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                           : r.image.convertToFormat(QImage::Format_RGB32);
    // The members change only from here on, after both failure exits, which is what keeps the old
    // picture on a failed load.
    m_loaded = img;
    m_current = img;
    // Taken from the reader's result, because after the conversion above img no longer tells how
    // the file stored its pixels.
    m_bits = r.bitsPerPixel;
    update();
    return 0;
}

void ImageBox::Size(int width, int height)
{
    if (m_loaded.isNull() || width < 1 || height < 1)
        return;
    m_current = Picture::Resampled(m_loaded, width, height);
    update();
}

void ImageBox::clear()
{
    m_loaded = QImage();
    m_current = QImage();
    m_bits = 0;
    update();
}

QByteArray ImageBox::SaveBmp8() const
{
    return Picture::EncodeBmp8(m_current);
}

bool ImageBox::Save(const QString &path, QString *error) const
{
    const QByteArray bytes = SaveBmp8();
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("There is no picture to save.");
        return false;
    }
    // Readers see the old file or the whole new one; a failure leaves the old file as it was.
    return WriteFileAtomically(path, bytes, error);
}

void ImageBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect area = rect().adjusted(1, 1, -1, -1);
    p.fillRect(area, palette().base());
    if (!m_current.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QSize s = m_current.size();
        // A 200x125 widget has an inner area of 198x123, less 4 for a margin: 194x119. A 400x200
        // picture is then drawn 194x97 with its corner at (3, 14).
        s.scale(area.size() - QSize(4, 4), Qt::KeepAspectRatio);
        const QRect target(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2, s.width(), s.height());
        p.drawImage(target, m_current);
    }
    // A sunken border, as the control showed its area whether it held a picture or not.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(width() - 1, 1, width() - 1, height() - 1);
    p.drawLine(1, height() - 1, width() - 1, height() - 1);
}
