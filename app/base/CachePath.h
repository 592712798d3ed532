#pragma once

#include <QString>

#include <memory>

// Names the per-user data folder under which every file of the program lives
// ("config", "log", "devinfo", "history", "thumb", and "partial", where the
// core notes which download each unfinished received file belongs to).
class CachePath
{
public:
    static CachePath* instance();
    static void deleteInstance();
    virtual ~CachePath() = default;

    // The data folder, derived from the organisation and application names;
    // it is not created here: each user of a subfolder creates its own.
    QString getPath() const;

private:
    CachePath() = default;

    static std::unique_ptr<CachePath> s_instance;
};
