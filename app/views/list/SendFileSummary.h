#pragma once

class QFileInfo;

// The summary line of the send dialog's file list (counts and total size),
// kept in step by SendFileList.
class SendFileSummary
{
public:
    virtual ~SendFileSummary() = default;

    virtual void addEntry(const QFileInfo& info) = 0;
    virtual void removeEntry(const QFileInfo& info) = 0;
    virtual void clear() = 0;
};
