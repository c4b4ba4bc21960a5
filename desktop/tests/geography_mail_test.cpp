// The SMTP sender against a small SMTP sink on loopback, and the price journal's mail to
// the partner organisations.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/mail/smtp_sender.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/geography/send_email.h"
#include "desktop/geography/zone_journal.h"
#include "desktop/reports/report_engine.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

// A throw-away self-signed certificate for 127.0.0.1, made once for the run: the sink's
// TLS identity, and the only certificate the tests' clients trust.
struct ThrowAwayCertificate {
    // Declared before the two paths because members are initialised in this order and both paths
    // are built from it. The directory and the files in it go when the object is destroyed.
    QTemporaryDir dir;
    std::string certFile = dir.filePath(QStringLiteral("cert.pem")).toStdString();
    std::string keyFile = dir.filePath(QStringLiteral("key.pem")).toStdString();

    // Generates the key, fills in the certificate, signs it and writes both as PEM files, the form
    // in which the sink and the client settings take them.
    ThrowAwayCertificate() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* x = X509_new();
        // The version field counts from zero, so 2 means X.509 v3, the version that may carry the
        // extensions added below.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // Valid from one minute ago, so that a check in the same second cannot find it not yet
        // valid, and for one day from now.
        X509_gmtime_adj(X509_getm_notBefore(x), -60);
        X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // The issuer is the subject itself, which together with signing by its own key makes the
        // certificate self-signed.
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The certificate stands as both issuer and subject for the extension builder; the call
        // before it says that there is no configuration database to look values up in.
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        // A client that connects by IP address matches it against the IP entry of the alternative
        // names. CA:TRUE lets the certificate act as its own root when it is given as the trusted
        // file.
        for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                         std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(x, e, -1);
            // X509_add_ext stores a copy, so the extension made here still has to be freed.
            X509_EXTENSION_free(e);
        }
        // Signing comes after every field and extension is in place, since the signature covers
        // them all.
        X509_sign(x, key, EVP_sha256());
        FILE* f = std::fopen(certFile.c_str(), "w");
        PEM_write_X509(f, x);
        std::fclose(f);
        f = std::fopen(keyFile.c_str(), "w");
        // No cipher and no passphrase: the sink can load the key without being asked for one.
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        X509_free(x);
        EVP_PKEY_free(key);
    }
};
const ThrowAwayCertificate& Certificate() {
    // Built on the first call and shared from then on, so the sink's identity and the file the
    // clients trust are the same certificate.
    static const ThrowAwayCertificate made;
    return made;
}

// Speaks enough SMTP for one client at a time: EHLO with AUTH LOGIN (and STARTTLS, under
// the throw-away certificate, unless told not to), MAIL, RCPT, DATA, QUIT.
class SmtpSink {
  public:
    // One accepted mail. The addresses keep their angle brackets, and data holds headers and body
    // with CRLF line ends but without the closing dot.
    struct Mail {
        std::string from, to, data;
    };
    // The one login the sink accepts; the defaults of SinkSettings match it.
    std::string user = "robot", password = "s3cret";

