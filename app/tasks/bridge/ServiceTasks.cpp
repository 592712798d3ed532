/*
 * Builds each service kind's core task from its request, converting the Qt strings and bytes with
 * CoreText, and specializes relay for the kinds that report results of their own. The device-list,
 * key-record and push-result relays act only on a successful finish: they read the result under
 * ResultKey and hand it to the kind's repeater. The push listener instead forwards each
 * notification as it arrives, with its payload passed in param. Kinds without a relay of their own
 * keep ServiceTask's, which goes straight to TaskBase::relay.
 */
#include "ServiceTasks.h"

#include "CoreText.h"

#include <velkaro/service/ChangeUserTask.h>
#include <velkaro/service/CloseNearbyTask.h>
#include <velkaro/service/DeleteKeyTask.h>
#include <velkaro/service/GetDeviceListTask.h>
#include <velkaro/service/LoginUserTask.h>
#include <velkaro/service/LogoutUserTask.h>
#include <velkaro/service/PublishNearbyTask.h>
#include <velkaro/service/PushKeyTask.h>
#include <velkaro/service/PushListenerTask.h>
#include <velkaro/service/QueryFriendTask.h>
#include <velkaro/service/QueryPushKeyTask.h>
#include <velkaro/service/RegisterUserTask.h>
#include <velkaro/service/SearchNearbyTask.h>
#include <velkaro/service/UnregisterUserTask.h>
#include <velkaro/service/UpdateDevicePictureTask.h>
#include <velkaro/service/UpdateDeviceTask.h>

#include <unordered_set>

using namespace Velkaro;
using CoreText::toUtf8;
using CoreText::toWide;

namespace {

// The value key under which every relay in this file reads its core task's result; it is the same
// for each kind.
constexpr int ResultKey = 256;

// True only for a finished task with the success code; a finished failure, a notification or any
// other state gives false, and the relays below then send nothing.
bool succeeded(int state, int code)
{
    return state == BaseTask::FINISHED && code == BaseTask::FINISHED_SUCCESS;
}

} // namespace

// Account and device.

template <> std::unique_ptr<BaseTask> TaskLogIn::createCoreTask() const
{
    // The id and password are converted with CoreText::toUtf8 before they reach the core task.
    const ParamLogIn& logIn = request<ParamLogIn>();
    return std::make_unique<LoginUserTask>(toUtf8(logIn.userId()), toUtf8(logIn.password()));
}

template <> std::unique_ptr<BaseTask> TaskLogOut::createCoreTask() const
{
    return std::make_unique<LogoutUserTask>();
}

template <> std::unique_ptr<BaseTask> TaskRegUser::createCoreTask() const
{
    // No user name: the core leaves the empty value out of the request.
    const ParamRegUser& account = request<ParamRegUser>();
    return std::make_unique<RegisterUserTask>(toUtf8(account.userId()), toUtf8(account.password()),
                                              std::wstring());
}

template <> std::unique_ptr<BaseTask> TaskChangePassword::createCoreTask() const
{
    // Only the password comes from the request; the second argument is left empty, as it is in
    // registration.
    return std::make_unique<ChangeUserTask>(toUtf8(request<ParamChangePassword>().password()),
                                            std::wstring());
}

template <> std::unique_ptr<BaseTask> TaskUnregUser::createCoreTask() const
{
    return std::make_unique<UnregisterUserTask>();
}

template <> std::unique_ptr<BaseTask> TaskUpdateDevice::createCoreTask() const
{
    return std::make_unique<UpdateDeviceTask>();
}

template <> std::unique_ptr<BaseTask> TaskUpdateDevThumb::createCoreTask() const
{
    return std::make_unique<UpdateDevicePictureTask>(
        CoreText::toBytes(request<ParamUpdateDevThumb>().picture()));
}

template <> std::unique_ptr<BaseTask> TaskPublishNearby::createCoreTask() const
{
    return std::make_unique<PublishNearbyTask>();
}

template <> std::unique_ptr<BaseTask> TaskCloseNearby::createCoreTask() const
{
    return std::make_unique<CloseNearbyTask>();
}

template <> std::unique_ptr<BaseTask> TaskDelKey::createCoreTask() const
{
    return std::make_unique<DeleteKeyTask>(toWide(request<ParamDelKey>().key()));
}

// Device lists: one list at a successful end, also an empty one.

template <> std::unique_ptr<BaseTask> TaskMyDevList::createCoreTask() const
{
    return std::make_unique<GetDeviceListTask>(false);
}

