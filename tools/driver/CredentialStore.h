#pragma once

#include "velkaro/rest/DeviceCredential.h"

#include <string>

// The driver keeps the device's and user's credentials between runs in
// "credential.json" of its data folder; folder and file are owner-only.
class CredentialStore
{
public:
    void setFolder(const std::string& folder) { m_folder = folder; }
    std::string path() const { return m_folder + "/credential.json"; }

    // Fills the record from the file; a missing file leaves it empty.
    bool load(DeviceCredential& credential) const;
    bool save(const DeviceCredential& credential) const;

private:
    std::string m_folder;
};
