#pragma once

#include "compat/Unknown.h"

#include <cstdint>

namespace ShellCompat {

class Menu;

// Flags of QueryContextMenu.
constexpr std::uint32_t MenuFlagDefaultOnly = 0x1;
constexpr std::uint32_t MenuFlagVerbsOnly = 0x2;

// Flag of the invocation mask: the wide fields of the extended form are set.
constexpr std::uint32_t InvokeMaskUnicode = 0x4000;

// A verb field holds either a small integer (a command offset, high bits zero)
// or the address of a verb string.
constexpr bool isIntegerVerb(std::uintptr_t verb)
{
    return (verb >> 16) == 0;
}

constexpr std::uint16_t lowWord(std::uintptr_t value)
{
    return static_cast<std::uint16_t>(value & 0xFFFFu);
}

// What the host tells the extension about the picked command.
struct InvokeCommandInfo
{
    std::uint32_t size = sizeof(InvokeCommandInfo);
    std::uint32_t mask = 0;
    void* window = nullptr;
    std::uintptr_t verb = 0; // offset, or const char* verb string
    const char* parameters = nullptr;
    const char* directory = nullptr;
    int showCommand = 0;
    std::uint32_t hotKey = 0;
    void* icon = nullptr;
};

// The extended form; its size field says sizeof(InvokeCommandInfoEx).
struct InvokeCommandInfoEx
{
    InvokeCommandInfo base{sizeof(InvokeCommandInfoEx)};
    const char* title = nullptr;
    std::uintptr_t verbW = 0; // offset, or const char16_t* verb string
    const char16_t* parametersW = nullptr;
    const char16_t* directoryW = nullptr;
    const char16_t* titleW = nullptr;
    int pointX = 0;
    int pointY = 0;
};

// A context-menu handler: adds its items to the host's menu and carries out
// the one the user picks.
class ContextMenu : public Unknown
{
public:
    // Returns a success result whose code is the number of command ids used.
    virtual HResult QueryContextMenu(Menu* menu, std::uint32_t indexMenu, std::uint32_t idCmdFirst,
                                     std::uint32_t idCmdLast, std::uint32_t flags) = 0;
    virtual HResult InvokeCommand(const InvokeCommandInfo* info) = 0;
    virtual HResult GetCommandString(std::uintptr_t idCmd, std::uint32_t type,
                                     std::uint32_t* reserved, char* name,
                                     std::uint32_t nameSize) = 0;

protected:
    ~ContextMenu() = default;
};

} // namespace ShellCompat
