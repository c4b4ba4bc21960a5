/*
 * Sends plain-text mails over SMTP with libcurl, several in one session. open() makes a curl
 * handle and tests the connection and login, send() composes a mail and uploads it through the
 * same handle, and close() or the destructor ends the session. mail_ holds that handle and opened_
 * tells whether send() may use it. ComposeMail() builds the message text separately from the
 * transfer, and the outcome of each step is reported to the log function in words for the user.
 */
#include "desktop/core/mail/smtp_sender.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QStringEncoder>
#include <cstring>

#include "desktop/core/settings/local_settings.h"

namespace dorvik::desktop {

namespace {

// A line break inside a header value would end that field and begin another, so ComposeMail()
// refuses such values.
bool HasLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// The office's partners read Cyrillic mail in windows-1251; a character it lacks becomes '?'.
QByteArray Cp1251(const QString& text) {
    QStringEncoder enc("windows-1251", QStringConverter::Flag::Default);
    return enc.isValid() ? QByteArray(enc.encode(text)) : text.toLatin1();
}

// A header text outside ASCII as an RFC 2047 word.
std::string HeaderWord(const QString& text) {
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return text.toStdString();
    // "Такси" is five bytes in windows-1251 and becomes =?windows-1251?B?0uDq8eg=?=.
    return "=?windows-1251?B?" + Cp1251(text).toBase64().toStdString() + "?=";
}

// The message being uploaded and how much of it libcurl has already taken; pos never passes the
// end of text.
struct Upload {
    std::string text;
    std::size_t pos = 0;
};

// libcurl calls this repeatedly, and a return of 0 ends the upload. A text of 100 bytes read
// through a 64-byte buffer gives 64, 36 and then 0.
size_t ReadUpload(char* buf, size_t size, size_t n, void* user) {
    auto* u = static_cast<Upload*>(user);
    const std::size_t len = std::min(size * n, u->text.size() - u->pos);
    std::memcpy(buf, u->text.data() + u->pos, len);
    u->pos += len;
    return len;
}

}  // namespace

// Port, CA file and timeout are not read from the settings here; they stay as SmtpSettings
// initialises them.
SmtpSettings SmtpSettings::FromIni() {
    SmtpSettings s;
    s.host = Local().SMTPAddress;
    s.authEnabled = Local().SMTPAuthEnabled;
    s.login = Local().SMTPLogin;
    s.password = Local().SMTPPassword;
    s.fromAddress = Local().OurEmail;
    s.fromName = QStringLiteral("Такси");
    return s;
}

namespace {

// What went wrong with the mail server, as the log tells the user.
QString FailureText(int code) {
    switch (static_cast<CURLcode>(code)) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("Адрес почтового сервера не найден.");
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("Почтовый сервер не отвечает: соединение не установлено.");
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("Почтовый сервер не ответил вовремя.");
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral("Почтовый сервер не поддерживает шифрование соединения.");
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return QStringLiteral("Сертификат почтового сервера не прошел проверку: соединение прервано.");
        // Reached only from send(), since open() deals with a denied login itself.
        case CURLE_LOGIN_DENIED:
            return QStringLiteral("Аутентификация неудачна");
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return QStringLiteral("Соединение с почтовым сервером прервано.");
        case CURLE_WEIRD_SERVER_REPLY:
            return QStringLiteral("Почтовый сервер ответил не по протоколу SMTP.");
        default:
            return QStringLiteral("Ошибка почтового соединения (код %1).").arg(code);
    }
}

}  // namespace

// An empty result means a header value was refused; a composed mail is never empty, as it has at
// least its headers. The body is not checked, because line breaks are allowed there and it travels
// as base64.
std::string ComposeMail(const SmtpSettings& s, const MailMessage& m, const QString& date) {
    for (const QString* field : {&s.fromAddress, &s.fromName, &m.to, &m.subject, &date})
        if (HasLineBreak(*field))
            return {};
    std::string out;
    out += "Date: " + date.toStdString() + "\r\n";
    out += "From: " + HeaderWord(s.fromName) + " <" + s.fromAddress.toStdString() + ">\r\n";
    out += "To: <" + m.to.toStdString() + ">\r\n";
    out += "Subject: " + HeaderWord(m.subject) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=windows-1251\r\n";
    // The second line break makes the blank line that separates the headers from the body.
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    const std::string body = Cp1251(m.body).toBase64().toStdString();
    // Lines of at most 76 characters, the limit for base64 in MIME. A body of 60 bytes encodes to
    // 80 characters, giving lines of 76 and 4.
    for (std::size_t i = 0; i < body.size(); i += 76) out += body.substr(i, 76) + "\r\n";
    return out;
}

