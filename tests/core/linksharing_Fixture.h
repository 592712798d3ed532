#pragma once

#include "transfer_Fixture.h"

#include "velkaro/transfer/DownloadLinkSharingTask.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LinkSharingTest {

// The application's side of a link-sharing download: the receive settings and
// an in-memory store for the values that outlive a task.
class LinkOption : public Velkaro::DownloadLinkSharingTask::Option
{
public:
    LinkOption(std::string url, std::wstring folder, std::wstring stateFolder)
        : m_url(std::move(url)), m_folder(std::move(folder)), m_stateFolder(std::move(stateFolder))
    {
    }
    std::string apiUrl() const override { return m_url; }
    std::string pushId() const override { return {}; }
    std::wstring profileName() const override { return L"receiver"; }
    bool parallelTransfer() const override { return true; }
    bool renameOnConflict() const override { return true; }
    // The task must ignore this: a link's files are always fetched.
    bool skipIdentical() const override { return true; }
    bool keepFileTime() const override { return true; }
    std::wstring downloadFolder() const override { return m_folder; }
    std::wstring stateFolder() const override { return m_stateFolder; }

    void setValue(const char* name, const std::string& value) const override;
    std::string getValue(const char* name) const override;
    std::map<std::string, std::string> values() const;

private:
    std::string m_url;
    std::wstring m_folder;
    std::wstring m_stateFolder;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, std::string> m_values;
};

// A file of a link: its name on the partner's side and its bytes.
struct SharedFile
{
    std::string name;
    std::string bytes;
};

// A running service double with the partner's server, short delays, the
// partner address pointed at the double and every core log line kept.
class LinkSharingFixture : public TransferTest::TransferFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a link on the double; returns its "key", "authz_key",
    // "device_id" and the files' "path"s.
    Json::Value makeLink(const std::vector<SharedFile>& files, const std::string& key = {});
    std::unique_ptr<Velkaro::DownloadLinkSharingTask> makeTask(const std::string& key);
    // The recorded requests to a path.
    Json::Value requests(const std::string& path) { return service->requests(path); }
    std::vector<std::string> logLines() const;

    std::unique_ptr<LinkOption> linkOption;
    std::string inbox;

private:
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_logLines;
};

} // namespace LinkSharingTest
