#include "MainThumb.h"

#include "CustomFont.h"
#include "FileThumbProvider.h"
#include "ThumbnailEncoder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QtConcurrent>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int Side = 60;
constexpr int Alpha = 125;
// The least room left beside the count on either side.
constexpr int TextMargin = 3;
constexpr int HoveredAlpha = 76;
const char* const IconSource = "icon";

QImage composeOne(const QImage& base, int marker, int alpha)
{
    QImage image(Side, Side, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QImage fitted = base.scaled(Side, Side, Qt::KeepAspectRatio, Qt::FastTransformation);
    painter.drawImage((Side - fitted.width()) / 2, (Side - fitted.height()) / 2, fitted);
    painter.fillRect(image.rect(), QColor(0, 0, 0, alpha));
    if (marker > 0) {
        painter.setPen(Qt::white);
        const QString text =
            marker == 1 ? QStringLiteral("+") : QStringLiteral("+") + QString::number(marker - 1);
        // A count of thousands would run past the picture's edges at the
        // usual size: it shrinks until it fits. The drawing shrinks rather
        // than the font, so that every count uses the one font the program
        // has already loaded instead of a size of its own.
        painter.setFont(CustomFont(15).font());
        const int room = Side - 2 * TextMargin;
        const int width = painter.fontMetrics().horizontalAdvance(text);
        if (width > room) {
            const qreal factor = qreal(room) / width;
            painter.translate(Side / 2.0, Side / 2.0);
            painter.scale(factor, factor);
            painter.translate(-Side / 2.0, -Side / 2.0);
        }
        painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextDontClip, text);
    } else if (marker < 0) {
        const QImage bar(QStringLiteral(":/resource/common/photo_wbar.png"));
        painter.drawImage((Side - bar.width()) / 2, (Side - bar.height()) / 2, bar);
    }
    return image;
}

// The picture of an image file as a PNG of at most Side x Side; empty when
// the file is no readable image. Safe on any thread.
QByteArray pngOf(const QString& path)
{
    return ThumbnailEncoder::encode(path, QStringLiteral("png"), Side, Side,
                                    Qt::FastTransformation);
}

// Whether the file's suffix is that of an image format Qt reads.
bool namesImageFormat(const QString& path)
{
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && formats.contains(suffix);
}

// Whether the file starts as a picture in a format Qt reads does. Only the
// first bytes are read: a folder of thousands of other files costs one short
// read each, and only the files that pass are given to a decoder.
bool startsLikeImage(const QString& path)
{
    // Read with the system's own calls: on thousands of small files, QFile's
    // extra look at each file and its buffer double the cost of this check.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char bytes[64];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    if (got <= 0)
        return false;
    const QByteArray head = QByteArray::fromRawData(bytes, int(got));
    static const QList<QByteArray> signatures{
        QByteArrayLiteral("\x89PNG\r\n\x1a\n"),
        QByteArrayLiteral("\xff\xd8\xff"),
        QByteArrayLiteral("GIF87a"),
        QByteArrayLiteral("GIF89a"),
        QByteArrayLiteral("BM"),
        QByteArray("\x00\x00\x01\x00", 4), // icon
        QByteArray("\x00\x00\x02\x00", 4), // cursor
        QByteArrayLiteral("/* XPM */"),
        QByteArrayLiteral("#define"), // XBM
        QByteArrayLiteral("<svg"),
        QByteArrayLiteral("<?xml"),
        QByteArrayLiteral("\x1f\x8b"), // compressed SVG
    };
    for (const QByteArray& signature : signatures) {
        if (head.startsWith(signature))
            return true;
    }
    // The portable bitmaps: P1 to P6, then white space.
    return head.size() >= 3 && head.at(0) == 'P' && head.at(1) >= '1' && head.at(1) <= '6' &&
           QByteArrayLiteral(" \t\r\n").contains(head.at(2));
}

// The picture of the first of paths that is an image, looked into in order
// until cancelled is set; empty when none is. Safe on any thread.
QByteArray firstPicture(const QStringList& paths, const std::atomic<bool>* cancelled)
{
    for (const QString& path : paths) {
        if (cancelled && cancelled->load())
            return QByteArray();
        if (!startsLikeImage(path))
            continue;
        const QByteArray png = pngOf(path);
        if (!png.isEmpty())
            return png;
    }
    return QByteArray();
}

// The most files the end of a transfer looks at itself: a short read each.
constexpr int FinishOnTheSpot = 16;

} // namespace

MainThumb::MainThumb(const TransFileStateList& files, QWidget* parent)
    : QWidget(parent), m_fileCount(files.count()), m_searchWatcher(new QFutureWatcher<void>(this))
{
    connect(m_searchWatcher, SIGNAL(finished()), this, SLOT(searchFinished()));
    setFixedSize(Side, Side);
    setSource(QByteArray());
    update(files);
}

MainThumb::MainThumb(int fileCount, const QByteArray& thumbnail, QWidget* parent)
    : QWidget(parent), m_fileCount(fileCount), m_searchWatcher(new QFutureWatcher<void>(this))
{
    setFixedSize(Side, Side);
    setSource(thumbnail);
}

