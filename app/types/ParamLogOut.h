#pragma once

#include "ParamKind.h"

// Logs the user out and forgets the user in the shared credentials.
class ParamLogOut : public ParamKind<ParamLogOut>
{
};
