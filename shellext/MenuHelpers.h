#pragma once

#include "compat/Bitmap.h"
#include "compat/Icon.h"
#include "compat/Menu.h"

#include <cstdint>

namespace ZuvoShell {

// Menu bitmaps are 16 x 16.
constexpr int MenuBitmapSize = 16;

// The icon drawn over the menu background colour.
ShellCompat::Bitmap IconToMenuBitmap(const ShellCompat::Icon& icon);

bool InsertMenuSeparator(ShellCompat::Menu* menu, std::uint32_t position);

} // namespace ZuvoShell
