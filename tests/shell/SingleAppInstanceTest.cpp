/*
 * Tests the program's application object by running the instance probe, and sometimes the program
 * itself, as child processes and checking the "name=value" lines they print. runProbe turns those
 * lines into a map and adds the exit code under "exit", so one lookup checks both setup and
 * whether the process was the first instance. The lock tests keep one probe holding the
 * single-instance lock with --hold, wait for its "holding=1" line, then start other processes
 * against it while it lives.
 */
#include "CaseNames.h"
#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using ParceloraTest::ChildProcess;
using ParceloraTest::readFile;
using ParceloraTest::TestEnvironment;
using ParceloraTest::writeFile;

namespace {

using Report = std::map<std::string, std::string>;

std::string probe()
{
    return TestEnvironment::binDir() + "/shell_instance_probe";
}

std::string program()
{
    return TestEnvironment::binDir() + "/parcelora";
}

// Splits at the first '=', so a value may contain '='; lines without one are dropped, and a
// repeated name keeps its last value. For example, "Exec=prog %U" gives "Exec" → "prog %U".
Report parse(const std::string& out)
{
    Report report;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return report;
}

// If the child gives no exit code, the test fails but the report is still returned with "exit" set
// to "none"; any line the child never printed is then missing, and at() on it throws.
Report runProbe(const std::vector<std::string>& args = {}, const ChildProcess::Env& env = {},
                const std::string& binary = probe(), const std::string& workDir = {})
{
    ChildProcess child(binary, args, env, workDir);
    const auto code = child.waitForExit();
    EXPECT_TRUE(code.has_value());
    Report report = parse(child.stdoutText());
    report["exit"] = code ? std::to_string(*code) : "none";
    return report;
}

// A copy of the probe in a folder of its own: no "font" folder beside it.
std::string probeCopy()
{
    const std::string folder = TestEnvironment::makeTempDir("probe");
    const std::string copy = folder + "/shell_instance_probe";
    fs::copy_file(probe(), copy);
    return copy;
}

// The smallest valid catalogue: the header and a language tag, no texts.
void writeCatalogue(const std::string& path, const std::string& language)
{
    // Fixed header bytes, one tag byte, three zero bytes and a length byte, then the tag itself;
    // "fr_FR" gives a length byte of 5.
    const unsigned char magic[] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                   0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    std::string bytes(reinterpret_cast<const char*>(magic), sizeof(magic));
    bytes += '\xa7';
    bytes += std::string("\0\0\0", 3) + static_cast<char>(language.size());
    bytes += language;
    writeFile(path, bytes);
}

// The probe prints this only once it holds the lock and has flushed its other lines.
bool isHoldingLine(const std::string& line)
{
    return line == "holding=1";
}

} // namespace

TEST(SingleAppInstance, SetsTheProgramsIdentityAndKeepsItsArguments)
{
    const Report report = runProbe({"--tray"});
    EXPECT_EQ(report.at("exit"), "0");
    EXPECT_EQ(report.at("first"), "1");
    EXPECT_EQ(report.at("organisation"), "Tolquin");
    EXPECT_EQ(report.at("application"), "Parcelora");
    EXPECT_EQ(report.at("version"), "3.5.17");
    // No platform arguments were slipped in, and the offscreen platform ran.
    EXPECT_EQ(report.at("arguments"), "--tray");

    // The sizes are compared as a set, so the order in which the icon lists them does not matter.
    std::set<std::string> sizes;
    std::istringstream list(report.at("icon"));
    for (std::string size; std::getline(list, size, ',');)
        sizes.insert(size);
    EXPECT_EQ(sizes, (std::set<std::string>{"16", "24", "32", "48", "64", "128", "256"}));
}

TEST(SingleAppInstance, LeavesTheSessionsEndToTheProgramsOwnAnswer)
{
    // Qt's fallback would close the windows itself after the answer.
    EXPECT_EQ(runProbe().at("fallbackSessions"), "0");
}

