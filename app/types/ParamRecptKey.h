#pragma once

#include "ParamKind.h"

// Listens for keys pushed to this device until canceled.
class ParamRecptKey : public ParamKind<ParamRecptKey>
{
};
