#pragma once

#include "ParamKind.h"

// Registers or authenticates this device and reports its profile.
class ParamUpdateDevice : public ParamKind<ParamUpdateDevice>
{
};
