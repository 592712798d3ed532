/*
 * Reads and writes the credential file as one JSON object with four string fields: device_id,
 * device_password, user_id and user_password. load changes the record only after the whole file
 * has parsed. save writes the same four fields to a temporary file beside it, syncs that file to
 * disk and then renames it over credential.json, so the old file stays in place until the new one
 * is complete.
 */
#include "CredentialStore.h"

#include "velkaro/runtime/Json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

bool CredentialStore::load(DeviceCredential& credential) const
{
    // A file that cannot be opened, including one that does not exist, returns false and leaves
    // credential as it was.
    std::ifstream in(path());
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    Json::Value root;
    // A parse failure also returns false before any setter runs, so a corrupt file does not
    // half-fill the record.
    if (!Velkaro::jsonParse(text.str(), root))
        return false;
    // Any key missing from the object is read as an empty string; a file with only the device
    // fields sets an empty user pair.
    credential.setDevice(Velkaro::jsonGetString(root, "device_id", ""),
                         Velkaro::jsonGetString(root, "device_password", ""));
    credential.setUser(Velkaro::jsonGetString(root, "user_id", ""),
                       Velkaro::jsonGetString(root, "user_password", ""));
    return true;
}

bool CredentialStore::save(const DeviceCredential& credential) const
{
    std::error_code ec;
    // The error_code overload does not throw; if the folder cannot be made, the open below fails
    // and save returns false.
    std::filesystem::create_directories(m_folder, ec);
    ::chmod(m_folder.c_str(), 0700);

    auto snap = credential.snapshot();
    Json::Value root(Json::objectValue);
    root["device_id"] = snap.deviceId;
    root["device_password"] = snap.devicePassword;
    root["user_id"] = snap.userId;
    root["user_password"] = snap.userPassword;
    const std::string text = Velkaro::jsonToCompactText(root);

    const std::string tmp = path() + ".tmp";
    // Mode 0600 applies only when the file is created; O_TRUNC empties a .tmp left behind by an
    // earlier save.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // fsync is evaluated even after a short write, and ok stays false if either step failed.
    ok = (::fsync(fd) == 0) && ok;
    ::close(fd);
    // On any failure the temporary file is removed and the existing credential.json is left
    // untouched.
    if (!ok || std::rename(tmp.c_str(), path().c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}
