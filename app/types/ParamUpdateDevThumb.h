/*
 * Request carrying the device picture bytes to upload; ParamKind supplies its clone, which is a
 * plain copy.
 */
#pragma once

#include "ParamKind.h"

#include <QByteArray>

// Uploads the device's picture (JPEG bytes).
class ParamUpdateDevThumb : public ParamKind<ParamUpdateDevThumb>
{
public:
    explicit ParamUpdateDevThumb(const QByteArray& picture) : m_picture(picture) {}

    QByteArray picture() const { return m_picture; }

private:
    QByteArray m_picture;
};
