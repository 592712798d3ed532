#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class CustomButton;
class CustomLoadingLabel;
class QLabel;
class QLineEdit;
class Receiver;

// The "Input Key" dialog: the user types the key that another device or a
// share link gave them, and the receive starts. A waiting animation shows
// until the transfer begins (the dialog closes) or fails (the error shows
// under the field). A link-sharing key needs the partner's terms accepted
// once before its download starts.
class ReceiveWidget : public QDialog
{
    Q_OBJECT

public:
    explicit ReceiveWidget(QWidget* parent);
    ~ReceiveWidget() override;

    QLineEdit* keyEdit() const { return m_keyEdit; }
    CustomButton* pushKeyButton() const { return m_pushKeyButton; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* checkingLabel() const { return m_checkingLabel; }
    CustomLoadingLabel* loadingLabel() const { return m_loadingLabel; }
    QString termsText() const { return m_termsText; }

public slots:
    void enterPushed();
    void error(const QString& text);
    void beginTrans();
    void endTrans();
    void textChanged(const QString& text);
    void recvSigClose();
    void slotLinkSharing(const QString& url);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();
    void setBusy(bool busy);
    void setChecking(bool checking);
    void startReceive(const QString& key);

    QLabel* m_errorLabel = nullptr;
    QLabel* m_checkingLabel = nullptr;
    QLineEdit* m_keyEdit = nullptr;
    CustomLoadingLabel* m_loadingLabel = nullptr;
    CustomButton* m_pushKeyButton = nullptr;
    QString m_termsText;
    QPointer<Receiver> m_receiver;
};
