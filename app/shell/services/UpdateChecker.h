#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Whether a newer version exists, by the update document: once at start-up,
// where the user is asked and the updater started, and on demand by the
// settings' Information page. GUI thread only.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    // The updater program beside this one.
    static constexpr const char* UpdaterName = "zuvo_updt";

    static UpdateChecker* instance();
    static void deleteInstance();
    ~UpdateChecker() override;

    // The start-up check: connects checkUpdateDone(bool) to the receiver's
    // slot of that name and runs checkUpdateCore() from the event loop.
    void check(QObject* receiver);
    // Fetches the document and judges it by "Version" against this version
    // (byVersion) or by "NeedToBeUpdated". Waits in a local event loop.
    bool hasUpdate(bool byVersion);
    // 1 when candidate is newer than current, -1 when older, 0 when equal or
    // when either has more than 10 parts.
    static int isNewerVersion(const QString& candidate, const QString& current);
    // Whether the updater fetches an installer from this location: over
    // https from a named host, into a plain file name (the text after the
    // last "/") that a file may have: at most NAME_MAX bytes.
    static bool isInstallerLocationAccepted(const QString& location);
    // Starts the updater and closes the program; refused while a transfer
    // runs. An updater that cannot be started leaves the program open, with
    // a box that says so.
    void startUpdate();

    // Whether a device room or the share-link view holds a running transfer;
    // those views lie above this library and set it. Until then no transfer
    // counts as running.
    void setTransferCheck(std::function<bool()> isTransferring);

signals:
    // Once per start-up check; true only when the user said Yes.
    void checkUpdateDone(bool accepted);

public slots:
    void checkUpdateCore();

private:
    UpdateChecker();

    std::function<bool()> m_isTransferring;

    static std::unique_ptr<UpdateChecker> s_instance;
};