void MainThumb::setSource(const QByteArray& thumbnail)
{
    m_thumbnail = thumbnail;
    m_hasThumbnail = !thumbnail.isEmpty();
    m_sourceKey = m_hasThumbnail
                      ? QString::fromLatin1(
                            QCryptographicHash::hash(thumbnail, QCryptographicHash::Sha1).toHex())
                      : QString::fromLatin1(IconSource);
    refresh();
}

QImage MainThumb::base() const
{
    QImage image;
    if (m_hasThumbnail)
        image.loadFromData(m_thumbnail);
    if (image.isNull())
        image = FileThumbProvider::instance()->fileIcon(true).toImage().scaled(
            Side, Side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image;
}

QPixmap MainThumb::shownPixmap() const
{
    const int marker = m_expanded ? -1 : m_fileCount;
    const int alpha = m_hovered ? HoveredAlpha : Alpha;
    const QString key =
        QStringLiteral("MainThumb:%1:%2:%3").arg(m_sourceKey).arg(marker).arg(alpha);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap::fromImage(composeOne(base(), marker, alpha));
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QImage MainThumb::shownImage() const
{
    return shown().toImage();
}

const QPixmap& MainThumb::shown() const
{
    if (m_shownStale) {
        m_shown = shownPixmap();
        m_shownStale = false;
    }
    return m_shown;
}

void MainThumb::refresh()
{
    // Composed when painted: a card is made in one pass of the event loop,
    // and its picture need not be part of it.
    m_shownStale = true;
    QWidget::update();
}

void MainThumb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QPixmap& picture = shown();
    painter.drawPixmap((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture);
}

MainThumb::~MainThumb()
{
    // A running search ends on its own and reports to nobody.
    stopSearch();
    m_searchWatcher->disconnect(this);
}

void MainThumb::update(const TransFileStateList& files)
{
    if (m_hasThumbnail)
        return;
    for (int i = m_lastExamined + 1; i < files.count(); ++i) {
        if (files.at(i).state() != TransFileState::Done)
            continue;
        m_lastExamined = i;
        const QString path = files.at(i).filePath();
        if (!namesImageFormat(path)) {
            m_unsearched.append(path);
            continue;
        }
        const QByteArray png = pngOf(path);
        if (png.isEmpty())
            continue;
        const bool searching = !isSettled();
        stopSearch();
        setSource(png);
        if (searching)
            emit searchEnded();
        return;
    }
    startSearch();
}

void MainThumb::startSearch()
{
    if (m_search || m_unsearched.isEmpty())
        return;
    auto search = std::make_shared<Search>();
    search->paths.swap(m_unsearched);
    m_search = search;
    m_searchWatcher->setFuture(QtConcurrent::run(
        [search] { search->png = firstPicture(search->paths, &search->cancelled); }));
}

void MainThumb::stopSearch()
{
    if (m_search)
        m_search->cancelled.store(true);
    m_search.reset();
    m_unsearched.clear();
}

void MainThumb::searchFinished()
{
    if (!m_search || !m_searchWatcher->future().isFinished())
        return;
    // The job wrote its result before its future finished.
    const QByteArray png = m_search->png;
    m_search.reset();
    if (m_hasThumbnail)
        return;
    if (!png.isEmpty()) {
        stopSearch();
        setSource(png);
    } else {
        startSearch();
    }
    if (isSettled())
        emit searchEnded();
}

void MainThumb::settle()
{
    while (!m_hasThumbnail && (m_search || !m_unsearched.isEmpty())) {
        startSearch();
        m_searchWatcher->waitForFinished();
        searchFinished();
    }
}

QStringList MainThumb::takeUnsearched()
{
    QStringList paths;
    if (m_search) {
        // Its job may be past some of them, or done: looking at those again
        // finds the same picture, since the paths go in order.
        paths = m_search->paths;
        m_search->cancelled.store(true);
        m_search.reset();
    }
    paths.append(m_unsearched);
    m_unsearched.clear();
    return paths;
}

bool MainThumb::isSettled() const
{
    return m_hasThumbnail || (!m_search && m_unsearched.isEmpty());
}

void MainThumb::finish()
{
    if (m_hasThumbnail)
        return;
    const int left = (m_search ? m_search->paths.count() : 0) + m_unsearched.count();
    if (left > FinishOnTheSpot) {
        // A long rest stays with the pool: waiting for it here would hold
        // up the window for as long as thousands of reads take.
        startSearch();
        return;
    }
    const QByteArray png = firstPicture(takeUnsearched(), nullptr);
    if (!png.isEmpty())
        setSource(png);
}

void MainThumb::enterEvent(QEvent* event)
{
    m_hovered = true;
    setCursor(Qt::PointingHandCursor);
    refresh();
    QWidget::enterEvent(event);
}

void MainThumb::leaveEvent(QEvent* event)
{
    m_hovered = false;
    setCursor(Qt::ArrowCursor);
    refresh();
    QWidget::leaveEvent(event);
}

void MainThumb::mouseReleaseEvent(QMouseEvent*)
{
    if (m_fileCount == 0)
        return;
    emit expand();
    m_expanded = !m_expanded;
    refresh();
}
