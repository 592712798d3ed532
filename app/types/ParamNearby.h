#pragma once

#include "ParamKind.h"

// Lists the devices that publish themselves near this one.
class ParamNearby : public ParamKind<ParamNearby>
{
};
