// The module's exported functions: class objects, the object count that keeps
// the module loaded, and the registration under HKEY_CLASSES_ROOT.
#include "ComPtr.h"
#include "ExtensionHost.h"
#include "TestEnvironment.h"
#include "compat/ClassObject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace ShellCompat;
using namespace ShellExtTest;
using ParceloraTest::readFile;
using ParceloraTest::TestEnvironment;
using ParceloraTest::writeFile;

namespace {

// The textual form of ExtensionClsid, used as the key names.
const char* const ClsidText = "{6A9DFB8F-AA45-4B16-A548-5AABF4CF50F5}";

class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own registry store; the host is already loaded when the variable is
        // set, so registration must read it at call time.
        m_registry = TestEnvironment::makeTempDir("registry");
        ::setenv("PARCELORA_REGISTRY_ROOT", m_registry.c_str(), 1);
        m_classes = m_registry + "/HKEY_CLASSES_ROOT";
        m_classKey = m_classes + "/CLSID/" + ClsidText;
        m_handlerKey = m_classes + "/AllFileSystemObjects/shellex/ContextMenuHandlers/" + ClsidText;
    }

    // ResultOk here means every object and lock a test took was released again.
    void TearDown() override { EXPECT_EQ(m_host.canUnloadNow(), ResultOk) << "objects leaked"; }

    ComPtr<ClassObject> factory()
    {
        ComPtr<ClassObject> object;
        EXPECT_EQ(m_host.getClassObject(ExtensionClsid, IidClassObject, object.out()), ResultOk);
        return object;
    }

    // Only permission bits are kept; 0 stands for a path that stat cannot reach.
    static mode_t modeOf(const std::string& path)
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    ExtensionHost m_host;
    std::string m_registry;
    std::string m_classes;
    std::string m_classKey;
    std::string m_handlerKey;
};

TEST_F(ModuleTest, ServesOnlyItsOwnClass)
{
    Guid other = ExtensionClsid;
    // Flipping the lowest bit of the last byte makes a class id that differs only slightly.
    other.data4[7] ^= 1;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_host.getClassObject(other, IidClassObject, &object), ResultClassNotAvailable);
    EXPECT_EQ(m_host.canUnloadNow(), ResultOk);

    ComPtr<Unknown> unknown;
    EXPECT_EQ(m_host.getClassObject(ExtensionClsid, IidUnknown, unknown.out()), ResultOk);
    ComPtr<Unknown> wrong;
    // The class object itself lacks the extension interface, and the out pointer stays empty.
    EXPECT_EQ(m_host.getClassObject(ExtensionClsid, IidShellExtInit, wrong.out()),
              ResultNoInterface);
    EXPECT_FALSE(wrong);
    // unknown still holds the class object served as IidUnknown, so the module must stay.
    EXPECT_EQ(m_host.canUnloadNow(), ResultFalse) << "the factory asked for as unknown lives";
}

TEST_F(ModuleTest, ClassObjectMakesExtensionsWithoutAggregation)
{
    ComPtr<ClassObject> classObject = factory();
    ASSERT_TRUE(classObject);

    // Any non-null outer object is an aggregation request, which is refused.
    Unknown* outer = classObject.get();
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(classObject->CreateInstance(outer, IidShellExtInit, &object), ResultNoAggregation);

    // An interface the extension lacks frees the new object at once.
    ComPtr<Unknown> none;
    // The extension does not implement IidDataObject.
    EXPECT_EQ(classObject->CreateInstance(nullptr, IidDataObject, none.out()), ResultNoInterface);
    EXPECT_FALSE(none);

    ComPtr<ContextMenu> menu;
    EXPECT_EQ(classObject->CreateInstance(nullptr, IidContextMenu, menu.out()), ResultOk);
    EXPECT_TRUE(menu);
}

TEST_F(ModuleTest, ExtensionInterfacesAreOneObject)
{
    ComPtr<ShellExtInit> init = m_host.createExtension();
    ComPtr<ContextMenu> menu = ExtensionHost::contextMenuOf(init.get());
    ComPtr<Unknown> viaInit;
    ComPtr<Unknown> viaMenu;
    ASSERT_EQ(init->QueryInterface(IidUnknown, viaInit.out()), ResultOk);
    ASSERT_EQ(menu->QueryInterface(IidUnknown, viaMenu.out()), ResultOk);
    EXPECT_EQ(viaInit.get(), viaMenu.get());
    ComPtr<ShellExtInit> back;
    ASSERT_EQ(menu->QueryInterface(IidShellExtInit, back.out()), ResultOk);
    EXPECT_EQ(back.get(), init.get());
    ComPtr<Unknown> none;
    EXPECT_EQ(init->QueryInterface(IidClassObject, none.out()), ResultNoInterface);

    // init, menu, viaInit, viaMenu and back each hold one reference.
    EXPECT_EQ(init->AddRef(), 6u);
    // Release balances the AddRef, answering 5 again.
    EXPECT_EQ(init->Release(), 5u);
}

TEST_F(ModuleTest, ModuleStaysWhileObjectsOrLocksLive)
{
    ComPtr<ShellExtInit> extension = m_host.createExtension();
    ComPtr<ClassObject> classObject = factory();
    // The lock keeps the module loaded even after the class object that took it is gone.
    ASSERT_EQ(classObject->LockServer(true), ResultOk);
    classObject.reset();
    EXPECT_EQ(m_host.canUnloadNow(), ResultFalse);

    extension.reset();
    EXPECT_EQ(m_host.canUnloadNow(), ResultFalse) << "the lock still holds";

    classObject = factory();
    // Unlocking through a second class object; that object alone keeps the module until it is
    // released.
    ASSERT_EQ(classObject->LockServer(false), ResultOk);
    EXPECT_EQ(m_host.canUnloadNow(), ResultFalse) << "the class object still lives";
    classObject.reset();
    EXPECT_EQ(m_host.canUnloadNow(), ResultOk);
}

