/*
 * Keeps the one registered MainPanels in a function-local static, which owns it until replaced or
 * cleared.
 */
#include "MainPanels.h"

namespace {

std::unique_ptr<MainPanels>& installed()
{
    static std::unique_ptr<MainPanels> panels;
    return panels;
}

} // namespace

MainPanels* MainPanels::current()
{
    return installed().get();
}

void MainPanels::install(std::unique_ptr<MainPanels> panels)
{
    installed() = std::move(panels);
}
