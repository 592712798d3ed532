#include "MainWidget.h"

#include "FileDownload.h"
#include "InstallerFile.h"
#include "RequestUpdateInfo.h"
#include "UpdateDocument.h"
#include "UpdaterDelays.h"

#include <platform/InstanceLock.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace Updater {

namespace {
constexpr int PercentMaximum = 100;
// The lock the main program holds for as long as it runs.
constexpr const char* ProgramLockName = "parcelora";
} // namespace

MainWidget::MainWidget(Platform::InstanceLock* updaterLock, QWidget* parent)
    : QWidget(parent), m_updaterLock(updaterLock)
{
    setMinimumSize(414, 102);
    auto* layout = new QVBoxLayout(this);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setMaximum(PercentMaximum);
    m_progressBar->setFixedHeight(25);
    m_progressBar->setTextVisible(false);
    m_progressBar->setStyleSheet(
        "QProgressBar {background-color: rgb(209, 209, 209); border: 0px; border-radius: 0px;} "
        "QProgressBar::chunk { background: rgb(51, 153, 255); border-radius: 0px;}");
    layout->addWidget(m_progressBar);
    setWindowTitle(tr("Update Parcelora"));
    // The close button is the way out of a download the user no longer wants.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QTimer::singleShot(UpdaterDelays::startDelay(), this, SLOT(start()));
}

MainWidget::~MainWidget()
{
    if (m_installer && m_installer->state() != QProcess::NotRunning)
        m_installer->waitForFinished(-1);
}

void MainWidget::showNoLockFolder()
{
    showError(noLockFolderText());
}

QString MainWidget::noLockFolderText()
{
    return tr("Parcelora cannot tell whether it or another update is running: this user has no "
              "private folder for its locks (XDG_RUNTIME_DIR). Nothing was installed.");
}

void MainWidget::closeEvent(QCloseEvent* event)
{
    m_closed = true;
    if (m_request)
        m_request->cancel();
    if (m_download)
        m_download->cancel();
    QWidget::closeEvent(event);
}

void MainWidget::start()
{
    RequestUpdateInfo request;
    m_request = &request;
    QString body = request.request();
    m_request = nullptr;
    if (m_closed)
        return;
    if (body.isEmpty()) {
        endWithError();
        return;
    }
    QString location = readLocation(body);
    if (location.isEmpty()) {
        endWithError();
        return;
    }
    downloadAndRun(location, RequestUpdateInfo::documentUrl());
}

void MainWidget::downloadAndRun(const QString& location, const QUrl& document)
{
    QString name = InstallerFile::nameFromLocation(location);
    if (name.isEmpty() || !InstallerFile::isTrustedLocation(location)) {
        endWithError();
        return;
    }
    if (!InstallerFile::isVouchedFor(location, document)) {
        endWithError(tr("The update information came over an unprotected connection and names "
                        "an installer on another server. Nothing was downloaded."));
        return;
    }
    QString folder = InstallerFile::installFolder();
    if (folder.isEmpty()) {
        endWithError();
        return;
    }
    QString path = folder + QStringLiteral("/%1").arg(name);
    FileDownload download(QUrl(location), path);
    connect(&download, SIGNAL(sendSigProgress(qint64, qint64)), this,
            SLOT(recvSigProgress(qint64, qint64)));
    m_download = &download;
    const bool downloaded = download.download();
    m_download = nullptr;
    if (m_closed) {
        // The user ended the update meanwhile: nothing is kept or run.
        if (downloaded)
            QFile::remove(path);
        close();
        return;
    }
    if (!downloaded) {
        endWithError();
        return;
    }
    // The installer replaces the program's files, and a start it makes must
    // not be handed to an instance that is still running.
    Platform::InstanceLock program(QString::fromLatin1(ProgramLockName));
    if (program.filePath().isEmpty()) {
        QFile::remove(path);
        endWithError(noLockFolderText());
        return;
    }
    while (!waitForProgramEnd(program)) {
        if (m_closed || !askRetry(program)) {
            QFile::remove(path);
            close();
            return;
        }
    }
    // The program's lock is let go only once the installer runs: a program
    // started in between would run beside it.
    if (!startInstaller(path)) {
        QFile::remove(path);
        // Nothing will run in the program's place: a start of it while the
        // box waits for its answer must not be turned away.
        program.unlock();
        endWithError();
        return;
    }
    close();
}

bool MainWidget::waitForProgramEnd(Platform::InstanceLock& program)
{
    if (program.tryLock())
        return true;
    m_progressBar->setRange(0, 0);
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    while (!m_closed && waited.elapsed() < UpdaterDelays::programEndLimit()) {
        QTimer::singleShot(UpdaterDelays::programEndPoll(), &loop, SLOT(quit()));
        loop.exec();
        if (program.tryLock())
            return true;
    }
    return false;
}

bool MainWidget::askRetry(Platform::InstanceLock& program)
{
    QMessageBox box;
    box.setWindowTitle(tr("Update Parcelora"));
    box.setText(tr("Parcelora is still running. Close it, then choose Retry to install the "
                   "update."));
    box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Retry);
    // Named here so that the text's "Retry" reads the same in every language.
    box.button(QMessageBox::Retry)->setText(tr("Retry"));
    box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
    // A box left unanswered must not hold the update back once the program
    // has ended: a later update, accepted in the program, closes it and
    // leaves the install to this updater.
    QTimer programEnd;
    connect(&programEnd, &QTimer::timeout, &box, [&] {
        if (program.tryLock())
            box.done(QMessageBox::Retry);
    });
    programEnd.start(UpdaterDelays::programEndPoll());
    return box.exec() == QMessageBox::Retry;
}

bool MainWidget::startInstaller(const QString& path)
{
    m_installer = std::make_unique<QProcess>();
    // As a program started on its own: its output goes where ours does.
    m_installer->setProcessChannelMode(QProcess::ForwardedChannels);
    m_installer->setInputChannelMode(QProcess::ForwardedInputChannel);
    m_installer->start(path, {QStringLiteral("/SILENT")});
    return m_installer->waitForStarted(-1);
}

void MainWidget::recvSigProgress(qint64 received, qint64 total)
{
    if (!m_progressBar)
        return;
    // Without a known length there is no percentage to show: the bar turns
    // into a busy indicator and the title stays as it is.
    if (total <= 0) {
        m_progressBar->setRange(0, 0);
        return;
    }
    if (m_progressBar->maximum() != PercentMaximum)
        m_progressBar->setRange(0, PercentMaximum);
    qint64 percent = qBound<qint64>(0, received * 100 / total, PercentMaximum);
    m_progressBar->setValue(static_cast<int>(percent));
    setWindowTitle(QStringLiteral("%1 %").arg(static_cast<double>(percent)));
}

void MainWidget::endWithError(const QString& text)
{
    // Nothing is left to install: a box that waits long for its answer must
    // not turn a later update away.
    if (m_updaterLock)
        m_updaterLock->unlock();
    showError(text);
    close();
}

void MainWidget::showError(const QString& text)
{
    QMessageBox box;
    box.setWindowTitle(tr("Update error"));
    box.setText(text.isEmpty() ? tr("Update error") : text);
    box.exec();
}

} // namespace Updater