template <> void TaskMyDevList::relay(const BaseTask& core, int state, int code, const void*)
{
    // A failed listing relays nothing through this repeater, so the receiver's list slot is never
    // called in that case.
    if (succeeded(state, code))
        repeater<RepeaterMyDevList>().relayDevInfoList(
            resultOf<std::vector<DeviceInfo>>(core, ResultKey));
}

template <> std::unique_ptr<BaseTask> TaskQueryFriend::createCoreTask() const
{
    return std::make_unique<QueryFriendTask>(request<ParamQueryFriend>().devIdsUtf8(), true);
}

template <> void TaskQueryFriend::relay(const BaseTask& core, int state, int code, const void*)
{
    if (!succeeded(state, code))
        return;
    const std::vector<DeviceInfo> devices = resultOf<std::vector<DeviceInfo>>(core, ResultKey);
    const std::vector<std::string> asked = request<ParamQueryFriend>().devIdsUtf8();
    // The asked ids the answer left out, in the order asked; looked for only
    // when the counts differ.
    QStringList missing;
    // For example, with a, b, c asked and a, c answered, the counts 3 and 2 differ, the set holds
    // a and c, and missing becomes [b]. Equal counts skip the search, which leaves missing empty
    // even if the answer held ids that were not asked.
    if (devices.size() != asked.size()) {
        std::unordered_set<std::string> answered;
        for (const DeviceInfo& device : devices)
            answered.insert(device.deviceId);
        for (const std::string& id : asked) {
            if (answered.count(id) == 0)
                missing.append(CoreText::fromUtf8(id));
        }
    }
    // Sent even when no asked id was answered, in which case the devices list is empty and every
    // asked id is missing.
    repeater<RepeaterQueryFriend>().relayDevInfoList(devices, missing);
}

template <> std::unique_ptr<BaseTask> TaskNearby::createCoreTask() const
{
    return std::make_unique<SearchNearbyTask>(false);
}

template <> void TaskNearby::relay(const BaseTask& core, int state, int code, const void*)
{
    if (succeeded(state, code))
        repeater<RepeaterNearby>().relayDevInfoList(
            resultOf<std::vector<DeviceInfo>>(core, ResultKey));
}

// Keys.

template <> std::unique_ptr<BaseTask> TaskQueryKey::createCoreTask() const
{
    return std::make_unique<QueryPushKeyTask>(toWide(request<ParamQueryKey>().key()));
}

template <> void TaskQueryKey::relay(const BaseTask& core, int state, int code, const void*)
{
    if (succeeded(state, code))
        repeater<RepeaterQueryKey>().relayKeyInfo(
            resultOf<QueryPushKeyTask::KeyInfo>(core, ResultKey));
}

template <> std::unique_ptr<BaseTask> TaskPushKey::createCoreTask() const
{
    const ParamPushKey& push = request<ParamPushKey>();
    return std::make_unique<PushKeyTask>(toWide(push.key()), toUtf8(push.targetDevId()),
                                         toWide(push.comment()),
                                         CoreText::toBytes(push.thumbnail()));
}

template <> void TaskPushKey::relay(const BaseTask& core, int state, int code, const void*)
{
    if (!succeeded(state, code))
        return;
    // Read through getValue and the pointer form of boost::any_cast, which gives null when the
    // value holds another type or nothing; such a result relays nothing instead of throwing.
    const boost::any value = core.getValue(ResultKey);
    if (const auto* result = boost::any_cast<PushKeyTask::PushResult>(&value))
        repeater<RepeaterPushKey>().relayResult(*result);
}

template <> std::unique_ptr<BaseTask> TaskRecptKey::createCoreTask() const
{
    // Keeps listening after the first fetch.
    return std::make_unique<PushListenerTask>(true);
}

template <> void TaskRecptKey::relay(const BaseTask&, int state, int code, const void* param)
{
    // Only notifications carry keys; the listener's finish or failure, and any notification
    // without a payload, relay nothing from here.
    if (state != PushListenerTask::NOTIFICATION || !param)
        return;
    RepeaterRecptKey& out = repeater<RepeaterRecptKey>();
    switch (code) {
    // Both receive codes carry the key as a std::wstring in param, so they share one path.
    case PushListenerTask::NOTIFICATION_RECEIVE_KEY:
    case PushListenerTask::NOTIFICATION_RECEIVE_KEY_REALTIME:
        out.relayRecvKey(CoreText::fromWide(*static_cast<const std::wstring*>(param)));
        break;
    // Here param points at a PeerReceived instead; the cast holds only because the code decides
    // which type the payload has.
    case PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED: {
        const auto* received = static_cast<const PushListenerTask::PeerReceived*>(param);
        out.relayRecvDoneKey(CoreText::fromWide(received->key),
                             CoreText::fromUtf8(received->peerDeviceId));
        break;
    }
    default:
        break;
    }
}
