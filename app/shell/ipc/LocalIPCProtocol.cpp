/*
 * Encodes and decodes the file and show messages; server socket paths come from the user runtime
 * folder helper.
 */
#include "LocalIPCProtocol.h"

#include <platform/UserRuntimeDir.h>

#include <QStringList>
#include <QtEndian>

QString LocalIPCProtocol::serverPath(const QString& serverName)
{
    return Platform::UserRuntimeDir::entryPath(serverName);
}

QByteArray LocalIPCProtocol::fileMessage(const QString& devId, const QString& fileList)
{
    const QString text = devId + QLatin1String(FileSeparator) + fileList;
    // Two bytes per UTF-16 unit, each little-endian whatever the host order, so "ab" becomes 61 00
    // 62 00.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), bytes.data() + 2 * i);
    return bytes;
}

bool LocalIPCProtocol::parseFileMessage(const QByteArray& bytes, QString* devId, QString* fileList)
{
    // Integer division drops an odd trailing byte.
    const int units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    for (int i = 0; i < units; ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));

    const QStringList parts =
        text.split(QLatin1String(FileSeparator), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // A device id or list that itself contains ">>" splits into more than two parts and is
    // rejected.
    if (parts.size() != 2)
        return false;
    *devId = parts.at(0);
    *fileList = parts.at(1);
    return true;
}

bool LocalIPCProtocol::isShowMessage(const QByteArray& bytes)
{
    return !bytes.isEmpty() && bytes.at(0) == ShowByte;
}
