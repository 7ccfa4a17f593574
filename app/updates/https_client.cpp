/*
 * Performs one GET with a fresh curl handle per call, collects the body in a Sink through
 * write_body and maps curl failures to readable errors. Global curl setup happens once per
 * process, on first use.
 */
#include "app/updates/https_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "app/app_context.h"

namespace harnwick {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Sink {
    std::vector<std::uint8_t> body;
    std::size_t max_bytes = 0;
    bool over_limit = false;
};

// Returning less than was handed over makes curl stop the transfer at once,
// so a body past the limit is never read to its end.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    // The check keeps body.size() at or below max_bytes, so the subtraction never wraps. With a
    // 1024-byte limit and 1000 bytes held, a 30-byte chunk sets over_limit and ends the transfer.
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    if (bytes > sink->max_bytes - sink->body.size()) {
        sink->over_limit = true;
        return 0;
    }
    sink->body.insert(sink->body.end(), reinterpret_cast<std::uint8_t*>(data),
                      reinterpret_cast<std::uint8_t*>(data) + bytes);
    return bytes;
}

bool curl_ready() {
    // The static is initialised once, thread-safely by the language rules, and a failed init is
    // remembered rather than retried.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

std::string too_large(const HttpsGet& request) {
    return "The " + request.what + " is larger than " + std::to_string(request.max_bytes) +
           " bytes";
}

}  // namespace

std::expected<HttpsResponse, std::string> https_get(const HttpsGet& request) {
    if (!curl_ready()) return std::unexpected("The HTTPS client could not start");
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected("The HTTPS client could not start");
    CURL* c = easy.get();

    const std::string accept = "Accept: " + request.accept;
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, accept.c_str()));
    if (!headers) return std::unexpected("The HTTPS client could not start");
    const std::string agent = app_identity().executable_name + "/" + app_identity().version_text;
    // Kept in a local that lives until the transfer ends.
    const std::string ca_file = request.ca_file ? request.ca_file->string() : std::string();

    Sink sink;
    sink.max_bytes = request.max_bytes;
    char error_text[CURL_ERROR_SIZE] = {};

    bool set = true;
    // After the first failing option, set stays false and the short-circuit skips every later
    // setopt call.
    const auto opt = [&](CURLoption option, auto value) {
        set = set && curl_easy_setopt(c, option, value) == CURLE_OK;
    };
    opt(CURLOPT_URL, request.url.c_str());
    opt(CURLOPT_PROTOCOLS_STR, "https");
    // Redirect targets are limited to https as well.
    opt(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    opt(CURLOPT_FOLLOWLOCATION, 1L);
    opt(CURLOPT_MAXREDIRS, k_https_max_redirects);
    opt(CURLOPT_SSL_VERIFYPEER, 1L);
    opt(CURLOPT_SSL_VERIFYHOST, 2L);
    // TLS 1.2 is the lowest version accepted.
    opt(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (request.ca_file) opt(CURLOPT_CAINFO, ca_file.c_str());
    opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    opt(CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
    // Signals are the process's; timeouts must not use them on a worker thread.
    opt(CURLOPT_NOSIGNAL, 1L);
    opt(CURLOPT_HTTPHEADER, headers.get());
    opt(CURLOPT_USERAGENT, agent.c_str());
    // A declared length past the limit is refused before the body comes.
    opt(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    opt(CURLOPT_WRITEFUNCTION, &write_body);
    opt(CURLOPT_WRITEDATA, &sink);
    opt(CURLOPT_ERRORBUFFER, error_text);
    if (!set) return std::unexpected("The HTTPS client could not be set up");

    const CURLcode code = curl_easy_perform(c);
    // A write callback returning 0 makes curl report a write error, so over_limit is checked first
    // to report the size instead.
    if (sink.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(too_large(request));
    }
    if (code != CURLE_OK) {
        // The error buffer holds the more specific text when curl filled it; otherwise the generic
        // text for the code is used.
        const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
        if (code == CURLE_UNSUPPORTED_PROTOCOL) {
            return std::unexpected("The " + request.what +
                                   " request was refused: only https addresses are allowed (" +
                                   detail + ")");
        }
        return std::unexpected("The " + request.what + " request failed: " + detail);
    }

    HttpsResponse response;
    // Read only after a successful transfer; any status, including 404, is returned for the caller
    // to judge.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(sink.body);
    return response;
}

}  // namespace harnwick
