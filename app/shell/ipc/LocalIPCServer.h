#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// The running instance's end of the channel from later starts: the show
// server and the file server, each a local socket in this user's private
// runtime folder that only this user may connect to. What a message asks for
// is announced by a signal; the main window and the send flow act on it.
class LocalIPCServer : public QObject
{
    Q_OBJECT

public:
    // The largest messages taken; longer ones are dropped. A show message
    // needs one byte, a file message holds a whole selection of paths.
    static constexpr qint64 MaxShowMessageBytes = 64 * 1024;
    static constexpr qint64 MaxFileMessageBytes = 16 * 1024 * 1024;

    static LocalIPCServer* instance();
    static void deleteInstance();
    ~LocalIPCServer() override;

    // Creates both servers and starts listening. A server that cannot listen
    // (another instance of this user holds its name) stays silent.
    void start();

    bool isListening() const;

    // The instance is on its way out: nobody is listening any more, so that a
    // later start waits for the end and runs in its place. A request taken
    // before is not carried out; it is said lost in the log. Acts on the
    // existing instance only.
    static void stopTakingRequests();

signals:
    // A later start asks for the main window.
    void sendSigShowOn();
    // A later start asks to send the files of the list ("|"-separated) to the
    // device ("*": to whoever types the key).
    void sendSigAddFiles(const QString& devId, const QString& fileList);

private slots:
    void readShowOn();
    void readFile();

private:
    LocalIPCServer() = default;

    // Takes the server's pending connections; each message of a connection
    // from this user goes to handle when it is complete.
    void accept(QLocalServer* server, qint64 maxBytes,
                void (LocalIPCServer::*handle)(const QByteArray&));
    void handleShowOn(const QByteArray& message);
    void handleFile(const QByteArray& message);
    void stopListening();
    // A request that came too late to be carried out.
    static void tellLost(const QString& request);

    QLocalServer* m_fileServer = nullptr;
    QLocalServer* m_showServer = nullptr;
    bool m_stopped = false;

    static std::unique_ptr<LocalIPCServer> s_instance;
};
