/*
 * Implements the link-sharing test helpers. LinkOption keeps the values a task stores in a
 * mutex-guarded map, and LinkSharingFixture prepares the service double, points the partner
 * address at it and records every core log line. SetUp and TearDown wrap the transfer fixture's
 * own steps, makeLink creates a link on the double, and makeTask builds a download task wired to
 * the fixture's credential and option.
 */
#include "linksharing_Fixture.h"

#include "velkaro/runtime/BaseTask.h"
#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/TextCodec.h"

namespace LinkSharingTest {

void LinkOption::setValue(const char* name, const std::string& value) const
{
    // Every access to the map takes the same lock, so values() always returns a consistent copy.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[name] = value;
}

std::string LinkOption::getValue(const char* name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find(name);
    // An unknown name reads as an empty string.
    return it == m_values.end() ? std::string() : it->second;
}

std::map<std::string, std::string> LinkOption::values() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values;
}

void LinkSharingFixture::SetUp()
{
    // The base SetUp must run first because it creates the service whose URLs are used next.
    TransferFixture::SetUp();
    Velkaro::DownloadLinkSharingTask::setPartnerUrl(service->baseUrl());
    inbox = work + "/inbox";
    linkOption = std::make_unique<LinkOption>(service->apiUrl(), Velkaro::fromUtf8(inbox),
                                              Velkaro::fromUtf8(stateDir));
    // Both handlers append under one lock, and wide lines are converted to UTF-8 so all lines
    // compare as narrow text.
    Velkaro::BaseTask::setLogHandlers(
        [this](int, const char* text) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_logLines.emplace_back(text);
        },
        [this](int, const wchar_t* text) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_logLines.push_back(Velkaro::toUtf8(text));
        });
}

void LinkSharingFixture::TearDown()
{
    // The handlers capture this, so they are removed before the fixture goes away, and the default
    // partner URL is put back for later tests.
    Velkaro::BaseTask::setLogHandlers(nullptr, nullptr);
    Velkaro::DownloadLinkSharingTask::setPartnerUrl(
        Velkaro::DownloadLinkSharingTask::DefaultPartnerUrl);
    TransferFixture::TearDown();
}

Json::Value LinkSharingFixture::makeLink(const std::vector<SharedFile>& files,
                                         const std::string& key)
{
    Json::Value body(Json::objectValue);
    // An empty key leaves the member out of the request.
    if (!key.empty())
        body["key"] = key;
    body["files"] = Json::Value(Json::arrayValue);
    for (const SharedFile& file : files) {
        Json::Value item(Json::objectValue);
        item["name"] = file.name;
        // File bytes go to the double base64-encoded.
        item["base64"] = Velkaro::base64EncodeString(file.bytes);
        body["files"].append(item);
    }
    return service->control("POST", "linksharing/links", body);
}

std::unique_ptr<Velkaro::DownloadLinkSharingTask>
LinkSharingFixture::makeTask(const std::string& key)
{
    auto task =
        std::make_unique<Velkaro::DownloadLinkSharingTask>(Velkaro::fromUtf8(key), std::wstring());
    // The task gets the addresses of fixture-owned objects, so it must be destroyed before the
    // fixture.
    task->setCredential(&receiverCredential);
    task->setOption(linkOption.get());
    return task;
}

std::vector<std::string> LinkSharingFixture::logLines() const
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_logLines;
}

} // namespace LinkSharingTest
