#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// How the bridge hands values to the core library and takes them back: the
// core speaks UTF-8 narrow strings, wide strings of the same characters,
// byte vectors and times in whole seconds since 1970.
namespace CoreText {

std::string toUtf8(const QString& text);
QString fromUtf8(const std::string& text);
std::wstring toWide(const QString& text);
QString fromWide(const std::wstring& text);
std::vector<unsigned char> toBytes(const QByteArray& bytes);
QByteArray fromBytes(const std::vector<unsigned char>& bytes);
// The core's int seconds read as unsigned, as a local time.
QDateTime fromSeconds(int seconds);
// The core's 64-bit seconds, as a local time.
QDateTime fromSeconds(std::int64_t seconds);

} // namespace CoreText
