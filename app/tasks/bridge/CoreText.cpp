#include "CoreText.h"

namespace CoreText {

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
    return QString::fromStdWString(text);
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

} // namespace CoreText
