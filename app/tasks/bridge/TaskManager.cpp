/*
 * Keeps the one manager and its tasks. A table maps the request's exact dynamic class to a
 * factory; addTask starts the task it builds and keeps it in m_tasks. init gives the core static
 * hooks: log handlers that trim line ends, and an analytics callback that reads a mutex-guarded
 * sink on core threads. Teardown cancels every task, waits against one deadline tied to the
 * close's start, joins the tasks that ended and leaks the stuck ones.
 */
#include "TaskManager.h"

#include "AppDelays.h"
#include "CoreText.h"
#include "GlobalConfig.h"
#include "InfoProvider.h"
#include "LogStream.h"
#include "ServiceTasks.h"
#include "TaskDownload.h"
#include "TaskLinkSharingDownload.h"
#include "TaskUpload.h"

#include "ParamDownload.h"
#include "ParamLinkSharingDownload.h"
#include "ParamUpload.h"

#include <velkaro/transfer/DownloadLinkSharingTask.h>

#include <QLocale>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <typeindex>
#include <unordered_map>

std::unique_ptr<TaskManager> TaskManager::s_instance;
std::atomic<bool> TaskManager::s_leftBehind{false};
std::optional<std::chrono::steady_clock::time_point> TaskManager::s_closeBegan;

namespace {

std::mutex g_sinkMutex;
// Set on the GUI thread by setAnalyticsSink and read on core threads by sendAnalytics, hence
// g_sinkMutex.
TaskManager::AnalyticsSink g_sink;

// The core's lines carry their own line end; the log adds its own.
QString logLine(QString text)
{
    // Strips every trailing CR and LF: "done\r\n" becomes "done", and a text of line ends alone
    // becomes empty.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

void sendAnalytics(const char* category, const char* action, const char* label, int value)
{
    // The sink is copied under the lock and called outside it, so a slow sink holds up no other
    // thread, and a sink that calls setAnalyticsSink does not deadlock.
    TaskManager::AnalyticsSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink)
        sink(QString::fromUtf8(category), QString::fromUtf8(action), QString::fromUtf8(label),
             QString::number(value));
}

using Factory = std::unique_ptr<TaskBase> (*)(const ParamBase&, QObject*);

template <class Task, class Request>
std::unique_ptr<TaskBase> make(const ParamBase& request, QObject* receiver)
{
    // The cast holds only because factories() selects by exact typeid, so the request's dynamic
    // type is Request.
    return std::make_unique<Task>(static_cast<const Request&>(request), receiver);
}

// Exact classes only: a request class derived from another (a link-sharing
// download from a download) has a task of its own.
const std::unordered_map<std::type_index, Factory>& factories()
{
    // Built once on first use. A request class missing from it makes addTask return null.
    static const std::unordered_map<std::type_index, Factory> table = {
        {typeid(ParamUpload), &make<TaskUpload, ParamUpload>},
        {typeid(ParamDownload), &make<TaskDownload, ParamDownload>},
        {typeid(ParamLinkSharingDownload),
         &make<TaskLinkSharingDownload, ParamLinkSharingDownload>},
        {typeid(ParamLogIn), &make<TaskLogIn, ParamLogIn>},
        {typeid(ParamMyDevList), &make<TaskMyDevList, ParamMyDevList>},
        {typeid(ParamUpdateDevice), &make<TaskUpdateDevice, ParamUpdateDevice>},
        {typeid(ParamRegUser), &make<TaskRegUser, ParamRegUser>},
        {typeid(ParamQueryKey), &make<TaskQueryKey, ParamQueryKey>},
        {typeid(ParamQueryFriend), &make<TaskQueryFriend, ParamQueryFriend>},
        {typeid(ParamNearby), &make<TaskNearby, ParamNearby>},
        {typeid(ParamPushKey), &make<TaskPushKey, ParamPushKey>},
        {typeid(ParamRecptKey), &make<TaskRecptKey, ParamRecptKey>},
        {typeid(ParamChangePassword), &make<TaskChangePassword, ParamChangePassword>},
        {typeid(ParamLogOut), &make<TaskLogOut, ParamLogOut>},
        {typeid(ParamPublishNearby), &make<TaskPublishNearby, ParamPublishNearby>},
        {typeid(ParamCloseNearby), &make<TaskCloseNearby, ParamCloseNearby>},
        {typeid(ParamDelKey), &make<TaskDelKey, ParamDelKey>},
        {typeid(ParamUnregUser), &make<TaskUnregUser, ParamUnregUser>},
        {typeid(ParamUpdateDevThumb), &make<TaskUpdateDevThumb, ParamUpdateDevThumb>},
    };
    return table;
}

} // namespace

TaskManager* TaskManager::instance()
{
    if (!s_instance)
        s_instance.reset(new TaskManager());
    return s_instance.get();
}

void TaskManager::deleteInstance()
{
    // Tasks are removed while s_instance still points at the manager, so the destructor's own
    // removeAll finds an empty list.
    if (s_instance)
        s_instance->removeAll();
    s_instance.reset();
    s_closeBegan.reset();
}

TaskManager::~TaskManager()
{
    removeAll();
}

