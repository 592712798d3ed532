#pragma once

#include <memory>

// A request for one service operation. Requests are fixed after construction;
// whoever needs to keep one takes a clone.
class ParamBase
{
public:
    virtual ~ParamBase() = default;

    // A new object of the same dynamic class with the same values.
    virtual std::unique_ptr<ParamBase> clone() const = 0;

protected:
    ParamBase() = default;
    ParamBase(const ParamBase&) = default;
    ParamBase& operator=(const ParamBase&) = default;
};
