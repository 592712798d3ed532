#pragma once

#include "TransFileStateList.h"

#include <QObject>
#include <QString>

#include <memory>

class Sender;

// Creates every Sender and owns them until program end.
class SendInvoker : public QObject
{
    Q_OBJECT

public:
    static SendInvoker* instance();
    // Deletes every Sender with it.
    static void deleteInstance();

    // A push to the device devId (mode 2) with the comment; key may be empty.
    Sender* newSender(const QString& devId, const QString& comment, const TransFileStateList& files,
                      const QString& key);
    // A send of the mode; an empty key asks for a new one, any other renews it.
    Sender* newSender(const TransFileStateList& files, int mode, const QString& key);

private:
    SendInvoker() = default;

    static std::unique_ptr<SendInvoker> s_instance;
};
