#pragma once

#include "DeviceInfoCache.h"
#include "compat/Bitmap.h"
#include "compat/ContextMenu.h"
#include "compat/ShellExtInit.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ShellCompat {
class Menu;
}

namespace ZuvoShell {

// The context-menu handler for files and folders: keeps the selection, adds
// the share item, the recent devices and the "More.." submenu, and starts the
// main program with the picked device and the selected paths.
class FileContextMenuExt final : public ShellCompat::ShellExtInit, public ShellCompat::ContextMenu
{
public:
    // 1 share item + 5 recent devices + 20 more devices + the "More.." item.
    static constexpr std::size_t SlotCount = 27;

    FileContextMenuExt();

    ShellCompat::HResult QueryInterface(const ShellCompat::Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    ShellCompat::HResult Initialize(const void* folder, ShellCompat::DataObject* data,
                                    const ShellCompat::RegistryKey* progIdKey) override;

    ShellCompat::HResult QueryContextMenu(ShellCompat::Menu* menu, std::uint32_t indexMenu,
                                          std::uint32_t idCmdFirst, std::uint32_t idCmdLast,
                                          std::uint32_t flags) override;
    ShellCompat::HResult InvokeCommand(const ShellCompat::InvokeCommandInfo* info) override;
    ShellCompat::HResult GetCommandString(std::uintptr_t idCmd, std::uint32_t type,
                                          std::uint32_t* reserved, char* name,
                                          std::uint32_t nameSize) override;

private:
    ~FileContextMenuExt();

    void LoadMenuIcon();
    bool InsertShareItem(ShellCompat::Menu* menu, std::uint32_t& position, std::uint32_t& id);
    bool AddRecentDevices(ShellCompat::Menu* menu, std::uint32_t& position, std::uint32_t& id);
    bool InsertDeviceItems(ShellCompat::Menu* menu, const std::string& dataPath,
                           const std::vector<DeviceEntry>& devices, std::uint32_t& position,
                           std::uint32_t& id);
    bool AddMoreDevices(ShellCompat::Menu* menu, std::uint32_t& position, std::uint32_t& id);
    bool InsertMoreSubmenu(ShellCompat::Menu* menu, const std::string& dataPath,
                           const std::vector<DeviceEntry>& devices, std::uint32_t& position,
                           std::uint32_t& id);
    // Binds the command id just inserted to the device it sends to.
    bool FillSlot(std::uint32_t id, const std::u16string& deviceId);
    bool LaunchSlot(std::uint32_t offset);
    void LaunchForDevice(const std::u16string& deviceId);

    std::atomic<std::uint32_t> m_refCount{1};
    std::vector<std::string> m_paths;
    std::optional<ShellCompat::Bitmap> m_menuIcon;
    std::uint32_t m_firstId = 0;
    std::uint32_t m_used = 0;
    std::array<std::u16string, SlotCount> m_slots;
};

} // namespace ZuvoShell
