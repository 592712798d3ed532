#include "GlobalConfig.h"
#include "MainWidget.h"

#include <platform/InstanceLock.h>

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(parcelora_catalogues);
    // The catalogue of the user's language, where there is one.
    QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("lang"), QStringLiteral("_"),
                        QStringLiteral(":/resource/lang")))
        app.installTranslator(&translator);
    // Two updaters would both start the installer; a later one leaves the
    // update to the first. The lock is held until the installer has ended,
    // or until the window has given up.
    Platform::InstanceLock lock(QStringLiteral("zuvo_updt"));
    if (lock.filePath().isEmpty()) {
        Updater::MainWidget::showNoLockFolder();
        return 1;
    }
    if (!lock.tryLock())
        return 0;
    app.setWindowIcon(QIcon(QStringLiteral(":resource/application.ico")));
    // The main program's names, so both find the same data folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Tolquin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("parcelora.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Parcelora"));

    int rc;
    {
        Updater::MainWidget widget(&lock);
        widget.show();
        Updater::GlobalConfig::instance()->load();
        rc = app.exec();
        Updater::GlobalConfig::deleteInstance();
    }
    return rc != 0 ? 1 : 0;
}
