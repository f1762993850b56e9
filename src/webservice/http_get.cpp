#include "webservice/http_get.h"

#include <curl/curl.h>

#include <memory>

#include "core/text.h"
#include "webservice/url_encoder.h"

namespace daduzo {

namespace {

// curl_global_init is not thread-safe; a function-local static runs it once.
void EnsureCurlInitialised() {
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;  // a failure shows up as a failing curl_easy_init
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct Body {
    std::string bytes;
    std::size_t max = 0;
    bool over_cap = false;
};

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& body = *static_cast<Body*>(user);
    const std::size_t n = size * count;
    if (body.bytes.size() + n > body.max) {
        body.over_cap = true;
        return 0;  // makes curl abort the transfer
    }
    body.bytes.append(data, n);
    return n;
}

Slist RequestHeaders() {
    Slist headers;
    for (const char* h : {"Content-Type: text/xml; charset=utf-8", "Content-Encoding: utf-8"}) {
        curl_slist* grown = curl_slist_append(headers.get(), h);
        if (!grown) return nullptr;
        headers.release();
        headers.reset(grown);
    }
    return headers;
}

}  // namespace

CurlWebTransport::CurlWebTransport(const LinkState& link, ActivityLog& log, HttpLimits limits)
    : link_(link), log_(log), limits_(limits) {}

std::string CurlWebTransport::HttpGet(const WebRequest& request) {
    log_.GravaLog("HttpGet =>", EncodeRequestForLog(request));
    if (!link_.connected()) {
        log_.GravaLog("HttpGet =>", "Não acessou o servidor AMI desconectado.");
        return {};
    }
    std::string error;
    std::string text;
    if (Fetch(EncodeRequest(request), text, error)) {
        log_.GravaLog("HttpGet <= ", text);
        return text;
    }
    log_.GravaLog("HttpGet-Error:", error);
    return {};
}

bool CurlWebTransport::Fetch(const std::string& url, std::string& text, std::string& error) const {
    EnsureCurlInitialised();
    Easy easy(curl_easy_init());
    Slist headers = RequestHeaders();
    if (!easy || !headers) {
        error = curl_easy_strerror(CURLE_FAILED_INIT);
        return false;
    }
    char message[CURL_ERROR_SIZE] = "";
    Body body{.bytes = {}, .max = limits_.max_body};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // The web service sits beside the AMI server; a proxy from the environment
    // would only get in the way, and the program reads no environment.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count()));
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.max_body));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);

    const CURLcode code = curl_easy_perform(e);
    if (body.over_cap) {
        error = "Answer larger than " + std::to_string(limits_.max_body) + " bytes";
        return false;
    }
    if (code != CURLE_OK) {
        error = message[0] != '\0' ? message : curl_easy_strerror(code);
        return false;
    }
    text = text::Cp1252ToUtf8(body.bytes);
    return true;
}

}  // namespace daduzo
