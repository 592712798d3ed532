/*
 * Provides helpers shared by the extension tests: writing a key's value file by hand with the
 * format's escaping, collecting the argument records that a started program leaves in a folder,
 * and rendering a menu tree as text lines that tests compare. The three are independent of each
 * other. waitForRecords polls the folder, because nothing signals the write, and then returns what
 * it found once enough records are there or the time-out has passed.
 */
#include "ShellTestSupport.h"

#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "compat/TextConversion.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace ShellExtTest {

namespace {

// Each character is handled once, so the order of the cases does not matter. For example,
// "a<tab>b\" gives "a\tb\\". Every other byte, including non-ASCII, is copied unchanged.
std::string escapeField(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Splits a record into its NUL-terminated fields: "a\0b\0" gives {"a", "b"}, and an empty record
// gives no fields.
std::vector<std::string> splitRecord(const std::string& bytes)
{
    std::vector<std::string> args;
    std::string::size_type start = 0;
    while (start < bytes.size()) {
        std::string::size_type stop = bytes.find('\0', start);
        args.push_back(bytes.substr(start, stop - start));
        start = stop + 1;
    }
    return args;
}

void describeInto(const ShellCompat::Menu& menu, const std::string& indent,
                  std::vector<std::string>& lines)
{
    // Depth first: a submenu's items follow their parent at once, two blanks deeper per level, and
    // separators carry no id.
    for (std::size_t i = 0; i < menu.count(); ++i) {
        const ShellCompat::MenuItem& item = menu.item(i);
        if (item.kind == ShellCompat::MenuItemKind::Separator) {
            lines.push_back(indent + "---");
            continue;
        }
        std::string line =
            indent + "[" + std::to_string(item.id) + "] " + ShellCompat::toUtf8(item.text);
        if (item.bitmap)
            line += " +bitmap";
        // The mark appears only when both checkmark bitmaps are set.
        if (item.checkedBitmap && item.uncheckedBitmap)
            line += " +checkmarks";
        if (item.submenu)
            line += " >";
        lines.push_back(line);
        if (item.submenu)
            describeInto(*item.submenu, indent + "  ", lines);
    }
}

} // namespace

void writeRawValues(const std::string& registryRoot, const std::string& hive,
                    const std::string& keyPath,
                    const std::vector<std::pair<std::string, std::string>>& stringValues)
{
    // keyPath is joined as given, so its parts must already be escaped folder names; nothing here
    // escapes them.
    std::string folder = registryRoot + "/" + hive + "/" + keyPath;
    fs::create_directories(folder);
    std::string content;
    // Every value is written as REG_SZ, in the order given.
    for (const auto& [name, data] : stringValues)
        content += escapeField(name) + "\tREG_SZ\t" + escapeField(data) + "\n";
    ParceloraTest::writeFile(folder + "/.values", content);
}

std::vector<std::vector<std::string>> waitForRecords(const std::string& dir, std::size_t count,
                                                     std::chrono::milliseconds timeout)
{
    std::vector<std::string> files;
    // Nothing announces that the started program has written its record.
    ParceloraTest::waitUntil(
        [&] {
            // The list is rebuilt on every poll; the error code lets a folder that does not exist
            // yet simply count as empty until it appears.
            files.clear();
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(dir, ec)) {
                if (entry.path().extension() == ".args")
                    files.push_back(entry.path().string());
            }
            return files.size() >= count;
        },
        timeout);
    // Sorted by file name, so the records come back in a fixed order.
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> records;
    for (const std::string& file : files)
        records.push_back(splitRecord(ParceloraTest::readFile(file)));
    // After a time-out this holds however many records were found, possibly none.
    return records;
}

std::vector<std::string> describeMenu(const ShellCompat::Menu& menu)
{
    std::vector<std::string> lines;
    describeInto(menu, "", lines);
    return lines;
}

} // namespace ShellExtTest
