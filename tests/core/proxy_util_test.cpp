/*
 * Tests the parts of proxy detection that need no network: Chrome::Url splitting,
 * WindowsProxyUtil's bypass list and wildcard matching, proxyString's credential escaping, and
 * detect's choice between automatic discovery and static settings. FakeSettings stands in for the
 * ProxySettings source and records each discovery call, so tests can check when discovery was
 * tried. The environment tests set proxy variables in the process and rely on TearDown to unset
 * them and clear the current settings. With no injected source, a default-constructed
 * WindowsProxyUtil reads the environment.
 */
#include "velkaro/rest/ChromeUrl.h"
#include "velkaro/rest/EnvironmentProxySettings.h"
#include "velkaro/rest/WindowsProxyUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Velkaro;

namespace {

// Settings as a test wants them, including an automatic discovery result.
class FakeSettings : public ProxySettings
{
public:
    // When false, userConfig still copies config but reports failure, which detect treats as
    // unreadable settings.
    bool readable = true;
    ProxyConfig config;
    bool discoveryWorks = false;
    ProxyLookup discovered;
    // These are mutable because discover is const; they keep the last URL and script asked for and
    // the number of discovery calls.
    mutable std::string askedUrl;
    mutable std::string askedScript;
    mutable int discoveries = 0;

