/*
 * Maps registry keys onto folders under m_root: the hive name and each backslash-separated key
 * part become one folder level, named through escapeKeyPart and found without ASCII case by
 * findChild, and a key's values are the tab-separated name, type and data lines of its ".values"
 * file. keyFolder resolves a key's folder, creating missing levels owner-only when asked. Readers
 * parse the file with readLines and pick a line with findLine; writers read every line, change the
 * list and hand all of it to writeLines, which swaps in a new file through a temporary file and a
 * rename.
 */
#include "platform/RegistryStore.h"

#include "platform/UserHome.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace Platform {

namespace {

// Its leading dot keeps it apart from key folders, because escapeKeyPart turns a leading dot of a
// key part into "%2E".
const char ValuesFile[] = ".values";
// Type tags are written to the middle field as they are, without escaping, and compared byte for
// byte.
const char TypeString[] = "REG_SZ";
const char TypeDword[] = "REG_DWORD";

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports whether the close succeeded (it can report a
    // late write error).
    bool reset()
    {
        if (m_fd < 0)
            return true;
        int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0;
    }

private:
    int m_fd;
};

char asciiLower(char c)
{
    // Bytes outside A to Z pass unchanged, including the high bytes of UTF-8 sequences: 'Q'
    // becomes 'q', 0xC3 stays 0xC3.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold: the bytes of multi-byte UTF-8 characters must
// compare exactly, which the Latin-1 aware Qt helpers would not do.
bool equalsIgnoringAsciiCase(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates one folder owner-only; an existing folder is fine.
bool makeFolder(const std::string& path)
{
    // The mode given to mkdir is cut by the umask, so the chmod afterwards sets exactly 0700.
    if (::mkdir(path.c_str(), 0700) == 0)
        return ::chmod(path.c_str(), 0700) == 0;
    return errno == EEXIST && isDirectory(path);
}

bool makeFolderWithParents(const std::string& path)
{
    if (isDirectory(path))
        return true;
    // Parents are made first, outermost to innermost; the recursion stops at "/", whose parent is
    // itself, or at the first part of a relative path, which has no parent.
    fs::path p(path);
    if (p.has_parent_path() && p.parent_path() != p && !makeFolderWithParents(p.parent_path()))
        return false;
    return makeFolder(path);
}

// For example "Software\Run" gives two parts, while an empty path, a doubled, leading or trailing
// backslash, "." or ".." give nullopt, so a key never names a folder outside its hive.
std::optional<std::vector<QByteArray>> splitKeyPath(const QString& keyPath)
{
    std::vector<QByteArray> parts;
    for (const QString& part : keyPath.split(QLatin1Char('\\'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
        parts.push_back(part.toUtf8());
    }
    return parts;
}

// The sub-folder of `folder` that holds key part `name`: the exact spelling
// when it exists, else the first folder whose name differs only in case.
std::optional<std::string> findChild(const std::string& folder, const QByteArray& name)
{
    // Trying the escaped exact spelling first costs one stat in the usual case; the directory scan
    // only runs when that misses.
    const std::string exact = folder + "/" + RegistryStore::escapeKeyPart(name).toStdString();
    if (isDirectory(exact))
        return exact;

    std::error_code ec;
    std::vector<std::string> matches;
    // An unreadable folder sets ec and leaves the loop with no entries, which reads as no such
    // key.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string child = entry.path().filename().string();
        // Key folders never start with a dot; ".values" and its temporary
        // files do.
        if (child.empty() || child[0] == '.')
            continue;
        std::error_code typeError;
        if (!entry.is_directory(typeError))
            continue;
        // Names are compared after unescaping, so a folder "A%2Fb" matches the key part "a/b".
        const QByteArray decoded = RegistryStore::unescapeKeyPart(QByteArray::fromStdString(child));
        if (equalsIgnoringAsciiCase(decoded, name))
            matches.push_back(entry.path().string());
    }
    if (matches.empty())
        return std::nullopt;
    // Several spellings of one key can only come from hand-made folders;
    // picking the smallest keeps the choice stable.
    return *std::min_element(matches.begin(), matches.end());
}

// Loops over short writes and retries after a signal interruption; a zero-byte write counts as
// failure so the loop cannot spin.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

RegistryStore::RegistryStore(const QString& root) : m_root(root) {}

RegistryStore::RegistryStore() : m_root(defaultRoot()) {}

QString RegistryStore::defaultRoot()
{
    const QString explicitRoot = qEnvironmentVariable("PARCELORA_REGISTRY_ROOT");
    if (!explicitRoot.isEmpty())
        return explicitRoot;
    return UserHome::configFolder() + QStringLiteral("/parcelora/registry");
}

const char* RegistryStore::hiveName(Hive hive)
{
    // Anything other than ClassesRoot maps to the current-user name; keyFolder uses the result as
    // the first folder below the root.
    return hive == Hive::ClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER";
}

QByteArray RegistryStore::escapeKeyPart(const QByteArray& part)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(part.size());
    for (int i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        // Percent, slash, control bytes and a leading dot are escaped, so "a/b" becomes "a%2Fb"
        // and ".x" becomes "%2Ex"; bytes of 0x80 and above pass through.
        if (c == '%' || c == '/' || c < 0x20 || (i == 0 && c == '.')) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0f];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

QByteArray RegistryStore::unescapeKeyPart(const QByteArray& escaped)
{
    QByteArray out;
    out.reserve(escaped.size());
    for (int i = 0; i < escaped.size(); ++i) {
        // Upper- or lower-case hex digits are decoded, so "%2f" also gives "/"; "%G1", or a '%'
        // with fewer than two characters after it, is copied literally.
        if (escaped[i] == '%' && i + 2 < escaped.size()) {
            const int hi = hexValue(escaped[i + 1]);
            const int lo = hexValue(escaped[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += escaped[i];
    }
    return out;
}

QByteArray RegistryStore::escapeField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    // Tab and line feed separate fields and lines in ".values", so they never appear raw, and
    // backslash is doubled so the escapes stay unambiguous.
    for (char c : field) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray RegistryStore::unescapeField(const QByteArray& escaped)
{
    QByteArray out;
    out.reserve(escaped.size());
    for (int i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '\\' && i + 1 < escaped.size()) {
            const char next = escaped[i + 1];
            const char decoded = next == '\\'  ? '\\'
                                 : next == 't' ? '\t'
                                 : next == 'n' ? '\n'
                                 : next == 'r' ? '\r'
                                               : '\0';
            // A trailing lone backslash, or one before any other character, fails this test and is
            // copied as it is, so backslash followed by x decodes to itself.
            if (decoded != '\0') {
                out += decoded;
                ++i;
                continue;
            }
        }
        // No other escapes exist: anything else is taken literally.
        out += c;
    }
    return out;
}

std::optional<std::string> RegistryStore::keyFolder(Hive hive, const QString& keyPath,
                                                    bool create) const
{
    // An invalid key path or an empty root gives nullopt before the file system is touched.
    const auto parts = splitKeyPath(keyPath);
    if (!parts || m_root.isEmpty())
        return std::nullopt;

    std::string folder = QFile::encodeName(m_root).toStdString();
    if (create) {
        if (!makeFolderWithParents(folder))
            return std::nullopt;
    } else if (!isDirectory(folder)) {
        return std::nullopt;
    }

    std::vector<QByteArray> names;
    names.push_back(QByteArray(hiveName(hive)));
    names.insert(names.end(), parts->begin(), parts->end());
    for (const QByteArray& name : names) {
        auto child = findChild(folder, name);
        if (!child) {
            if (!create)
                return std::nullopt;
            // A new level gets the caller's spelling, escaped; an existing one keeps the spelling
            // findChild found, whatever its case.
            child = folder + "/" + escapeKeyPart(name).toStdString();
            if (!makeFolder(*child))
                return std::nullopt;
        }
        folder = *child;
    }
    return folder;
}

std::vector<RegistryStore::Line> RegistryStore::readLines(const std::string& folder)
{
    std::vector<Line> lines;
    QFile file(QFile::decodeName(QByteArray::fromStdString(folder + "/" + ValuesFile)));
    // A missing or unreadable ".values" reads as a key with no values.
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray content = file.readAll();
    const QList<QByteArray> rawLines = content.split('\n');
    for (int i = 0; i < rawLines.size(); ++i) {
        const QByteArray& raw = rawLines[i];
        // The text after the last line feed is a line only when not empty.
        if (i == rawLines.size() - 1 && raw.isEmpty())
            break;
        const QList<QByteArray> fields = raw.split('\t');
        // Lines without exactly three fields are skipped, and since writers rewrite from the
        // parsed list they are not written back.
        if (fields.size() != 3)
            continue;
        lines.push_back(Line{unescapeField(fields[0]), fields[1], unescapeField(fields[2])});
    }
    return lines;
}

bool RegistryStore::writeLines(const std::string& folder, const std::vector<Line>& lines)
{
    QByteArray content;
    for (const Line& line : lines)
        content += escapeField(line.name) + '\t' + line.type + '\t' + escapeField(line.data) + '\n';

    const std::string target = folder + "/" + ValuesFile;
    // The process id and a 64-bit random number keep concurrent writers apart, and the leading
    // ".values" keeps findChild from taking the file for a key.
    const std::string temp =
        target + "." + std::to_string(::getpid()) + "." +
        QByteArray::number(QRandomGenerator::system()->generate64(), 16).toStdString() + ".tmp";
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid())
        return false;
    bool ok =
        ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), content) && ::fsync(fd.get()) == 0;
    // reset is evaluated first so the descriptor is closed even after an earlier failure, and a
    // failed close also fails the write.
    ok = fd.reset() && ok;
    if (ok)
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

const RegistryStore::Line* RegistryStore::findLine(const std::vector<Line>& lines,
                                                   const QByteArray& name, NameMatch match)
{
    for (const Line& line : lines) {
        if (match == NameMatch::Exact ? line.name == name
                                      : equalsIgnoringAsciiCase(line.name, name))
            return &line;
    }
    return nullptr;
}

bool RegistryStore::keyExists(Hive hive, const QString& keyPath) const
{
    return keyFolder(hive, keyPath, false).has_value();
}

QStringList RegistryStore::valueNames(Hive hive, const QString& keyPath) const
{
    QStringList names;
    const auto folder = keyFolder(hive, keyPath, false);
    if (!folder)
        return names;
    for (const Line& line : readLines(*folder))
        names << QString::fromUtf8(line.name);
    return names;
}

std::optional<QString> RegistryStore::readString(Hive hive, const QString& keyPath,
                                                 const QString& name, NameMatch match) const
{
    const auto folder = keyFolder(hive, keyPath, false);
    if (!folder)
        return std::nullopt;
    const auto lines = readLines(*folder);
    const Line* line = findLine(lines, name.toUtf8(), match);
    // A REG_DWORD line is also accepted here, giving its stored decimal text.
    if (!line || (line->type != TypeString && line->type != TypeDword))
        return std::nullopt;
    return QString::fromUtf8(line->data);
}

std::optional<quint32> RegistryStore::readDword(Hive hive, const QString& keyPath,
                                                const QString& name, NameMatch match) const
{
    const auto folder = keyFolder(hive, keyPath, false);
    if (!folder)
        return std::nullopt;
    const auto lines = readLines(*folder);
    const Line* line = findLine(lines, name.toUtf8(), match);
    if (!line || line->type != TypeDword)
        return std::nullopt;
    bool ok = false;
    // Only decimal text within 32 bits passes: "4294967295" gives 0xFFFFFFFF, while "4294967296",
    // hex or empty data give nullopt.
    const qulonglong value = line->data.toULongLong(&ok, 10);
    if (!ok || value > 0xffffffffULL)
        return std::nullopt;
    return static_cast<quint32>(value);
}

bool RegistryStore::writeValue(Hive hive, const QString& keyPath, const QString& name,
                               const QByteArray& type, const QByteArray& data)
{
    const auto folder = keyFolder(hive, keyPath, true);
    if (!folder)
        return false;
    auto lines = readLines(*folder);
    const QByteArray utf8Name = name.toUtf8();
    // Writers match without case regardless of NameMatch, so writing "Foo" onto a key holding
    // "foo" updates that line instead of adding a second.
    auto existing = std::find_if(lines.begin(), lines.end(), [&](const Line& line) {
        return equalsIgnoringAsciiCase(line.name, utf8Name);
    });
    if (existing != lines.end()) {
        // The value keeps its place and the spelling it was created with.
        existing->type = type;
        existing->data = data;
    } else {
        lines.push_back(Line{utf8Name, type, data});
    }
    return writeLines(*folder, lines);
}

bool RegistryStore::writeString(Hive hive, const QString& keyPath, const QString& name,
                                const QString& data)
{
    return writeValue(hive, keyPath, name, TypeString, data.toUtf8());
}

bool RegistryStore::writeDword(Hive hive, const QString& keyPath, const QString& name, quint32 data)
{
    // The number is stored as decimal text, 42 as "42", which readDword parses back.
    return writeValue(hive, keyPath, name, TypeDword, QByteArray::number(data));
}

bool RegistryStore::removeValue(Hive hive, const QString& keyPath, const QString& name,
                                NameMatch match)
{
    // An invalid path fails here; without this check keyFolder's nullopt would be taken as a
    // missing key and reported as success.
    if (!splitKeyPath(keyPath))
        return false;
    const auto folder = keyFolder(hive, keyPath, false);
    if (!folder)
        return true;
    auto lines = readLines(*folder);
    const QByteArray utf8Name = name.toUtf8();
    // Every matching line goes, so a case-insensitive removal also drops several spellings of one
    // name.
    const auto end = std::remove_if(lines.begin(), lines.end(), [&](const Line& line) {
        return match == NameMatch::Exact ? line.name == utf8Name
                                         : equalsIgnoringAsciiCase(line.name, utf8Name);
    });
    if (end == lines.end())
        return true;
    lines.erase(end, lines.end());
    return writeLines(*folder, lines);
}

bool RegistryStore::removeKey(Hive hive, const QString& keyPath)
{
    if (!splitKeyPath(keyPath))
        return false;
    const auto folder = keyFolder(hive, keyPath, false);
    if (!folder)
        return true;
    std::error_code ec;
    // remove_all takes the key's folder together with its ".values" and every subkey below it.
    fs::remove_all(*folder, ec);
    return !ec;
}

} // namespace Platform
