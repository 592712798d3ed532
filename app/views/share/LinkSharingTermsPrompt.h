#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

// What a receive does when its key turns out to be a share link of the
// partner's cloud: the partner's terms, fetched from the given address, must
// be accepted once before such a download runs. Shared by every place a
// receive can start from.
class LinkSharingTermsPrompt
{
    Q_DECLARE_TR_FUNCTIONS(LinkSharingTermsPrompt)

public:
    struct Result
    {
        bool accepted = false;
        // Why not, for the user; empty when accepted or when the parent went
        // away meanwhile.
        QString error;
        // The terms as shown; empty when they were not shown.
        QString terms;
    };

    // Accepted at once when the terms were accepted before; otherwise the
    // terms are fetched and shown in a modal dialog over the parent, and an
    // acceptance is recorded for good.
    static Result ask(QWidget* parent, const QString& url);
};
