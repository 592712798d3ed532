#pragma once

#include <QImage>
#include <QString>

// Draws the QR code of a text on this machine (error correction level L, no
// quiet zone), so the text never has to leave it to become a picture.
class QrCodePainter
{
public:
    // A side × side picture, black modules on white, the code filling the
    // square; a null image when the text cannot be encoded.
    static QImage paint(const QString& text, int side);
};
