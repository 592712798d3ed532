/*
 * Gives each service request other than a transfer its task type, ServiceTask over that request's
 * Param class and a repeater, and declares each kind's createCoreTask specialization and, for the
 * six list and key kinds, a relay specialization, all defined in ServiceTasks.cpp. Several kinds
 * share the same repeater type, so their task types differ only by Param class. TaskManager maps
 * each request's exact class to one of these tasks, starts it and treats it as a TaskBase, whose
 * recvEvent calls relay before relayFinish or relayError.
 */
#pragma once

#include "RepeaterBase.h"
#include "RepeaterMyDevList.h"
#include "RepeaterNearby.h"
#include "RepeaterPushKey.h"
#include "RepeaterQueryFriend.h"
#include "RepeaterQueryKey.h"
#include "RepeaterRecptKey.h"
#include "RepeaterUnconnected.h"
#include "ServiceTask.h"

#include "ParamChangePassword.h"
#include "ParamCloseNearby.h"
#include "ParamDelKey.h"
#include "ParamLogIn.h"
#include "ParamLogOut.h"
#include "ParamMyDevList.h"
#include "ParamNearby.h"
#include "ParamPublishNearby.h"
#include "ParamPushKey.h"
#include "ParamQueryFriend.h"
#include "ParamQueryKey.h"
#include "ParamRecptKey.h"
#include "ParamRegUser.h"
#include "ParamUnregUser.h"
#include "ParamUpdateDevThumb.h"
#include "ParamUpdateDevice.h"

// The service operations other than transfers: request, task and repeater of
// each kind. A repeater of the outcome pair alone is the plain RepeaterBase;
// a kind whose issuer hears nothing has a RepeaterUnconnected.

// Account and device.
using RepeaterLogIn = RepeaterBase;
using RepeaterLogOut = RepeaterBase;
using RepeaterRegUser = RepeaterBase;
using RepeaterChangePassword = RepeaterBase;
using RepeaterUnregUser = RepeaterBase;
using RepeaterUpdateDevice = RepeaterBase;
using RepeaterUpdateDevThumb = RepeaterUnconnected;
using RepeaterPublishNearby = RepeaterBase;
using RepeaterCloseNearby = RepeaterUnconnected;
using RepeaterDelKey = RepeaterBase;

using TaskLogIn = ServiceTask<ParamLogIn, RepeaterLogIn>;
using TaskLogOut = ServiceTask<ParamLogOut, RepeaterLogOut>;
using TaskRegUser = ServiceTask<ParamRegUser, RepeaterRegUser>;
using TaskChangePassword = ServiceTask<ParamChangePassword, RepeaterChangePassword>;
using TaskUnregUser = ServiceTask<ParamUnregUser, RepeaterUnregUser>;
using TaskUpdateDevice = ServiceTask<ParamUpdateDevice, RepeaterUpdateDevice>;
using TaskUpdateDevThumb = ServiceTask<ParamUpdateDevThumb, RepeaterUpdateDevThumb>;
using TaskPublishNearby = ServiceTask<ParamPublishNearby, RepeaterPublishNearby>;
using TaskCloseNearby = ServiceTask<ParamCloseNearby, RepeaterCloseNearby>;
using TaskDelKey = ServiceTask<ParamDelKey, RepeaterDelKey>;

// Device lists.
using TaskMyDevList = ServiceTask<ParamMyDevList, RepeaterMyDevList>;
using TaskQueryFriend = ServiceTask<ParamQueryFriend, RepeaterQueryFriend>;
using TaskNearby = ServiceTask<ParamNearby, RepeaterNearby>;

// Keys.
using TaskQueryKey = ServiceTask<ParamQueryKey, RepeaterQueryKey>;
using TaskPushKey = ServiceTask<ParamPushKey, RepeaterPushKey>;
using TaskRecptKey = ServiceTask<ParamRecptKey, RepeaterRecptKey>;

// How each kind builds its core task (ServiceTasks.cpp).
template <> std::unique_ptr<Velkaro::BaseTask> TaskLogIn::createCoreTask() const;
// Every kind has its own createCoreTask specialization, declared here so that any file including
// this header sees it before use; a use that implicitly instantiated the primary member instead
// would make the program ill-formed.
template <> std::unique_ptr<Velkaro::BaseTask> TaskLogOut::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskRegUser::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskChangePassword::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskUnregUser::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskUpdateDevice::createCoreTask() const;
// TaskUpdateDevThumb and TaskCloseNearby still run a core task, and TaskBase still passes their
// outcome to relayFinish or relayError on their repeater.
template <> std::unique_ptr<Velkaro::BaseTask> TaskUpdateDevThumb::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskPublishNearby::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskCloseNearby::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskDelKey::createCoreTask() const;
// The device-list kinds have their own repeaters, which carry the lists as well as the outcome.
template <> std::unique_ptr<Velkaro::BaseTask> TaskMyDevList::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskQueryFriend::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskNearby::createCoreTask() const;
// The key kinds likewise have repeaters of their own.
template <> std::unique_ptr<Velkaro::BaseTask> TaskQueryKey::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskPushKey::createCoreTask() const;
template <> std::unique_ptr<Velkaro::BaseTask> TaskRecptKey::createCoreTask() const;

// The kinds that relay results of their own.
template <>
void TaskMyDevList::relay(const Velkaro::BaseTask& core, int state, int code, const void* param);
// Each relay specialization runs on the core task's event thread, before TaskBase relays the
// outcome of the same event.
template <>
void TaskQueryFriend::relay(const Velkaro::BaseTask& core, int state, int code, const void* param);
// A kind added to this list also needs its own repeater type, since relay reaches it through
// repeater<...>().
template <>
void TaskNearby::relay(const Velkaro::BaseTask& core, int state, int code, const void* param);
template <>
void TaskQueryKey::relay(const Velkaro::BaseTask& core, int state, int code, const void* param);
template <>
void TaskPushKey::relay(const Velkaro::BaseTask& core, int state, int code, const void* param);
template <>
void TaskRecptKey::relay(const Velkaro::BaseTask& core, int state, int code, const void* param);
