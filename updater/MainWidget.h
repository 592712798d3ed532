#pragma once

#include <QWidget>

class QProgressBar;

namespace Updater {

// The updater's window: asks for the installer's location, downloads it with
// a progress bar, starts it and closes.
class MainWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MainWidget(QWidget* parent = nullptr);

public slots:
    void start();
    void recvSigProgress(qint64 received, qint64 total);

private:
    void downloadAndRun(const QString& location);
    // Until the main program has ended, within UpdaterDelays::programEndLimit;
    // false when it still runs after that.
    bool waitForProgramEnd();
    // "Update error" in title and text, or the text given.
    void showError(const QString& text = QString());

    QProgressBar* m_progressBar = nullptr;
};

} // namespace Updater