    // Sets up TLS if wanted, opens the listener and starts the serving thread last. Because listen
    // has already been called, a client may connect as soon as the constructor returns.
    explicit SmtpSink(bool offerTls = true) {
        if (offerTls) {
            tls_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(tls_, Certificate().certFile.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(tls_, Certificate().keyFile.c_str(), SSL_FILETYPE_PEM);
        }
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        // The port was left at zero in the bind, so the system picked a free one; it is read back
        // here for port().
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        listen(listener_, 4);
        // Connections are served one after another. A second client waits in the listen queue
        // until serve() is done with the first.
        thread_ = std::thread([this] {
            for (;;) {
                const int c = accept(listener_, nullptr, nullptr);
                // The destructor ends the loop in either of two ways: accept fails on the shut
                // socket, or it still returns a connection, which is closed unserved because stop_
                // is set.
                if (c < 0 || stop_) {
                    if (c >= 0)
                        close(c);
                    return;
                }
                serve(c);
                close(c);
            }
        });
    }
    // stop_ is set before the shutdown, so the thread sees it when it wakes. The join also waits
    // for a session in progress, which lasts until the client quits or disconnects; only then is
    // the TLS context freed, as the thread uses it.
    ~SmtpSink() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
        if (tls_)
            SSL_CTX_free(tls_);
    }
    int port() const { return port_; }
    // AUTH commands that came in the clear and over TLS.
    int authsInClear() const { return authsInClear_; }
    int authsOverTls() const { return authsOverTls_; }
    // Returns a copy made under the lock, because the serving thread may append while a test is
    // still reading.
    std::vector<Mail> mails() const {
        std::lock_guard<std::mutex> l(m_);
        return mails_;
    }
    std::vector<std::string> logins() const {
        std::lock_guard<std::mutex> l(m_);
        return logins_;
    }
    // Each connection as the commands it got, in order ("EHLO", "AUTH", "NOOP", "MAIL", ...).
    std::vector<std::vector<std::string>> sessions() const {
        std::lock_guard<std::mutex> l(m_);
        return sessions_;
    }

  private:
    static std::string Decode(const std::string& b64) {
        return QByteArray::fromBase64(QByteArray::fromStdString(b64)).toStdString();
    }

    // Runs one session on the serving thread, reading a command line and answering it, until QUIT,
    // a lost connection or a failed handshake. The caller closes the socket.
    void serve(int c) {
        std::string buf;
        SSL* ssl = nullptr;
        // Holds a reference to the pointer, not its value: ssl is still null here and is set only
        // by STARTTLS. This way each of the returns below frees the session.
        struct Ender {
            SSL*& ssl;
            ~Ender() {
                if (ssl)
                    SSL_free(ssl);
            }
        } ender{ssl};
        // Reads ssl at every call, so the same function answers in the clear before STARTTLS and
        // encrypted after it. The odd cast discards write's result without a warning.
        auto say = [c, &ssl](const std::string& s) {
            if (ssl)
                SSL_write(ssl, s.data(), static_cast<int>(s.size()));
            else
                (void)!write(c, s.data(), s.size());
        };
        // Takes one line without its CRLF. Whatever follows stays in buf: if one read brings two
        // commands, the second is returned by the next call without reading again. False means the
        // peer closed or reading failed.
        auto line = [&](std::string& out) {
            for (;;) {
                const auto eol = buf.find("\r\n");
                if (eol != std::string::npos) {
                    out = buf.substr(0, eol);
                    buf.erase(0, eol + 2);
                    return true;
                }
                char chunk[4096];
                const ssize_t n = ssl ? SSL_read(ssl, chunk, sizeof chunk) : read(c, chunk, sizeof chunk);
                if (n <= 0)
                    return false;
                buf.append(chunk, static_cast<std::size_t>(n));
            }
        };
        say("220 sink ESMTP\r\n");
        {
            // The entry is made before any command is read, so a connection that says nothing
            // still counts, as an empty list.
            std::lock_guard<std::mutex> g(m_);
            sessions_.emplace_back();
        }
        Mail mail;
        std::string l;
        while (line(l)) {
            // Four letters are enough to tell the commands apart; STARTTLS is recorded as STAR.
            // Login answers and mail text are read by the inner loops and so never enter the list.
            const std::string verb = l.substr(0, 4);
            {
                std::lock_guard<std::mutex> g(m_);
                sessions_.back().push_back(verb);
            }
            if (verb == "EHLO") {
                // STARTTLS is offered only while the connection is still in the clear. A hyphen
                // after the code announces more lines, and the space in the last one ends the
                // reply.
                say(std::string("250-sink\r\n") + (tls_ && !ssl ? "250-STARTTLS\r\n" : "") +
                    "250-AUTH LOGIN\r\n250 OK\r\n");
            } else if (l == "STARTTLS" && tls_ && !ssl) {
                // This reply still goes out unencrypted, as ssl is null; the handshake then starts
                // on the same socket.
                say("220 go ahead\r\n");
                ssl = SSL_new(tls_);
                SSL_set_fd(ssl, c);
                if (SSL_accept(ssl) != 1)
                    return;
                // Anything that arrived in the clear behind STARTTLS is dropped, so it cannot be
                // taken for a command of the encrypted session.
                buf.clear();
            } else if (l.rfind("AUTH LOGIN", 0) == 0) {
                // Counted as soon as the command arrives, so a login that is refused or broken off
                // counts too.
                ++(ssl ? authsOverTls_ : authsInClear_);
                std::string name, pass;
                // The command and one space take 11 characters. A longer line already carries the
                // user name from offset 11; otherwise the name is asked for.
                if (l.size() > 11)
                    name = Decode(l.substr(11));
                else {
                    say("334 VXNlcm5hbWU6\r\n");
                    if (!line(name))
                        return;
                    name = Decode(name);
                }
                say("334 UGFzc3dvcmQ6\r\n");
                if (!line(pass))
                    return;
                {
                    std::lock_guard<std::mutex> g(m_);
                    // Kept before the password is checked, so logins() lists refused attempts as
                    // well.
                    logins_.push_back(name);
                }
                // Either answer leaves the session open; what to do after a refusal is up to the
                // client.
                say(name == user && Decode(pass) == password ? "235 OK\r\n" : "535 refused\r\n");
            } else if (verb == "MAIL") {
                // "MAIL FROM:" is 10 characters long, and what remains is the address in its
                // brackets. Recipient and text are emptied, so a second mail in the session starts
                // fresh.
                mail = {l.substr(10), "", ""};
                say("250 OK\r\n");
            } else if (verb == "RCPT") {
                // "RCPT TO:" is 8 characters long. A further recipient would replace this one: the
                // sink expects one per mail.
                mail.to = l.substr(8);
                say("250 OK\r\n");
            } else if (verb == "DATA") {
                say("354 go\r\n");
                // Text lines are gathered until one holds only a dot, and each gets back the CRLF
                // that line() took off.
                std::string d;
                while (line(d) && d != ".") mail.data += d + "\r\n";
                {
                    // Stored before the reply goes out, so once the client has its confirmation
                    // the mail is certain to be in mails().
                    std::lock_guard<std::mutex> g(m_);
                    mails_.push_back(mail);
                }
                say("250 taken\r\n");
            } else if (verb == "QUIT") {
                say("221 bye\r\n");
                return;
            } else {
                // Other commands, such as NOOP, are simply accepted.
                say("250 OK\r\n");
            }
        }
    }

