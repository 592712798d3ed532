#pragma once

#include "ParamLogIn.h"

// Registers a new user account. It carries the fields of a log-in but is a
// request of its own kind.
class ParamRegUser : public ParamLogIn
{
public:
    using ParamLogIn::ParamLogIn;

    std::unique_ptr<ParamBase> clone() const override
    {
        return std::make_unique<ParamRegUser>(*this);
    }
};
