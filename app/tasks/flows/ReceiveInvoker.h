#pragma once

#include <QObject>
#include <QString>

#include <memory>

class Receiver;

// Creates every Receiver and owns them until program end.
class ReceiveInvoker : public QObject
{
    Q_OBJECT

public:
    static ReceiveInvoker* instance();
    // Deletes every Receiver with it.
    static void deleteInstance();

    Receiver* newReceiver(const QString& key);
    // The comment also goes into the history entry.
    Receiver* newReceiver(const QString& key, const QString& comment);

private:
    ReceiveInvoker() = default;

    static std::unique_ptr<ReceiveInvoker> s_instance;
};
