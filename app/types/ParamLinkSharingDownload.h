#pragma once

#include "ParamDownload.h"

// A download through the partner's link-sharing server. It carries the same
// values as a key download but is a request of its own kind.
class ParamLinkSharingDownload : public ParamDownload
{
public:
    using ParamDownload::ParamDownload;

    std::unique_ptr<ParamBase> clone() const override;
};
