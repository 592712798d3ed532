#include "MainWidget.h"

#include "FileDownload.h"
#include "InstallerFile.h"
#include "RequestUpdateInfo.h"
#include "UpdateDocument.h"
#include "UpdaterDelays.h"

#include <platform/InstanceLock.h>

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

MainWidget::MainWidget(QWidget* parent) : QWidget(parent)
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
    setWindowTitle(QStringLiteral("Update Parcelora"));
    setWindowFlags(Qt::WindowTitleHint);
    QTimer::singleShot(UpdaterDelays::startDelay(), this, SLOT(start()));
}

void MainWidget::start()
{
    RequestUpdateInfo request;
    QString body = request.request();
    if (body.isEmpty()) {
        showError();
        return;
    }
    QString location = readLocation(body);
    if (location.isEmpty()) {
        showError();
        return;
    }
    downloadAndRun(location);
}

void MainWidget::downloadAndRun(const QString& location)
{
    QString name = InstallerFile::nameFromLocation(location);
    if (name.isEmpty() || !InstallerFile::isTrustedLocation(location)) {
        showError();
        return;
    }
    QString folder = InstallerFile::installFolder();
    if (folder.isEmpty()) {
        showError();
        close();
        return;
    }
    QString path = folder + QStringLiteral("/%1").arg(name);
    FileDownload download(QUrl(location), path);
    connect(&download, SIGNAL(sendSigProgress(qint64, qint64)), this,
            SLOT(recvSigProgress(qint64, qint64)));
    if (!download.download()) {
        showError();
        close();
        return;
    }
    // The installer replaces the program's files, and a start it makes must
    // not be handed to an instance that is still running.
    if (!waitForProgramEnd()) {
        QFile::remove(path);
        showError(QStringLiteral("Parcelora is still running. Close it and try again."));
        close();
        return;
    }
    // The program has closed itself for this update: a silent failure would
    // leave the user with neither.
    if (!QProcess::startDetached(path, {QStringLiteral("/SILENT")})) {
        QFile::remove(path);
        showError();
    }
    close();
}

bool MainWidget::waitForProgramEnd()
{
    Platform::InstanceLock lock(QString::fromLatin1(ProgramLockName));
    if (lock.filePath().isEmpty() || lock.tryLock())
        return true;
    m_progressBar->setRange(0, 0);
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    while (waited.elapsed() < UpdaterDelays::programEndLimit()) {
        QTimer::singleShot(UpdaterDelays::programEndPoll(), &loop, SLOT(quit()));
        loop.exec();
        if (lock.tryLock())
            return true;
    }
    return false;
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

void MainWidget::showError(const QString& text)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Update error"));
    box.setText(text.isEmpty() ? QStringLiteral("Update error") : text);
    box.exec();
}

} // namespace Updater
