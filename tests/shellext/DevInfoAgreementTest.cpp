// The device-info cache as it travels: the main program's writer fills the
// folder that its settings name in the registry store, and the extension,
// loaded the way a file manager loads it, builds its menu from what it finds
// there. The two sides share no code; only a test may link both.
#include "DevInfoFixture.h"
#include "DevInfoWriter.h"
#include "ExtensionHost.h"
#include "GlobalConfig.h"
#include "ShellTestSupport.h"
#include "TestDataObject.h"
#include "compat/Menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ShellCompat;
using namespace ShellExtTest;
using ::testing::ElementsAreArray;

namespace {

constexpr std::uint32_t FirstId = 100;

// The menu the extension adds for a selected file.
std::vector<std::string> extensionMenu()
{
    ExtensionHost host;
    ComPtr<ShellExtInit> extension = host.createExtension();
    auto data = TestDataObject::create({"/home/ana/a.txt"});
    EXPECT_EQ(extension->Initialize(nullptr, data.get(), nullptr), ResultOk);
    ComPtr<ContextMenu> contextMenu = ExtensionHost::contextMenuOf(extension.get());
    auto menu = createPopupMenu();
    contextMenu->QueryContextMenu(menu.get(), 0, FirstId, FirstId + 99, 0);
    return describeMenu(*menu);
}

TEST(DevInfoAgreementTest, TheExtensionOffersTheDevicesTheProgramWrote)
{
    ShellTest::DevInfoFixture cache;
    GlobalConfig::instance()->setDevId("own");
    const QStringList names = {
        QString::fromUtf8("\xEA\xB9\x80\xEC\x9D\x98 \xED\x8F\xB0"),  // Korean
        QString::fromUtf8("\xE7\x94\xB0\xE4\xB8\xAD\xE3\x81\xAEPC"), // Japanese
        QStringLiteral("Desk, upstairs"),
        QStringLiteral("Line\r\nbreak"),
        QString(200, QLatin1Char('n')),
    };
    QStringList ids = {"own"};
    for (int i = 1; i <= 27; ++i) {
        const QString id = QStringLiteral("dev-%1").arg(i);
        cache.addDevice(id,
                        i <= names.size() ? names.at(i - 1) : QStringLiteral("Device %1").arg(i));
        ids << id;
    }
    // Ids the extension refuses keep their places empty.
    cache.addDevice("a b", "Blank");
    ids.insert(8, "a b");
    cache.addDevice("../up", "Up");
    ids.insert(9, "../up");

    DevInfoWriter::instance()->init();
    DevInfoWriter::instance()->update(ids);

    std::vector<std::string> expected = {
        "---",
        "[100] Share with Parcelora",
        "[101] \xEA\xB9\x80\xEC\x9D\x98 \xED\x8F\xB0\r +bitmap",
        "[102] \xE7\x94\xB0\xE4\xB8\xAD\xE3\x81\xAEPC\r +bitmap",
        "[103] Desk, upstairs\r +bitmap",
        "[104] Line  break\r +bitmap",
        "[105] " + std::string(126, 'n') + "\r +bitmap",
    };
    // "More..": places 6 to 25 of the list without the own device; two of
    // them are the refused ids. Submenu items carry their icons as check
    // marks.
    std::uint32_t id = 106;
    std::vector<std::string> more;
    for (int i = 6; i <= 23; ++i)
        more.push_back("  [" + std::to_string(id++) + "] Device " + std::to_string(i) +
                       "\r +checkmarks");
    expected.push_back("[" + std::to_string(id) + "] More.. >");
    expected.insert(expected.end(), more.begin(), more.end());
    expected.push_back("---");
    EXPECT_THAT(extensionMenu(), ElementsAreArray(expected));

    // Switched off in the settings, the menu offers nothing.
    DevInfoWriter::instance()->setEnabled(false);
    EXPECT_TRUE(extensionMenu().empty());
}

} // namespace