TEST(SingleAppInstance, TheInstalledDesktopEntryValidatesAndIsTheOneTheProgramNames)
{
    // Both components go into a fresh prefix, so only what this install writes is checked.
    const std::string prefix = TestEnvironment::makeTempDir("prefix");
    for (const char* component : {"program", "desktop"}) {
        const auto installed =
            ChildProcess::run(PARCELORA_CMAKE, {"--install", PARCELORA_BUILD_DIR, "--prefix",
                                                prefix, "--component", component});
        ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    }

    // The program names its entry, and the launcher progress goes out for it.
    const Report report = runProbe();
    const std::string entryName = report.at("desktopFile") + ".desktop";
    EXPECT_EQ(report.at("launcherUri"), "application://" + entryName);
    const std::string entry = prefix + "/share/applications/" + entryName;
    ASSERT_TRUE(fs::exists(entry)) << entry;
    const auto validated = ChildProcess::run("desktop-file-validate", {entry});
    EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    // Empty output is required, so warnings fail the test as well as errors.
    EXPECT_EQ(validated.out + validated.err, "");

    // The entry is read with the same parser; its "[Desktop Entry]" header has no '=' and is
    // skipped.
    const Report fields = parse(readFile(entry));
    // It starts the installed program and shows the icon the theme holds.
    ASSERT_EQ(fields.count("Exec"), 1u);
    // The program is the text before the first space, so "prog %U" checks for bin/prog.
    EXPECT_TRUE(
        fs::exists(prefix + "/bin/" + fields.at("Exec").substr(0, fields.at("Exec").find(' '))));
    ASSERT_EQ(fields.count("Icon"), 1u);
    const std::string theme = prefix + "/share/icons/hicolor/";
    for (const char* size : {"16", "24", "32", "48", "64", "128", "256"}) {
        const std::string icon = theme + size + "x" + size + "/apps/" + fields.at("Icon") + ".png";
        EXPECT_TRUE(fs::exists(icon)) << icon;
    }
    EXPECT_TRUE(fs::exists(theme + "scalable/apps/" + fields.at("Icon") + ".svg"));
}

struct LanguageCase
{
    const char* locale;
    const char* font;
    const char* translator;
};

class SingleAppInstanceLanguage : public ::testing::TestWithParam<LanguageCase>
{
};

TEST_P(SingleAppInstanceLanguage, PicksTheFontAndCatalogueOfTheSystemLanguage)
{
    // LC_ALL sets the system language for the probe. "default" is the same for every language, and
    // "translator" is "path:language" or empty when none is installed.
    const LanguageCase& c = GetParam();
    const Report report = runProbe({}, {{"LC_ALL", c.locale}});
    EXPECT_EQ(report.at("font"), c.font);
    EXPECT_EQ(report.at("default"), "Roboto");
    EXPECT_EQ(report.at("translator"), c.translator);
}

INSTANTIATE_TEST_SUITE_P(Table, SingleAppInstanceLanguage,
                         ::testing::Values(LanguageCase{"C.UTF-8", "Roboto", ""},
                                           LanguageCase{"en_US.UTF-8", "Roboto", ""},
                                           LanguageCase{"de_DE.UTF-8", "Roboto", ""},
                                           LanguageCase{"ko_KR.UTF-8", "NanumBarunGothic",
                                                        ":/resource/lang/lang_ko.qm:ko_KR"},
                                           LanguageCase{"ja_JP.UTF-8", "Noto Sans CJK JP",
                                                        ":/resource/lang/lang_ja.qm:ja_JP"}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             // Turns the locale into the case's name.
                             return ParceloraTest::caseName(info.param.locale);
                         });

