/*
 * Builds the modal terms dialog: the partner's text sits in a word-wrapped, selectable label
 * inside a frameless scroll area, above a single Accept button wired to accept(). Ctrl+W is wired
 * to reject().
 */
#include "ReceiveTermsDialog.h"

#include "CustomFont.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

ReceiveTermsDialog::ReceiveTermsDialog(QWidget* parent, const QString& terms)
    : QDialog(parent), m_text(new QLabel), m_accept(new QPushButton(tr("Accept")))
{
    // Removes the title bar's context-help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog{background-color:#ffffff;}"));

    // The text comes from the partner's server: plain text only.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(terms);
    m_text->setWordWrap(true);
    m_text->setFont(CustomFont(10.0).font());
    m_text->setStyleSheet(QStringLiteral("color:#000000; background-color:#ffffff;"));
    // The terms can be selected and copied with the mouse, but not edited.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setContentsMargins(10, 10, 10, 10);

    auto* scroll = new QScrollArea;
    scroll->setWidget(m_text);
    // The label takes the viewport's width, so word wrap follows the dialog's width and long terms
    // scroll vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    m_accept->setFont(CustomFont(10.0).font());
    m_accept->setFixedHeight(36);
    m_accept->setCursor(Qt::PointingHandCursor);
    m_accept->setStyleSheet(
        QStringLiteral("QPushButton{background-color:#4fbceb; color:#ffffff; border:0px;}"
                       "QPushButton:hover{background-color:#269acc;}"));
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(12);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_accept);

    // Ctrl+W (Command+W on macOS through NativeText) rejects, the same result as closing the
    // window.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W"), QKeySequence::NativeText),
                                   this, nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QDialog::reject);
    resize(420, 360);
}

ReceiveTermsDialog::~ReceiveTermsDialog() = default;
