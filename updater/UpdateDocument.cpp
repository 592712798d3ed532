/*
 * Streams through XML text to the first element with a given name, at any depth, and uses this to
 * read the update document's Location.
 */
#include "UpdateDocument.h"

#include <QXmlStreamReader>

namespace Updater {

QString readXmlElement(const QString& text, const QString& name)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            return reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    }
    return QString();
}

QString readLocation(const QString& body)
{
    return readXmlElement(body, QStringLiteral("Location"));
}

} // namespace Updater
