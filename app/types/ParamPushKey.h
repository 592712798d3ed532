#pragma once

#include "ParamKind.h"

#include <QByteArray>
#include <QString>

// Pushes one of this device's keys to another device, with a picture of the
// files (JPEG bytes, may be empty) and a comment.
class ParamPushKey : public ParamKind<ParamPushKey>
{
public:
    ParamPushKey(const QString& key, const QString& targetDevId, const QByteArray& thumbnail,
                 const QString& comment);

    QString key() const { return m_key; }
    QString targetDevId() const { return m_targetDevId; }
    QByteArray thumbnail() const { return m_thumbnail; }
    QString comment() const { return m_comment; }

private:
    QString m_key;
    QString m_targetDevId;
    QByteArray m_thumbnail;
    QString m_comment;
};