void TaskManager::init()
{
    GlobalConfig* config = GlobalConfig::instance();
    Velkaro::BaseTask::setApiKey(CoreText::toUtf8(config->getApiKey()).c_str());
    // The core's lines go to the log file alone. With no file to take them
    // the core is given no handler, so that it neither words them (a state
    // exchange's line holds its whole file list) nor reads its answers whole
    // for them.
    if (LogStream::isWritten(LogStream::FileOnly)) {
        Velkaro::BaseTask::setLogHandlers(
            [](int, const char* text) {
                LogStream(LogStream::FileOnly) << logLine(QString::fromUtf8(text));
            },
            [](int, const wchar_t* text) {
                LogStream(LogStream::FileOnly) << logLine(QString::fromWCharArray(text));
            });
    } else {
        Velkaro::BaseTask::setLogHandlers(nullptr, nullptr);
    }
    Velkaro::BaseTask::setEventHandler(&sendAnalytics);
    Velkaro::DownloadLinkSharingTask::setPartnerUrl(CoreText::toUtf8(config->getPartnerUrl()));

    Velkaro::appName = "Parcelora Desktop V2";
    Velkaro::appVersion = CoreText::toUtf8(InfoProvider::instance()->getAppVersion());
    Velkaro::osVersion = CoreText::toUtf8(InfoProvider::instance()->getOsVersion());
    Velkaro::deviceLanguage = CoreText::toUtf8(uiLanguage());
}

TaskBase* TaskManager::addTask(const ParamBase* request, QObject* receiver)
{
    if (!request)
        return nullptr;
    // The task starts before it joins the list, so its core task may already be reporting when
    // addTask returns.
    std::unique_ptr<TaskBase> task = createTask(*request, receiver);
    if (!task)
        return nullptr;
    task->start();
    m_tasks.push_back(std::move(task));
    return m_tasks.back().get();
}

std::unique_ptr<TaskBase> TaskManager::createTask(const ParamBase& request, QObject* receiver)
{
    const auto& table = factories();
    // typeid of a reference to a polymorphic class yields its dynamic class, so a
    // ParamLinkSharingDownload finds its own entry and not ParamDownload's.
    const auto found = table.find(std::type_index(typeid(request)));
    return found == table.end() ? nullptr : found->second(request, receiver);
}

void TaskManager::cancelAll()
{
    if (!s_instance)
        return;
    for (const std::unique_ptr<TaskBase>& task : s_instance->m_tasks)
        task->cancel();
}

void TaskManager::removeAll()
{
    // Every task is told to stop before the first wait, so they end together.
    for (const std::unique_ptr<TaskBase>& task : m_tasks)
        task->cancel();
    // One deadline for all tasks: each wait gets only what remains. If the deadline is 5 s away
    // and the first task takes 4 s, all the others share the last 1 s.
    const auto deadline = stopDeadline();
    std::vector<TaskBase*> stuck;
    for (const std::unique_ptr<TaskBase>& task : m_tasks) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // After the deadline, left is negative and clamps to zero, so waitFor only checks whether
        // the task has already ended.
        if (task->waitFor(std::max(left, std::chrono::milliseconds(0))))
            task->join();
        else
            stuck.push_back(task.get());
    }
    // Stuck tasks are given up after the loop, because leaveBehind erases from m_tasks, which the
    // loop walks.
    for (TaskBase* task : stuck)
        leaveBehind(task);
    m_tasks.clear();
}

void TaskManager::leaveBehind(TaskBase* task)
{
    const auto found =
        std::find_if(m_tasks.begin(), m_tasks.end(),
                     [task](const std::unique_ptr<TaskBase>& kept) { return kept.get() == task; });
    if (found == m_tasks.end())
        return;
    LogStream(2) << QStringLiteral("a task did not stop (its thread waits for a drive that does "
                                   "not answer); it is left behind");
    // Never freed: its thread may come back to it at any time until the
    // process ends.
    static_cast<void>(found->release());
    // release() comes before erase, so that erasing the pointer does not delete the task.
    m_tasks.erase(found);
    s_leftBehind.store(true);
}

bool TaskManager::leftTasksBehind()
{
    return s_leftBehind.load();
}

void TaskManager::noteCloseBegan()
{
    // Only the first call counts, so repeated closes do not push the deadline out.
    if (!s_closeBegan)
        s_closeBegan = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point TaskManager::stopDeadline()
{
    const auto now = std::chrono::steady_clock::now();
    if (!s_closeBegan)
        return now + AppDelays::TaskStopLimit;
    // If the limit were 10 s and the grace 2 s, a wait begun 3 s into the close would end at 10 s,
    // and one begun at 9.5 s would end at 11.5 s.
    return std::max(*s_closeBegan + AppDelays::TaskStopLimit, now + AppDelays::TaskStopGrace);
}

QString TaskManager::uiLanguage()
{
    // Only Korean and Japanese have codes of their own; every other language of the default locale
    // gives "en".
    switch (QLocale().language()) {
    case QLocale::Korean:
        return QStringLiteral("ko");
    case QLocale::Japanese:
        return QStringLiteral("ja");
    default:
        return QStringLiteral("en");
    }
}

void TaskManager::setAnalyticsSink(AnalyticsSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(sink);
}
