/*
 * Clones as its own class, so the copy keeps its request kind.
 */
#include "ParamLinkSharingDownload.h"

std::unique_ptr<ParamBase> ParamLinkSharingDownload::clone() const
{
    return std::make_unique<ParamLinkSharingDownload>(*this);
}
