#pragma once

#include <QUrl>
#include <QWidget>

class CustomButton;

// The "Information" page of the settings dialog: the version, the manual
// update check and the buttons that open the product's pages in the web
// browser. It stores nothing.
class SettingAboutWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SettingAboutWidget(QWidget* parent);
    ~SettingAboutWidget() override;

public slots:
    void updatePushed();
    void clickTerms();
    void FAQPushed();
    void feedbackPushed();
    void officialPushed();
    void getGooglePushed();
    void getFaceBookPushed();
    void getTwitterPushed();
    void getYoutubePushed();
    void windowsPushed();
    void appStorePushed();
    void googlePushed();
    void twitterPushed();
    void faceBookPushed();
    void googlePlayPushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A picture button of the page, connected to one of its slots.
    CustomButton* pictureButton(const char* normal, const char* hover, const char* name,
                                const char* slot);
    static void open(const QUrl& url);
};
