/*
 * Turns an icon into a 16 x 16 menu bitmap over the system menu colour, and inserts a separator
 * item at a given menu position.
 */
#include "MenuHelpers.h"

namespace ZuvoShell {

using namespace ShellCompat;

Bitmap IconToMenuBitmap(const Icon& icon)
{
    Bitmap bitmap(MenuBitmapSize, MenuBitmapSize, systemMenuColour());
    drawIcon(bitmap, icon, 0, 0, MenuBitmapSize, MenuBitmapSize);
    return bitmap;
}

bool InsertMenuSeparator(Menu* menu, std::uint32_t position)
{
    MenuItemInfo info;
    info.kind = MenuItemKind::Separator;
    return insertMenuItem(menu, position, std::move(info));
}

} // namespace ZuvoShell
