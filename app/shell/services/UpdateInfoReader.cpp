/*
 * Each getter parses the stored document anew with QXmlStreamReader and returns the text of the
 * first start element with the requested name; nothing is cached between calls.
 */
#include "UpdateInfoReader.h"

#include <QXmlStreamReader>

UpdateInfoReader::UpdateInfoReader(const QString& document) : m_document(document) {}

QString UpdateInfoReader::version() const
{
    return elementText(QStringLiteral("Version"));
}

QString UpdateInfoReader::needToBeUpdated() const
{
    return elementText(QStringLiteral("NeedToBeUpdated"));
}

QString UpdateInfoReader::location() const
{
    return elementText(QStringLiteral("Location"));
}

QString UpdateInfoReader::elementText(const QString& name) const
{
    QXmlStreamReader reader(m_document);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            return reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    }
    return QString();
}
