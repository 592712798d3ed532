#pragma once

#include "RepeaterBase.h"

// The repeater of kinds whose issuer hears nothing of the outcome (a picture
// upload, the nearby close): it connects nothing, so the receiver needs no
// slots at all.
class RepeaterUnconnected : public RepeaterBase
{
    Q_OBJECT

public:
    using RepeaterBase::RepeaterBase;

    void connectReceiver() override;
};