    bool userConfig(ProxyConfig& out) const override
    {
        out = config;
        return readable;
    }
    bool discover(const std::string& url, const std::string& script,
                  ProxyLookup& result) const override
    {
        ++discoveries;
        askedUrl = url;
        askedScript = script;
        // result is written only when discovery works, so a failed discovery leaves the caller's
        // lookup as it was.
        if (discoveryWorks)
            result = discovered;
        return discoveryWorks;
    }
};

struct UrlCase
{
    std::string text;
    bool secure;
    unsigned port;
    std::string host;
    std::string path;
    std::string query;
};

TEST(ProxyUrl, SplitsHttpAndHttpsUrls)
{
    // Scheme matching ignores case. https defaults to port 443 and http to 80, the path defaults
    // to "/", and the query keeps its '?'. Any other scheme, or none, leaves the host empty with
    // the defaults: not secure, port 80, path "/".
    const UrlCase cases[] = {
        {"http://Host.example:8080/a/b?x=1&y", false, 8080, "Host.example", "/a/b", "?x=1&y"},
        {"HTTPS://example.com", true, 443, "example.com", "/", ""},
        {"Http://example.com/", false, 80, "example.com", "/", ""},
        {"https://h:8443/?q", true, 8443, "h", "/", "?q"},
        {"ftp://example.com/file", false, 80, "", "/", ""},
        {"example.com/path", false, 80, "", "/", ""},
        {"", false, 80, "", "/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Chrome::Url url(c.text);
        EXPECT_EQ(url.secure(), c.secure);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.host(), c.host);
        EXPECT_EQ(url.path(), c.path);
        EXPECT_EQ(url.query(), c.query);
    }
}

TEST(ProxyUrl, WideTextIsConvertedFromUnicode)
{
    // Wide input is converted to UTF-8, so ü becomes the two bytes C3 BC and each accented letter
    // in the path takes two bytes.
    Chrome::Url url(std::wstring(L"https://b\u00fccher.example/d\u00e9j\u00e0"));
    EXPECT_TRUE(url.secure());
    EXPECT_EQ(url.host(), "b\xc3\xbc"
                          "cher.example");
    EXPECT_EQ(url.path(), "/d\xc3\xa9j\xc3\xa0");
}

struct BypassCase
{
    std::string list;
    std::string url;
    bool bypassed;
};

TEST(ProxyBypass, MatchesHostsDomainsRangesAndPorts)
{
    const BypassCase cases[] = {
        // IPv4 ranges match numeric hosts only.
        {"10.0.0.0/8", "http://10.1.2.3/", true},
        {"10.0.0.0/8", "http://11.1.2.3/", false},
        {"10.0.0.0/8", "http://ten.example/", false},
        {"192.168.1.5", "http://192.168.1.5/", true},
        {"192.168.1.5", "http://192.168.1.6/", false},
        {"192.168.1.0/24", "http://192.168.1.200:81/x", true},
        {"192.168.1.0/33", "http://192.168.1.0/", true},
        {"192.168.1.0/33", "http://192.168.1.1/", false},
        {"0.0.0.0/0", "http://203.0.113.9/", true},
        {"0.0.0.0/0", "http://named.example/", false},
        {"127.0.0.1/-4", "http://8.8.8.8/", true},
        // A leading dot is a domain suffix, not the domain itself.
        {".example.com", "http://www.example.com/", true},
        {".example.com", "http://a.b.EXAMPLE.com/", true},
        {".example.com", "http://example.com/", false},
        {".example.com", "http://badexample.com/", false},
        // Ports: the entry's port must equal the URL's (default included).
        {".example.com:443", "https://www.example.com/", true},
        {".example.com:443", "http://www.example.com/", false},
        {"host.example:8080", "http://host.example:8080/", true},
        {"host.example:8080", "http://host.example/", false},
        {"10.0.0.0/8:8080", "http://10.0.0.1:8080/", true},
        // Wildcard patterns against the whole host, case-insensitively.
        {"*.corp.example", "http://intranet.corp.example/", true},
        {"*.corp.example", "http://corp.example/", false},
        {"intra*", "http://INTRAnet/", true},
        {"*net", "http://intranet/", true},
        {"i*x*t", "http://intranet/", false},
        {"i*r*t", "http://intranet/", true},
        {"localhost", "http://LocalHost:99/", true},
        {"localhost", "http://localhost.example/", false},
        // Host names without a dot.
        {"<local>", "http://printer/", true},
        {"<local>", "http://printer.lan/", false},
        {"<local>", "http://10.0.0.1/", false},
        // List handling: separators, blanks, empty and over-long entries.
        {"  ; foo.example ;  bar.example  ", "http://bar.example/", true},
        {"foo.example;;", "http://other.example/", false},
        {";", "http://other.example/", false},
        {std::string(256, 'a') + ";b.example", "http://b.example/", true},
        {std::string(256, 'a'), "http://" + std::string(256, 'a') + "/", false},
        // A URL that does not split has no host; only "*" matches it.
        {"*", "ftp://example.com/", true},
        {"example.com", "ftp://example.com/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + " <- " + c.url);
        // The separator is passed in by the caller; every case here uses ';'.
        EXPECT_EQ(WindowsProxyUtil::isBypassed(Chrome::Url(c.url), c.list, ';'), c.bypassed);
    }
}

// Matching ignores case, and the pattern must cover the whole text. '*' matches any run of
// characters, including none, and a repeated star acts as one. The empty pattern matches only
// empty text, and "a*c" matches itself because the star spans the literal '*'.
TEST(ProxyBypass, WildcardMatchTable)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "abc", true},
        {"ABC", "abc", true},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"abc", "*", true},
        {"", "*", true},
        {"", "", true},
        {"abc", "", false},
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "*b", false},
        {"abcbd", "a*b*d", true},
        {"aXbYc", "a*b*c", true},
        {"abc", "a**c", true},
        {"a*c", "a*c", true},
        {"mississippi", "m*ss*pi", true},
        {"mississippi", "m*ss*x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(WindowsProxyUtil::wildcardMatch(c.text, c.pattern), c.match);
    }
}

