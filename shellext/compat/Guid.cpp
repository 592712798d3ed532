/*
 * Compares and formats 16-byte ids and defines the interface ids used by this layer.
 */
#include "compat/Guid.h"

#include <cstdio>
#include <cstring>

namespace ShellCompat {

// With no padding, memcmp over the struct compares exactly the four fields.
static_assert(sizeof(Guid) == 16, "a class id is 16 bytes");

bool operator==(const Guid& a, const Guid& b)
{
    return std::memcmp(&a, &b, sizeof(Guid)) == 0;
}

bool operator!=(const Guid& a, const Guid& b)
{
    return !(a == b);
}

// Each field is written as fixed-width upper-case hex, so data1 = 0x1A comes out as "0000001A".
// The 38 characters and the terminator fit the 40-byte buffer.
std::string toRegistryString(const Guid& guid)
{
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.data1), static_cast<unsigned>(guid.data2),
                  static_cast<unsigned>(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2],
                  guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

// searchInterface treats this id specially and answers it with a table's first entry.
const Guid IidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const Guid IidClassObject = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const Guid IidDataObject = {
    0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const Guid IidShellExtInit = {
    0x000214E8, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const Guid IidContextMenu = {
    0x000214E4, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

} // namespace ShellCompat