    SSL_CTX* tls_ = nullptr;
    // Atomic because the serving thread counts while the test thread reads them without taking the
    // lock.
    std::atomic<int> authsInClear_{0}, authsOverTls_{0};
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards the three lists below; mutable so that the const getters can lock it.
    mutable std::mutex m_;
    std::vector<Mail> mails_;
    std::vector<std::string> logins_;
    std::vector<std::vector<std::string>> sessions_;
};

// The body of a mail as the sender encodes it (windows-1251 in base64), back in UTF-8.
std::string Body(const std::string& data) {
    // The first blank line ends the headers, and the body starts four characters on. The text must
    // contain one.
    const auto split = data.find("\r\n\r\n");
    std::string b64;
    // Line breaks are only the wrapping of the base64 text and are dropped before decoding; breaks
    // of the letter itself are inside the encoding.
    for (char c : data.substr(split + 4))
        if (c != '\r' && c != '\n')
            b64 += c;
    QStringDecoder cp1251("windows-1251");
    return QString(cp1251.decode(QByteArray::fromBase64(QByteArray::fromStdString(b64)))).toStdString();
}

// A subject as the sender writes it: an encoded word of its windows-1251 bytes.
std::string SubjectWord(const char* utf8) {
    // The whole subject is expected in a single encoded word, which the tests look for as one
    // piece.
    QStringEncoder cp1251("windows-1251");
    return "Subject: =?windows-1251?B?" +
           QByteArray(cp1251.encode(QString::fromUtf8(utf8))).toBase64().toStdString() + "?=";
}

