// One SMTP client for every mail the desktop program sends: the ini section SMTP, port 25,
// STARTTLS when the server offers it and always before a login, LOGIN authentication when
// it is switched on. Each
// step reports to a log callback in the words the mail windows show.
#pragma once

#include <QString>
#include <functional>
#include <string>

namespace dorvik::desktop {

struct SmtpSettings {
    QString host;
    int port = 25;
    bool authEnabled = false;
    QString login;
    QString password;  // never logged
    QString fromAddress;
    QString fromName;
    int timeoutSec = 30;
    // The certificates the server's is checked against; empty: the system's.
    QString caFile;
    // The program's ini section SMTP (sender name "Такси").
    static SmtpSettings FromIni();
};

struct MailMessage {
    QString to;
    QString subject;
    QString body;
};

// The mail as it goes on the wire: headers and a windows-1251 body in base64, lines ended by
// CR LF; empty when a header field holds CR or LF (a field must never add headers).
std::string ComposeMail(const SmtpSettings& s, const MailMessage& m, const QString& date);

class SmtpSender {
  public:
    enum class Opened { Ok, ConnectFailed, LoginFailed };

    SmtpSender(SmtpSettings settings, std::function<void(const QString&)> log);
    ~SmtpSender();
    SmtpSender(const SmtpSender&) = delete;
    SmtpSender& operator=(const SmtpSender&) = delete;

    // Connects and, when authentication is on, logs in. A failure is logged, the client
    // disconnects and nothing can be sent.
    Opened open();
    // Sends one mail to one recipient; true only after the server took it. An empty
    // address is skipped and logged.
    bool send(const MailMessage& m);
    // Disconnects ("Отключено от почтового сервера.").
    void close();

  private:
    void* newHandle() const;
    SmtpSettings s_;
    std::function<void(const QString&)> log_;
    void* mail_ = nullptr;  // the handle that keeps the connection between mails
    bool opened_ = false;
};

}  // namespace dorvik::desktop
