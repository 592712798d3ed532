#pragma once

#include "TransFileStateList.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Small pictures of the files that go with a share link or a pushed key.
class ThumbnailEncoder
{
public:
    static ThumbnailEncoder* instance();
    static void deleteInstance();

    // The image at path, upright, scaled to fit width x height, in the format
    // (such as "jpg"); empty when it cannot be read. Safe on any thread.
    static QByteArray encode(const QString& path, const QString& format, int width, int height,
                             Qt::TransformationMode mode = Qt::SmoothTransformation);
    // The JPEG of the first file, in list order, whose suffix names an image
    // and which can be read; empty when none.
    QByteArray makeJpegThumbnail(const TransFileStateList& files, int width, int height) const;

private:
    ThumbnailEncoder() = default;

    static std::unique_ptr<ThumbnailEncoder> s_instance;
};
