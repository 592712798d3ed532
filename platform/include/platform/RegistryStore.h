#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The per-user registry values of the program, kept as a folder tree whose
// format is shared with the context-menu extension (docs/registry-store.md):
// one folder per key part, the values of a key in its ".values" file.
class RegistryStore
{
public:
    enum class Hive
    {
        CurrentUser,
        ClassesRoot
    };

    enum class NameMatch
    {
        // As the hosts of such stores do: ASCII letters compare without case.
        CaseInsensitive,
        Exact
    };

    // A store under the given root folder.
    explicit RegistryStore(const QString& root);
    // A store under defaultRoot().
    RegistryStore();

    // $PARCELORA_REGISTRY_ROOT, else $XDG_CONFIG_HOME/parcelora/registry, else
    // $HOME/.config/parcelora/registry, with the passwd entry's home folder
    // for an unset HOME (UserHome).
    static QString defaultRoot();

    const QString& root() const { return m_root; }

    bool keyExists(Hive hive, const QString& keyPath) const;
    // Value names in file order; empty when the key does not exist.
    QStringList valueNames(Hive hive, const QString& keyPath) const;
    // The data of a REG_SZ value, or the decimal text of a REG_DWORD value.
    std::optional<QString> readString(Hive hive, const QString& keyPath, const QString& name,
                                      NameMatch match = NameMatch::CaseInsensitive) const;
    std::optional<quint32> readDword(Hive hive, const QString& keyPath, const QString& name,
                                     NameMatch match = NameMatch::CaseInsensitive) const;

    // Writers create missing keys and replace ".values" atomically. They
    // return false when the key path is invalid or the file system refuses.
    bool writeString(Hive hive, const QString& keyPath, const QString& name, const QString& data);
    bool writeDword(Hive hive, const QString& keyPath, const QString& name, quint32 data);
    // Removing a value or key that does not exist succeeds.
    bool removeValue(Hive hive, const QString& keyPath, const QString& name,
                     NameMatch match = NameMatch::CaseInsensitive);
    bool removeKey(Hive hive, const QString& keyPath);

    // The on-disk spelling of one key part (UTF-8 bytes, "%XX" escapes), and
    // of a name or data field inside ".values".
    static QByteArray escapeKeyPart(const QByteArray& part);
    static QByteArray unescapeKeyPart(const QByteArray& escaped);
    static QByteArray escapeField(const QByteArray& field);
    static QByteArray unescapeField(const QByteArray& escaped);

    static const char* hiveName(Hive hive);

private:
    struct Line
    {
        QByteArray name; // unescaped UTF-8
        QByteArray type;
        QByteArray data; // unescaped UTF-8
    };

    std::optional<std::string> keyFolder(Hive hive, const QString& keyPath, bool create) const;
    static std::vector<Line> readLines(const std::string& folder);
    static bool writeLines(const std::string& folder, const std::vector<Line>& lines);
    static const Line* findLine(const std::vector<Line>& lines, const QByteArray& name,
                                NameMatch match);
    bool writeValue(Hive hive, const QString& keyPath, const QString& name, const QByteArray& type,
                    const QByteArray& data);

    QString m_root;
};

} // namespace Platform
