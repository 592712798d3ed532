#include "velkaro/rest/BaseInfo.h"

namespace Velkaro {

namespace {
// The service knows this client family by the operating system it was first
// written for; the value is part of the protocol.
constexpr const char* ClientOsType = "windows";
} // namespace

BaseInfo::BaseInfo() : m_osType(ClientOsType) {}

BaseInfo::~BaseInfo() = default;

void BaseInfo::collect()
{
    m_osType = ClientOsType;
}

} // namespace Velkaro
