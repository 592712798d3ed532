/*
 * Builds in-memory menus: insertMenuItem converts a MenuItemInfo into an owned MenuItem placed by
 * position, and setMenuItemBitmaps finds an item by command id via findCommand, which descends
 * into submenus. Failures set the thread's last error, and success leaves it as it was.
 */
#include "compat/Menu.h"

#include "compat/LastError.h"
#include "compat/ResultCodes.h"

#include <utility>

namespace ShellCompat {

void Menu::insert(std::size_t position, MenuItem item)
{
    // Clamping makes any out-of-range position append, e.g. position 9 in a 3-item menu becomes 3.
    if (position > m_items.size())
        position = m_items.size();
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
}

MenuItem* Menu::findCommand(std::uint32_t id)
{
    for (MenuItem& item : m_items) {
        // Submenus are searched before the item itself, depth-first in list order, and separators
        // never match.
        if (item.submenu) {
            if (MenuItem* inner = item.submenu->findCommand(id))
                return inner;
        }
        if (item.kind == MenuItemKind::String && item.id == id)
            return &item;
    }
    return nullptr;
}

std::unique_ptr<Menu> createPopupMenu()
{
    return std::make_unique<Menu>();
}

bool insertMenuItem(Menu* menu, std::uint32_t position, MenuItemInfo info)
{
    if (!menu) {
        setLastError(ErrorCode::InvalidMenuHandle);
        return false;
    }
    MenuItem item;
    item.kind = info.kind;
    item.id = info.id;
    item.text = std::move(info.text);
    if (info.bitmap)
        item.bitmap = *info.bitmap;
    item.submenu = std::move(info.submenu);
    menu->insert(position, std::move(item));
    return true;
}

bool setMenuItemBitmaps(Menu* menu, std::uint32_t id, const Bitmap* unchecked,
                        const Bitmap* checked)
{
    if (!menu) {
        setLastError(ErrorCode::InvalidMenuHandle);
        return false;
    }
    MenuItem* item = menu->findCommand(id);
    if (!item) {
        setLastError(ErrorCode::InvalidParameter);
        return false;
    }
    // Both bitmaps are cleared first, so passing null removes one that was set before.
    item->uncheckedBitmap.reset();
    item->checkedBitmap.reset();
    if (unchecked)
        item->uncheckedBitmap = *unchecked;
    if (checked)
        item->checkedBitmap = *checked;
    return true;
}

} // namespace ShellCompat
