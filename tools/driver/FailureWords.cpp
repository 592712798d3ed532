/*
 * Maps a task's result codes to sentences for the user. A code is matched by the name the task
 * gives it, in a linear scan of a fixed table, and a name with no entry is returned as it stands.
 * For ERROR_SERVER_NETWORK, the libcurl code of the task's last request is checked first, so host,
 * connection and certificate problems get their own wording. reason chooses which code to describe
 * from a TaskOutcome, in this order: interruption, first error, cancel, then the caller's general
 * text.
 */
#include "FailureWords.h"

#include "velkaro/rest/TlsSettings.h"

#include <curl/curl.h>

#include <cstring>

namespace {

// codeName must equal exactly what BaseTask::codeName returns, because the two are compared with
// strcmp.
struct Words
{
    const char* codeName;
    const char* words;
};

// By name, since the same number means different things in different tasks.
const Words Table[] = {
    {"ERROR_WRONG_API_KEY", "the service does not accept this program's API key"},
    {"ERROR_SERVER_WRONG_PROTOCOL", "the service gave an answer this program does not understand"},
    {"ERROR_SERVER_NETWORK", "the service cannot be reached"},
    {"ERROR_PROXY_AUTHENTICATION", "the proxy refused its user name or password"},
    {"ERROR_REQUIRED_LOGIN", "a user must be logged in first (login USER PASSWORD)"},
    {"ERROR_SERVER_AUTHENTICATION", "the service did not accept the user or the password"},
    {"ERROR_NO_EXIST_KEY", "there is no such key, or it has expired"},
    {"ERROR_EXIST_USER_ID", "an account with this user id exists already"},
    {"ERROR_EXIST_USER_EMAIL", "an account with this e-mail address exists already"},
    {"ERROR_INVALID_USER_ID", "the service does not accept this user id"},
    {"ERROR_INVALID_USER_PASSWORD", "the service does not accept this password"},
    {"ERROR_SEND_KEY_FAILED", "the service could not hand the key to that device"},
    {"ERROR_NEED_UPDATE", "the service asks for a newer version of this program"},
    {"ERROR_NO_REQUEST", "nobody asked for the files before the key expired"},
    {"ERROR_NO_EXIST_FILE", "the file does not exist or cannot be read"},
    {"ERROR_FILE_CHANGED", "changed while it was sent"},
    {"ERROR_FILE_NETWORK", "the connection to the other side was lost"},
    {"ERROR_FILE_WRONG_PROTOCOL", "the other side sent something this program does not understand"},
    {"ERROR_FILE_BY_PEER", "the other side gave up the transfer"},
    {"ERROR_FILE_NO_DOWNLOAD_PATH", "the folder cannot be created or written to"},
    {"ERROR_FILE_NO_DISK_SPACE", "the disk is full"},
    {"ERROR_FILE_NO_FREE_NAME", "the name and every numbered name (1 to 99) are taken in the "
                                "folder: the file was not written"},
    {"ERROR_LINK_SHARING_KEY", "the key is a share link of the partner's service"},
    {"FINISHED_CANCEL", "canceled"},
};

// Why a request got no answer, where the user can do something about it;
// empty for the rest.
std::string transportWords(int curlCode)
{
    // Only these four libcurl codes have words; every other code gives an empty string, and
    // forCode then falls back to the table.
    switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the service's host name is not known";
    case CURLE_COULDNT_CONNECT:
        return "the service's host cannot be reached";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "the service's TLS certificate is not trusted (--ca-file names a CA to trust)";
    case CURLE_SSL_CACERT_BADFILE:
        // The path is read from TlsSettings when the message is built, which is the value
        // setUpCore set from --ca-file.
        return "the CA file " + Velkaro::TlsSettings::caFile() +
               " cannot be read or holds no certificate";
    default:
        return std::string();
    }
}

} // namespace

std::string FailureWords::forCode(const Velkaro::BaseTask& task, int code)
{
    // The name goes straight to strcmp, so codeName must return a string for every code it is
    // given.
    const char* name = task.codeName(code);
    // E.g. a network error whose last curl code is CURLE_COULDNT_CONNECT yields "the service's
    // host cannot be reached" instead of the table's general network text.
    if (std::strcmp(name, "ERROR_SERVER_NETWORK") == 0) {
        std::string words = transportWords(task.lastCurlCode());
        if (!words.empty())
            return words;
    }
    // A linear scan in which the first entry with the same name wins.
    for (const Words& entry : Table) {
        if (std::strcmp(entry.codeName, name) == 0)
            return entry.words;
    }
    // A code with no entry is shown as its constant name, the same text --verbose prints.
    return name;
}

std::string FailureWords::reason(const Velkaro::BaseTask& task, const TaskOutcome& outcome,
                                 const char* general)
{
    // A signal takes precedence over everything, including an error reported before it.
    if (outcome.interrupted)
        return "interrupted";
    // Only the earliest ERROR code is described; later ones are not shown.
    if (outcome.firstError != 0)
        return forCode(task, outcome.firstError);
    // Of the finish codes, only a cancel is put in words; every other finish code without an error
    // gets general.
    if (outcome.finished == Velkaro::BaseTask::FINISHED_CANCEL)
        return forCode(task, outcome.finished);
    return general;
}
