#include "GlobalConfig.h"
#include "MainWidget.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":resource/application.ico")));
    // The main program's names, so both find the same data folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Tolquin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("parcelora.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Parcelora"));

    int rc;
    {
        Updater::MainWidget widget;
        widget.show();
        Updater::GlobalConfig::instance()->load();
        rc = app.exec();
        Updater::GlobalConfig::deleteInstance();
    }
    return rc != 0 ? 1 : 0;
}
