#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// An imaging control: holds one picture and shows it fitted into its area (proportions kept,
// centred). The program loads a file into it, resamples the held picture to a size in pixels
// and saves it as an 8-bit Windows bitmap.
//
// The picture as loaded is kept beside the picture shown: each Size() resamples from the
// loaded one, so repeated resizing never degrades the pixels.
class ImageBox : public QWidget
{
    Q_OBJECT
public:
    // Failure numbers of Load.
    static constexpr int ErrFileNotFound = 53;
    static constexpr int ErrInvalidFormat = 20001;

    explicit ImageBox(QWidget *parent = nullptr);

    // Loads a picture file. Returns 0 on success, else a failure number (the held picture
    // stays as it was); LastError() says why.
    int Load(const QString &path);
    QString LastError() const { return m_error; }

    bool hasPicture() const { return !m_current.isNull(); }
    int BitmapWidth() const { return m_current.width(); }
    int BitmapHeight() const { return m_current.height(); }
    int BitmapBits() const { return m_bits; }
    // Resamples the held picture to width x height pixels (from the picture as loaded).
    // Without a picture, or with a size below 1, nothing happens.
    void Size(int width, int height);
    void ForceRepaint() { update(); }

    // The picture as a Windows bitmap of 8 bits per pixel; empty without a picture.
    QByteArray SaveBmp8() const;
    // Writes SaveBmp8() to `path` atomically; false (with `error`) when nothing was written.
    bool Save(const QString &path, QString *error = nullptr) const;

    const QImage &picture() const { return m_current; }
    const QImage &loadedPicture() const { return m_loaded; }
    void clear();

    QSize sizeHint() const override { return {200, 125}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QImage m_loaded;
    QImage m_current;
    int m_bits = 0;
    QString m_error;
};
