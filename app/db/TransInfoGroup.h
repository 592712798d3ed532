#pragma once

#include "TransFileStateList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

class ParamBase;

// What the program learns about one transfer while it runs, collected by the
// send or receive flow and handed to the history writer at the end. Each
// value keeps a flag telling whether it was given.
class TransInfoGroup
{
public:
    TransInfoGroup();
    virtual ~TransInfoGroup();

    TransInfoGroup(const TransInfoGroup&) = delete;
    TransInfoGroup& operator=(const TransInfoGroup&) = delete;

    // Back to the empty state, dropping the request copy. type, files,
    // thumbnail and termsUrl keep their values (their flags are cleared).
    void clear();

    void setType(int type);
    int type() const { return m_type; }
    bool hasType() const { return m_type != 0; }

    // Keeps a clone of the request; the record owns it.
    void setParam(const ParamBase& param);
    const ParamBase* param() const { return m_param.get(); }
    bool isParamSet() const { return m_paramSet; }

    void setComment(const QString& comment);
    const QString& comment() const { return m_comment; }
    bool isCommentSet() const { return m_commentSet; }

    void setPeerDevId(const QString& peerDevId);
    const QString& peerDevId() const { return m_peerDevId; }
    bool isPeerDevIdSet() const { return m_peerDevIdSet; }

    void setKey(const QString& key);
    const QString& key() const { return m_key; }
    bool isKeySet() const { return m_keySet; }

    void setLink(const QString& link);
    const QString& link() const { return m_link; }
    bool isLinkSet() const { return m_linkSet; }

    void setExpireTime(const QDateTime& expireTime);
    const QDateTime& expireTime() const { return m_expireTime; }
    bool isExpireTimeSet() const { return m_expireTimeSet; }

    void setTime(const QDateTime& time);
    const QDateTime& time() const { return m_time; }
    bool isTimeSet() const { return m_timeSet; }

    void setStatus(int status);
    int status() const { return m_status; }
    bool isStatusSet() const { return m_statusSet; }

    void setErrorCode(int errorCode);
    int errorCode() const { return m_errorCode; }
    bool isErrorCodeSet() const { return m_errorCodeSet; }

    void setUserCanceled(bool userCanceled);
    bool isUserCanceled() const { return m_userCanceled; }
    bool isUserCanceledSet() const { return m_userCanceledSet; }

    void setFiles(const TransFileStateList& files);
    const TransFileStateList& files() const { return m_files; }
    bool isFilesSet() const { return m_filesSet; }

    void setThumbnail(const QByteArray& thumbnail);
    const QByteArray& thumbnail() const { return m_thumbnail; }
    bool isThumbnailSet() const { return m_thumbnailSet; }

    // The terms page of a link-sharing key; it has no flag.
    void setTermsUrl(const QString& termsUrl) { m_termsUrl = termsUrl; }
    const QString& termsUrl() const { return m_termsUrl; }

private:
    int m_type = 0;
    std::unique_ptr<ParamBase> m_param;
    QString m_comment;
    QString m_peerDevId;
    QString m_key;
    QString m_link;
    QDateTime m_expireTime;
    QDateTime m_time;
    int m_status = 0;
    int m_errorCode = 0;
    bool m_userCanceled = false;
    TransFileStateList m_files;
    QByteArray m_thumbnail;
    QString m_termsUrl;

    bool m_typeSet = false;
    bool m_paramSet = false;
    bool m_commentSet = false;
    bool m_peerDevIdSet = false;
    bool m_keySet = false;
    bool m_linkSet = false;
    bool m_expireTimeSet = false;
    bool m_timeSet = false;
    bool m_statusSet = false;
    bool m_errorCodeSet = false;
    bool m_userCanceledSet = false;
    bool m_filesSet = false;
    bool m_thumbnailSet = false;
};
