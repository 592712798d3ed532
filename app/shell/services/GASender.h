#pragma once

#include "GAEvent.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Usage hits in the Measurement Protocol (version 1) form. Events from the
// core are queued and sent by a timer, one request each; screen views go out
// at once. Nothing is read back and a lost hit stays lost.
//
// sendEvent is called on the core tasks' event threads; everything else, the
// network included, runs on the GUI thread.
class GASender : public QObject
{
    Q_OBJECT

public:
    static GASender* instance();
    static void deleteInstance();
    ~GASender() override;

    // Nothing to do: creating the instance starts the sender.
    void init();

    // Queues one event; dropped while a flush is sending the queue.
    void sendEvent(const QString& category, const QString& action, const QString& label,
                   const QString& value);
    // Posts a screen-view hit now (GUI thread).
    void sendScreenView(const QString& screenName);

    QUrlQuery makeEventHit(const QString& category, const QString& action, const QString& label,
                           const QString& value) const;
    QUrlQuery makeScreenViewHit(const QString& screenName) const;
    void post(const QUrlQuery& hit);

public slots:
    void onTimer();
    void finished(QNetworkReply* reply);

private:
    GASender();

    QUrlQuery commonFields(const QString& hitType) const;

    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::unique_ptr<QTimer> m_timer;
    QString m_trackingId;

    // Shared with the core's event threads.
    QMutex m_queueMutex;
    QList<GAEvent> m_queue;
    bool m_flushing = false;

    static std::mutex s_instanceMutex;
    static std::unique_ptr<GASender> s_instance;
};
