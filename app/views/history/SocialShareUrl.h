#pragma once

#include <QString>
#include <QUrl>

// The share pages of the social networks, with a link filled in. The link
// is percent-encoded as one query value, so that "&", "#" or "+" in it stay
// part of the link instead of ending or changing the query.
class SocialShareUrl
{
public:
    enum Network
    {
        Facebook = 0,
        Twitter = 1,
        Google = 2,
    };

    static QUrl build(Network network, const QString& link);
};