// Settings that reach the given sink. The host is the address named in the certificate, and the
// short timeout keeps a hanging connection from stalling the run.
SmtpSettings SinkSettings(const SmtpSink& sink, bool auth, const char* password = "s3cret") {
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = sink.port();
    s.authEnabled = auth;
    s.login = QStringLiteral("robot");
    s.password = QString::fromUtf8(password);
    s.fromAddress = QStringLiteral("office@taxi.example");
    s.fromName = QStringLiteral("Такси");
    s.timeoutSec = 5;
    s.caFile = QString::fromStdString(Certificate().certFile);
    return s;
}

TEST(SmtpSenderTest, LogsInWithLoginAndSendsOneMailPerRecipient) {
    SmtpSink sink;
    QStringList log;
    SmtpSender s(SinkSettings(sink, true), [&](const QString& l) { log << l; });
    ASSERT_EQ(s.open(), SmtpSender::Opened::Ok);
    EXPECT_TRUE(
        s.send({QStringLiteral("a@partner.example"), QStringLiteral("Тема"), QStringLiteral("строка\r\n")}));
    // An address of blanks is refused without ending the session: the next mail still goes through
    // on it.
    EXPECT_FALSE(s.send({QStringLiteral("  "), QStringLiteral("Тема"), QStringLiteral("x")}))
        << "an empty address";
    EXPECT_TRUE(s.send({QStringLiteral("b@partner.example"), QStringLiteral("Тема"), QStringLiteral("x")}));
    s.close();
    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), 2u);
    // The mails keep their sending order, so the refused one leaves no gap between the two.
    EXPECT_EQ(mails[0].to, "<a@partner.example>");
    EXPECT_EQ(mails[0].from, "<office@taxi.example>");
    EXPECT_EQ(Body(mails[0].data), "строка\r\n");
    EXPECT_NE(mails[0].data.find("Content-Type: text/plain; charset=windows-1251\r\n"), std::string::npos);
    EXPECT_NE(mails[0].data.find(SubjectWord("Тема")), std::string::npos);
    // One session: opened, logged in, both mails, QUIT; no connection opened and dropped before it.
    const auto sessions = sink.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(std::count(sessions[0].begin(), sessions[0].end(), "MAIL"), 2);
    EXPECT_EQ(sessions[0].front(), "EHLO");
    EXPECT_EQ(sessions[0].back(), "QUIT");
    EXPECT_FALSE(sink.logins().empty());
    EXPECT_EQ(sink.logins().front(), "robot");
    EXPECT_EQ(log.front(), QStringLiteral("Соединение с сервером 127.0.0.1 успешно."));
    EXPECT_TRUE(log.contains(QStringLiteral("Письмо a@partner.example отправлено.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Пустой адрес: письмо не отправлено.")));
    EXPECT_EQ(log.back(), QStringLiteral("Отключено от почтового сервера."));
    // The password must not show up in any line of the log.
    for (const QString& l : log) EXPECT_FALSE(l.contains(QStringLiteral("s3cret"))) << l.toStdString();
}

TEST(SmtpSenderTest, RefusedLoginOrNoServerSendsNothing) {
    SmtpSink sink;
    QStringList log;
    SmtpSender refused(SinkSettings(sink, true, "wrong"), [&](const QString& l) { log << l; });
    EXPECT_EQ(refused.open(), SmtpSender::Opened::LoginFailed);
    // After a failed open, send just returns false; it does not try to connect again.
    EXPECT_FALSE(
        refused.send({QStringLiteral("a@partner.example"), QStringLiteral("x"), QStringLiteral("x")}));
    EXPECT_TRUE(sink.mails().empty());
    // The connection itself succeeded and is logged as such before the login fails, and the failed
    // open already logs the disconnect.
    EXPECT_EQ(log, (QStringList{QStringLiteral("Соединение с сервером 127.0.0.1 успешно."),
                                QStringLiteral("Аутентификация неудачна"),
                                QStringLiteral("Отключено от почтового сервера.")}));
    for (const QString& l : log) EXPECT_FALSE(l.contains(QStringLiteral("wrong")));

    // Without authentication no login is made.
    SmtpSender plain(SinkSettings(sink, false), [](const QString&) {});
    ASSERT_EQ(plain.open(), SmtpSender::Opened::Ok);
    EXPECT_TRUE(plain.send({QStringLiteral("a@partner.example"), QStringLiteral("x"), QStringLiteral("x")}));
    // Still the single refused login from above, as both senders used this sink: the plain one
    // added none.
    EXPECT_EQ(sink.logins().size(), 1u);

    SmtpSettings gone = SinkSettings(sink, false);
    gone.port = 1;  // nothing listens there
    log.clear();
    SmtpSender none(gone, [&](const QString& l) { log << l; });
    EXPECT_EQ(none.open(), SmtpSender::Opened::ConnectFailed);
    // Two lines for a connection that never came about, the first of which must not report a
    // connection.
    ASSERT_EQ(log.size(), 2);
    EXPECT_FALSE(log[0].startsWith(QStringLiteral("Соединение")));
}

