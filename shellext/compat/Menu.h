#pragma once

#include "compat/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ShellCompat {

class Menu;

enum class MenuItemKind
{
    String,
    Separator,
};

// One entry of a menu. A string item with a submenu opens that submenu.
struct MenuItem
{
    MenuItemKind kind = MenuItemKind::String;
    std::uint32_t id = 0;
    std::u16string text;
    std::optional<Bitmap> bitmap;
    std::optional<Bitmap> uncheckedBitmap;
    std::optional<Bitmap> checkedBitmap;
    std::unique_ptr<Menu> submenu;
};

// What insertMenuItem is to insert. The menu takes copies of the bitmaps and
// ownership of the submenu.
struct MenuItemInfo
{
    MenuItemKind kind = MenuItemKind::String;
    std::uint32_t id = 0;
    std::u16string text;
    const Bitmap* bitmap = nullptr;
    std::unique_ptr<Menu> submenu;
};

// A menu as a host shows it: an ordered list of items. A menu owns its
// submenus; the host owns the top-level menu.
class Menu
{
public:
    std::size_t count() const { return m_items.size(); }
    const MenuItem& item(std::size_t position) const { return m_items.at(position); }

    // Inserts before position; a position past the end appends.
    void insert(std::size_t position, MenuItem item);
    // The item with this command id, searching submenus too; null when none.
    MenuItem* findCommand(std::uint32_t id);

private:
    std::vector<MenuItem> m_items;
};

std::unique_ptr<Menu> createPopupMenu();

// Inserts by position. Fails (last error InvalidMenuHandle) without a menu.
bool insertMenuItem(Menu* menu, std::uint32_t position, MenuItemInfo info);

// Sets both check-mark bitmaps of the item with this command id (submenus
// included). Fails without a menu or without such an item.
bool setMenuItemBitmaps(Menu* menu, std::uint32_t id, const Bitmap* unchecked,
                        const Bitmap* checked);

} // namespace ShellCompat
