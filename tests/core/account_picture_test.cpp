// The picture helpers against real peers on loopback: the service double's
// picture storage, nginx over TLS, and a bare server that answers without a
// length.

#include "FixedReplyServer.h"
#include "TestEnvironment.h"
#include "TestService.h"
#include "transport_TestPeers.h"

#include "velkaro/service/PictureTransfer.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/rest/TlsSettings.h"
#include "velkaro/transport/WideFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace Velkaro;
using ParceloraTest::TestEnvironment;
using ParceloraTest::TestService;
using ::testing::HasSubstr;
using TransportTest::patternBytes;

namespace {

using Bytes = std::vector<unsigned char>;

// Copies every character, zeros included, into a byte vector.
Bytes toBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::string toText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class PictureHelpers : public ::testing::Test
{
protected:
    // A fresh address of the double's picture storage.
    std::string uploadAddress()
    {
        // Posts a device id to the double's control route and returns the upload_url field of its
        // reply.
        Json::Value body(Json::objectValue);
        body["device_id"] = "dev-pictures";
        return service.control("POST", "pictures", body)["upload_url"].asString();
    }

    TestService service;
    // Each case gets its own temporary folder.
    std::string folder = TestEnvironment::makeTempDir("pictures");
};

TEST_F(PictureHelpers, ReadFileBytesReadsWholeFilesOnly)
{
    // The sizes cover an empty file, a one-byte file and a file large enough to need more than one
    // read.
    for (size_t size : {size_t(0), size_t(1), size_t(70001)}) {
        SCOPED_TRACE(size);
        const std::string path = folder + "/f" + std::to_string(size);
        const std::string content = patternBytes(size, 3);
        ParceloraTest::writeFile(path, content);
        // The vector is pre-filled so the check shows it is replaced rather than appended to.
        Bytes bytes{'o', 'l', 'd'};
        ASSERT_TRUE(readFileBytes(fromUtf8(path), bytes));
        EXPECT_TRUE(toText(bytes) == content);
    }
    Bytes bytes;
    EXPECT_FALSE(readFileBytes(fromUtf8(folder + "/missing.jpg"), bytes));
    // A folder is refused like a missing file, and after the failed calls bytes is left empty.
    EXPECT_FALSE(readFileBytes(fromUtf8(folder), bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(PictureHelpers, UploadedPictureComesBackByteForByte)
{
    const std::string url = uploadAddress();
    // Every byte value, zeros included.
    const std::string first = patternBytes(256 * 1024 + 17, 11);
    // Reading back the uploaded picture must give every byte, with the stale contents of back
    // replaced.
    ASSERT_TRUE(uploadPicture(url, toBytes(first)));
    Bytes back{'s', 't', 'a', 'l', 'e'};
    ASSERT_TRUE(downloadPicture(url, back));
    EXPECT_TRUE(toText(back) == first);

    // A later upload to the same address replaces the picture.
    const std::string second = patternBytes(999, 12);
    ASSERT_TRUE(uploadPicture(url, toBytes(second)));
    ASSERT_TRUE(downloadPicture(url, back));
    EXPECT_TRUE(toText(back) == second);
}

TEST_F(PictureHelpers, RefusedTransfersReportFailureAndLeaveNothing)
{
    // The double refuses an address it never issued for both upload and download, and the failed
    // download clears the vector.
    const std::string unknown = service.baseUrl() + "/pictures/never-issued.jpg";
    EXPECT_FALSE(uploadPicture(unknown, toBytes("jpeg")));
    Bytes bytes{'o', 'l', 'd'};
    EXPECT_FALSE(downloadPicture(unknown, bytes));
    EXPECT_TRUE(bytes.empty());
    // Nothing listens there.
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(TestEnvironment::freeLoopbackPort()) + "/p.jpg";
    // Both directions fail at the connection itself, before any HTTP exchange.
    EXPECT_FALSE(uploadPicture(closed, toBytes("jpeg")));
    EXPECT_FALSE(downloadPicture(closed, bytes));
}

// announced chooses the double, which sends the size, or a bare server that sends none; accepted
// says whether a picture of this size must come through.
struct SizeCase
{
    const char* name;
    bool announced;
    size_t size;
    bool accepted;
};

// Lets gtest print the case by its name instead of its raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PictureSizes : public PictureHelpers, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(PictureSizes, DownloadsStopAtTheLimit)
{
    const std::string content = patternBytes(GetParam().size, 5);
    std::unique_ptr<ParceloraTest::FixedReplyServer> unsized;
    std::string url;
    if (GetParam().announced) {
        url = uploadAddress();
        ASSERT_TRUE(uploadPicture(url, toBytes(content)));
    } else {
        // The reply has no length header and uses Connection: close, so the body ends only when
        // the server closes and the size limit has to be enforced while reading.
        unsized = std::make_unique<ParceloraTest::FixedReplyServer>(
            "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n\r\n" + content);
        url = unsized->url("/p.jpg");
    }
    TransportTest::LogCapture log;
    Bytes bytes{'o', 'l', 'd'};
    EXPECT_EQ(downloadPicture(url, bytes), GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_TRUE(toText(bytes) == content);
    } else {
        EXPECT_TRUE(bytes.empty());
        // A refused picture leaves an empty vector and exactly one log line about its size.
        EXPECT_EQ(log.count("download picture failed: larger than"), 1u);
    }
}

// Both ways of learning the size are checked at MaxPictureBytes and at one byte above it.
INSTANTIATE_TEST_SUITE_P(
    PictureHelpers, PictureSizes,
    ::testing::Values(SizeCase{"AnnouncedAtLimit", true, MaxPictureBytes, true},
                      SizeCase{"AnnouncedOverLimit", true, MaxPictureBytes + 1, false},
                      SizeCase{"UnsizedAtLimit", false, MaxPictureBytes, true},
                      SizeCase{"UnsizedOverLimit", false, MaxPictureBytes + 1, false}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST_F(PictureHelpers, OnlyHttpAndHttpsAddressesAreUsed)
{
    const std::string secret = folder + "/secret.txt";
    ParceloraTest::writeFile(secret, "not a picture");
    const std::string target = folder + "/written.jpg";

    // A redirect to another http address is followed ...
    const std::string stored = uploadAddress();
    ASSERT_TRUE(uploadPicture(stored, toBytes("jpeg bytes")));
    // Scripts a single reply: status 302 with a Location header that points at the stored picture.
    Json::Value toStored = Json::Value(Json::arrayValue);
    toStored.append(Json::Value(Json::objectValue));
    toStored[0]["status"] = 302;
    toStored[0]["headers"]["Location"] = stored;
    service.script("/pictures/moved.jpg", toStored);
    Bytes bytes;
    EXPECT_TRUE(downloadPicture(service.baseUrl() + "/pictures/moved.jpg", bytes));
    EXPECT_EQ(toText(bytes), "jpeg bytes");

    // ... but one to a local file is not.
    Json::Value toFile = toStored;
    toFile[0]["headers"]["Location"] = "file://" + secret;
    service.script("/pictures/local.jpg", toFile, "", true);
    EXPECT_FALSE(downloadPicture(service.baseUrl() + "/pictures/local.jpg", bytes));
    EXPECT_TRUE(bytes.empty());
    toFile[0]["headers"]["Location"] = "file://" + target;
    service.script("/pictures/local-put.jpg", toFile, "", true);
    EXPECT_FALSE(uploadPicture(service.baseUrl() + "/pictures/local-put.jpg", toBytes("jpeg")));

    // Direct file, ftp, dict and gopher addresses are refused, and bytes stays empty after each.
    for (const std::string& url : std::vector<std::string>{
             "file://" + secret,
             "ftp://127.0.0.1:" + std::to_string(TestEnvironment::freeLoopbackPort()) + "/",
             "dict://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(downloadPicture(url, bytes));
        EXPECT_TRUE(bytes.empty());
    }
    EXPECT_FALSE(uploadPicture("file://" + target, toBytes("jpeg")));
    // Neither the upload nor the redirect created target, and secret still holds its text.
    EXPECT_FALSE(WideFile::exists(fromUtf8(target)));
    EXPECT_EQ(ParceloraTest::readFile(secret), "not a picture");
}

TEST_F(PictureHelpers, TlsPeersAreVerified)
{
    const ParceloraTest::ThrowAwayCertificate certificate;
    const std::string www = TestEnvironment::makeTempDir("www");
    const std::string content = patternBytes(5000, 9);
    ParceloraTest::writeFile(www + "/p.jpg", content);
    TransportTest::NginxServer nginx(www, certificate);
    const std::string base = nginx.url("");

    {
        // Without a CA file the throwaway certificate is not trusted, so each transfer fails and
        // logs exactly once.
        TransportTest::LogCapture log;
        Bytes bytes;
        EXPECT_FALSE(downloadPicture(base + "/p.jpg", bytes));
        EXPECT_FALSE(uploadPicture(base + "/up.jpg", toBytes("jpeg")));
        EXPECT_EQ(log.count("download picture failed"), 1u);
        EXPECT_EQ(log.count("upload picture failed"), 1u);
    }

    // Trusting the throwaway certificate lets both transfers through; the setting is cleared again
    // before the checks so it does not carry into later cases.
    TlsSettings::setCaFile(certificate.certFile);
    Bytes bytes;
    const bool downloaded = downloadPicture(base + "/p.jpg", bytes);
    // nginx answers a PUT that creates a file with 201, which is not the
    // storage's 200, but the picture got through.
    uploadPicture(base + "/up.jpg", toBytes("jpeg"));
    TlsSettings::setCaFile({});
    EXPECT_TRUE(downloaded);
    EXPECT_TRUE(toText(bytes) == content);
    // The upload's result is ignored; the file that nginx wrote shows the bytes arrived.
    EXPECT_EQ(ParceloraTest::readFile(www + "/up.jpg"), "jpeg");
}

} // namespace
