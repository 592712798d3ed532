#include "SocialShareUrl.h"

namespace {

struct SharePage
{
    const char* base;
    const char* queryKey;
};

const SharePage Pages[] = {
    {"https://www.facebook.com/sharer/sharer.php", "u"},
    {"https://twitter.com/intent/tweet", "url"},
    {"https://plus.google.com/share", "url"},
};

} // namespace

QUrl SocialShareUrl::build(Network network, const QString& link)
{
    const SharePage& page = Pages[network];
    // Everything but the unreserved characters is encoded, so the value can
    // neither end the query nor start a fragment.
    const QByteArray value = QUrl::toPercentEncoding(link);
    QUrl url(QString::fromLatin1(page.base));
    url.setQuery(QString::fromLatin1(page.queryKey) + QLatin1Char('=') + QString::fromLatin1(value),
                 QUrl::StrictMode);
    return url;
}
