// A later start of the program, as far as the instance channel goes: sends
// one message to the running instance and exits.
//   show                          the show message
//   file <device> <list>          the file message
//   file-repeat <device> <unit> <count>
//                                 a file message whose list is <count> times
//                                 <unit>, joined by "|" (longer than a command
//                                 line may be)
//   raw <socket> <device> <list>  the file message's bytes to a socket path;
//                                 exits 2 when it cannot connect
//   noop                          nothing (can this user run the probe?)
#include "LocalIPCClient.h"
#include "LocalIPCProtocol.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);

    if (mode == "show" && args.size() == 1) {
        LocalIPCClient::instance()->sendShowOn();
    } else if (mode == "file" && args.size() == 3) {
        LocalIPCClient::instance()->sendFile(args.at(1), args.at(2));
    } else if (mode == "file-repeat" && args.size() == 4) {
        QStringList list;
        for (int i = 0, count = args.at(3).toInt(); i < count; ++i)
            list << args.at(2);
        LocalIPCClient::instance()->sendFile(args.at(1), list.join('|'));
    } else if (mode == "raw" && args.size() == 4) {
        QLocalSocket socket;
        socket.connectToServer(args.at(1));
        if (!socket.waitForConnected(30000))
            return 2;
        socket.write(LocalIPCProtocol::fileMessage(args.at(2), args.at(3)));
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(30000)) {
        }
        socket.disconnectFromServer();
    } else if (mode != "noop") {
        return 64;
    }
    LocalIPCClient::deleteInstance();
    return 0;
}