// STARTTLS is taken whenever the server offers it, and a server whose certificate is not
// trusted hears nothing; a server without STARTTLS is logged in to as the settings ask.
// What went wrong is logged in Russian.
TEST(SmtpSenderTest, TlsIsTakenWheneverOfferedAndTheLoginIsMadeAsAsked) {
    // Each row gives what the server offers, whether the client trusts its certificate and wants
    // to log in, and what must follow. The untrusted row expects no login at all, neither over TLS
    // nor in the clear.
    const struct {
        const char* what;
        bool offerTls, trusted, auth;
        SmtpSender::Opened opened;
        int authsOverTls, authsInClear;
    } cases[] = {
        {"STARTTLS offered", true, true, true, SmtpSender::Opened::Ok, 1, 0},
        {"no STARTTLS", false, true, true, SmtpSender::Opened::Ok, 0, 1},
        {"an untrusted certificate", true, false, true, SmtpSender::Opened::ConnectFailed, 0, 0},
        {"no login, no STARTTLS", false, true, false, SmtpSender::Opened::Ok, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpSink sink(c.offerTls);
        SmtpSettings settings = SinkSettings(sink, c.auth);
        // Without the throw-away file the self-signed certificate has no root the client knows, so
        // the handshake must fail.
        if (!c.trusted)
            settings.caFile.clear();  // the system's certificates only
        QStringList log;
        SmtpSender s(settings, [&](const QString& l) { log << l; });
        ASSERT_EQ(s.open(), c.opened);
        EXPECT_EQ(sink.authsInClear(), c.authsInClear);
        // Over TLS only whether a login was made is compared; in the clear the exact number is.
        EXPECT_EQ(sink.authsOverTls() > 0, c.authsOverTls > 0);
        const bool sent =
            s.send({QStringLiteral("a@partner.example"), QStringLiteral("x"), QStringLiteral("x")});
        // A mail goes out exactly when open() succeeded, and the sink must agree with what send
        // returned.
        EXPECT_EQ(sent, c.opened == SmtpSender::Opened::Ok);
        EXPECT_EQ(sink.mails().size(), sent ? 1u : 0u);
        if (c.opened != SmtpSender::Opened::Ok) {
            EXPECT_EQ(log.back(), QStringLiteral("Отключено от почтового сервера."));
        }
        for (const QString& l : log) {
            EXPECT_FALSE(l.contains(QStringLiteral("s3cret"))) << l.toStdString();
            // Mail addresses are removed first, being Latin by nature. After that no run of four
            // Latin letters may be left, so a short name such as TLS passes while an English word
            // such as "failed" does not.
            EXPECT_FALSE(QString(l)
                             .remove(QRegularExpression(QStringLiteral("\\S+@\\S+")))
                             .contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))))
                << "in Russian: " << l.toStdString();
        }
    }
}

