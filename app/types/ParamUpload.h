#pragma once

#include "ParamKind.h"
#include "TransFileStateList.h"

#include <QByteArray>
#include <QString>

// A send: the files (each with its path and the name it travels under), how
// the files go, a key to offer again (empty for a new one) and a picture of
// the files (JPEG bytes, may be empty).
class ParamUpload : public ParamKind<ParamUpload>
{
public:
    enum Mode
    {
        ByKey = 0,
        ShareLink = 1,
        ToDevice = 2,
    };

    ParamUpload(const TransFileStateList& files, int mode, const QString& key,
                const QByteArray& thumbnail);

    TransFileStateList files() const { return m_files; }
    int mode() const { return m_mode; }
    QString key() const { return m_key; }
    QByteArray thumbnail() const { return m_thumbnail; }

private:
    TransFileStateList m_files;
    int m_mode;
    QString m_key;
    QByteArray m_thumbnail;
};
