#include "LocalPathOpener.h"

#include "CustomPopUpWidget.h"
#include "PathProbe.h"

#include <platform/Launcher.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

void LocalPathOpener::open(const QString& path, Kind kind, QObject* context,
                           const QString& missingText, std::function<void()> afterMessage)
{
    PathProbe::ask(
        [path, kind] { return kind == Folder ? QDir(path).exists() : QFileInfo::exists(path); },
        context,
        [path, context, missingText, afterMessage](bool exists) {
            if (exists) {
                Platform::Launcher::current().openUrl(QUrl::fromLocalFile(path));
                return;
            }
            // The message's loop may take the asker with it.
            const QPointer<QObject> guard(context);
            CustomPopUpWidget message(missingText, CustomPopUpWidget::Notice);
            message.exec();
            if (guard && afterMessage)
                afterMessage();
        });
}
