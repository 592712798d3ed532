#pragma once

#include <velkaro/service/PushListenerTask.h>
#include <velkaro/transfer/DownloadLinkSharingTask.h>
#include <velkaro/transfer/UploadTask.h>

#include <string>

// The application's answers to every option interface of the core library,
// read from the settings at the moment the core asks: nothing is cached, so
// a core task configured after a settings change sees the new values.
//
// The core's option interfaces derive from one another without virtual
// inheritance, so this object holds one BaseTask::Option per family it
// implements (upload, download and link sharing, push listening). Each core
// task is handed the view of its own family (viewFor).
class Option : public Velkaro::UploadTask::Option,
               public Velkaro::DownloadLinkSharingTask::Option,
               public Velkaro::PushListenerTask::Option
{
public:
    Option() = default;
    virtual ~Option();
    Option(const Option&) = delete;
    Option& operator=(const Option&) = delete;

    // What to hand to task.setOption: the view through which the task's own
    // family of options is reached.
    const Velkaro::BaseTask::Option* viewFor(const Velkaro::BaseTask& task) const;

    // BaseTask
    std::string apiUrl() const override;
    bool useProxy() const override;
    std::string proxyUser() const override;
    std::string proxyPassword() const override;
    // AuthBaseTask
    std::string pushId() const override;
    std::wstring profileName() const override;
    // TransferTask
    bool parallelTransfer() const override;
    // UploadTask
    int timeout() const override;
    int secure() const override;
    std::string region() const override;
    bool watch() const override;
    // DownloadTask
    bool renameOnConflict() const override;
    bool skipIdentical() const override;
    bool keepFileTime() const override;
    std::wstring downloadFolder() const override;
    // The program's data folder.
    std::wstring stateFolder() const override;
    // DownloadLinkSharingTask: the store of values that outlive a task,
    // "raw_" settings in "config.ini". Called from the task's worker thread.
    void setValue(const char* name, const std::string& value) const override;
    std::string getValue(const char* name) const override;
    // PushListenerTask
    std::string pushUrl() const override;
};
