/*
 * Shows a fixed-size, application-modal dialog with a block of terms text and a single Accept
 * button. The constructor builds everything: a word-wrapped label holding the given text as plain
 * text, and a right-aligned Accept button connected to accept(). There is no decline button, so
 * closing the window rejects the dialog, and exec() returns Accepted only through the Accept
 * button.
 */
#include "LinkSharingTermsDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

LinkSharingTermsDialog::LinkSharingTermsDialog(QWidget* parent, const QString& terms)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LinkSharingTermsDialog"));
    // Application-modal, so every other window of the app is blocked while the terms are shown.
    setWindowModality(Qt::ApplicationModal);
    setModal(true);
    resize(400, 300);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setBaseSize(0, 0);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Quorvel Link Sharing Terms"));

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    // SetFixedSize makes the layout fix the dialog to its size hint, which then governs the
    // dialog's size rather than the 400 x 300 given to resize().
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* inner = new QVBoxLayout;
    inner->setObjectName(QStringLiteral("verticalLayout"));

    // A default font raised to 12 points, shared by the terms text and the Accept button.
    QFont font;
    font.setPointSize(12);
    m_terms = new QLabel(this);
    m_terms->setObjectName(QStringLiteral("labelTerms"));
    m_terms->setFont(font);
    m_terms->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_terms->setWordWrap(true);
    QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
    expanding.setHorizontalStretch(1);
    expanding.setVerticalStretch(1);
    m_terms->setSizePolicy(expanding);
    // Text from the partner's server: never rich text, never links.
    m_terms->setTextFormat(Qt::PlainText);
    // The text cannot be selected or followed as links.
    m_terms->setTextInteractionFlags(Qt::NoTextInteraction);
    m_terms->setText(terms);
    inner->addWidget(m_terms);
    inner->addItem(new QSpacerItem(20, 16, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    // The expanding spacer pushes the Accept button to the right edge.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_accept = new QPushButton(tr("Accept"), this);
    m_accept->setObjectName(QStringLiteral("buttonAccept"));
    m_accept->setFont(font);
    m_accept->setMinimumSize(110, 40);
    m_accept->setBaseSize(0, 40);
    // The hover and disabled rules change only the background and the bottom border; the text
    // stays white in every state.
    m_accept->setStyleSheet(QStringLiteral(
        "QPushButton{color:#ffffff; background-color:#ff5d48; border-bottom:3px solid #e33f2a; "
        "border-radius:2px;}"
        "QPushButton:hover{background-color:#cc2e1a; border-bottom:3px solid #af2311;}"
        "QPushButton:disabled{background-color:#ededed; border-bottom:3px solid #e6e6e6;}"));
    buttons->addWidget(m_accept);
    inner->addLayout(buttons);
    outer->addLayout(inner);

    // accept() closes the dialog with the Accepted result that the caller's exec() returns.
    connect(m_accept, SIGNAL(clicked(bool)), this, SLOT(accept()));
    // Connects any slots named after this dialog's child objects and their signals.
    QMetaObject::connectSlotsByName(this);
}

LinkSharingTermsDialog::~LinkSharingTermsDialog() = default;
