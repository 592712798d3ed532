#pragma once

#include "ParamKind.h"

// Deletes the logged-in user's account.
class ParamUnregUser : public ParamKind<ParamUnregUser>
{
};
