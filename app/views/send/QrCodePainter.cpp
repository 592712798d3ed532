#include "QrCodePainter.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace {

struct QrCodeFree
{
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

QImage QrCodePainter::paint(const QString& text, int side)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || side <= 0)
        return QImage();
    const std::unique_ptr<QRcode, QrCodeFree> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L));
    if (!code || code->width <= 0)
        return QImage();

    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int modules = code->width;
    // Module edges at whole pixels: modules differ by a pixel at most and the
    // code fills the square whatever its version.
    const auto edge = [side, modules](int index) { return index * side / modules; };
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (code->data[y * modules + x] & 1)
                painter.fillRect(
                    QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)),
                    Qt::black);
        }
    }
    return image;
}
