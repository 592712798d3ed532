/*
 * Implements the transfer record's setters and its reset. Each setter stores its value and raises
 * that value's flag, so the history writer can tell a value that was given from a default. clear
 * lowers every flag and resets most values; the constructor runs it, so a new record starts with
 * every flag down and both times set to what EpochSeconds gives for 0.
 */
#include "TransInfoGroup.h"

#include "EpochSeconds.h"
#include "ParamBase.h"

TransInfoGroup::TransInfoGroup()
{
    clear();
}

TransInfoGroup::~TransInfoGroup() = default;

void TransInfoGroup::clear()
{
    m_param.reset();
    m_comment.clear();
    m_peerDevId.clear();
    m_key.clear();
    m_link.clear();
    m_expireTime = EpochSeconds::toDateTime(0);
    m_time = EpochSeconds::toDateTime(0);
    m_status = 0;
    m_errorCode = 0;
    m_userCanceled = false;

    // m_type, m_files, m_thumbnail and m_termsUrl keep their values here, so hasType, which tests
    // m_type rather than its flag, still reports a type set before clear.
    m_typeSet = false;
    m_paramSet = false;
    m_commentSet = false;
    m_peerDevIdSet = false;
    m_keySet = false;
    m_linkSet = false;
    m_expireTimeSet = false;
    m_timeSet = false;
    m_statusSet = false;
    m_errorCodeSet = false;
    m_userCanceledSet = false;
    m_filesSet = false;
    m_thumbnailSet = false;
}

void TransInfoGroup::setType(int type)
{
    m_type = type;
    m_typeSet = true;
}

void TransInfoGroup::setParam(const ParamBase& param)
{
    // A second call destroys the earlier clone when the pointer is replaced.
    m_param = param.clone();
    m_paramSet = true;
}

void TransInfoGroup::setComment(const QString& comment)
{
    m_comment = comment;
    m_commentSet = true;
}

void TransInfoGroup::setPeerDevId(const QString& peerDevId)
{
    m_peerDevId = peerDevId;
    m_peerDevIdSet = true;
}

void TransInfoGroup::setKey(const QString& key)
{
    m_key = key;
    m_keySet = true;
}

void TransInfoGroup::setLink(const QString& link)
{
    m_link = link;
    m_linkSet = true;
}

void TransInfoGroup::setExpireTime(const QDateTime& expireTime)
{
    m_expireTime = expireTime;
    m_expireTimeSet = true;
}

void TransInfoGroup::setTime(const QDateTime& time)
{
    m_time = time;
    m_timeSet = true;
}

void TransInfoGroup::setStatus(int status)
{
    m_status = status;
    m_statusSet = true;
}

void TransInfoGroup::setErrorCode(int errorCode)
{
    m_errorCode = errorCode;
    m_errorCodeSet = true;
}

void TransInfoGroup::setUserCanceled(bool userCanceled)
{
    m_userCanceled = userCanceled;
    m_userCanceledSet = true;
}

void TransInfoGroup::setFiles(const TransFileStateList& files)
{
    // The flag rises even for an empty list, so an empty list that was given differs from one
    // never set.
    m_files = files;
    m_filesSet = true;
}

void TransInfoGroup::setThumbnail(const QByteArray& thumbnail)
{
    m_thumbnail = thumbnail;
    m_thumbnailSet = true;
}
