#pragma once

#include <json/json.h>

#include <string>

namespace Velkaro {

// Facts about this device that a request carries. A subclass gathers its facts
// when it is constructed; toJson adds them to a request object.
class BaseInfo
{
public:
    BaseInfo();
    virtual ~BaseInfo();

    // Gathers the facts again.
    virtual void collect();
    // Adds the facts as members of the object.
    virtual void toJson(Json::Value& object) const = 0;

    const std::string& osType() const { return m_osType; }

protected:
    std::string m_osType;
};

} // namespace Velkaro
