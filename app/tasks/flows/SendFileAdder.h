#pragma once

#include "TransFileStateList.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Send requests from outside the main window (the command line of a first
// start and the forwarding of a second one): checks the target and the
// paths, collects the files, applies the size limit and starts the send.
class SendFileAdder : public QObject
{
    Q_OBJECT

public:
    // Opens the waiting dialog of a send by key for the files. Installed by
    // the program's window; without one a send by key goes nowhere.
    using KeySendOpener = std::function<void(const TransFileStateList& files)>;

    static constexpr qint64 MaxPushSize = 21474836480LL; // 20 GiB

    static SendFileAdder* instance();
    static void deleteInstance();
    static void setKeySendOpener(KeySendOpener opener);

    // devId "*" sends by key; any other id pushes to that known device.
    // fileList holds the paths joined by "|". The paths are looked at aside
    // (see PathProbe): a drive that does not answer holds no window, and the
    // send begins once it answers, while this object exists.
    void addFiles(const QString& devId, const QString& fileList);

    QStringList splitFileList(const QString& fileList) const;
    bool checkLimit(const TransFileStateList& files, int mode) const;
    void startSend(const TransFileStateList& files, int mode, const QString& devId);

private:
    SendFileAdder() = default;

    static void showMessage(const QString& text);

    static std::unique_ptr<SendFileAdder> s_instance;
    static KeySendOpener s_keySendOpener;
};
