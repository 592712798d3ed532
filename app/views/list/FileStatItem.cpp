/*
 * Shows one file of a transfer as a 56 px card and keeps it current as TransFileState updates
 * arrive. setState is the entry point: it throttles the states in which bytes move, refreshes the
 * name, has updateProgress redraw the bar, starts a ThumbnailLoader once the file is done and sets
 * the end-state text. showFile resets what belongs to the previous file (loader, icon suffix, bar
 * look, refresh time) and then calls setState. completed swaps the type icon for the loaded image.
 */
#include "FileStatItem.h"

#include "AppDelays.h"
#include "CustomFont.h"
#include "CustomLabel.h"
#include "FileThumbProvider.h"
#include "HistoryClock.h"
#include "LocalPathOpener.h"
#include "SizeConvertor.h"
#include "ThumbnailLoader.h"

#include <QColor>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

namespace {

// Edge of the icon label in px, also the size asked of the thumbnail loader.
constexpr int kThumbSize = 48;

} // namespace

QColor FileStatItem::chunkColour(int type)
{
    // Direct and hybrid sends share one colour, upload sends get another, and every other type
    // gets the default.
    switch (type) {
    case TransTaskType::SendDirect:
    case TransTaskType::SendHybrid:
        return QColor(255, 93, 72);
    case TransTaskType::SendUpload:
        return QColor(255, 128, 72);
    default:
        return QColor(75, 185, 234);
    }
}

FileStatItem::FileStatItem(const TransTaskType& type, const TransFileState& state, QWidget* parent)
    : CustomItem(parent), m_type(type), m_thumbnail(nullptr), m_iconLabel(new QLabel(this)),
      m_nameLabel(new CustomLabel(this)), m_progressBar(new QProgressBar(this)),
      m_stateLabel(new QLabel(this))
{
    setFixedHeight(56);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 12, 0);
    row->setSpacing(0);

    m_iconLabel->setFixedSize(kThumbSize, kThumbSize);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_iconLabel->setMargin(0);
    // The suffix of the file's own name; folder parts of the name have none.
    m_iconSuffix = QFileInfo(state.fileName()).completeSuffix();
    m_iconLabel->setPixmap(FileThumbProvider::instance()->iconForSuffix(m_iconSuffix, false));
    row->addWidget(m_iconLabel, 0, Qt::AlignVCenter);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 0, 0, 0);
    grid->setSpacing(3);

    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameLabel->setStyleSheet(QStringLiteral("QLabel { color: #010101; }"));
    m_nameLabel->setFont(CustomFont(10.0).font());
    grid->addWidget(m_nameLabel, 0, 0, 1, 2, Qt::AlignBottom);

    m_progressBar->setMaximum(100);
    m_progressBar->setFixedHeight(12);
    m_progressBar->setTextVisible(true);
    m_progressBar->setAlignment(Qt::AlignLeft);
    m_progressBar->setFont(CustomFont(8.0).font());
    // Starts in the in-progress look; updateProgress switches it once all bytes are in.
    setBarLook(false);
    grid->addWidget(m_progressBar, 1, 0, Qt::AlignTop);

    m_stateLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_stateLabel->setTextFormat(Qt::RichText);
    m_stateLabel->setContentsMargins(8, 0, 0, 0);
    m_stateLabel->setFont(CustomFont(10.0).font());
    grid->addWidget(m_stateLabel, 1, 1, Qt::AlignTop);
    // The name spans both columns; in the row below, the bar's column stretches so the state text
    // keeps only its own width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 0);
    row->addLayout(grid);

    // The loader must exist before setState, which starts it when the state is already Done.
    startThumbnail();

    // Epoch start as the last refresh, so the first moving state is never held back.
    m_lastRefresh = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    setState(state);
}

FileStatItem::~FileStatItem() = default;

void FileStatItem::startThumbnail()
{
    // The loader of the file shown before reports to nobody.
    delete m_thumbnail;
    m_thumbnail = new ThumbnailLoader(this);
    connect(m_thumbnail, SIGNAL(finished()), this, SLOT(completed()));
}

void FileStatItem::setBarLook(bool complete)
{
    // Remembered so updateProgress and showFile restyle only when the look changes.
    m_barComplete = complete;
    // Complete: grey text on white with a white chunk, so only the size text shows; in progress:
    // white text on grey with the type's colour.
    if (complete) {
        m_progressBar->setStyleSheet(
            QStringLiteral("QProgressBar {color:rgb(182,182,182); background-color: rgb(255, 255, "
                           "255); border: 0px; } QProgressBar::chunk { background: rgb(255, 255, "
                           "255);}"));
        return;
    }
    const QColor chunk = chunkColour(m_type.value());
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar {color:rgb(255,255,255); background-color: rgb(195, 195, "
                       "195); border: 0px; } QProgressBar::chunk { background: rgb(%1, %2, %3);}")
            .arg(chunk.red())
            .arg(chunk.green())
            .arg(chunk.blue()));
}

