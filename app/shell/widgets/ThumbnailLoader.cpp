/*
 * Loads a thumbnail on the global pool into a block shared by the job and its loader. The
 * watcher's finished signal copies the block's image into m_image and re-emits finished.
 */
#include "ThumbnailLoader.h"

#include "ImageLoader.h"

#include <QFutureWatcher>
#include <QtConcurrent>

void loadThumbnailImage(const QString& path, QImage* out, int width, int height,
                        const std::atomic<bool>* cancelled)
{
    // Checked before the costly read, and again after it, so a cancel during decoding skips the
    // scaling.
    if (cancelled->load())
        return;
    const ImageLoader loader(path);
    if (loader.isNull() || cancelled->load())
        return;
    *out = loader.scaledImage(width, height, Qt::KeepAspectRatio, Qt::FastTransformation);
}

ThumbnailLoader::ThumbnailLoader(QObject* parent)
    : QObject(parent), m_watcher(new QFutureWatcher<void>(this))
{
    connect(m_watcher, SIGNAL(finished()), this, SLOT(jobFinished()));
}

ThumbnailLoader::~ThumbnailLoader()
{
    if (m_job)
        m_job->cancelled.store(true);
    // Disconnected so that the watcher, deleted later as a child, can no longer call jobFinished
    // on this half-destroyed object.
    m_watcher->disconnect(this);
}

void ThumbnailLoader::start(const QString& path, int width, int height)
{
    // One job at a time: a start while running is dropped, and its size and path are lost.
    if (isRunning())
        return;
    // A new block per job, so a late result from an older job cannot land in this one.
    auto job = std::make_shared<Job>();
    m_job = job;
    m_watcher->setFuture(QtConcurrent::run([job, path, width, height] {
        loadThumbnailImage(path, &job->image, width, height, &job->cancelled);
    }));
}

bool ThumbnailLoader::isRunning() const
{
    return m_job && !m_watcher->isFinished();
}

QImage ThumbnailLoader::image() const
{
    return m_image;
}

void ThumbnailLoader::jobFinished()
{
    // Guards against a finished signal arriving before any job was started.
    if (!m_job)
        return;
    // The job wrote the image before its future finished; the block is ours again.
    m_image = m_job->image;
    emit finished();
}