// appFonts counts the font ids from 0 to 15 that have families.
TEST(SingleAppInstance, TheFontsOfAnotherLanguageWaitUntilTheyAreAskedFor)
{
    // Roboto's pair at once, the Korean and the Japanese pairs later.
    const Report english = runProbe({}, {{"LC_ALL", "en_US.UTF-8"}});
    // English: 2 fonts at start, 6 after loadRemainingFonts.
    EXPECT_EQ(english.at("appFonts"), "2");
    EXPECT_EQ(english.at("appFontsLater"), "6");
    const Report korean = runProbe({}, {{"LC_ALL", "ko_KR.UTF-8"}});
    // Korean: its own pair is loaded at start along with the default pair, giving 4.
    EXPECT_EQ(korean.at("appFonts"), "4");
    EXPECT_EQ(korean.at("appFontsLater"), "6");
}

TEST(SingleAppInstance, WithoutTheFontFilesTheDefaultFamilyIsEmpty)
{
    // The copy has no font folder, so no application font loads and the platform's font is used.
    const Report report = runProbe({}, {{"LC_ALL", "ko_KR.UTF-8"}}, probeCopy());
    EXPECT_EQ(report.at("exit"), "0");
    EXPECT_EQ(report.at("default"), "");
    EXPECT_NE(report.at("font"), "NanumBarunGothic");
    EXPECT_NE(report.at("font"), "Roboto");
}

TEST(SingleAppInstance, ACatalogueInTheWorkingDirectoryIsIgnored)
{
    const std::string workDir = TestEnvironment::makeTempDir("cwd");
    // The file claims "fr_FR", so any report of that tag would show it was loaded from the working
    // directory.
    writeCatalogue(workDir + "/lang_ko.qm", "fr_FR");
    const Report report = runProbe({}, {{"LC_ALL", "ko_KR.UTF-8"}}, probe(), workDir);
    EXPECT_EQ(report.at("translator"), ":/resource/lang/lang_ko.qm:ko_KR");
}

TEST(SingleAppInstance, ACatalogueBesideTheProgramReplacesTheBuiltInOne)
{
    const std::string copy = probeCopy();
    const std::string folder = fs::path(copy).parent_path().string();
    writeCatalogue(folder + "/lang_ja.qm", "fr_FR");
    const Report report = runProbe({}, {{"LC_ALL", "ja_JP.UTF-8"}}, copy);
    // The report gives the file beside the program with its own tag, not the built-in path.
    EXPECT_EQ(report.at("translator"), folder + "/lang_ja.qm:fr_FR");
    // A damaged one is not installed at all.
    writeFile(folder + "/lang_ja.qm", "not a catalogue");
    // A damaged file does not fall back to the built-in catalogue; no translator is installed.
    EXPECT_EQ(runProbe({}, {{"LC_ALL", "ja_JP.UTF-8"}}, copy).at("translator"), "");
}

TEST(SingleAppInstance, ASecondProcessSeesTheLockUntilTheHolderIsKilled)
{
    ChildProcess holder(probe(), {"--hold"});
    ASSERT_TRUE(holder.waitForLine(isHoldingLine));

    // The second process is not first and exits with 1.
    const Report second = runProbe();
    EXPECT_EQ(second.at("first"), "0");
    EXPECT_EQ(second.at("exit"), "1");

    // A crash leaves no lock behind.
    holder.signal(SIGKILL);
    ASSERT_TRUE(holder.waitForExit());
    const Report third = runProbe();
    EXPECT_EQ(third.at("first"), "1");
    EXPECT_EQ(third.at("exit"), "0");
}

