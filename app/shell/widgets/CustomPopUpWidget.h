#pragma once

#include <QDialog>
#include <QString>

class QKeyEvent;
class QPaintEvent;
class QPushButton;

// The common modal message box: a frameless white panel with the title strip,
// a word-wrapped message and flat buttons. Type 0 asks a question ("Yes" and
// "No"); any other type is a notice with one "Close" button. The caller runs
// exec() and reads the answer from isAccepted().
class CustomPopUpWidget : public QDialog
{
    Q_OBJECT

public:
    enum Type
    {
        Question = 0,
        Notice = 1,
    };

    // The message must be translated already; it is shown as plain text.
    CustomPopUpWidget(const QString& text, int type);
    ~CustomPopUpWidget() override;

    bool isAccepted() const { return m_accepted; }
    QString text() const { return m_text; }
    int type() const { return m_type; }

    // Modal, unless a test installed a MessagePresenter, which answers instead.
    int exec() override;

public slots:
    void noPushed();
    void yesPushed();
    void closePushed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();
    QPushButton* makeButton(const QString& caption, const QString& styleSheet, const char* slot);

    QString m_text;
    int m_type;
    bool m_accepted = false;
};
