#pragma once

#include "ParamBase.h"

#include <memory>

// The base of a request kind whose clone is a plain copy of the kind itself.
// Every kind is a class of its own: the task bridge picks the task by the
// request's exact class.
template <class Derived> class ParamKind : public ParamBase
{
public:
    std::unique_ptr<ParamBase> clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

protected:
    ParamKind() = default;
};
