#pragma once

#include <QString>

#include <memory>
#include <mutex>

// The reversible scramble under which passwords are kept in "config.ini":
// the UTF-8 bytes of the password, each XOR-ed with a key byte that counts
// down from a fixed start value, written as Base64. It keeps passwords from
// being read at a glance; it is not encryption. Core task threads store
// passwords too (a new device registration), so the instance is shared under
// a lock.
class PasswordEncoder
{
public:
    static PasswordEncoder* instance();
    static void deleteInstance();
    virtual ~PasswordEncoder() = default;

    QString encode(const QString& password) const;
    // Empty text gives an empty password; text outside the Base64 alphabet is
    // skipped. A stored form whose bytes are not UTF-8 was written one byte
    // per character and is read that way.
    QString decode(const QString& stored) const;
    // Whether the text is one that encode writes: Base64 exactly as encode
    // spells it, of a password in UTF-8 with no control character. A value
    // written by hand as the password itself almost never is.
    bool isEncoded(const QString& stored) const;

private:
    PasswordEncoder() = default;
    static QByteArray scramble(const QByteArray& bytes);

    static std::mutex s_instanceMutex;
    static std::unique_ptr<PasswordEncoder> s_instance;
};
