/*
 * Registers a custom URI scheme on a WebKit context and answers each of its requests from a shared
 * page store. register_page_scheme gives WebKit the answer callback with a heap SchemeData holding
 * the store, which destroy_scheme_data frees once the context lets the callback data go. answer
 * fails any URI that is_program_page rejects with a not-found error. Otherwise it serves the path
 * through serve_page_request and returns the body as a 200 response with the page's content type,
 * its optional security policy and an origin header.
 */
#include "platform/linux/shell/page_scheme.h"

#include <string>

#include <webkit2/webkit2.h>

#include "app/pages/page_request.h"
#include "platform/linux/shell/page_bridge.h"

namespace harnwick::linux_shell {

namespace {

// The callback data WebKit hands to answer; its shared_ptr keeps the store alive until
// destroy_scheme_data runs.
struct SchemeData {
    std::shared_ptr<const PageStore> pages;
};

void free_string(gpointer data) { delete static_cast<std::string*>(data); }

void destroy_scheme_data(gpointer data) { delete static_cast<SchemeData*>(data); }

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto* scheme = static_cast<const SchemeData*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_program_page(uri)) {
        GError* error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not a page of the program");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is served as the root, "/".
    PageResponse page = serve_page_request(*scheme->pages, path ? path : "/");

    // The body moves to the heap, and the GBytes points into it without copying. free_string
    // deletes it when the last reference to the bytes goes, so the stream can still read it after
    // answer returns.
    auto* body = new std::string(std::move(page.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), free_string, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, page.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (page.content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    page.content_security_policy->c_str());
    // Module scripts are fetched in CORS mode, and a local scheme's own files
    // count as cross-origin unless they say the origin may read them.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                std::string(k_page_origin).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only the references this function took when it made the response, the stream and
    // the bytes.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::shared_ptr<const PageStore> pages) {
    const std::string scheme(k_page_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer,
                                           new SchemeData{std::move(pages)}, destroy_scheme_data);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure and local both, so the program's pages get the treatment WebKit gives such schemes.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

}  // namespace harnwick::linux_shell
