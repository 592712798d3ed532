#pragma once

#include <QByteArray>
#include <QString>

// What travels between a second start of the program and the running one: the
// names of the two local servers and the bytes of their messages. Each
// connection carries one message from client to server and no answer.
class LocalIPCProtocol
{
public:
    // Brings the running instance's window forward.
    static constexpr const char* ShowServerName = "parcelorashowOn";
    // Asks the running instance to send files to a device.
    static constexpr const char* FileServerName = "parcelorafile";

    static constexpr char ShowByte = 0x01;
    static constexpr const char* FileSeparator = ">>";

    // The socket of a server in this user's private runtime folder; empty when
    // the user has none.
    static QString serverPath(const QString& serverName);

    // The file message: device id, ">>", file list, as UTF-16 code units in
    // little-endian order, without byte-order mark, length or terminator.
    static QByteArray fileMessage(const QString& devId, const QString& fileList);
    // Reads a file message back; false when it is not exactly two parts around
    // one ">>" (an odd last byte is dropped first).
    static bool parseFileMessage(const QByteArray& bytes, QString* devId, QString* fileList);
    // Whether a show message asks for the window: it begins with 0x01.
    static bool isShowMessage(const QByteArray& bytes);
};
