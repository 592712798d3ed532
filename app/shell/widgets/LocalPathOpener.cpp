#include "LocalPathOpener.h"

#include "CustomPopUpWidget.h"
#include "PathProbe.h"

#include <platform/Launcher.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <utility>

namespace {

// A look at a path that is under way: more clicks on it meanwhile start no
// other, so that the answer, however late, opens the path once. Ends with
// the answer, or with the asker.
class Look : public QObject
{
public:
    Look(const QString& path, QObject* asker) : QObject(asker), m_path(path)
    {
        underWay().insert(path);
    }
    ~Look() override { letGo(); }

    static bool isUnderWay(const QString& path) { return underWay().contains(path); }

    void end()
    {
        letGo();
        // Its answer still runs from it.
        deleteLater();
    }

private:
    // GUI thread only.
    static QSet<QString>& underWay()
    {
        static QSet<QString> paths;
        return paths;
    }

    // Once: a later look at the path may be under way by the time this goes.
    void letGo()
    {
        if (std::exchange(m_underWay, false))
            underWay().remove(m_path);
    }

    QString m_path;
    bool m_underWay = true;
};

} // namespace

void LocalPathOpener::open(const QString& path, Kind kind, QObject* context,
                           const QString& missingText, std::function<void()> afterMessage)
{
    if (Look::isUnderWay(path))
        return;
    auto* look = new Look(path, context);
    PathProbe::ask(
        [path, kind] { return kind == Folder ? QDir(path).exists() : QFileInfo::exists(path); },
        look,
        [look, path, context, missingText, afterMessage](bool exists) {
            look->end();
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
