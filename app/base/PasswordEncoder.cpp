/*
 * encode turns a password into UTF-8, XORs it through scramble and writes Base64; decode and
 * isEncoded undo the same steps, since scrambling twice with the same key sequence restores the
 * bytes. The instance is created and freed under s_instanceMutex.
 */
#include "PasswordEncoder.h"

#include <QTextCodec>

namespace {
// The key byte of position i is this value minus i, modulo 256.
constexpr unsigned ScrambleStart = 0x9D;
} // namespace

std::mutex PasswordEncoder::s_instanceMutex;
std::unique_ptr<PasswordEncoder> PasswordEncoder::s_instance;

PasswordEncoder* PasswordEncoder::instance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance)
        s_instance.reset(new PasswordEncoder());
    return s_instance.get();
}

void PasswordEncoder::deleteInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    s_instance.reset();
}

QByteArray PasswordEncoder::scramble(const QByteArray& bytes)
{
    QByteArray out(bytes.size(), '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        // The key wraps below zero through the mask: at i = 158 it is 0x9D - 158 = -1, kept as
        // 0xFF, so the keys repeat every 256 bytes.
        const unsigned key = (ScrambleStart - static_cast<unsigned>(i)) & 0xffu;
        out[i] = static_cast<char>((static_cast<unsigned char>(bytes[i]) ^ key) & 0xffu);
    }
    return out;
}

QString PasswordEncoder::encode(const QString& password) const
{
    // UTF-8 keeps every character; for ASCII it is one byte per character,
    // so the stored form of such passwords is what it always was.
    return QString::fromLatin1(scramble(password.toUtf8()).toBase64());
}

QString PasswordEncoder::decode(const QString& stored) const
{
    if (stored.isEmpty())
        return QString();
    const QByteArray bytes = scramble(QByteArray::fromBase64(stored.toUtf8()));
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // Bytes that are not whole, valid UTF-8 (a stray byte, a sequence cut at the end) fall back to
    // one character per byte.
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return QString::fromLatin1(bytes);
}

bool PasswordEncoder::isEncoded(const QString& stored) const
{
    if (stored.isEmpty())
        return false;
    const QByteArray text = stored.toUtf8();
    const QByteArray scrambled = QByteArray::fromBase64(text);
    // Re-encoding must give back the exact text: skipped characters and missing or extra padding
    // all fail here.
    if (scrambled.toBase64() != text)
        return false;
    const QByteArray bytes = scramble(scrambled);
    QTextCodec::ConverterState state;
    const QString password =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    for (const QChar c : password) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
