#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// A later start's end of the channel to the running instance. Each call
// connects, writes one message and goes; when no instance listens, or the
// message cannot be written in time, the request is lost and the call says
// so.
class LocalIPCClient : public QObject
{
    Q_OBJECT

public:
    static LocalIPCClient* instance();
    static void deleteInstance();
    ~LocalIPCClient() override;

    // Asks the running instance to bring its window forward; false when the
    // request did not reach it.
    bool sendShowOn();
    // Asks the running instance to send the files of the list ("|"-separated)
    // to the device ("*": to whoever types the key); false when the request
    // did not reach it.
    bool sendFile(const QString& devId, const QString& fileList);

private:
    LocalIPCClient() = default;

    static bool send(const char* serverName, const QByteArray& message);

    static std::unique_ptr<LocalIPCClient> s_instance;
};
