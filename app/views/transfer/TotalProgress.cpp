#include "TotalProgress.h"

#include "CustomFont.h"
#include "FileStatItem.h"
#include "HistoryInfo.h"
#include "WinTaskBar.h"

#include <QDateTime>
#include <QGridLayout>
#include <QProgressBar>

TotalProgress::TotalProgress(const TransTaskType& type, QWidget* parent)
    : QWidget(parent), m_bar(new QProgressBar(this))
{
    build(FileStatItem::chunkColour(type.value()));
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
    const quint32 now = QDateTime::currentDateTime().toTime_t();
    if (m_startTime == 0)
        m_startTime = now;
    const qint64 done = files.transSize();
    const qint64 total = files.totalSize();
    const qint64 percent = total != 0 ? done * 100 / total : 0;
    quint32 remaining = 0;
    if (total != 0 && done != 0) {
        const quint32 elapsed = now - m_startTime;
        const qint64 estimate = static_cast<qint64>(elapsed) * total / done;
        remaining = static_cast<quint32>(estimate - elapsed);
        // More bytes than the whole (a peer that lies) leaves nothing to wait for.
        if (done >= total)
            remaining = 0;
    }
    m_bar->setValue(static_cast<int>(qBound<qint64>(0, percent, 100)));
    m_bar->setFormat(QString::number(static_cast<double>(percent), 'g', 6) + QStringLiteral("% (") +
                     timeText(remaining) + QStringLiteral(")"));
    // Only a registered row counts, and a stopped task bar registers none.
    if (WinTaskBar* taskBar = WinTaskBar::existing())
        taskBar->setProgress(m_taskbarKey, done, total);
}
