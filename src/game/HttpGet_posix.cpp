#include "game/HttpGet.h"

#include <curl/curl.h>

#include <cstdio>

namespace {

// curl_global_init is not thread-safe and must not race process exit, so it runs during static
// initialisation, before any thread exists. Requests are plain HTTP to the loopback host: no TLS
// library is initialised, so none of its exit handlers can run under a request thread.
const bool g_curlReady = curl_global_init(CURL_GLOBAL_NOTHING) == CURLE_OK;

bool GlobalInitOnce() { return g_curlReady; }

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    size_t n = size * count;
    try {
        if (body->size() + n > kHttpMaxBodyBytes) {
            body->append(data, kHttpMaxBodyBytes - body->size());
            return 0;  // stops the transfer; what was read is kept
        }
        body->append(data, n);
        return n;
    } catch (...) {
        return 0;  // no exception may unwind through libcurl
    }
}

struct EasyHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        if (handle) curl_easy_cleanup(handle);
        if (headers) curl_slist_free_all(headers);
    }
};

}  // namespace

HttpGetResult HttpGet(int port, const std::string& path, std::size_t readChunk, const HttpTimeouts& timeouts) {
    HttpGetResult result;
    try {
        if (!GlobalInitOnce()) {
            result.status = HttpGetStatus::SessionFailed;
            return result;
        }
        EasyHandle easy;
        if (!easy.handle) {
            result.status = HttpGetStatus::SessionFailed;
            return result;
        }
        if (port <= 0 || port > 65535 || path.empty() || path[0] != '/') {
            result.status = HttpGetStatus::OpenFailed;
            return result;
        }

        // The host is fixed: nothing from outside decides where the request goes.
        std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
        CURL* h = easy.handle;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, "Rimtor");
        // An empty proxy overrides any proxy from the environment: always a direct connection.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        // A fresh answer every time, from a fresh connection.
        easy.headers = curl_slist_append(easy.headers, "Cache-Control: no-cache");
        easy.headers = curl_slist_append(easy.headers, "Pragma: no-cache");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        // Without these libcurl waits for ever on a server that accepts and never answers.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeouts.totalMs);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: we run on threads
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(readChunk));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.body);

        CURLcode rc = curl_easy_perform(h);
        if (rc == CURLE_OK) {
            result.status = HttpGetStatus::Ok;
            return result;
        }
        // Once the reply has started, a failure only ends the body early.
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        result.status = code > 0 ? HttpGetStatus::Ok : HttpGetStatus::OpenFailed;
        if (result.status == HttpGetStatus::OpenFailed) result.body.clear();
        return result;
    } catch (...) {
        // Out of memory while appending, most likely; keep the promise of never throwing.
        result.status = HttpGetStatus::OpenFailed;
        result.body.clear();
        return result;
    }
}
