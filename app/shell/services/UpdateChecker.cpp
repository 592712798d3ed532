/*
 * Decides whether an update is offered and, for the start-up check, asks the user and hands over
 * to the updater program. check() queues checkUpdateCore(). That calls hasUpdate(), which fetches
 * the document through RequestUpdateInfo, reads it with UpdateInfoReader and refuses installer
 * locations the updater would reject. checkUpdateCore() then asks the user and calls
 * startUpdate(). startUpdate() consults the function set by setTransferCheck, launches the updater
 * beside the executable and closes the program through MainWindowLink, or quits the application
 * when there is no link. checkUpdateDone(bool) reports the outcome unless the checker was
 * destroyed in one of the local event loops.
 */
#include "UpdateChecker.h"

#include "CustomPopUpWidget.h"
#include "LogStream.h"
#include "MainWindowLink.h"
#include "RequestUpdateInfo.h"
#include "UpdateInfoReader.h"

#include <platform/Launcher.h>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <array>
#include <climits>

namespace {

constexpr int MaxVersionParts = 10;

} // namespace

std::unique_ptr<UpdateChecker> UpdateChecker::s_instance;

UpdateChecker* UpdateChecker::instance()
{
    if (!s_instance)
        s_instance.reset(new UpdateChecker());
    return s_instance.get();
}

void UpdateChecker::deleteInstance()
{
    s_instance.reset();
}

UpdateChecker::UpdateChecker() = default;

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::setTransferCheck(std::function<bool()> isTransferring)
{
    m_isTransferring = std::move(isTransferring);
}

void UpdateChecker::check(QObject* receiver)
{
    // Each call adds another connection, so calling check twice with the same receiver delivers
    // checkUpdateDone to it twice.
    connect(this, SIGNAL(checkUpdateDone(bool)), receiver, SLOT(checkUpdateDone(bool)));
    // A zero-time single shot runs the check only once control is back in the event loop, after
    // the caller has returned.
    QTimer::singleShot(0, this, SLOT(checkUpdateCore()));
}

bool UpdateChecker::hasUpdate(bool byVersion)
{
    RequestUpdateInfo request;
    const QString document = request.request();
    if (document.isEmpty())
        return false;
    const UpdateInfoReader reader(document);
    // With byVersion only a strictly newer Version counts; otherwise only the exact text "yes" in
    // NeedToBeUpdated does, so "Yes" offers nothing.
    const bool offered =
        byVersion ? isNewerVersion(reader.version(), QCoreApplication::applicationVersion()) == 1
                  : reader.needToBeUpdated() == QLatin1String("yes");
    if (!offered)
        return false;
    // Accepting closes the program: an update the updater will refuse would
    // leave the user with nothing running.
    const QString location = reader.location();
    if (!isInstallerLocationAccepted(location)) {
        LogStream(LogStream::ConsoleAndFile)
            << QStringLiteral(
                   "update not offered: the updater refuses the installer location \"%1\"")
                   .arg(location);
        return false;
    }
    return true;
}

bool UpdateChecker::isInstallerLocationAccepted(const QString& location)
{
    const QUrl url(location, QUrl::StrictMode);
    const QString name = location.section(QLatin1Char('/'), -1);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0)) &&
           QFile::encodeName(name).size() <= NAME_MAX;
}

int UpdateChecker::isNewerVersion(const QString& candidate, const QString& current)
{
    const QStringList candidateParts = candidate.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList currentParts = current.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // Longer versions would not fit the fixed arrays below, so they compare as equal and offer no
    // update.
    if (candidateParts.size() > MaxVersionParts || currentParts.size() > MaxVersionParts)
        return 0;

    // Parts that are no number count as 0, and so do missing ones.
    const auto numbers = [](const QStringList& parts) {
        std::array<int, MaxVersionParts> out{};
        for (int i = 0; i < parts.size(); ++i) {
            bool ok = false;
            // toInt fails on an empty part, on "3a" and on values beyond int, all of which become
            // 0, so "1..2" reads as 1.0.2.
            const int value = parts[i].toInt(&ok, 10);
            out[static_cast<size_t>(i)] = ok ? value : 0;
        }
        return out;
    };
    const auto a = numbers(candidateParts);
    const auto b = numbers(currentParts);
    // Example: "1.10" against "1.9.5" gives {1,10,0,...} and {1,9,5,...}; the second part decides,
    // 10 > 9, so the result is 1.
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] > b[i])
            return 1;
        if (a[i] < b[i])
            return -1;
    }
    return 0;
}

void UpdateChecker::checkUpdateCore()
{
    // Both the wait for the document and the question run local event
    // loops, in which the program may be torn down.
    QPointer<UpdateChecker> self(this);
    const bool found = hasUpdate(false);
    // The checker may have been deleted while hasUpdate waited; from then on nothing may touch
    // this object, not even to emit.
    if (!self)
        return;
    if (!found) {
        emit checkUpdateDone(false);
        return;
    }

    CustomPopUpWidget question(tr("New version is available.\nDo you want to update?\nThis "
                                  "program will close if you click yes."),
                               CustomPopUpWidget::Question);
    question.exec();
    if (!self)
        return;
    if (!question.isAccepted()) {
        emit checkUpdateDone(false);
        return;
    }
    // startUpdate may return without closing, when a transfer runs or the updater fails to start;
    // the signal still reports true because the user said yes.
    startUpdate();
    if (self)
        emit checkUpdateDone(true);
}

void UpdateChecker::startUpdate()
{
    // With no function set, no transfer counts as running.
    if (m_isTransferring && m_isTransferring()) {
        CustomPopUpWidget refusal(
            tr("There Is A File Being Sent.\nCancel The Transfer Before Updating?"),
            CustomPopUpWidget::Notice);
        refusal.exec();
        return;
    }

    const QString updater =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(UpdaterName);
    if (!Platform::Launcher::current().startProgram(updater, {})) {
        // Closing now would leave the user with neither the program nor the
        // update they asked for.
        LogStream(LogStream::ConsoleAndFile)
            << QStringLiteral("the updater \"%1\" could not be started").arg(updater);
        CustomPopUpWidget failure(tr("The updater could not be started. Nothing was updated."),
                                  CustomPopUpWidget::Notice);
        failure.exec();
        return;
    }
    if (MainWindowLink* link = MainWindowLink::current())
        link->stopAllAndClose();
    else
        QCoreApplication::quit();
}
