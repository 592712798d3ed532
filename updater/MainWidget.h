#pragma once

#include <QWidget>

#include <memory>

class QProcess;
class QProgressBar;
class QUrl;

namespace Platform {
class InstanceLock;
}

namespace Updater {

class FileDownload;
class RequestUpdateInfo;

// The updater's window: asks for the installer's location, downloads it with
// a progress bar, starts it and closes. Closing it ends the update.
class MainWidget : public QWidget
{
    Q_OBJECT

public:
    // updaterLock, when given, is the lock that keeps a second updater from
    // running beside this one; the window lets go of it once it has given up.
    explicit MainWidget(Platform::InstanceLock* updaterLock = nullptr, QWidget* parent = nullptr);
    // Waits for the installer this window started to end, so that whatever
    // holds the updater's own lock beyond this window holds it over the whole
    // install.
    ~MainWidget() override;

    // The box for an updater that cannot know whether the program runs, or
    // whether another updater does: there is no safe folder for the locks.
    static void showNoLockFolder();

public slots:
    void start();
    void recvSigProgress(qint64 received, qint64 total);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void downloadAndRun(const QString& location, const QUrl& document);
    // Until the main program has ended, within UpdaterDelays::programEndLimit;
    // true with its lock taken, false when it still runs after that or the
    // window was closed.
    bool waitForProgramEnd(Platform::InstanceLock& program);
    // Offers to look again once the user has closed the program; true also
    // when the program ends while the offer waits, with its lock taken.
    static bool askRetry(Platform::InstanceLock& program);
    // Starts path with "/SILENT"; true once it runs.
    bool startInstaller(const QString& path);
    // Every error that ends the update: the updater's lock goes, the box
    // shows, then the window closes and with it the updater.
    void endWithError(const QString& text = QString());
    // "Update error" in title and text, or the text given.
    static void showError(const QString& text = QString());
    static QString noLockFolderText();

    Platform::InstanceLock* m_updaterLock = nullptr;
    QProgressBar* m_progressBar = nullptr;
    // The request under way, for the window's close to end it.
    RequestUpdateInfo* m_request = nullptr;
    FileDownload* m_download = nullptr;
    bool m_closed = false;
    std::unique_ptr<QProcess> m_installer;
};

} // namespace Updater
