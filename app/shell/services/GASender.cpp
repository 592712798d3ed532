/*
 * Queues events and sends them in batches on a repeating timer, while screen views go out at once.
 * Each hit is a form-encoded query built on the common fields and posted to the configured
 * analytics URL plus "/collect". Replies are only disposed of. The queue is guarded by a mutex, so
 * events may be reported from other threads while the timer's flush takes the queue.
 */
#include "GASender.h"

#include "AppDelays.h"
#include "GlobalConfig.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

const char* const ApplicationName = "Parcelora(Windows)";

} // namespace

std::mutex GASender::s_instanceMutex;
std::unique_ptr<GASender> GASender::s_instance;

GASender* GASender::instance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance)
        s_instance.reset(new GASender());
    return s_instance.get();
}

void GASender::deleteInstance()
{
    // The instance is taken out under the lock but destroyed after it is released, so the
    // destructor never runs with the mutex held.
    std::unique_ptr<GASender> doomed;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        doomed = std::move(s_instance);
    }
}

GASender::GASender()
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_timer(std::make_unique<QTimer>()),
      m_trackingId(GlobalConfig::instance()->getAnalyticsTrackingId())
{
    connect(m_manager.get(), SIGNAL(finished(QNetworkReply*)), this,
            SLOT(finished(QNetworkReply*)));
    connect(m_timer.get(), SIGNAL(timeout()), this, SLOT(onTimer()));
    // QTimer repeats by default, so this flushes the queue once per scaled interval.
    m_timer->start(AppDelays::scaledMsecs(AppDelays::AnalyticsFlush));
}

// Events still queued are not sent, and hits under way are abandoned with
// the manager.
GASender::~GASender()
{
    m_timer->stop();
    // The manager's finished signal no longer reaches this object while it is being destroyed.
    m_manager->disconnect(this);
}

void GASender::init() {}

void GASender::sendEvent(const QString& category, const QString& action, const QString& label,
                         const QString& value)
{
    QMutexLocker lock(&m_queueMutex);
    // An event reported while a flush is posting is not kept.
    if (!m_flushing)
        m_queue.append(GAEvent(category, action, label, value));
}

void GASender::sendScreenView(const QString& screenName)
{
    post(makeScreenViewHit(screenName));
}

QUrlQuery GASender::commonFields(const QString& hitType) const
{
    QUrlQuery hit;
    hit.addQueryItem(QStringLiteral("v"), QStringLiteral("1"));
    hit.addQueryItem(QStringLiteral("tid"), m_trackingId);
    // The client id is the install's stored UUID, so hits from one install are grouped together.
    hit.addQueryItem(QStringLiteral("cid"), GlobalConfig::instance()->getUuid());
    hit.addQueryItem(QStringLiteral("t"), hitType);
    hit.addQueryItem(QStringLiteral("av"), QCoreApplication::applicationVersion());
    return hit;
}

QUrlQuery GASender::makeEventHit(const QString& category, const QString& action,
                                 const QString& label, const QString& value) const
{
    QUrlQuery hit = commonFields(QStringLiteral("event"));
    hit.addQueryItem(QStringLiteral("ec"), category);
    hit.addQueryItem(QStringLiteral("ea"), action);
    hit.addQueryItem(QStringLiteral("el"), label);
    // An empty value leaves out the "ev" field entirely rather than sending it blank.
    if (!value.isEmpty())
        hit.addQueryItem(QStringLiteral("ev"), value);
    hit.addQueryItem(QStringLiteral("an"), QString::fromLatin1(ApplicationName));
    return hit;
}

QUrlQuery GASender::makeScreenViewHit(const QString& screenName) const
{
    QUrlQuery hit = commonFields(QStringLiteral("screenview"));
    hit.addQueryItem(QStringLiteral("cd"), screenName);
    hit.addQueryItem(QStringLiteral("an"), QString::fromLatin1(ApplicationName));
    return hit;
}

void GASender::post(const QUrlQuery& hit)
{
    const QUrl url(GlobalConfig::instance()->getAnalyticsUrl() + QStringLiteral("/collect"),
                   QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // The reply arrives later through the manager's finished signal; its status is not examined.
    m_manager->post(request, hit.toString().toUtf8());
}

void GASender::onTimer()
{
    QList<GAEvent> events;
    {
        QMutexLocker lock(&m_queueMutex);
        m_flushing = true;
        // Swapping takes the whole queue under the lock and leaves it empty, so the posts below
        // run without holding the mutex. Three queued events give three posts and an empty queue.
        events.swap(m_queue);
    }
    for (const GAEvent& event : events)
        post(makeEventHit(event.category(), event.action(), event.label(), event.value()));
    QMutexLocker lock(&m_queueMutex);
    m_flushing = false;
}

void GASender::finished(QNetworkReply* reply)
{
    // deleteLater, because the reply is still in use while its finished signal is being delivered.
    reply->deleteLater();
}
