#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Velkaro {

// Pictures (device pictures, push thumbnails) move over plain HTTP(S) PUT and
// GET, outside the API server: no API key, no authorization, no proxy. Only
// http and https addresses are used, redirects included, and TLS peers are
// verified (TlsSettings).

// A download that grows beyond this many bytes is given up: the address comes
// from the service or a peer, and a picture is never this large.
constexpr std::size_t MaxPictureBytes = 10 * 1024 * 1024;

// Asked while a transfer runs; true ends it at once (it then fails). A
// transfer that stalls (Delays::PictureLowSpeedTime) fails by itself.
using PictureCancel = std::function<bool()>;

// The whole file; false when it is missing or cannot be read.
bool readFileBytes(const std::wstring& path, std::vector<unsigned char>& bytes);

// PUT of the bytes as "image/jpeg"; true when the answer is 200.
bool uploadPicture(const std::string& url, const std::vector<unsigned char>& bytes,
                   const PictureCancel& canceled = {});

// GET into bytes; true when the answer is 200 and at most MaxPictureBytes
// long. Otherwise bytes is left empty.
bool downloadPicture(const std::string& url, std::vector<unsigned char>& bytes,
                     const PictureCancel& canceled = {});

} // namespace Velkaro