TEST(ProxyString, CredentialsAreEscapedAndNeedBothParts)
{
    auto settings = std::make_shared<FakeSettings>();
    settings->config.httpProxy = "proxy.example:3128";
    WindowsProxyUtil util(settings);
    // detect has to succeed first so that proxyString has a proxy to add credentials to.
    ASSERT_TRUE(util.detect("http://site.example/"));

    EXPECT_EQ(util.proxyString("user", "secret"), "user:secret@proxy.example:3128");
    EXPECT_EQ(util.proxyString("we@rd", "p:ss@w0rd"), "we%40rd:p%3Ass%40w0rd@proxy.example:3128");
    EXPECT_EQ(util.proxyString("dom\\user", "100%/sure "),
              "dom%5Cuser:100%25%2Fsure%20@proxy.example:3128");
    EXPECT_EQ(util.proxyString("user", ""), "proxy.example:3128");
    EXPECT_EQ(util.proxyString("", "secret"), "proxy.example:3128");
    EXPECT_EQ(util.proxyString(nullptr, nullptr), "proxy.example:3128");

    // When the proxy has a scheme and a trailing slash, the credentials go after the scheme and
    // the rest stays as it was.
    settings->config.httpProxy = "http://proxy.example:3128/";
    ASSERT_TRUE(util.detect("http://site.example/"));
    EXPECT_EQ(util.proxyString("u", "p"), "http://u:p@proxy.example:3128/");
}

// With no automatic settings, discover is never called; the bypass list is checked against the
// URL, and the scheme picks httpProxy or httpsProxy.
TEST(ProxyDetect, StaticProxyHonoursTheBypassList)
{
    auto settings = std::make_shared<FakeSettings>();
    settings->config.httpProxy = "proxy.example:3128";
    settings->config.httpsProxy = "secure-proxy.example:3129";
    settings->config.bypass = "10.0.0.0/8;*.local.example";

    WindowsProxyUtil util(settings);
    EXPECT_FALSE(util.detect("http://10.1.2.3/file"));
    // A bypassed URL leaves proxy empty, but bypass() still reports the list.
    EXPECT_EQ(util.proxy(), "");
    EXPECT_EQ(util.bypass(), "10.0.0.0/8;*.local.example");

    EXPECT_TRUE(util.detect("http://named.example/file"));
    EXPECT_EQ(util.proxy(), "proxy.example:3128");
    EXPECT_TRUE(util.detect("https://named.example/file"));
    EXPECT_EQ(util.proxy(), "secure-proxy.example:3129");
    EXPECT_FALSE(util.detect("https://nas.local.example/file"));
    EXPECT_EQ(settings->discoveries, 0);

    // An https URL with no https proxy gets none; httpProxy is not used in its place.
    settings->config.httpsProxy.clear();
    EXPECT_FALSE(util.detect("https://named.example/"));
}

TEST(ProxyDetect, AutomaticDiscoveryWinsAndSkipsTheBypassTest)
{
    auto settings = std::make_shared<FakeSettings>();
    settings->config.autoConfigUrl = "http://wpad.example/proxy.pac";
    settings->config.httpProxy = "static.example:1";
    settings->config.bypass = "*";
    settings->discoveryWorks = true;
    settings->discovered = {"pac-proxy.example:8080", "10.0.0.0/8"};

    WindowsProxyUtil util(settings);
    EXPECT_TRUE(util.detect("http://10.1.2.3/"));
    EXPECT_EQ(util.proxy(), "pac-proxy.example:8080");
    EXPECT_EQ(util.bypass(), "10.0.0.0/8");
    EXPECT_EQ(settings->askedUrl, "http://10.1.2.3/");
    EXPECT_EQ(settings->askedScript, "http://wpad.example/proxy.pac");

    // A script that says "direct" gives no proxy.
    settings->discovered = {"", ""};
    EXPECT_FALSE(util.detect("http://10.1.2.3/"));
}