TEST(SmtpSenderTest, LineBreaksInHeaderFieldsAreRefused) {
    SmtpSink sink;
    SmtpSettings s = SinkSettings(sink, false);
    const QString date = QStringLiteral("Mon, 14 Dec 2026 10:00:00 +0300");
    // One message breaks the line in the address with CRLF, the other in the subject with a bare
    // line feed. Either would start a header of its own, so ComposeMail answers with an empty
    // text.
    for (const MailMessage& m : {MailMessage{QStringLiteral("a@x.example\r\nBcc: spy@x.example"),
                                             QStringLiteral("s"), QStringLiteral("b")},
                                 MailMessage{QStringLiteral("a@x.example"),
                                             QStringLiteral("s\nBcc: spy@x.example"), QStringLiteral("b")}})
        EXPECT_TRUE(ComposeMail(s, m, date).empty()) << m.to.toStdString() << m.subject.toStdString();
    const std::string ok = ComposeMail(
        s, {QStringLiteral("a@x.example"), QStringLiteral("subject"), QStringLiteral("line\r\n")}, date);
    // A well-formed message passes, and its plain ASCII subject stands as it is, without the
    // encoded word that Cyrillic subjects get.
    EXPECT_NE(ok.find("To: <a@x.example>\r\nSubject: subject\r\n"), std::string::npos);
    QStringList log;
    SmtpSender sender(s, [&](const QString& l) { log << l; });
    // The session is open, so the refusal that follows can only come from the message.
    ASSERT_EQ(sender.open(), SmtpSender::Opened::Ok);
    EXPECT_FALSE(sender.send(
        {QStringLiteral("a@x.example"), QStringLiteral("s\r\nBcc: spy@x.example"), QStringLiteral("b")}));
    EXPECT_TRUE(sink.mails().empty());
}

// ---- the journal's mail ----

class GeographyMailTest : public DesktopTest {
  protected:
    // Prepares five organisations: three with an address, one of them padded with blanks, one with
    // only blanks for an address, and the own one. The rows are in place before the reference data
    // is loaded, so the load can read them.
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        auto a = admin();
        a->exec("DELETE FROM LegalPerson");
        a->exec("DELETE FROM ZoneRangeJournal");
        // With a base of 100 a journal price of 1.5 must appear in the mail as 150.
        a->exec("UPDATE PROPERTIES SET BASE_PRICE = 100");
        for (const char* org :
             {"INSERT INTO LegalPerson (OrgName, IsOwnOrg, email) VALUES ('Альфа', 0, "
              "'alfa@partner.example')",
              "INSERT INTO LegalPerson (OrgName, IsOwnOrg, email) VALUES ('Бета', 0, ' beta@partner.example "
              "')",
              "INSERT INTO LegalPerson (OrgName, IsOwnOrg, email) VALUES ('Гамма', 0, "
              "'gamma@partner.example')",
              "INSERT INTO LegalPerson (OrgName, IsOwnOrg, email) VALUES ('Без адреса', 0, '  ')",
              "INSERT INTO LegalPerson (OrgName, IsOwnOrg, email) VALUES ('Мы', 1, 'own@taxi.example')"})
            a->exec(org);
        connectAs(1, 1);
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    // Adds one price change. The price is a factor of the base price, and the old one is always 1.
    void journal(int from, int to, double price, const db::DateTime& when) {
        admin()->exec(
            "INSERT INTO ZoneRangeJournal (ZoneFrom, ZoneTo, OldPrice, Price, DateChange, UserFIO, "
            "TypeOfChange) "
            "VALUES (?, ?, 1, ?, ?, 'Тест', 2)",
            {db::Value(from), db::Value(to), db::Value(price), db::Value(when)});
    }
    // The recipients' dialog answered by `choose`; what it showed first is kept.
    struct Shown {
        // The starting values are the opposite of what the test expects, so a dialog that never
        // opened cannot pass for a correct one.
        QString subject;
        bool all = false, orgEnabled = true, formatEnabled = true;
        int orgs = 0;
    } shown;
    void recipients(std::function<int(TFormSendEmail&)> choose) {
        // The handler outlives this call, so choose is captured by value. Any dialog other than
        // the recipients' one is turned down.
        ui_.dialog = [this, choose](QDialog& d) {
            auto* c = qobject_cast<TFormSendEmail*>(&d);
            if (!c)
                return int(QDialog::Rejected);
            // Recorded before choose runs, as that may change the controls.
            shown = {c->Subj->text(), c->RB1->isChecked(), c->LegalPerson->isEnabled(),
                     c->InfType->isEnabled(), c->LegalPerson->count()};
            return choose(*c);
        };
    }
};

