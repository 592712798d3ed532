/*
 * Runs real HTTP transfers through a tinyproxy and an nginx test peer. They check the proxy step
 * that applyProxy adds to a libcurl handle and how ServerInfo reports a proxy's refusal. Each test
 * installs a StaticSettings as the process-wide ProxySettings, so detection sees only that proxy
 * and bypass list. TearDown clears it along with http_proxy, so later tests start from the default
 * source. fetchThroughProxyStep drives a bare easy handle, while the ServerInfo cases go through
 * the library's own request path for plain and https addresses.
 */
#include "transport_TestPeers.h"

#include "TestEnvironment.h"

#include "velkaro/rest/ProxySettings.h"
#include "velkaro/rest/ProxyStep.h"
#include "velkaro/rest/ServerInfo.h"
#include "velkaro/rest/TlsSettings.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Velkaro;
using namespace TransportTest;
using ParceloraTest::TestEnvironment;

namespace {

// A proxy source with one proxy for both http and https and an optional bypass list. discover
// always fails, so detection falls back to these values.
class StaticSettings : public ProxySettings
{
public:
    explicit StaticSettings(std::string proxy, std::string bypass = {})
    {
        m_config.httpProxy = m_config.httpsProxy = std::move(proxy);
        m_config.bypass = std::move(bypass);
    }
    bool userConfig(ProxyConfig& config) const override
    {
        config = m_config;
        return true;
    }
    bool discover(const std::string&, const std::string&, ProxyLookup&) const override
    {
        return false;
    }

private:
    ProxyConfig m_config;
};

// The outcome of one transfer. status stays 0 when no response arrives, and proxied records
// whether applyProxy chose a proxy.
struct Fetched
{
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    std::string body;
    bool proxied = false;
};

// A libcurl write callback that appends each chunk to the std::string given as write data.
// Returning the full size tells libcurl that the chunk was taken; any other value would abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* sink)
{
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

// A plain GET whose only proxy configuration is the proxy step.
Fetched fetchThroughProxyStep(const std::string& url, const std::string& user,
                              const std::string& password)
{
    Fetched result;
    // The unique_ptr uses curl_easy_cleanup as its deleter, so the handle is freed on every return
    // path.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &result.body);
    // CURLOPT_NOSIGNAL keeps libcurl from using signals for its timeouts, which a multi-threaded
    // test process needs.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // applyProxy runs after the URL is set and before perform, because its decision depends on
    // that URL.
    result.proxied = applyProxy(curl.get(), url, user, password);
    result.code = curl_easy_perform(curl.get());
    // The status is read even after a failed transfer; with no response it stays 0.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

class ProxyStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = TestEnvironment::makeTempDir("www");
        // 70000 bytes is more than libcurl's 16 KiB write chunk, so collect must join several
        // pieces for the comparison to pass.
        m_content = patternBytes(70000, 7);
        ParceloraTest::writeFile(m_root + "/file.bin", m_content);
    }
    void TearDown() override
    {
        // Clearing the current settings returns later tests to the default source.
        ProxySettings::setCurrent(nullptr);
        ::unsetenv("http_proxy");
    }

    std::string m_root;
    std::string m_content;
};

TEST_F(ProxyStepTest, RequestsGoThroughTheProxyWithItsCredentials)
{
    NginxServer origin(m_root);
    // The tinyproxy configuration line requires the Basic credentials parcel and s3cret.
    TinyProxy proxy("BasicAuth parcel s3cret\n");
    ProxySettings::setCurrent(
        std::make_shared<StaticSettings>("127.0.0.1:" + std::to_string(proxy.port())));
    const std::string url = origin.url("/file.bin");

    // Without credentials the proxy is still used, but it answers 407.
    Fetched refused = fetchThroughProxyStep(url, "", "");
    EXPECT_TRUE(refused.proxied);
    EXPECT_EQ(refused.status, 407);

    Fetched fetched = fetchThroughProxyStep(url, "parcel", "s3cret");
    EXPECT_TRUE(fetched.proxied);
    ASSERT_EQ(fetched.code, CURLE_OK);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_TRUE(fetched.body == m_content);
    // The proxy log must show a GET for the full origin URL, proving the request went through the
    // proxy and not straight to nginx.
    EXPECT_NE(proxy.log().find("GET " + url), std::string::npos) << proxy.log();
}

TEST_F(ProxyStepTest, APostThatTheProxyRefusesIsAProxyAuthenticationFailure)
{
    // The proxy answers 407 without reading the body and closes: the client
    // sees the answer and then a reset.
    NginxServer origin(m_root, "    location /api/ {\n"
                               "      default_type application/json;\n"
                               "      return 200 '{\"ok\":true}';\n"
                               "    }\n");
    TinyProxy proxy("BasicAuth parcel s3cret\n");
    ProxySettings::setCurrent(
        std::make_shared<StaticSettings>("127.0.0.1:" + std::to_string(proxy.port())));

    struct Case
    {
        const char* user;
        const char* password;
        int result;
    };
    // Without credentials ServerInfo has to report ResultProxyAuthentication instead of a
    // transport error from the reset; with them the echo location answers 200.
    for (const Case& c :
         {Case{"", "", ServerInfo::ResultProxyAuthentication}, Case{"parcel", "s3cret", 200}}) {
        ServerInfo info;
        info.setProxyCredentials(c.user, c.password);
        Json::Value request(Json::objectValue);
        // Gives the POST a 4000-byte body, which the refusing proxy leaves unread.
        request["filler"] = std::string(4000, 'x');
        Json::Value response;
        EXPECT_EQ(info.request(origin.url("/api/echo"), request, response, false), c.result)
            << c.user << ":" << c.password;
    }
}

TEST_F(ProxyStepTest, CredentialsWithColonAndAtSignReachTheProxyIntact)
{
    // nginx stands in for a proxy that checks the Basic credentials of
    // "we@rd" with the password "p:ss@w0rd"; it serves the file itself.
    NginxServer proxy(m_root, "    location /checked/ {\n"
                              "      if ($http_proxy_authorization != \"Basic "
                              "d2VAcmQ6cDpzc0B3MHJk\") { return 407; }\n"
                              "      alias " +
                                  m_root +
                                  "/;\n"
                                  "    }\n");
    ProxySettings::setCurrent(
        std::make_shared<StaticSettings>("127.0.0.1:" + std::to_string(proxy.port())));

    // The user and password contain ':' and '@', which also separate the parts of a proxy URL; the
    // transfer succeeds only if both reach the check unchanged.
    Fetched fetched = fetchThroughProxyStep(proxy.url("/checked/file.bin"), "we@rd", "p:ss@w0rd");
    EXPECT_TRUE(fetched.proxied);
    ASSERT_EQ(fetched.code, CURLE_OK);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_TRUE(fetched.body == m_content);

    // A shortened password fails the same header check and gets 407.
    Fetched wrong = fetchThroughProxyStep(proxy.url("/checked/file.bin"), "we@rd", "p:ss");
    EXPECT_EQ(wrong.status, 407);
}

TEST_F(ProxyStepTest, AnHttpsRequestRefusedByTheProxyIsAProxyFailure)
{
    // The service's addresses are https: the proxy sees a CONNECT, and
    // refuses the tunnel rather than a request.
    const ParceloraTest::ThrowAwayCertificate certificate;
    ParceloraTest::writeFile(m_root + "/answer.json", R"({"ok":true})");
    NginxServer origin(m_root, certificate);
    TinyProxy proxy("BasicAuth parcel s3cret\n");
    ProxySettings::setCurrent(
        std::make_shared<StaticSettings>("127.0.0.1:" + std::to_string(proxy.port())));
    // The throw-away certificate file is made the CA so that the tunnelled TLS handshake with
    // nginx verifies; it is reset below so later tests do not inherit it.
    TlsSettings::setCaFile(certificate.certFile);

    const struct
    {
        const char* user;
        const char* password;
        int result;
    } cases[] = {
        // tinyproxy answers wrong credentials with 401, none with 407.
        {"parcel", "wrong", ServerInfo::ResultProxyAuthentication},
        {"", "", ServerInfo::ResultProxyAuthentication},
        {"parcel", "s3cret", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + ":" + c.password);
        ServerInfo info;
        info.setProxyCredentials(c.user, c.password);
        Json::Value request(Json::objectValue);
        Json::Value response;
        EXPECT_EQ(info.request(origin.url("/answer.json"), request, response, true), c.result);
        // Only a 200 result leaves a parsed object whose ok field is true.
        EXPECT_EQ(response.isObject() && response["ok"].asBool(), c.result == 200);
    }
    TlsSettings::setCaFile({});
    // CONNECT in the log shows that the https request used a tunnel through the proxy.
    EXPECT_NE(proxy.log().find("CONNECT"), std::string::npos) << proxy.log();
}

TEST_F(ProxyStepTest, BypassedAndDirectRequestsDoNotTouchAProxy)
{
    NginxServer origin(m_root);
    // Nothing listens on the proxy's port: a request that used it would fail.
    const std::string deadProxy =
        "127.0.0.1:" + std::to_string(TestEnvironment::freeLoopbackPort());
    ProxySettings::setCurrent(std::make_shared<StaticSettings>(deadProxy, "127.0.0.0/8"));

    Fetched bypassed = fetchThroughProxyStep(origin.url("/file.bin"), "u", "p");
    EXPECT_FALSE(bypassed.proxied);
    ASSERT_EQ(bypassed.code, CURLE_OK);
    EXPECT_TRUE(bypassed.body == m_content);

    // libcurl would take http_proxy on its own; the direct step keeps it out.
    ::setenv("http_proxy", ("http://" + deadProxy).c_str(), 1);
    std::string body;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(curl.get(), CURLOPT_URL, origin.url("/file.bin").c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // useDirectConnection is the only proxy setting on this handle; the transfer succeeds even
    // though http_proxy names the dead port.
    useDirectConnection(curl.get());
    EXPECT_EQ(curl_easy_perform(curl.get()), CURLE_OK);
    EXPECT_TRUE(body == m_content);
}

} // namespace
