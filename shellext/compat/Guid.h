#pragma once

#include <cstdint>
#include <string>

namespace ShellCompat {

// A 128-bit class or interface id in its usual in-memory layout.
struct Guid
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

// Compares all 16 bytes.
bool operator==(const Guid& a, const Guid& b);
bool operator!=(const Guid& a, const Guid& b);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal, the form
// class ids take in registry key names.
std::string toRegistryString(const Guid& guid);

// The ids of the interfaces this layer declares.
extern const Guid IidUnknown;
extern const Guid IidClassObject;
extern const Guid IidDataObject;
extern const Guid IidShellExtInit;
extern const Guid IidContextMenu;

} // namespace ShellCompat
