#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// A later start's end of the channel to the running instance. Each call
// connects, writes one message and goes; when no instance listens, or the
// message cannot be written in time, the request is lost without a word.
class LocalIPCClient : public QObject
{
    Q_OBJECT

public:
    static LocalIPCClient* instance();
    static void deleteInstance();
    ~LocalIPCClient() override;

    // Asks the running instance to bring its window forward.
    void sendShowOn();
    // Asks the running instance to send the files of the list ("|"-separated)
    // to the device ("*": to whoever types the key).
    void sendFile(const QString& devId, const QString& fileList);

private:
    LocalIPCClient() = default;

    static void send(const char* serverName, const QByteArray& message);

    static std::unique_ptr<LocalIPCClient> s_instance;
};
