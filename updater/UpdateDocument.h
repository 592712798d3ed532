#pragma once

#include <QString>

namespace Updater {

// The text of the first element with this exact name, at any depth; empty when
// there is none or the text is not well-formed before it.
QString readXmlElement(const QString& text, const QString& name);

// The installer's URL: the first "Location" element of the update document.
QString readLocation(const QString& body);

} // namespace Updater
