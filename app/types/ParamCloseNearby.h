#pragma once

#include "ParamKind.h"

// Withdraws this device's nearby publication.
class ParamCloseNearby : public ParamKind<ParamCloseNearby>
{
};