TEST(SingleAppInstance, ALaterStartSaysWhetherTheHolderIsStartingOrClosing)
{
    // The holder takes no requests, like a program before its start is over
    // or on its way out: the program waits a while for it to end, then says
    // why it goes.
    const struct
    {
        std::vector<std::string> holderArgs;
        const char* said;
    } cases[] = {
        {{"--hold"}, "another instance is still starting"},
        {{"--hold", "--started"}, "another instance is still closing"},
    };
    // Each holder lives only for its iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // With --started the probe calls noteStarted before it holds; that is the only difference
        // between the two cases.
        ChildProcess holder(probe(), c.holderArgs);
        ASSERT_TRUE(holder.waitForLine(isHoldingLine));
        // The leading "::" is needed because the variable's own name is already in scope in its
        // initializer.
        ChildProcess program(::program(), {});
        // Polls the program's standard error until the expected reason appears or waitUntil gives
        // up.
        EXPECT_TRUE(ParceloraTest::waitUntil([&] {
            return program.stderrText().find(c.said) != std::string::npos;
        })) << program.stderrText();
    }
}

TEST(SingleAppInstance, EachUserHasALockOfTheirOwn)
{
    ChildProcess holder(probe(), {"--hold"});
    ASSERT_TRUE(holder.waitForLine(isHoldingLine));
    const std::string otherRuntime = TestEnvironment::makeTempDir("other-run");
    // A different XDG_RUNTIME_DIR makes the probe first again while the holder still runs.
    EXPECT_EQ(runProbe({}, {{"XDG_RUNTIME_DIR", otherRuntime}}).at("first"), "1");
}

TEST(SingleAppInstance, TheDelayDivisorComesFromTheEnvironment)
{
    // Anything that is not a positive number falls back to 1; "seven" and "0" both give 1.
    EXPECT_EQ(runProbe({}, {{"PARCELORA_TIME_DIVISOR", "7"}}).at("divisor"), "7");
    EXPECT_EQ(runProbe({}, {{"PARCELORA_TIME_DIVISOR", "seven"}}).at("divisor"), "1");
    EXPECT_EQ(runProbe({}, {{"PARCELORA_TIME_DIVISOR", "0"}}).at("divisor"), "1");
}

TEST(Parcelora, StartsCountsItsStartAndEnds)
{
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/Tolquin/Parcelora";
    // The service's addresses on a closed loopback port: nothing leaves the
    // machine.
    fs::create_directories(data + "/config");
    // Port 9 on loopback, so every service address points at a closed local port.
    const std::string closed = "http://127.0.0.1:9/";
    writeFile(data + "/config/config.ini",
              "[General]\nAPIURL=" + closed + "api/v1/\nPUSHURL=" + closed +
                  "push/v1/\nUPDATEURL=" + closed + "update\nANALYTICSURL=" + closed +
                  "a\nPINGURL=" + closed + "p\nDESKDISCOVERFLAG=false\n");
    // The program is taken to be up once this path exists.
    const std::string showServer = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/parcelorashowOn";
    // Two runs so that RUNCOUNT must reach 2.
    for (int run = 1; run <= 2; ++run) {
        ChildProcess child(program(), {}, {{"QT_QPA_PLATFORM", "offscreen"}});
        // It runs until the session ends it; its show server tells it is up.
        EXPECT_TRUE(ParceloraTest::waitUntil([&] { return fs::exists(showServer); }));
        // SIGTERM ends it the way the session would, and the exit code must be 0.
        child.signal(SIGTERM);
        EXPECT_EQ(child.waitForExit(), 0) << child.stderrText();
    }
    const std::string config = readFile(data + "/config/config.ini");
    EXPECT_NE(config.find("RUNCOUNT=2"), std::string::npos) << config;
    EXPECT_NE(config.find("FIRSTSTARTEDFLAG=true"), std::string::npos) << config;
    // One line per value: name, type and data separated by tabs.
    EXPECT_EQ(readFile(std::string(std::getenv("PARCELORA_REGISTRY_ROOT")) +
                       "/HKEY_CURRENT_USER/SOFTWARE/Tolquin/Parcelora/.values"),
              "datapath\tREG_SZ\t" + data + "/devinfo\n");
    // FILELOG is off unless someone turns it on.
    EXPECT_FALSE(fs::exists(data + "/log"));
}
