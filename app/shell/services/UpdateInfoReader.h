#pragma once

#include <QString>

// Picks elements out of the update document: the text of the first element of
// an exact name, at any depth.
class UpdateInfoReader
{
public:
    explicit UpdateInfoReader(const QString& document);

    QString version() const;
    QString needToBeUpdated() const;
    QString location() const;

    // Empty when the element is missing or the text is malformed before it.
    QString elementText(const QString& name) const;

private:
    QString m_document;
};
