/*
 * Sends name and value pairs as one blocking HTTP POST through libcurl and tells the caller
 * whether it went through. The body is encoded first, then the handle is set up and run, and the
 * transport result is judged before the HTTP status. The content of the reply is dropped.
 */
#include "desktop/core/dialogs/error_report.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace dorvik::desktop {

namespace {
// Reports the whole chunk as taken: libcurl treats a smaller count as a write error, and without a
// callback it would print the reply to stdout.
std::size_t Discard(char*, std::size_t size, std::size_t n, void*) {
    return size * n;
}
}  // namespace

bool PostForm(const QString& url, const std::vector<std::pair<QString, QString>>& fields, QString& error) {
    if (url.trimmed().isEmpty()) {
        error = QStringLiteral("Не задан адрес сервера отчетов об ошибках");
        return false;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        error = QStringLiteral("curl_easy_init failed");
        return false;
    }
    std::string body;
    for (const auto& [name, value] : fields) {
        const QByteArray n = name.toUtf8(), v = value.toUtf8();
        // Escaping keeps separators inside a text from splitting the form: the value "1&2" goes
        // out as 1%262.
        char* en = curl_easy_escape(curl.get(), n.constData(), static_cast<int>(n.size()));
        char* ev = curl_easy_escape(curl.get(), v.constData(), static_cast<int>(v.size()));
        if (!body.empty())
            body += '&';
        body += std::string(en) + '=' + ev;
        curl_free(en);
        curl_free(ev);
    }
    const std::string address = url.trimmed().toStdString();
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the data, so body must stay unchanged until
    // curl_easy_perform returns.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // The whole form goes at once, without waiting for a "100 Continue".
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(curl_slist_append(nullptr, "Expect:"),
                                                               curl_slist_free_all);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    const CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK) {
        error = QString::fromUtf8(curl_easy_strerror(rc));
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // A reply such as 404 still counts as CURLE_OK, hence the separate test.
    if (status >= 400) {
        error = QStringLiteral("HTTP ") + QString::number(status);
        return false;
    }
    return true;
}

}  // namespace dorvik::desktop
