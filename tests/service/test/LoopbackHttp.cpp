#include "LoopbackHttp.h"

#include <curl/curl.h>
#include <json/reader.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace ParceloraTest {

namespace {

struct CurlFree
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

size_t collectBody(char* data, size_t size, size_t count, void* sink)
{
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

size_t collectHeader(char* data, size_t size, size_t count, void* sink)
{
    std::string line(data, size * count);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        size_t b = value.find_first_not_of(" \t");
        size_t e = value.find_last_not_of(" \t\r\n");
        value = b == std::string::npos ? std::string() : value.substr(b, e - b + 1);
        (*static_cast<std::map<std::string, std::string>*>(sink))[name] = value;
    }
    return size * count;
}

int progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return cancel && static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

} // namespace

Json::Value LoopbackHttp::Reply::json() const
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(body.data(), body.data() + body.size(), &value, &errors))
        return Json::Value();
    return value;
}

LoopbackHttp::Reply LoopbackHttp::call(const std::string& method, const std::string& url,
                                       const std::string& body,
                                       const std::vector<std::string>& headers,
                                       const std::atomic<bool>* cancel)
{
    Reply reply;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        reply.curlCode = CURLE_FAILED_INIT;
        return reply;
    }
    std::unique_ptr<curl_slist, CurlFree> list;
    for (const auto& h : headers) {
        // Appending returns the head, which only changes for the first line.
        curl_slist* head = curl_slist_append(list.get(), h.c_str());
        if (head && head != list.get())
            list.reset(head);
    }

    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!body.empty() || method == "POST" || method == "PUT") {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // A hung exchange fails the test instead of stalling the suite.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply.headers);
    if (cancel) {
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &progress);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, cancel);
    }
    reply.curlCode = curl_easy_perform(curl.get());
    if (reply.curlCode == CURLE_OK)
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

std::string base64(const std::string& bytes, bool padded)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char c : bytes) {
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out.push_back(alphabet[(bits >> count) & 0x3F]);
        }
    }
    if (count > 0)
        out.push_back(alphabet[(bits << (6 - count)) & 0x3F]);
    while (padded && out.size() % 4 != 0)
        out.push_back('=');
    return out;
}

} // namespace ParceloraTest