// autoDetect asks discovery with an empty script; when it fails, the static settings apply, bypass
// list included. Every detect call tries discovery again, so two calls make two discoveries.
TEST(ProxyDetect, FailedDiscoveryFallsBackToTheStaticSettings)
{
    auto settings = std::make_shared<FakeSettings>();
    settings->config.autoDetect = true;
    settings->config.httpProxy = "static.example:3128";
    settings->config.bypass = "*.example";
    WindowsProxyUtil util(settings);

    EXPECT_TRUE(util.detect("http://10.0.0.1/"));
    EXPECT_EQ(util.proxy(), "static.example:3128");
    EXPECT_EQ(settings->askedScript, "");
    EXPECT_FALSE(util.detect("http://a.example/"));
    EXPECT_EQ(settings->discoveries, 2);

    // Unreadable settings also ask for discovery; without it there is none.
    settings->readable = false;
    EXPECT_FALSE(util.detect("http://10.0.0.1/"));
    EXPECT_EQ(settings->discoveries, 3);
    settings->discoveryWorks = true;
    settings->discovered = {"found.example:1", ""};
    // Once discovery works, its proxy is used even though the settings are still unreadable.
    EXPECT_TRUE(util.detect("http://10.0.0.1/"));
    EXPECT_EQ(util.proxy(), "found.example:1");
}

// Both lower- and upper-case proxy variables are removed, since the tests below set both
// spellings.
class EnvironmentProxy : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const char* name :
             {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"})
            ::unsetenv(name);
        ProxySettings::setCurrent(nullptr);
    }
};

// bypassFromNoProxy trims blanks, drops empty entries and joins the rest with ';'. A plain name
// such as localhost also gains a '.'-prefixed suffix entry so subdomains match; addresses, ranges,
// host:port entries and '*' pass through unchanged.
TEST_F(EnvironmentProxy, NoProxyBecomesAnEquivalentBypassList)
{
    const struct
    {
        const char* noProxy;
        const char* bypass;
    } cases[] = {
        {"", ""},
        {"example.com", "example.com;.example.com"},
        {".example.com", "example.com;.example.com"},
        {" localhost , 127.0.0.1,10.0.0.0/8 ,,host:8080,*",
         "localhost;.localhost;127.0.0.1;10.0.0.0/8;host:8080;*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noProxy);
        EXPECT_EQ(EnvironmentProxySettings::bypassFromNoProxy(c.noProxy), c.bypass);
    }
}

TEST_F(EnvironmentProxy, DetectReadsTheProcessEnvironment)
{
    ::setenv("http_proxy", "http://env-proxy.example:3128", 1);
    ::setenv("HTTPS_PROXY", "env-secure.example:3129", 1);
    ::setenv("no_proxy", "internal.example,192.168.0.0/16", 1);

    // With no current settings the util reads the environment: lower-case http_proxy and
    // upper-case HTTPS_PROXY both count, and the proxy text keeps its scheme.
    WindowsProxyUtil util;
    EXPECT_TRUE(util.detect("http://www.example.org/"));
    EXPECT_EQ(util.proxy(), "http://env-proxy.example:3128");
    EXPECT_TRUE(util.detect("https://www.example.org/"));
    EXPECT_EQ(util.proxy(), "env-secure.example:3129");
    EXPECT_FALSE(util.detect("http://internal.example/"));
    EXPECT_FALSE(util.detect("http://files.internal.example/"));
    EXPECT_FALSE(util.detect("http://192.168.4.4:8080/"));

    ::unsetenv("http_proxy");
    // Once http_proxy is gone, http URLs get no proxy.
    EXPECT_FALSE(util.detect("http://www.example.org/"));
}

TEST_F(EnvironmentProxy, AnInjectedSourceReplacesTheEnvironment)
{
    ::setenv("http_proxy", "env-proxy.example:1", 1);
    auto settings = std::make_shared<FakeSettings>();
    settings->config.httpProxy = "injected.example:2";
    // An installed source takes precedence over http_proxy; after it is cleared, a newly built
    // util reads the environment again.
    ProxySettings::setCurrent(settings);
    WindowsProxyUtil util;
    EXPECT_TRUE(util.detect("http://www.example.org/"));
    EXPECT_EQ(util.proxy(), "injected.example:2");

    ProxySettings::setCurrent(nullptr);
    WindowsProxyUtil fromEnvironment;
    EXPECT_TRUE(fromEnvironment.detect("http://www.example.org/"));
    EXPECT_EQ(fromEnvironment.proxy(), "env-proxy.example:1");
}

} // namespace