TEST_P(GeographyMailTest, TodaysPricesGoToEveryPartnerWithAnAddress) {
    admin()->exec("UPDATE Zone SET NAMEZONE = 'Центр' WHERE UniKey = 1");
    admin()->exec("UPDATE Zone SET NAMEZONE = 'Вокзал' WHERE UniKey = 2");
    journal(1, 2, 1.5, db::Now());
    journal(2, 1, 1.2, db::DateTime{db::Now().secs - 3 * 86400});  // not today: not listed, not mailed
    SmtpSink sink;
    TFrameZoneRangeJournal f;
    // The frame asks this function for its mail settings, which leads its letters to the sink.
    f.smtpSettings = [&] { return SinkSettings(sink, true); };
    f.InitFrame();
    ASSERT_EQ(f.model->recordset().recordCount(), 1u);
    // A shared setting: it becomes the last line of the letter and is cleared at the end, so other
    // tests do not get it.
    Local().EmailPodpis = QStringLiteral("Служба такси");
    recipients([](TFormSendEmail&) { return int(QDialog::Accepted); });
    f.SendEmail();
    EXPECT_EQ(shown.subject, QStringLiteral("Такси - изменения тарифов"));
    EXPECT_TRUE(shown.all);
    EXPECT_FALSE(shown.orgEnabled);
    EXPECT_FALSE(shown.formatEnabled);
    // The list offers the organisation with the blank address too, though it gets no mail: four
    // are listed and three letters sent.
    EXPECT_EQ(shown.orgs, 4) << "every organisation but the own one";
    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), 3u);
    std::vector<std::string> to;
    for (const auto& m : mails) to.push_back(m.to);
    // The padded address of the second organisation arrives trimmed.
    EXPECT_EQ(to, (std::vector<std::string>{"<alfa@partner.example>", "<beta@partner.example>",
                                            "<gamma@partner.example>"}));
    // The listed change as zone names and a price in money, 1.5 times the base of 100, followed by
    // the signature.
    EXPECT_EQ(Body(mails[0].data), "Центр - Вокзал - 150\r\nСлужба такси");
    EXPECT_NE(mails[0].data.find(SubjectWord("Такси - изменения тарифов")), std::string::npos);
    // Asks whether the log would be visible within the frame, because the frame itself is not
    // shown in the test and isVisible would be false.
    EXPECT_TRUE(f.MailLog->isVisibleTo(&f));
    EXPECT_TRUE(
        f.MailLog->toPlainText().contains(QStringLiteral("Письмо gamma@partner.example отправлено.")));
    Local().EmailPodpis.clear();
}

