/*
 * Builds the file context-menu entries and starts the main program for the device the user picks.
 * Initialize reads the selected paths out of the host's drop-file data into m_paths.
 * QueryContextMenu then inserts a separator, the share item, the recent devices, a "More.."
 * submenu and a closing separator, and binds each command id to a slot through FillSlot.
 * InvokeCommand maps the chosen id's offset back to its slot. LaunchForDevice joins m_paths with
 * "|" and passes them, with that slot's device id, to the main program as separate arguments.
 * Objects are reference-counted and count as module objects while alive.
 */
#include "FileContextMenuExt.h"

#include "MenuHelpers.h"
#include "Module.h"
#include "SettingsValues.h"
#include "compat/DropFileList.h"
#include "compat/IconFileReader.h"
#include "compat/InterfaceTable.h"
#include "compat/LastError.h"
#include "compat/Menu.h"
#include "compat/ProgramLauncher.h"
#include "compat/TextConversion.h"
#include "compat/UserLanguage.h"

#include <new>

namespace ZuvoShell {

using namespace ShellCompat;

namespace {

// Slot value for the share item and the "More.." parent, which name no single device; it reaches
// the main program after --device in place of a device id.
const char16_t* const KeySendSlot = u"*";
// Joins the selected paths for the main program, so no selected path may contain it; Initialize
// checks this.
const char ListSeparator = '|';

std::u16string shareText()
{
    // Picks the label by the user's default language; any language other than these two gets
    // English.
    switch (userDefaultLanguage()) {
    case UserLanguage::Korean:
        return u"Parcelora로 공유";
    case UserLanguage::Japanese:
        return u"Parceloraで共有";
    default:
        return u"Share with Parcelora";
    }
}

std::u16string moreText()
{
    switch (userDefaultLanguage()) {
    case UserLanguage::Korean:
        return u"더 보기..";
    case UserLanguage::Japanese:
        return u"もっと見る..";
    default:
        return u"More..";
    }
}

// The main program's icon lies beside it, named after it.
std::string programIconPath(const std::string& exePath)
{
    // For example, "/opt/app/main" gives "/opt/app/main.ico".
    return exePath + ".ico";
}

std::optional<Icon> loadDeviceIcon(const std::string& dataPath, const std::u16string& id)
{
    // Device icons sit in the data folder as "<id>.ico"; ids from ReadDeviceList have passed
    // IsSafeDeviceId, which rejects path separators, so the name stays inside that folder.
    return IconFileReader::load(CacheFilePath(dataPath, toUtf8(id) + ".ico"), MenuBitmapSize);
}

// The result of a failed insertion: the last system error as a failure, or
// the error value itself when none is set.
HResult insertionFailure()
{
    // An error that reads as a positive signed number goes through resultFromError; zero, or a
    // value with its top bit set, is returned unchanged as the result.
    std::uint32_t error = lastError();
    return static_cast<std::int32_t>(error) > 0 ? resultFromError(error)
                                                : static_cast<HResult>(error);
}

bool equalsIgnoringAsciiCase(const char16_t* text, const char* expected)
{
    // Folds only A to Z and is equal only when both strings end together, so "sendfiles" matches
    // "SendFiles" but "SendFilesX" does not.
    for (; *text && *expected; ++text, ++expected) {
        char16_t a = *text;
        // Widening through unsigned char keeps bytes above 127 from turning negative.
        char16_t b = static_cast<unsigned char>(*expected);
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z')
            b = static_cast<char16_t>(b - u'A' + u'a');
        if (a != b)
            return false;
    }
    return *text == 0 && *expected == 0;
}

} // namespace

FileContextMenuExt::FileContextMenuExt()
{
    // The program icon is loaded once per object and reused for the share item of each menu this
    // object builds.
    LoadMenuIcon();
    Module::addObject();
}

FileContextMenuExt::~FileContextMenuExt()
{
    // The icon is freed while the module still counts this object.
    m_menuIcon.reset();
    Module::removeObject();
}

HResult FileContextMenuExt::QueryInterface(const Guid& iid, void** object)
{
    // The first entry also answers for the unknown id.
    const InterfaceEntry table[] = {
        {&IidContextMenu, static_cast<ContextMenu*>(this)},
        {&IidShellExtInit, static_cast<ShellExtInit*>(this)},
    };
    return searchInterface(static_cast<ShellExtInit*>(this), table, 2, iid, object);
}

std::uint32_t FileContextMenuExt::AddRef()
{
    return m_refCount.fetch_add(1) + 1;
}

std::uint32_t FileContextMenuExt::Release()
{
    std::uint32_t count = m_refCount.fetch_sub(1) - 1;
    if (count == 0)
        delete this;
    return count;
}

void FileContextMenuExt::LoadMenuIcon()
{
    std::string exePath = GetExePath();
    if (exePath.empty())
        return;
    // A missing or unreadable icon file only leaves the share item without a bitmap; it is not an
    // error.
    if (auto icon = IconFileReader::load(programIconPath(exePath), MenuBitmapSize))
        m_menuIcon = IconToMenuBitmap(*icon);
}

HResult FileContextMenuExt::Initialize(const void*, DataObject* data, const RegistryKey*)
{
    // Only the drop-file list of the data object is used; the folder and the key are ignored.
    if (!data)
        return ResultInvalidArgument;
    try {
        FormatRequest format;
        format.format = FormatDropFiles;
        format.aspect = AspectContent;
        format.index = -1;
        format.storage = StorageGlobalMemory;
        StorageMedium medium;
        if (!succeeded(data->GetData(format, &medium)))
            return ResultFail;
        // Any other storage kind, or a null global, is refused, and the medium is still released
        // because GetData succeeded.
        if (medium.storage != StorageGlobalMemory || !medium.global) {
            releaseStorageMedium(medium);
            return ResultFail;
        }
        GlobalMemory& memory = *medium.global;
        std::vector<std::string> paths;
        bool handOverWhole = true;
        // If the memory cannot be locked, no path is read, paths stays empty and Initialize fails
        // below.
        if (memory.lock()) {
            // With CountIndex and no buffer the call gives the number of files; with a file index
            // and no buffer it gives that path's length, and the buffer is then sized one above
            // it.
            std::uint32_t count =
                DropFileList::queryFile(memory, DropFileList::CountIndex, nullptr, 0);
            for (std::uint32_t i = 0; i < count; ++i) {
                // Each path is read whole, whatever its length: a shortened
                // path would name another file or none.
                std::uint32_t length = DropFileList::queryFile(memory, i, nullptr, 0);
                // A path whose length comes back as zero is skipped, not treated as an error.
                if (length == 0)
                    continue;
                std::string path(length + 1, '\0');
                std::uint32_t copied = DropFileList::queryFile(
                    memory, i, path.data(), static_cast<std::uint32_t>(path.size()));
                // Cuts the string back to what was copied, dropping the terminator; for example, a
                // length of 10 gives an 11-character buffer trimmed back to 10.
                path.resize(copied);
                // The main program splits the list at "|": a name holding one
                // would reach it as other paths than the ones selected.
                if (path.find(ListSeparator) != std::string::npos)
                    handOverWhole = false;
                paths.push_back(path);
            }
            memory.unlock();
        }
        // All or nothing: one path holding "|" drops the whole selection, and an empty selection
        // fails as well. m_paths only grows, so a second Initialize adds to the first.
        bool appended = handOverWhole && !paths.empty();
        if (appended)
            m_paths.insert(m_paths.end(), paths.begin(), paths.end());
        releaseStorageMedium(medium);
        return appended ? ResultOk : ResultFail;
    } catch (const std::bad_alloc&) {
        return ResultOutOfMemory;
    } catch (...) {
        return ResultFail;
    }
}

HResult FileContextMenuExt::QueryContextMenu(Menu* menu, std::uint32_t indexMenu,
                                             std::uint32_t idCmdFirst, std::uint32_t,
                                             std::uint32_t flags)
{
    // Default-only and verbs-only requests get no items.
    if (flags & (MenuFlagDefaultOnly | MenuFlagVerbsOnly))
        return ResultOk;
    // Another extension object, a factory or a server lock is alive: the menu
    // is already being served.
    if (Module::objectCount() > 1)
        return ResultOk;
    try {
        // While enable.ini does not start with 1, the menu gets nothing and the call still
        // succeeds.
        if (!IsMenuEnabled())
            return ResultOk;

        // The id base and the used count restart on each call, so FillSlot binds slots afresh from
        // idCmdFirst.
        m_firstId = idCmdFirst;
        m_used = 0;
        std::uint32_t position = indexMenu;
        std::uint32_t id = idCmdFirst;

        if (!InsertMenuSeparator(menu, position))
            return insertionFailure();
        ++position;
        // Short-circuit order fixes the menu order: share item, then recent devices, then
        // "More..". Each step advances position and id for the next one.
        if (!InsertShareItem(menu, position, id) || !AddRecentDevices(menu, position, id) ||
            !AddMoreDevices(menu, position, id))
            return insertionFailure();
        if (!InsertMenuSeparator(menu, position))
            return insertionFailure();
        // The count of ids used. For example, share plus 3 recent devices plus 4 in "More.." plus
        // its parent, starting at idCmdFirst 100, ends at id 109 and returns 9. Separators take no
        // id.
        return static_cast<HResult>(id - idCmdFirst);
    } catch (const std::bad_alloc&) {
        return ResultOutOfMemory;
    } catch (...) {
        return ResultFail;
    }
}

bool FileContextMenuExt::InsertShareItem(Menu* menu, std::uint32_t& position, std::uint32_t& id)
{
    MenuItemInfo info;
    info.id = id;
    info.text = shareText();
    info.bitmap = m_menuIcon ? &*m_menuIcon : nullptr;
    // FillSlot comes right after the insertion with the same id, so slot offsets follow id
    // offsets.
    if (!insertMenuItem(menu, position, std::move(info)) || !FillSlot(id, KeySendSlot))
        return false;
    ++position;
    ++id;
    return true;
}

bool FileContextMenuExt::AddRecentDevices(Menu* menu, std::uint32_t& position, std::uint32_t& id)
{
    std::string dataPath = GetDataPath();
    // A missing data folder means no recent devices, not a failure.
    if (dataPath.empty())
        return true;
    std::vector<DeviceEntry> devices;
    // A missing or malformed recent.ini gives an empty or shortened list, because reading stops at
    // the first bad line.
    ReadDeviceList(CacheFilePath(dataPath, "recent.ini"), devices, RecentDeviceCount);
    return InsertDeviceItems(menu, dataPath, devices, position, id);
}

bool FileContextMenuExt::InsertDeviceItems(Menu* menu, const std::string& dataPath,
                                           const std::vector<DeviceEntry>& devices,
                                           std::uint32_t& position, std::uint32_t& id)
{
    for (const DeviceEntry& device : devices) {
        // Declared inside the loop, so the bitmap is still alive when insertMenuItem uses its
        // address.
        std::optional<Bitmap> bitmap;
        if (auto icon = loadDeviceIcon(dataPath, device.id))
            bitmap = IconToMenuBitmap(*icon);
        MenuItemInfo info;
        info.id = id;
        info.text = device.name;
        info.bitmap = bitmap ? &*bitmap : nullptr;
        if (!insertMenuItem(menu, position, std::move(info)) || !FillSlot(id, device.id))
            return false;
        ++position;
        ++id;
    }
    return true;
}

bool FileContextMenuExt::AddMoreDevices(Menu* menu, std::uint32_t& position, std::uint32_t& id)
{
    std::string dataPath = GetDataPath();
    if (dataPath.empty())
        return true;
    std::vector<DeviceEntry> devices;
    ReadDeviceList(CacheFilePath(dataPath, "more.ini"), devices, MoreDeviceCount);
    // The "More.." item appears only when more.ini names at least one valid device.
    if (devices.empty())
        return true;
    return InsertMoreSubmenu(menu, dataPath, devices, position, id);
}

bool FileContextMenuExt::InsertMoreSubmenu(Menu* menu, const std::string& dataPath,
                                           const std::vector<DeviceEntry>& devices,
                                           std::uint32_t& position, std::uint32_t& id)
{
    // The submenu's devices take ids before their parent item, so the parent's id and its
    // KeySendSlot slot come after all of theirs.
    std::unique_ptr<Menu> popup = createPopupMenu();
    std::uint32_t popupPosition = 0;
    for (const DeviceEntry& device : devices) {
        MenuItemInfo info;
        info.id = id;
        info.text = device.name;
        if (!insertMenuItem(popup.get(), popupPosition, std::move(info)))
            return false;
        if (auto icon = loadDeviceIcon(dataPath, device.id)) {
            Bitmap bitmap = IconToMenuBitmap(*icon);
            // The bitmap is set after the insertion and is looked up by the item's id.
            setMenuItemBitmaps(popup.get(), id, &bitmap, &bitmap);
        }
        if (!FillSlot(id, device.id))
            return false;
        ++popupPosition;
        ++id;
    }
    MenuItemInfo parent;
    parent.id = id;
    parent.text = moreText();
    // The popup moves into the parent item; if the function returns early above, the unique_ptr
    // frees it.
    parent.submenu = std::move(popup);
    if (!insertMenuItem(menu, position, std::move(parent)) || !FillSlot(id, KeySendSlot))
        return false;
    ++position;
    ++id;
    return true;
}

bool FileContextMenuExt::FillSlot(std::uint32_t id, const std::u16string& deviceId)
{
    // The offset must equal m_used, so slots fill strictly in order. For example, with m_firstId
    // 100 and m_used 2, only id 102 is accepted. Past 27 slots every insertion fails.
    std::uint32_t offset = id - m_firstId;
    if (offset >= SlotCount || offset != m_used)
        return false;
    m_slots[offset] = deviceId;
    ++m_used;
    return true;
}

HResult FileContextMenuExt::InvokeCommand(const InvokeCommandInfo* info)
{
    if (!info)
        return ResultInvalidArgument;
    // Only integer verbs are taken; the low word is the offset from idCmdFirst, so offset 0 is the
    // share item.
    if (!isIntegerVerb(info->verb))
        return ResultInvalidArgument;
    std::uint32_t offset = lowWord(info->verb);
    try {
        // An extended Unicode request may carry a string verb in verbW. Then only "SendFiles", in
        // any ASCII case, launches, and it still uses the integer offset taken from verb.
        if (info->size == sizeof(InvokeCommandInfoEx) && (info->mask & InvokeMaskUnicode)) {
            // The extended form starts with the plain one.
            const auto* extended = reinterpret_cast<const InvokeCommandInfoEx*>(info);
            if (!isIntegerVerb(extended->verbW)) {
                const auto* verb = reinterpret_cast<const char16_t*>(extended->verbW);
                if (equalsIgnoringAsciiCase(verb, "SendFiles") && LaunchSlot(offset))
                    return ResultOk;
                return ResultFail;
            }
        }
        return LaunchSlot(offset) ? ResultOk : ResultFail;
    } catch (const std::bad_alloc&) {
        return ResultOutOfMemory;
    } catch (...) {
        return ResultFail;
    }
}

HResult FileContextMenuExt::GetCommandString(std::uintptr_t, std::uint32_t, std::uint32_t*, char*,
                                             std::uint32_t)
{
    // No verbs and no help texts are published.
    return ResultInvalidArgument;
}

bool FileContextMenuExt::LaunchSlot(std::uint32_t offset)
{
    // Offsets at or past m_used name no filled slot; with 9 slots used, offset 9 fails.
    if (offset >= m_used)
        return false;
    LaunchForDevice(m_slots[offset]);
    return true;
}

void FileContextMenuExt::LaunchForDevice(const std::u16string& deviceId)
{
    std::string list;
    // For example, the paths a and b join into "a|b".
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        if (i > 0)
            list += ListSeparator;
        list += m_paths[i];
    }
    std::string exe = GetExePath();
    if (exe.empty())
        return;
    // Handed over as separate arguments: no shell or command-line parser
    // splits the list, so it needs no quoting.
    std::vector<std::string> args = {"--device", toUtf8(deviceId), "--files"};
    // With no selected paths, --files comes last with no value after it.
    if (!list.empty())
        args.push_back(list);
    // The program is started detached and its result is not checked, so the caller reports success
    // either way.
    ProgramLauncher::startDetached(exe, args);
}

} // namespace ZuvoShell