SmtpSender::SmtpSender(SmtpSettings settings, std::function<void(const QString&)> log)
    : s_(std::move(settings)), log_(std::move(log)) {}

// Frees the handle without going through close(), so nothing is logged during destruction.
SmtpSender::~SmtpSender() {
    if (mail_)
        curl_easy_cleanup(static_cast<CURL*>(mail_));
}

// Makes a handle with the server, encryption and login options; the caller must clean it up.
// libcurl copies string options, so temporaries can be passed here.
void* SmtpSender::newHandle() const {
    CURL* c = curl_easy_init();
    if (!c)
        return nullptr;
    const std::string url = "smtp://" + s_.host.toStdString() + ":" + std::to_string(s_.port);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // STARTTLS whenever the server offers it (its certificate then checked); a server that
    // offers none is still logged in to, as the office's mail settings ask.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    if (!s_.caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, s_.caFile.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s_.timeoutSec));
    // Limits a whole transfer, not just the wait for an answer, so a long mail on a slow line must
    // also fit into timeoutSec.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(s_.timeoutSec));
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (s_.authEnabled) {
        curl_easy_setopt(c, CURLOPT_USERNAME, s_.login.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, s_.password.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    return c;
}

SmtpSender::Opened SmtpSender::open() {
    // A second open() first ends the session in progress, so mail_ never loses a live handle.
    close();
    CURL* c = static_cast<CURL*>(newHandle());
    if (!c) {
        log_(QStringLiteral("Не удалось создать почтовый клиент."));
        return Opened::ConnectFailed;
    }
    // The session opens with a NOOP (greeting, EHLO, STARTTLS, AUTH, NOOP), which tells a
    // server that cannot be reached from one that refuses the login; the handle keeps the
    // connection, so the mails go in this same session and its end says QUIT.
    char err[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
    const CURLcode rc = curl_easy_perform(c);
    // The NOOP must be cleared, or it would stay set for the mails sent through this handle. The
    // error buffer is detached because it lives on this function's stack.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    if (rc != CURLE_OK && rc != CURLE_LOGIN_DENIED) {
        curl_easy_cleanup(c);
        log_(FailureText(rc));
        log_(QStringLiteral("Отключено от почтового сервера."));
        return Opened::ConnectFailed;
    }
    log_(QStringLiteral("Соединение с сервером ") + s_.host + QStringLiteral(" успешно."));
    // A denied login still proves that the server was reached, so success of the connection is
    // logged first and LoginFailed is returned. On both failures the handle is freed and mail_
    // stays null.
    if (rc == CURLE_LOGIN_DENIED) {
        curl_easy_cleanup(c);
        log_(QStringLiteral("Аутентификация неудачна"));
        log_(QStringLiteral("Отключено от почтового сервера."));
        return Opened::LoginFailed;
    }
    mail_ = c;
    opened_ = true;
    return Opened::Ok;
}

// Returns false without a log line when there is no open session. A mail that fails leaves the
// session open, so the caller can go on to the next one.
bool SmtpSender::send(const MailMessage& m) {
    if (!opened_)
        return false;
    if (m.to.trimmed().isEmpty()) {
        log_(QStringLiteral("Пустой адрес: письмо не отправлено."));
        return false;
    }
    Upload up;
    up.text = ComposeMail(s_, m, QDateTime::currentDateTime().toString(Qt::RFC2822Date));
    if (up.text.empty()) {
        // simplified() turns the line breaks that may be in the address into spaces, keeping the
        // log entry on one line.
        log_(QStringLiteral("Письмо ") + m.to.simplified() +
             QStringLiteral(" не отправлено: перевод строки в заголовке письма."));
        return false;
    }
    CURL* c = static_cast<CURL*>(mail_);
    const std::string from = "<" + s_.fromAddress.toStdString() + ">";
    const std::string to = "<" + m.to.trimmed().toStdString() + ">";
    // libcurl does not copy this list, so it has to live until the transfer ends; the option is
    // cleared before the list is freed.
    curl_slist* rcpt = curl_slist_append(nullptr, to.c_str());
    char err[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &up);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(rcpt);
    if (rc != CURLE_OK) {
        log_(QStringLiteral("Письмо ") + m.to + QStringLiteral(" не отправлено: ") + FailureText(rc));
        return false;
    }
    log_(QStringLiteral("Письмо ") + m.to + QStringLiteral(" отправлено."));
    return true;
}

// Does nothing without a handle, so it can be called repeatedly and logs the disconnection once
// per session.
void SmtpSender::close() {
    if (!mail_)
        return;
    curl_easy_cleanup(static_cast<CURL*>(mail_));
    mail_ = nullptr;
    opened_ = false;
    log_(QStringLiteral("Отключено от почтового сервера."));
}

}  // namespace dorvik::desktop