TEST_P(GeographyMailTest, OneChosenOrganisationGetsTheOnlyLetterAndCancelSendsNone) {
    journal(1, 2, 1.5, db::Now());
    SmtpSink sink;
    TFrameZoneRangeJournal f;
    f.smtpSettings = [&] { return SinkSettings(sink, true); };
    f.InitFrame();
    // A cancelled dialog sends nothing and leaves the log hidden.
    recipients([](TFormSendEmail&) { return int(QDialog::Rejected); });
    f.SendEmail();
    EXPECT_TRUE(sink.mails().empty());
    EXPECT_FALSE(f.MailLog->isVisibleTo(&f));

    const struct {
        const char* org;
        const char* subject;
        std::vector<std::string> to;
    } cases[] = {{"Бета", "Новые цены", {"<beta@partner.example>"}},
                 // a chosen organisation without an address is skipped with a line in the log
                 {"Без адреса", "Новые цены", {}}};
    for (const auto& c : cases) {
        // The sink keeps the mails of all rounds, so only those beyond this count belong to the
        // present case.
        const std::size_t before = sink.mails().size();
        recipients([&](TFormSendEmail& d) {
            // Choosing the second button is what enables the list of organisations, which starts
            // out disabled.
            d.RB2->setChecked(true);
            EXPECT_TRUE(d.LegalPerson->isEnabled());
            d.LegalPerson->setCurrentIndex(d.LegalPerson->findText(QString::fromUtf8(c.org)));
            d.Subj->setText(QString::fromUtf8(c.subject));
            return int(QDialog::Accepted);
        });
        f.SendEmail();
        const auto mails = sink.mails();
        std::vector<std::string> to;
        for (std::size_t i = before; i < mails.size(); ++i) to.push_back(mails[i].to);
        EXPECT_EQ(to, c.to) << c.org;
        // The case without recipients must leave its reason in the log; otherwise the newest mail
        // must bear the subject typed into the dialog.
        if (c.to.empty())
            EXPECT_TRUE(f.MailLog->toPlainText().contains(QStringLiteral("Пустой адрес"))) << c.org;
        else
            EXPECT_NE(mails.back().data.find(SubjectWord(c.subject)), std::string::npos);
    }
}

TEST_P(GeographyMailTest, ThePrintFillsTheJournalTemplate) {
    admin()->exec("UPDATE Zone SET NAMEZONE = 'Центр' WHERE UniKey = 1");
    admin()->exec("UPDATE Zone SET NAMEZONE = 'Вокзал' WHERE UniKey = 2");
    journal(1, 2, 1.5, db::Now());
    TFrameZoneRangeJournal f;
    f.InitFrame();
    QString title;
    // Closes the dialog that printing opens, after noting its title.
    ui_.dialog = [&](QDialog& d) {
        title = d.windowTitle();
        return int(QDialog::Rejected);
    };
    f.ToPrint();
    EXPECT_EQ(title, QStringLiteral("Дорвик: журнал изменений ценовой политики"));
    // The streamed text is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().text.toStdString();

    reports::Report r;
    ASSERT_TRUE(r.loadFromFile(reports::ReportFolder(QStringLiteral("Standard")) +
                               QStringLiteral("price_change.fr3")));
    // The template finds its rows and the base price under these names, here supplied by hand to
    // check the filled-in text itself.
    r.setDataset(QStringLiteral("PriceChange_FR4_Dataset"), f.model->recordset());
    r.setVariable(QStringLiteral("BasePrice"), db::Value(100.0));
    const QString out = r.expand();
    // The print shows the old and new price as stored, 1 and 1.5, not multiplied by the base price
    // as in the mail.
    EXPECT_TRUE(out.contains(QStringLiteral(
        "<td>Центр</td><td>Вокзал</td><td align=\"right\">1</td><td align=\"right\">1.5</td>")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Базовая цена: 100.00")));
}

TEST_P(GeographyMailTest, ARefusedLoginSendsNothingAndAnEmptyJournalDoesNothing) {
    SmtpSink sink;
    TFrameZoneRangeJournal f;
    f.smtpSettings = [&] { return SinkSettings(sink, true, "wrong"); };
    recipients([](TFormSendEmail&) { return int(QDialog::Accepted); });
    f.InitFrame();
    // The journal is still empty, so nothing is sent and the log stays hidden, although the dialog
    // would have been accepted.
    f.SendEmail();
    EXPECT_FALSE(f.MailLog->isVisibleTo(&f)) << "nothing listed, nothing sent";
    journal(1, 2, 1.5, db::Now());
    // The frame read the journal before the row was added and lists it only after a refresh.
    f.Refresh();
    f.SendEmail();
    EXPECT_TRUE(sink.mails().empty());
    // Now there is something to send, and the wrong password stops it: the reason is in the log
    // and the sink holds no mail.
    EXPECT_TRUE(f.MailLog->toPlainText().contains(QStringLiteral("Аутентификация неудачна")));
}

// The journal tests run once on each backend; the sender tests above need no database and run
// once.
INSTANTIATE_TEST_SUITE_P(Backends, GeographyMailTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
