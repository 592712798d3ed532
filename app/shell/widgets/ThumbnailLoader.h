#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

template <typename T> class QFutureWatcher;

// Reads the image file at path and, unless *cancelled is set before the read
// or meanwhile, stores it into *out scaled to fit width x height with its
// aspect ratio kept. A file that is not a readable image leaves *out alone.
// Runs on a pool thread; the flag is read without a lock, hence atomic.
void loadThumbnailImage(const QString& path, QImage* out, int width, int height,
                        const std::atomic<bool>* cancelled);

// Runs loadThumbnailImage on Qt's global thread pool for a view. The image and
// the cancel flag live in a block that the pool job shares, so a view that is
// deleted while its job runs neither waits for it nor hears from it: the job
// ends on its own and its result goes with the block.
class ThumbnailLoader : public QObject
{
    Q_OBJECT

public:
    explicit ThumbnailLoader(QObject* parent);
    // Sets the cancel flag; a running job then reports to nobody.
    ~ThumbnailLoader() override;

    // Starts a job unless one is running.
    void start(const QString& path, int width, int height);
    bool isRunning() const;
    // The last finished job's image (null when the file was not an image).
    QImage image() const;

signals:
    // A started job has ended; image() holds its result.
    void finished();

private slots:
    void jobFinished();

private:
    struct Job
    {
        std::atomic<bool> cancelled{false};
        QImage image;
    };

    std::shared_ptr<Job> m_job;
    QFutureWatcher<void>* m_watcher;
    QImage m_image;
};
