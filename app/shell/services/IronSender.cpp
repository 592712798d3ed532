/*
 * Builds and posts the conversion report. body() joins the fixed fields with the click id from
 * GlobalConfig. signature() hashes the credential followed by that body with SHA-1 into hex.
 * send() posts the body to the ping URL with the signature as the psh query parameter. Each send()
 * replaces the network manager, so a report still under way is destroyed with the old manager
 * after its signals to this object are cut. The QPointer to the reply turns null whenever the
 * reply is deleted.
 */
#include "IronSender.h"

#include "GlobalConfig.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

std::unique_ptr<IronSender> IronSender::s_instance;

IronSender* IronSender::instance()
{
    if (!s_instance)
        s_instance.reset(new IronSender());
    return s_instance.get();
}

void IronSender::deleteInstance()
{
    s_instance.reset();
}

// The credential is read once, here; a later change in GlobalConfig is not seen by this instance.
IronSender::IronSender()
    : m_organisationKey(QStringLiteral("tolquin")),
      m_credential(GlobalConfig::instance()->getPingCredential()),
      m_conversionType(QStringLiteral("Transfer")), m_offerName(QStringLiteral("Parcelora"))
{
}

IronSender::~IronSender()
{
    if (m_reply)
        m_reply->disconnect(this);
}

QString IronSender::body() const
{
    const QString clickId = GlobalConfig::instance()->getIronUuid();
    if (clickId.isEmpty())
        return QString();
    return QStringLiteral("AC=") + m_organisationKey + QStringLiteral("&offername=") + m_offerName +
           QStringLiteral("&clickid=") + clickId + QStringLiteral("&conv_type=") + m_conversionType;
}

QString IronSender::signature() const
{
    const QString text = body();
    if (text.isEmpty())
        return QString();
    // The UTF-8 bytes of the credential followed by the body are hashed; the 20-byte SHA-1 digest
    // becomes 40 lowercase hex characters.
    return QString::fromLatin1(
        QCryptographicHash::hash((m_credential + text).toUtf8(), QCryptographicHash::Sha1).toHex());
}

void IronSender::send()
{
    const QString sign = signature();
    if (sign.isEmpty())
        return;
    const QString text = body();
    if (text.isEmpty())
        return;

    // The previous report goes with its manager, without a word to us.
    if (m_reply)
        m_reply->disconnect(this);
    m_reply.clear();
    m_manager = std::make_unique<QNetworkAccessManager>();

    const QUrl url(GlobalConfig::instance()->getPingUrl() + QStringLiteral("/?psh=%1").arg(sign),
                   QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "text/html");
    m_reply = m_manager->post(request, text.toUtf8());
    connect(m_reply.data(), SIGNAL(finished()), this, SLOT(finished()));
    connect(m_reply.data(), SIGNAL(readyRead()), this, SLOT(readyRead()));
}

void IronSender::readyRead()
{
    // The answer is read and thrown away, so the reply's buffer does not keep growing.
    if (m_reply)
        m_reply->readAll();
}

void IronSender::finished()
{
    if (!m_reply)
        return;
    // deleteLater, not delete, because the reply is still emitting finished() while this slot
    // runs.
    m_reply->deleteLater();
    m_reply.clear();
}
