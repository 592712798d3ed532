#include "CoreText.h"

#include <climits>
#include <cstdint>

namespace CoreText {

namespace {

// Either byte order's mark, which the general converter reads as one.
bool isByteOrderMark(wchar_t first)
{
    const auto code = static_cast<std::uint32_t>(first);
    return code == 0xfeff || code == 0xfffe0000u;
}

} // namespace

std::string toUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::wstring toWide(const QString& text)
{
    return text.toStdWString();
}

QString fromWide(const std::wstring& text)
{
    // A transfer names thousands of files, nearly always within the Basic
    // Multilingual Plane, where each character is one UTF-16 unit: copied
    // as such, without the general converter, which stays for the rest (a
    // character beyond it, a leading byte order mark, nothing at all).
    const std::size_t size = text.size();
    if (size == 0 || size > std::size_t(INT_MAX) || isByteOrderMark(text.front()))
        return QString::fromStdWString(text);
    QString out(static_cast<int>(size), Qt::Uninitialized);
    QChar* const to = out.data();
    for (std::size_t i = 0; i < size; ++i) {
        const auto code = static_cast<std::uint32_t>(text[i]);
        if (code > 0xffff)
            return QString::fromStdWString(text);
        to[i] = QChar(static_cast<ushort>(code));
    }
    return out;
}

std::vector<unsigned char> toBytes(const QByteArray& bytes)
{
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

QByteArray fromBytes(const std::vector<unsigned char>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

QDateTime fromSeconds(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(static_cast<unsigned>(seconds)));
}

QDateTime fromSeconds(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

} // namespace CoreText
