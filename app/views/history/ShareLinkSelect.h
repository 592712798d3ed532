#pragma once

#include <QString>
#include <QWidget>

class CustomButton;

// The panel that slides in over a share-link entry and offers to post its
// link on a social network; each choice opens the network's share page in
// the browser.
class ShareLinkSelect : public QWidget
{
    Q_OBJECT

public:
    static constexpr int FullWidth = 293;
    static constexpr int LeftX = 14;
    static constexpr int RightX = 307;
    static constexpr int Top = 8;
    static constexpr int PanelHeight = 148;
    static constexpr int SlideStep = 20;

    // parent: the entry.
    explicit ShareLinkSelect(QWidget* parent);
    ~ShareLinkSelect() override;

    void setLink(const QString& link);
    QString link() const { return m_link; }
    void slideIn();
    void slideOut();

    CustomButton* facebookButton() const { return m_facebook; }
    CustomButton* twitterButton() const { return m_twitter; }
    CustomButton* googleButton() const { return m_google; }
    CustomButton* closeButton() const { return m_close; }

public slots:
    void hidePushed();
    void faceBookPushed();
    void twitterPushed();
    void googlePushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();
    void step(int width, int x);
    void openShare(int network);

    QString m_link;
    CustomButton* m_close = nullptr;
    CustomButton* m_facebook = nullptr;
    CustomButton* m_twitter = nullptr;
    CustomButton* m_google = nullptr;
};
