#include "TotalProgress.h"

#include "AppDelays.h"
#include "CustomFont.h"
#include "FileStatItem.h"
#include "HistoryClock.h"
#include "HistoryInfo.h"
#include "WinTaskBar.h"

#include <QGridLayout>
#include <QProgressBar>
#include <QTimer>

TotalProgress::TotalProgress(const TransTaskType& type, QWidget* parent)
    : QWidget(parent), m_bar(new QProgressBar(this)), m_moving(new QTimer(this))
{
    build(FileStatItem::chunkColour(type.value()));
    m_moving->setSingleShot(true);
    m_moving->setInterval(AppDelays::scaledMsecs(AppDelays::CardStallNotice));
    connect(m_moving, &QTimer::timeout, this, &TotalProgress::showProgress);
}

TotalProgress::TotalProgress(const HistoryInfo& info, QWidget* parent)
    : QWidget(parent), m_bar(new QProgressBar(this))
{
    build(QColor(146, 146, 146));
    const qint64 total = info.countInfo().fileSize();
    const qint64 done = info.countInfo().transSize();
    const qint64 percent = total != 0 ? done * 100 / total : 0;
    m_bar->setValue(static_cast<int>(qBound<qint64>(0, percent, 100)));
    m_bar->setFormat(QString::number(static_cast<double>(percent), 'g', 6) + QStringLiteral("%"));
}

TotalProgress::~TotalProgress()
{
    // The main window ends the task bar before its rooms go.
    if (WinTaskBar* taskBar = WinTaskBar::existing())
        taskBar->removeTask(m_taskbarKey);
}

void TotalProgress::build(const QColor& c)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    setFixedHeight(16);
    m_bar->setMaximum(100);
    m_bar->setTextVisible(true);
    m_bar->setAlignment(Qt::AlignCenter);
    m_bar->setFixedHeight(16);
    m_bar->setFont(CustomFont(10).font());
    m_bar->setValue(0);
    m_bar->setStyleSheet(
        QStringLiteral("QProgressBar {color:rgb(255,255,255); background-color: rgb(195, 195, "
                       "195); border: 0px; } QProgressBar::chunk { background: rgb(%1, %2, %3);}")
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue()));
    // The bar's address is unique while this row lives.
    m_taskbarKey = QString::asprintf("%8p", static_cast<void*>(m_bar));
    WinTaskBar::instance()->addTask(m_taskbarKey);
}

QString TotalProgress::timeText(quint32 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TotalProgress::update(const TransFileStateList& files)
{
    const qint64 done = files.transSize();
    if (m_startTime == 0) {
        m_startTime = HistoryClock::now().toTime_t();
        m_startDone = done;
    } else if (done > m_done) {
        m_moving->start();
    }
    m_done = done;
    m_total = files.totalSize();
    showProgress();
    // Only a registered row counts, and a stopped task bar registers none.
    if (WinTaskBar* taskBar = WinTaskBar::existing())
        taskBar->setProgress(m_taskbarKey, m_done, m_total);
}

void TotalProgress::showProgress()
{
    const qint64 percent = m_total != 0 ? m_done * 100 / m_total : 0;
    QString format = QString::number(static_cast<double>(percent), 'g', 6) + QStringLiteral("%");
    const auto tellTimeLeft = [&format](qint64 seconds) {
        format +=
            QStringLiteral(" (") + timeText(static_cast<quint32>(seconds)) + QStringLiteral(")");
    };
    const qint64 elapsed = static_cast<qint64>(HistoryClock::now().toTime_t()) - m_startTime;
    if (m_total == 0 || m_done == 0 || m_done >= m_total) {
        // Nothing transferred yet, or nothing left to wait for (more bytes
        // than the whole is a peer that lies): the time reads zero.
        tellTimeLeft(0);
    } else if (m_moving->isActive() && elapsed > 0 && m_done > m_startDone) {
        // At the pace of the bytes moved since the clock started: a resumed
        // transfer brings the bytes of its earlier runs along.
        tellTimeLeft(elapsed * (m_total - m_done) / (m_done - m_startDone));
    }
    // Otherwise nothing moves (a resumed transfer that waits for its peer, a
    // stalled one, or a clock set back): no time left is told.
    m_bar->setValue(static_cast<int>(qBound<qint64>(0, percent, 100)));
    m_bar->setFormat(format);
}
