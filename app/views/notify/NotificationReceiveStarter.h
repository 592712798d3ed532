#pragma once

class NotificationInfo;
class QObject;

// The program's receive of a pushed key from its card: a Receiver of
// ReceiveInvoker for the key and its comment, tied to the card's bar and to
// the sending device, started at once. The receiver belongs to the flow.
class NotificationReceiveStarter
{
public:
    static void start(const NotificationInfo& record, QObject* bar);
};