void FileStatItem::showFile(const TransFileState& state)
{
    // A loader that ran or is still running could deliver the previous file's image, so a new one
    // replaces it and the suffix is forgotten.
    if (m_thumbnailShown || m_thumbnail->isRunning()) {
        startThumbnail();
        m_thumbnailShown = false;
        m_iconSuffix.clear();
    }
    const QString suffix = QFileInfo(state.fileName()).completeSuffix();
    // After the clear above the suffix is null, so the icon is set even when the new suffix
    // compares equal to it.
    if (m_iconSuffix.isNull() || suffix != m_iconSuffix) {
        m_iconSuffix = suffix;
        m_iconLabel->setPixmap(FileThumbProvider::instance()->iconForSuffix(suffix, false));
    }
    // A complete look left from the previous file is dropped only when the new file is not
    // complete.
    if (m_barComplete && !isComplete(state))
        setBarLook(false);
    // updateProgress leaves the format alone for an empty file that is not done, so the old file's
    // size text is removed here.
    if (state.fileSize() == 0)
        m_progressBar->resetFormat();
    if (!m_stateLabel->text().isEmpty())
        m_stateLabel->clear();
    // The new file's state shows at once, even while bytes move.
    m_lastRefresh = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    setState(state);
}

QString FileStatItem::stateText(int state)
{
    // States from 0 through Done have no text; any value above Done other than the two cancel
    // states, and any negative, gives Failed.
    if (state >= 0 && state <= TransFileState::Done)
        return QString();
    if (state == CancelledByPeer || state == CancelledByUser)
        return tr("Canceled");
    return tr("Failed");
}

void FileStatItem::setState(const TransFileState& state)
{
    // Stored before the throttle, so state() and a later click see the newest values even when the
    // display waits.
    m_state = state;

    const bool moving =
        state.state() == TransFileState::Server || state.state() == TransFileState::DirectActive;
    if (moving) {
        const QDateTime now = HistoryClock::now();
        const qint64 since = m_lastRefresh.msecsTo(now);
        // While bytes move, a redraw needs FileRowRefresh to have passed since the last one: with
        // a scaled delay of 500 ms, updates at 0, 200 and 600 ms redraw at 0 and 600. A clock that
        // went back also skips.
        if (since < 0 || since < AppDelays::scaled(AppDelays::FileRowRefresh).count())
            return;
        m_lastRefresh = now;
    }

    if (m_nameLabel->fullText() != state.fileName())
        m_nameLabel->setFullText(state.fileName());

    updateProgress();

    // Loaded once per shown file; completed sets m_thumbnailShown when an image arrives.
    if (state.state() == TransFileState::Done && !m_thumbnailShown)
        m_thumbnail->start(state.filePath(), kThumbSize, kThumbSize);

    const QString text = stateText(state.state());
    if (!(text.isEmpty() && m_stateLabel->text().isEmpty()))
        m_stateLabel->setText(
            QStringLiteral("<font color=\"#%1\">%2</font>").arg(QStringLiteral("ffc000"), text));
}

bool FileStatItem::isComplete(const TransFileState& state)
{
    // An empty file has no bytes to count: it is whole once it is done.
    if (state.fileSize() == 0)
        return state.state() == TransFileState::Done;
    return state.transSize() == state.fileSize();
}

void FileStatItem::updateProgress()
{
    const qint64 total = m_state.fileSize();
    const qint64 done = m_state.transSize();
    const bool complete = isComplete(m_state);
    // An empty file not yet done shows an empty bar and keeps its previous format text.
    if (total == 0 && !complete) {
        m_progressBar->setValue(0);
        return;
    }
    // Percent by integer division: 512 of 2048 bytes gives 25.
    m_progressBar->setValue(complete ? 100 : int(done * 100 / total));
    SizeConvertor* sizes = SizeConvertor::instance();
    // Done and total are both written in the unit picked for the total, so the two figures read
    // alike.
    const QString unit = sizes->unitFor(total);
    const QString totalText = sizes->numberIn(quint64(total), unit);
    if (complete) {
        if (!m_barComplete)
            setBarLook(true);
        m_progressBar->setFormat(QStringLiteral(" %1 %2").arg(totalText, unit));
    } else {
        m_progressBar->setFormat(
            QStringLiteral(" %1/%2 %3").arg(sizes->numberIn(quint64(done), unit), totalText, unit));
    }
}

void FileStatItem::completed()
{
    const QImage image = m_thumbnail->image();
    // A null image keeps the type icon and leaves m_thumbnailShown false, so a later Done state
    // loads again.
    if (image.isNull())
        return;
    m_iconLabel->setPixmap(QPixmap::fromImage(image));
    m_thumbnailShown = true;
}

void FileStatItem::enterEvent(QEvent* event)
{
    // Pointing hand while over the row, as a left click opens the file.
    setCursor(Qt::PointingHandCursor);
    CustomItem::enterEvent(event);
}

void FileStatItem::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    CustomItem::leaveEvent(event);
}

void FileStatItem::mouseReleaseEvent(QMouseEvent* event)
{
    // The file opens on release of the left button; the given title is used when the path no
    // longer exists.
    if (event->button() != Qt::LeftButton)
        return;
    LocalPathOpener::open(m_state.filePath(), LocalPathOpener::Entry, this,
                          tr("File Does Not Exist"));
}

void FileStatItem::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setPen(QColor(231, 231, 231));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(8, 3), QPoint(width() - 3, height() - 5)).adjusted(0, 0, -1, -1));
    painter.fillRect(QRect(QPoint(9, 4), QPoint(width() - 4, height() - 6)), Qt::white);
    // Ended before the base paint, so two painters are never active on this widget at once.
    painter.end();
    CustomItem::paintEvent(event);
}