TEST_F(ModuleTest, RegistrationWritesTheClassAndHandlerKeys)
{
    ASSERT_EQ(m_host.registerServer(), ResultOk);
    // A second registration must leave the same contents as the first.
    ASSERT_EQ(m_host.registerServer(), ResultOk) << "registering again changes nothing";

    // The registered module path is the canonical one, with links and relative parts resolved.
    std::string modulePath = fs::canonical(ExtensionHost::libraryPath()).string();
    // Each ".values" line is name, type and data separated by tabs; an empty name is the key's
    // default value.
    EXPECT_EQ(readFile(m_classKey + "/.values"),
              "\tREG_SZ\tzuvo_context_handler.FileContextMenuExt Class\n");
    EXPECT_EQ(readFile(m_classKey + "/InprocServer32/.values"),
              "\tREG_SZ\t" + modulePath + "\nThreadingModel\tREG_SZ\tApartment\n");
    EXPECT_EQ(readFile(m_handlerKey + "/.values"), "\tREG_SZ\tParcelora\n");
    // Key folders are created 0700 and value files 0600.
    EXPECT_EQ(modeOf(m_classKey), 0700u);
    EXPECT_EQ(modeOf(m_classKey + "/InprocServer32/.values"), 0600u);
    for (const auto& entry : fs::recursive_directory_iterator(m_registry))
        EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
}

TEST_F(ModuleTest, RegistrationUsesKeysThatDifferOnlyInCase)
{
    // An existing key spelled "clsid" must be reused, not doubled by "CLSID", and its own value
    // kept.
    fs::create_directories(m_classes + "/clsid");
    writeFile(m_classes + "/clsid/.values", "\tREG_SZ\tkept\n");
    ASSERT_EQ(m_host.registerServer(), ResultOk);
    EXPECT_FALSE(fs::exists(m_classes + "/CLSID"));
    EXPECT_TRUE(fs::exists(m_classes + "/clsid/" + ClsidText + "/InprocServer32/.values"));
    EXPECT_EQ(readFile(m_classes + "/clsid/.values"), "\tREG_SZ\tkept\n");

    // Unregistration removes only this class's subtree under the lower-case key.
    ASSERT_EQ(m_host.unregisterServer(), ResultOk);
    EXPECT_FALSE(fs::exists(m_classes + "/clsid/" + ClsidText));
    EXPECT_TRUE(fs::exists(m_classes + "/clsid/.values"));
}

TEST_F(ModuleTest, UnregistrationRemovesBothKeyTrees)
{
    // A sibling class key must survive unregistration.
    fs::create_directories(m_classes + "/CLSID/{00000000-0000-0000-0000-000000000001}");
    ASSERT_EQ(m_host.registerServer(), ResultOk);
    ASSERT_EQ(m_host.unregisterServer(), ResultOk);
    EXPECT_FALSE(fs::exists(m_classKey));
    EXPECT_FALSE(fs::exists(m_handlerKey));
    EXPECT_TRUE(fs::exists(m_classes + "/CLSID/{00000000-0000-0000-0000-000000000001}"));
    // Only the handler's own key goes; its parent keys remain.
    EXPECT_TRUE(fs::exists(m_classes + "/AllFileSystemObjects/shellex/ContextMenuHandlers"));
}

TEST_F(ModuleTest, UnregistrationStopsAtTheFirstMissingKey)
{
    const HResult fileNotFound = toResult(0x80070002u);
    // With nothing registered, the first key is already missing.
    EXPECT_EQ(m_host.unregisterServer(), fileNotFound) << "nothing registered";

    // A partial registration: the class key is gone, the handler key is not.
    ASSERT_EQ(m_host.registerServer(), ResultOk);
    // The class key missing, unregistration stops there and leaves the handler key untouched.
    fs::remove_all(m_classKey);
    EXPECT_EQ(m_host.unregisterServer(), fileNotFound);
    EXPECT_EQ(readFile(m_handlerKey + "/.values"), "\tREG_SZ\tParcelora\n");

    // The class key back, the handler key gone: the class key is removed first.
    ASSERT_EQ(m_host.registerServer(), ResultOk);
    // The class key is removed before the missing handler key is reported, so it is gone despite
    // the error.
    fs::remove_all(m_handlerKey);
    EXPECT_EQ(m_host.unregisterServer(), fileNotFound);
    EXPECT_FALSE(fs::exists(m_classKey));
}

TEST_F(ModuleTest, RegistrationReportsAStoreItCannotWrite)
{
    // The store root lies under a regular file, so none of its folders can be created.
    std::string blocker = TestEnvironment::makeTempDir("blocked") + "/file";
    writeFile(blocker, "not a folder");
    ::setenv("PARCELORA_REGISTRY_ROOT", (blocker + "/registry").c_str(), 1);
    HResult result = m_host.registerServer();
    // std::hex prints a failing result in hexadecimal, matching the expected code's form.
    EXPECT_EQ(result, toResult(0x80070003u)) << std::hex << result;
}

} // namespace
