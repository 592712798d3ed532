#pragma once

#include "ParamKind.h"

// Lists the devices of the logged-in user's account.
class ParamMyDevList : public ParamKind<ParamMyDevList>
{
};
