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
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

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

CurlWebTransport::CurlWebTransport(HttpLimits limits) : limits_(limits) {}

void CurlWebTransport::Abort() {
    aborted_ = true;
    std::lock_guard lock(mutex_);
    if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

WebAnswer CurlWebTransport::Fetch(const WebRequest& request) {
    EnsureCurlInitialised();
    WebAnswer answer;
    Easy easy(curl_easy_init());
    Multi multi(curl_multi_init());
    Slist headers = RequestHeaders();
    if (!easy || !multi || !headers) {
        answer.error = curl_easy_strerror(CURLE_FAILED_INIT);
        return answer;
    }
    const std::string url = EncodeRequest(request);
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

    const auto code = static_cast<CURLcode>(Perform(multi.get(), e));
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (body.over_cap) {
        answer.error = "Answer larger than " + std::to_string(limits_.max_body) + " bytes";
    } else if (code != CURLE_OK) {
        answer.error = message[0] != '\0' ? message : curl_easy_strerror(code);
    } else if (status >= 300 && status < 400) {
        // Redirects are not followed, and the redirect page is not the answer
        // asked for: a failure, worded as curl words 4xx and 5xx.
        answer.error = "The requested URL returned error: " + std::to_string(status);
    } else {
        answer.ok = true;
        answer.text = text::Utf8OrCp1252ToUtf8(body.bytes);
    }
    return answer;
}

// The easy handle driven by a multi handle of its own, so that Abort can wake
// the wait: a hung server must not hold the end of the program.
int CurlWebTransport::Perform(void* multi_handle, void* easy_handle) {
    auto* multi = static_cast<CURLM*>(multi_handle);
    auto* e = static_cast<CURL*>(easy_handle);
    if (curl_multi_add_handle(multi, e) != CURLM_OK) return CURLE_FAILED_INIT;
    {
        std::lock_guard lock(mutex_);
        multi_ = multi;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        if (aborted_) break;
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            CURLMsg* msg = curl_multi_info_read(multi, &left);
            result = (msg && msg->msg == CURLMSG_DONE) ? msg->data.result : CURLE_RECV_ERROR;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard lock(mutex_);
        multi_ = nullptr;
    }
    curl_multi_remove_handle(multi, e);
    return result;
}

}  // namespace daduzo
