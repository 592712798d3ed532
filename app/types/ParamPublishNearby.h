#pragma once

#include "ParamKind.h"

// Publishes this device to devices nearby.
class ParamPublishNearby : public ParamKind<ParamPublishNearby>
{
};
