/*
 * Stores a key's values as a text file of lines holding name, type and data separated by tabs.
 * read loads and parses the whole file. write serializes the list into a fresh temporary file and
 * renames it over the old one, so readers see either the old file or the new one whole. Names and
 * data are escaped, so their tabs, newlines and backslashes cannot split a line; the type is
 * written as it stands.
 */
#include "compat/RegistryValueFile.h"

#include "compat/FileDescriptor.h"
#include "compat/ResultCodes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace ShellCompat {

namespace {

const char* const FileName = "/.values";

} // namespace

std::string RegistryValueFile::escape(const std::string& text)
{
    std::string result;
    for (char c : text) {
        // A tab becomes backslash-t and a backslash becomes two backslashes, so escaped fields add
        // no raw tab or newline and unescape can reverse them.
        switch (c) {
        case '\\':
            result += "\\\\";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string RegistryValueFile::unescape(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash as the last character has no partner and falls through to be copied.
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            char plain = next == '\\'  ? '\\'
                         : next == 't' ? '\t'
                         : next == 'n' ? '\n'
                         : next == 'r' ? '\r'
                                       : '\0';
            if (plain != '\0') {
                result += plain;
                ++i;
                continue;
            }
        }
        // No other escapes exist: anything else is taken as it stands.
        result += text[i];
    }
    return result;
}

std::vector<RegistryValueFile::Value> RegistryValueFile::parse(const std::string& content)
{
    std::vector<Value> values;
    std::string::size_type start = 0;
    while (start < content.size()) {
        std::string::size_type stop = content.find('\n', start);
        std::string line =
            content.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        // A final line without a newline is still parsed.
        start = stop == std::string::npos ? content.size() : stop + 1;
        std::string::size_type tab1 = line.find('\t');
        if (tab1 == std::string::npos)
            continue;
        std::string::size_type tab2 = line.find('\t', tab1 + 1);
        // Lines with fewer or more than two tabs are skipped silently, so a damaged line drops
        // only that value.
        if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos)
            continue;
        values.push_back({unescape(line.substr(0, tab1)), line.substr(tab1 + 1, tab2 - tab1 - 1),
                          unescape(line.substr(tab2 + 1))});
    }
    return values;
}

std::string RegistryValueFile::serialize(const std::vector<Value>& values)
{
    std::string content;
    for (const Value& value : values)
        content += escape(value.name) + '\t' + value.type + '\t' + escape(value.data) + '\n';
    return content;
}

std::uint32_t RegistryValueFile::read(const std::string& folder, std::vector<Value>& values)
{
    values.clear();
    // O_NONBLOCK keeps open from waiting when the path is a FIFO.
    FileDescriptor fd(::open((folder + FileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return errno == ENOENT ? ErrorCode::Success : errorCodeFromErrno(errno);
    std::string content;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errorCodeFromErrno(errno);
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    values = parse(content);
    return ErrorCode::Success;
}

std::uint32_t RegistryValueFile::write(const std::string& folder, const std::vector<Value>& values)
{
    // The suffix combines the pid and a random number, e.g. .values.1234.0a1b2c3d.tmp, so
    // concurrent writers use distinct temporary files; O_EXCL fails rather than reuse an existing
    // one.
    std::random_device random;
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), ".%ld.%08x.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned>(random()));
    std::string target = folder + FileName;
    std::string temporary = target + suffix;

    FileDescriptor fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return errorCodeFromErrno(errno);
    std::string content = serialize(values);
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 is reported as ENOSPC, and the partial temporary file is removed.
        if (n <= 0) {
            std::uint32_t error = errorCodeFromErrno(n < 0 ? errno : ENOSPC);
            ::unlink(temporary.c_str());
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    // release() hands the descriptor to close here so its result can be checked, since close can
    // report write errors delayed until then.
    if (::close(fd.release()) != 0) {
        std::uint32_t error = errorCodeFromErrno(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    // rename replaces the target in one step, so a reader never sees a half-written file; on
    // failure the old file stays.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        std::uint32_t error = errorCodeFromErrno(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    return ErrorCode::Success;
}

} // namespace ShellCompat
