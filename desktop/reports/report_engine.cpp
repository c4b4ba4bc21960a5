#include "desktop/reports/report_engine.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTextTable>
#include <cmath>
#include <memory>
#include <variant>
#include <vector>

#include "desktop/core/data/formats.h"
#include "desktop/core/data/refusal.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/reports/propis.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/sys/memory.h"

namespace dorvik::desktop::reports {

namespace {

QString& Root() {
    static QString root;
    return root;
}

bool& DesignFlag() {
    static bool on = false;
    return on;
}

QString Key(const QString& name) {
    return name.toLower();
}

// ---------------------------------------------------------------- expressions

}  // namespace

// A template's parsed form has a name of its own: the expander, which the report befriends,
// keeps parts of it.
namespace tmpl {

struct Expr {
    enum Kind { Literal, Name, Field, CallF } kind = Literal;
    db::Value value;         // Literal
    QString name;            // Name / function name / dataset of Field
    QString field;           // Field
    std::vector<Expr> args;  // CallF
};

}  // namespace tmpl

namespace {

using tmpl::Expr;

class Parser {
  public:
    Parser(const QString& text, const QString& where) : s_(text), where_(where) {}

    Expr parse() {
        Expr e = primary();
        skipBlanks();
        if (p_ != s_.size())
            fail(QStringLiteral("лишний текст"));
        return e;
    }

  private:
    const QString& s_;
    QString where_;
    qsizetype p_ = 0;

    [[noreturn]] void fail(const QString& why) const {
        throw ReportError(QStringLiteral("Ошибка в выражении [%1]: %2").arg(where_, why));
    }
    void skipBlanks() {
        while (p_ < s_.size() && s_[p_].isSpace()) ++p_;
    }
    static bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    Expr primary() {
        skipBlanks();
        if (p_ >= s_.size())
            fail(QStringLiteral("пустое выражение"));
        const QChar c = s_[p_];
        Expr e;
        if (c == QLatin1Char('\'')) {
            QString text;
            ++p_;
            for (;;) {
                if (p_ >= s_.size())
                    fail(QStringLiteral("незакрытая строка"));
                if (s_[p_] == QLatin1Char('\'')) {
                    if (p_ + 1 < s_.size() && s_[p_ + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        p_ += 2;
                        continue;
                    }
                    ++p_;
                    break;
                }
                text += s_[p_++];
            }
            e.value = db::Value(text.toStdString());
            return e;
        }
        if (c.isDigit() || c == QLatin1Char('-')) {
            const qsizetype start = p_++;
            while (p_ < s_.size() && (s_[p_].isDigit() || s_[p_] == QLatin1Char('.'))) ++p_;
            const QString num = s_.mid(start, p_ - start);
            bool ok = false;
            if (num.contains(QLatin1Char('.'))) {
                const db::Value v(num.toStdString());
                e.value = db::Value(v.asCurrency());
                num.toDouble(&ok);
            } else {
                e.value = db::Value(static_cast<long long>(num.toLongLong(&ok)));
            }
            if (!ok)
                fail(QStringLiteral("неверное число ") + num);
            return e;
        }
        if (!identChar(c))
            fail(QStringLiteral("неожиданный знак ") + c);
        const qsizetype start = p_;
        while (p_ < s_.size() && identChar(s_[p_])) ++p_;
        e.name = s_.mid(start, p_ - start);
        skipBlanks();
        if (p_ < s_.size() && s_[p_] == QLatin1Char('.')) {
            ++p_;
            const qsizetype fs = p_;
            while (p_ < s_.size() && identChar(s_[p_])) ++p_;
            if (fs == p_)
                fail(QStringLiteral("нет имени поля после ") + e.name);
            e.kind = Expr::Field;
            e.field = s_.mid(fs, p_ - fs);
            return e;
        }
        if (p_ < s_.size() && s_[p_] == QLatin1Char('(')) {
            ++p_;
            e.kind = Expr::CallF;
            skipBlanks();
            if (p_ < s_.size() && s_[p_] == QLatin1Char(')')) {
                ++p_;
                return e;
            }
            for (;;) {
                e.args.push_back(primary());
                skipBlanks();
                if (p_ >= s_.size())
                    fail(QStringLiteral("нет закрывающей скобки"));
                if (s_[p_] == QLatin1Char(',')) {
                    ++p_;
                    continue;
                }
                if (s_[p_] == QLatin1Char(')')) {
                    ++p_;
                    break;
                }
                fail(QStringLiteral("ожидалась запятая или скобка"));
            }
            return e;
        }
        e.kind = Expr::Name;
        return e;
    }
};

// ---------------------------------------------------------------- template tree

}  // namespace

namespace tmpl {

struct Segment {
    enum Kind { Text, Value, Band } kind = Text;
    QString text;               // Text; for Value the format; for Band the dataset
    QString source;             // Value: the expression as written (for messages)
    Expr expr;                  // Value
    std::vector<Segment> body;  // Band
    QString tag;                // Band: the repeated element's name
};

}  // namespace tmpl

namespace {

using tmpl::Segment;

// Finds the end of the element whose start tag ends at `from`, counting nested elements of
// the same name; gives the position after its closing tag, or -1.
qsizetype ElementEnd(const QString& s, const QString& tag, qsizetype from, qsizetype& closeStart) {
    const QRegularExpression re(QStringLiteral("<(/?)%1(?=[\\s>/])").arg(QRegularExpression::escape(tag)),
                                QRegularExpression::CaseInsensitiveOption);
    int depth = 1;
    auto it = re.globalMatch(s, from);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1).isEmpty()) {
            ++depth;
            continue;
        }
        if (--depth == 0) {
            closeStart = m.capturedStart();
            const qsizetype gt = s.indexOf(QLatin1Char('>'), m.capturedEnd());
            return gt < 0 ? -1 : gt + 1;
        }
    }
    return -1;
}

const QRegularExpression& BandStart() {
    static const QRegularExpression re(
        QStringLiteral("<([A-Za-z][A-Za-z0-9]*)([^>]*?)\\sdata-band\\s*=\\s*\"([^\"]*)\"([^>]*)>"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

std::vector<Segment> Compile(const QString& s, qsizetype from, qsizetype to) {
    std::vector<Segment> out;
    QString text;
    auto flush = [&] {
        if (!text.isEmpty())
            out.push_back(Segment{Segment::Text, text, {}, {}, {}, {}});
        text.clear();
    };
    qsizetype p = from;
    while (p < to) {
        const QChar c = s[p];
        if (c == QLatin1Char('<')) {
            const auto m = BandStart().match(s, p, QRegularExpression::NormalMatch,
                                             QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch() && m.capturedEnd() <= to) {
                const QString tag = m.captured(1);
                qsizetype closeStart = -1;
                const qsizetype end = ElementEnd(s, tag, m.capturedEnd(), closeStart);
                if (end < 0 || end > to)
                    throw ReportError(
                        QStringLiteral("Не закрыт элемент <%1> полосы %2").arg(tag, m.captured(3)));
                flush();
                // The band's element stays in the output, without its band attribute.
                const QString open =
                    QLatin1Char('<') + tag + m.captured(2) + m.captured(4) + QLatin1Char('>');
                QString inner = open + s.mid(m.capturedEnd(), closeStart - m.capturedEnd()) +
                                s.mid(closeStart, end - closeStart);
                Segment band{Segment::Band, m.captured(3).trimmed(), {}, {}, {}, tag};
                band.body = Compile(inner, 0, inner.size());
                out.push_back(std::move(band));
                p = end;
                continue;
            }
        }
        if (c == QLatin1Char('[')) {
            if (p + 1 < to && s[p + 1] == QLatin1Char('[')) {
                text += QLatin1Char('[');
                p += 2;
                continue;
            }
            // The closing bracket, skipping quoted texts.
            qsizetype q = p + 1;
            bool quoted = false;
            while (q < to && (quoted || s[q] != QLatin1Char(']'))) {
                if (s[q] == QLatin1Char('\''))
                    quoted = !quoted;
                ++q;
            }
            if (q >= to)
                throw ReportError(QStringLiteral("Не закрыта скобка выражения: ") + s.mid(p, 40));
            QString body = s.mid(p + 1, q - p - 1);
            // The format follows the last "|" outside quotes.
            QString format;
            quoted = false;
            for (qsizetype i = body.size() - 1; i >= 0; --i) {
                if (body[i] == QLatin1Char('\''))
                    quoted = !quoted;
                if (!quoted && body[i] == QLatin1Char('|')) {
                    format = body.mid(i + 1).trimmed();
                    body.truncate(i);
                    break;
                }
            }
            // Tags a rich editor left inside the brackets are not part of the expression.
            static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
            body.remove(tags);
            body = body.replace(QStringLiteral("&#39;"), QStringLiteral("'"))
                       .replace(QStringLiteral("&apos;"), QStringLiteral("'"));
            flush();
            Segment v{Segment::Value, format, body, Parser(body, body).parse(), {}, {}};
            out.push_back(std::move(v));
            p = q + 1;
            continue;
        }
        text += c;
        ++p;
    }
    flush();
    return out;
}

// ---------------------------------------------------------------- values and formats

QString ValueText(const db::Value& v) {
    switch (v.type()) {
        case db::Type::Null:
            return {};
        case db::Type::DateTime: {
            const db::DateTime d = v.asDateTime();
            return FormatDateTime(
                d, d.secs % 86400 == 0 ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("dd.mm.yyyy hh:nn"));
        }
        case db::Type::Bool:
            return v.asBool() ? QStringLiteral("да") : QStringLiteral("нет");
        default:
            return QString::fromStdString(v.asText());
    }
}

QString Grouped(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QChar(0x00A0);
        out += digits[i];
    }
    return out;
}

// Number formats "0", "0.00", "0.##", "# ##0.00" (a blank or comma before the point groups
// thousands); date formats in the stored notation ("dd.mm.yyyy hh:nn").
QString Formatted(const db::Value& v, const QString& format) {
    if (format.isEmpty())
        return ValueText(v);
    if (v.type() == db::Type::Null)
        return {};
    if (v.type() == db::Type::DateTime)
        return FormatDateTime(v.asDateTime(), format);
    static const QRegularExpression numeric(QStringLiteral("^[#0 ,]*0?(\\.[0#]*)?$"));
    if (!numeric.match(format).hasMatch())
        throw ReportError(QStringLiteral("Неизвестный формат: ") + format);
    const qsizetype dot = format.indexOf(QLatin1Char('.'));
    const QString frac = dot < 0 ? QString() : format.mid(dot + 1);
    const int places = static_cast<int>(frac.size());
    const int required = static_cast<int>(frac.count(QLatin1Char('0')));
    static const QRegularExpression separators(QStringLiteral("[ ,]"));
    const bool group = format.left(dot < 0 ? format.size() : dot).contains(separators);
    // Exact for money and whole numbers: the amount in ten-thousandths, rounded half away
    // from zero to the places shown.
    std::int64_t units;
    if (v.type() == db::Type::Float)
        units = static_cast<std::int64_t>(std::llround(v.asDouble() * 10000.0));
    else
        units = v.asCurrency().units;
    const bool negative = units < 0;
    std::uint64_t mag =
        negative ? static_cast<std::uint64_t>(-(units + 1)) + 1 : static_cast<std::uint64_t>(units);
    std::uint64_t scale = 1;
    for (int i = places; i < 4; ++i) scale *= 10;
    if (places < 4)
        mag = (mag + scale / 2) / scale;
    std::uint64_t div = 1;
    for (int i = 0; i < std::min(places, 4); ++i) div *= 10;
    QString whole = QString::number(mag / div);
    QString fraction = places > 0
                           ? QString::number(mag % div).rightJustified(std::min(places, 4), QLatin1Char('0'))
                           : QString();
    while (fraction.size() < places) fraction += QLatin1Char('0');
    while (fraction.size() > required && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    if (group)
        whole = Grouped(whole);
    QString out = whole;
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    if (negative && (mag != 0))
        out.prepend(QLatin1Char('-'));
    return out;
}

std::int64_t WholePart(const db::Value& v) {
    if (v.type() == db::Type::Float)
        return static_cast<std::int64_t>(std::trunc(v.asDouble()));
    if (v.type() == db::Type::Currency)
        return v.asCurrency().units / 10000;
    return v.asCurrency().units / 10000;
}

}  // namespace

// ---------------------------------------------------------------- expansion

// A table-row band of a long dataset, left in the HTML as one prototype row whose values are
// markers; its rows are added to the laid-out document's table directly (see FillRows).
struct DeferredBand {
    QString dataset;
    std::vector<Segment> body;
    std::size_t rows = 0;
};

// The marker of value `value` of deferred band `band`: private-use characters no template holds.
constexpr char16_t kMarker = 0xE000;
constexpr char16_t kMarkerBand = 0xE100;
constexpr char16_t kMarkerValue = 0xE200;
constexpr int kMarkerMax = 0x100;

class Expander {
  public:
    explicit Expander(Report& r) : r_(r) {}

    QString run(const std::vector<Segment>& segs) {
        QString out;
        fill(segs, out);
        return out;
    }
    bool pageMode = false;
    // Table-row bands of at least this many rows are deferred (0: none).
    std::size_t deferFrom = 0;
    std::vector<DeferredBand> deferred;

    // The values of a deferred band's row as the document shows them.
    void rowValues(const DeferredBand& band, std::size_t row, std::vector<QString>& out) {
        out.clear();
        const QString key = Key(band.dataset);
        rows_[key] = row;
        lines_.push_back(static_cast<int>(row) + 1);
        for (const Segment& s : band.body)
            if (s.kind == Segment::Value)
                out.push_back(Formatted(eval(s.expr), s.text));
        lines_.pop_back();
        rows_.erase(key);
    }

  private:
    Report& r_;
    std::map<QString, std::size_t> rows_;  // current row of each band being filled
    std::vector<int> lines_;

    // A band the document builds itself: a top-level table row with only values inside.
    bool deferrable(const Segment& band, std::size_t rows) const {
        if (deferFrom == 0 || rows < deferFrom || !rows_.empty() || deferred.size() >= kMarkerMax)
            return false;
        if (band.tag.compare(QLatin1String("tr"), Qt::CaseInsensitive) != 0)
            return false;
        // Values in the text only: one inside a tag (an attribute) needs the HTML reader.
        std::size_t values = 0;
        bool inTag = false;
        for (const Segment& s : band.body) {
            if (s.kind == Segment::Band || (s.kind == Segment::Value && inTag))
                return false;
            if (s.kind == Segment::Value)
                ++values;
            for (const QChar c : s.text)
                if (s.kind == Segment::Text && (c == u'<' || c == u'>'))
                    inTag = c == u'<';
        }
        return values < kMarkerMax;
    }

    void defer(const Segment& band, std::size_t rows, QString& out) {
        const auto index = static_cast<char16_t>(deferred.size());
        char16_t value = 0;
        for (const Segment& s : band.body) {
            if (s.kind == Segment::Text) {
                out += s.text;
            } else {
                out += QChar(kMarker);
                out += QChar(static_cast<char16_t>(kMarkerBand + index));
                out += QChar(static_cast<char16_t>(kMarkerValue + value++));
            }
        }
        deferred.push_back(DeferredBand{band.text, band.body, rows});
    }

    const db::Recordset& dataset(const QString& name) const {
        auto it = r_.datasets_.find(Key(name));
        if (it == r_.datasets_.end())
            throw ReportError(QStringLiteral("Нет набора данных ") + name);
        return it->second;
    }

    void fill(const std::vector<Segment>& segs, QString& out) {
        for (const Segment& s : segs) {
            switch (s.kind) {
                case Segment::Text:
                    out += s.text;
                    break;
                case Segment::Value: {
                    const db::Value v = eval(s.expr);
                    if (pageMode && v.type() == db::Type::Text && s.text.isEmpty() &&
                        (v.asText() == "\x01PAGE\x01" || v.asText() == "\x01PAGES\x01")) {
                        out += QString::fromStdString(v.asText());
                        break;
                    }
                    out += Formatted(v, s.text).toHtmlEscaped();
                    break;
                }
                case Segment::Band: {
                    const db::Recordset& rs = dataset(s.text);
                    if (deferrable(s, rs.recordCount())) {
                        defer(s, rs.recordCount(), out);
                        break;
                    }
                    const QString key = Key(s.text);
                    lines_.push_back(0);
                    for (std::size_t i = 0; i < rs.recordCount(); ++i) {
                        rows_[key] = i;
                        lines_.back() = static_cast<int>(i) + 1;
                        fill(s.body, out);
                    }
                    lines_.pop_back();
                    rows_.erase(key);
                    break;
                }
            }
        }
    }

    db::Value field(const QString& ds, const QString& column) const {
        const db::Recordset& rs = dataset(ds);
        if (!rs.hasColumn(column.toStdString()))
            throw ReportError(QStringLiteral("Нет поля %1.%2").arg(ds, column));
        if (rs.empty())
            return {};
        auto it = rows_.find(Key(ds));
        const std::size_t row = it == rows_.end() ? 0 : it->second;
        return rs.row(row)[static_cast<std::size_t>(rs.columnIndex(column.toStdString()))];
    }

    static bool Is(const QString& a, const char* b) {
        return a.compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
    }

    void arity(const Expr& e, std::size_t n) const {
        if (e.args.size() != n)
            throw ReportError(QStringLiteral("Функция %1 ждет аргументов: %2").arg(e.name).arg(n));
    }

    db::Value eval(const Expr& e) {
        switch (e.kind) {
            case Expr::Literal:
                return e.value;
            case Expr::Field:
                return field(e.name, e.field);
            case Expr::Name: {
                if (Is(e.name, "PAGE"))
                    return pagePlaceholder("\x01PAGE\x01");
                if (Is(e.name, "PAGES") || Is(e.name, "TOTALPAGES"))
                    return pagePlaceholder("\x01PAGES\x01");
                if (Is(e.name, "LINE")) {
                    if (lines_.empty())
                        throw ReportError(QStringLiteral("[LINE] вне полосы данных"));
                    return db::Value(lines_.back());
                }
                auto it = r_.variables_.find(Key(e.name));
                if (it != r_.variables_.end())
                    return it->second;
                if (Is(e.name, "DATE")) {
                    db::DateTime d = db::Now();
                    d.secs -= ((d.secs % 86400) + 86400) % 86400;
                    return db::Value(d);
                }
                if (Is(e.name, "NOW"))
                    return db::Value(db::Now());
                throw ReportError(QStringLiteral("Неизвестная переменная ") + e.name);
            }
            case Expr::CallF:
                return call(e);
        }
        return {};
    }

    db::Value pagePlaceholder(const char* token) const {
        if (!pageMode)
            throw ReportError(QStringLiteral("Номер страницы выводится только в колонтитулах"));
        return db::Value(token);
    }

    db::Value call(const Expr& e) {
        if (Is(e.name, "SUM")) {
            arity(e, 1);
            const Expr& a = e.args[0];
            if (a.kind != Expr::Field)
                throw ReportError(QStringLiteral("SUM ждет поле набора данных"));
            const db::Recordset& rs = dataset(a.name);
            const int col = rs.columnIndex(a.field.toStdString());
            if (col < 0)
                throw ReportError(QStringLiteral("Нет поля %1.%2").arg(a.name, a.field));
            std::int64_t whole = 0;
            double real = 0;
            bool isReal = false, isMoney = false;
            for (std::size_t i = 0; i < rs.recordCount(); ++i) {
                const db::Value& v = rs.row(i)[static_cast<std::size_t>(col)];
                if (v.type() == db::Type::Float)
                    isReal = true;
                if (v.type() == db::Type::Currency)
                    isMoney = true;
                real += v.asDouble();
                whole += v.asCurrency().units;
            }
            if (isReal)
                return db::Value(real);
            if (isMoney)
                return db::Value(db::Currency{whole});
            return db::Value(static_cast<long long>(whole / 10000));
        }
        if (Is(e.name, "COUNT")) {
            arity(e, 1);
            if (e.args[0].kind != Expr::Name)
                throw ReportError(QStringLiteral("COUNT ждет имя набора данных"));
            return db::Value(static_cast<long long>(dataset(e.args[0].name).recordCount()));
        }
        std::vector<db::Value> a;
        for (const Expr& x : e.args) a.push_back(eval(x));
        auto text = [](const std::string& s) { return db::Value(s); };
        if (Is(e.name, "Пропись")) {
            arity(e, 1);
            return text(Propis(WholePart(a[0])));
        }
        if (Is(e.name, "Рубль") || Is(e.name, "Копейка")) {
            arity(e, 2);
            return text(NounForm(WholePart(a[0]), a[1].asText()));
        }
        if (Is(e.name, "CONVERTSUMTOPROPIS")) {
            arity(e, 1);
            return text(AmountInWords(a[0].asCurrency()));
        }
        if (Is(e.name, "MonthNameRU")) {
            arity(e, 1);
            return text(MonthNameRU(static_cast<int>(WholePart(a[0]))));
        }
        if (Is(e.name, "FORMAT")) {
            arity(e, 2);
            return text(Formatted(a[0], QString::fromStdString(a[1].asText())).toStdString());
        }
        throw ReportError(QStringLiteral("Неизвестная функция ") + e.name);
    }
};

namespace {

// Takes the element <name ...>...</name> out of the text; its inner text and start tag.
bool TakeElement(QString& s, const QString& name, QString& inner, QString* startTag = nullptr) {
    const QRegularExpression re(QStringLiteral("<%1(\\s[^>]*)?>").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(s);
    if (!m.hasMatch())
        return false;
    qsizetype closeStart = -1;
    const qsizetype end = ElementEnd(s, name, m.capturedEnd(), closeStart);
    if (end < 0)
        throw ReportError(QStringLiteral("Не закрыт элемент <%1>").arg(name));
    inner = s.mid(m.capturedEnd(), closeStart - m.capturedEnd());
    if (startTag)
        *startTag = m.captured(0);
    s.remove(m.capturedStart(), end - m.capturedStart());
    return true;
}

QString Attribute(const QString& tag, const QString& name) {
    const QRegularExpression re(
        QStringLiteral("\\s%1\\s*=\\s*\"([^\"]*)\"").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(tag);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString Unescape(QString s) {
    return s.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

}  // namespace

bool Report::loadFromFile(const QString& path) {
    fileName = path;
    templateText.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    templateText = QString::fromUtf8(f.readAll());
    return true;
}

bool Report::saveToFile(const QString& path) const {
    TWrittenFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(templateText.toUtf8()) >= 0;
}

QString Report::title() const {
    static const QRegularExpression tag(QStringLiteral("<title>([^<]*)</title>"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString own = Unescape(tag.match(templateText).captured(1)).simplified();
    return own.isEmpty() ? name : own;
}

void Report::setDataset(const QString& dataset, db::Recordset rows) {
    datasets_[Key(dataset)] = std::move(rows);
}

void Report::setVariable(const QString& variable, db::Value value) {
    // A value between single quotes is a text expression: the text is printed, not its quotes
    // (a quote inside is written twice).
    if (value.type() == db::Type::Text) {
        const std::string t = value.asText();
        if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
            QString text = QString::fromStdString(t.substr(1, t.size() - 2));
            text.replace(QStringLiteral("''"), QStringLiteral("'"));
            value = db::Value(text.toStdString());
        }
    }
    variables_[Key(variable)] = std::move(value);
}

QString Report::expand() {
    Expander ex(*this);
    return expandWith(ex);
}

QString Report::expandWith(Expander& ex) {
    QString s = templateText;
    // Only the body's own bands are deferred, and never where the template itself holds a marker.
    const std::size_t deferFrom = s.contains(QChar(kMarker)) ? 0 : ex.deferFrom;
    ex.deferFrom = 0;
    // The template's own datasets: <dataset name="X" procedure="P_..."><param name="@R"
    // value="1"/></dataset>, each value an expression text over the variables.
    QString inner, tag;
    while (TakeElement(s, QStringLiteral("dataset"), inner, &tag)) {
        const QString dsName = Attribute(tag, QStringLiteral("name"));
        const QString proc = Attribute(tag, QStringLiteral("procedure"));
        if (dsName.isEmpty() || proc.isEmpty())
            throw ReportError(QStringLiteral("У набора данных нужны name и procedure"));
        if (!source_)
            throw ReportError(QStringLiteral("Нет соединения для набора данных ") + dsName);
        db::Call call(proc.toStdString());
        static const QRegularExpression param(QStringLiteral("<param\\s[^>]*>"),
                                              QRegularExpression::CaseInsensitiveOption);
        auto it = param.globalMatch(inner);
        while (it.hasNext()) {
            const QString p = it.next().captured(0);
            const QString value = Unescape(Attribute(p, QStringLiteral("value")));
            call.set(Attribute(p, QStringLiteral("name")).toStdString(),
                     db::Value(ex.run(Compile(value, 0, value.size())).toStdString()));
        }
        // A database refusal (an unknown procedure or parameter) is the template's mistake.
        try {
            setDataset(dsName, source_(call));
        } catch (const db::DbError& e) {
            throw ReportError(
                QStringLiteral("Набор данных %1: %2").arg(dsName, RefusalText(QString::fromUtf8(e.what()))));
        }
    }
    QString h, f;
    header_.clear();
    footer_.clear();
    ex.pageMode = true;
    if (TakeElement(s, QStringLiteral("page-header"), h))
        header_ = ex.run(Compile(h, 0, h.size()));
    if (TakeElement(s, QStringLiteral("page-footer"), f))
        footer_ = ex.run(Compile(f, 0, f.size()));
    ex.pageMode = false;
    static const QRegularExpression orient(
        QStringLiteral("<meta\\s+name=\"orientation\"\\s+content=\"landscape\""),
        QRegularExpression::CaseInsensitiveOption);
    landscape_ = orient.match(s).hasMatch();
    ex.deferFrom = deferFrom;
    return ex.run(Compile(s, 0, s.size()));
}

namespace {

QString WithPages(QString html, int page, int pages) {
    return html.replace(QStringLiteral("\x01PAGE\x01"), QString::number(page))
        .replace(QStringLiteral("\x01PAGES\x01"), QString::number(pages));
}

// A page header or footer laid out for the device.
std::unique_ptr<QTextDocument> Decoration(QPagedPaintDevice& device, const QString& html, qreal width) {
    auto d = std::make_unique<QTextDocument>();
    d->documentLayout()->setPaintDevice(&device);
    d->setDocumentMargin(0);
    QTextOption words = d->defaultTextOption();
    words.setWrapMode(QTextOption::WordWrap);
    d->setDefaultTextOption(words);
    d->setHtml(html);
    d->setTextWidth(width);
    return d;
}

// Rows of at least this many are put into the document directly instead of through its HTML
// reader; a short report reads as it always did.
constexpr std::size_t kDeferRows = 64;

// A deferred band's prototype row: each cell's format and its blocks, each block's text
// pieces in their formats with the value markers still in them.
struct Piece {
    QTextCharFormat format;
    QString text;
};
struct BlockRecipe {
    QTextBlockFormat format;
    QTextCharFormat charFormat;
    std::vector<Piece> pieces;
};
struct CellRecipe {
    QTextTableCellFormat format;
    std::vector<BlockRecipe> blocks;
};
struct Prototype {
    QTextTable* table = nullptr;
    int row = -1;
    std::vector<CellRecipe> cells;
};

QString MarkerOf(std::size_t band) {
    return QString(QChar(kMarker)) + QChar(static_cast<char16_t>(kMarkerBand + band));
}

// Reads deferred band `band`'s prototype row; false unless it is one plain row of a table's
// body (no spans, no nested frames, lists or preformatted text) holding every value of the
// band in its text and none elsewhere (a value inside an attribute has no place to go).
bool ReadPrototype(const QTextDocument& doc, const QString& plain, std::size_t band, std::size_t values,
                   Prototype& out) {
    const QString tag = MarkerOf(band);
    const QTextCursor at = doc.find(tag);
    if (at.isNull() || !at.currentTable())
        return false;
    out.table = at.currentTable();
    out.row = out.table->cellAt(at.selectionStart()).row();
    if (out.row < out.table->format().headerRowCount())
        return false;
    std::vector<bool> seen(values, false);
    std::size_t found = 0;
    for (int c = 0; c < out.table->columns(); ++c) {
        const QTextTableCell cell = out.table->cellAt(out.row, c);
        if (cell.rowSpan() != 1 || cell.columnSpan() != 1)
            return false;
        CellRecipe recipe{cell.format().toTableCellFormat(), {}};
        for (auto it = cell.begin(); !it.atEnd(); ++it) {
            if (it.currentFrame())
                return false;
            const QTextBlock b = it.currentBlock();
            // Preformatted text keeps its blanks, which the values here would lose.
            if (b.textList() || b.blockFormat().nonBreakableLines())
                return false;
            BlockRecipe br{b.blockFormat(), b.charFormat(), {}};
            for (auto f = b.begin(); !f.atEnd(); ++f) {
                const QTextFragment fragment = f.fragment();
                const QString text = fragment.text();
                for (qsizetype i = 0; i < text.size(); ++i) {
                    if (text[i] != QChar(kMarker))
                        continue;
                    if (i + 2 >= text.size() || text.mid(i, 2) != tag)
                        return false;
                    const int v = text[i + 2].unicode() - kMarkerValue;
                    if (v < 0 || static_cast<std::size_t>(v) >= values || seen[static_cast<std::size_t>(v)])
                        return false;
                    seen[static_cast<std::size_t>(v)] = true;
                    ++found;
                }
                br.pieces.push_back(Piece{fragment.charFormat(), text});
            }
            recipe.blocks.push_back(std::move(br));
        }
        out.cells.push_back(std::move(recipe));
    }
    return found == values && static_cast<std::size_t>(plain.count(tag)) == values;
}

// The piece's text with the row's values in place of the markers, blanks collapsed as the
// HTML reader collapses them: one for a run, none at the start of a line. `blank` carries
// whether the line so far ends in a blank (or has nothing yet) from piece to piece.
void Substitute(const QString& piece, const std::vector<QString>& values, QString& out, bool& blank) {
    out.clear();
    auto put = [&](QChar c) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            if (!blank)
                out += QLatin1Char(' ');
            blank = true;
            return;
        }
        blank = c == QChar::LineSeparator;
        out += c;
    };
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece[i] == QChar(kMarker)) {
            for (const QChar c : values[static_cast<std::size_t>(piece[i + 2].unicode() - kMarkerValue)])
                put(c);
            i += 2;
        } else {
            put(piece[i]);
        }
    }
}

// Puts the band's rows into its table: the first into the prototype row, the rest after it.
void FillRows(Expander& ex, const DeferredBand& band, const Prototype& proto) {
    QTextTable* table = proto.table;
    table->insertRows(proto.row + 1, static_cast<int>(band.rows) - 1);
    std::vector<QString> values;
    QString text;
    for (std::size_t i = 0; i < band.rows; ++i) {
        ex.rowValues(band, i, values);
        const int row = proto.row + static_cast<int>(i);
        for (int c = 0; c < static_cast<int>(proto.cells.size()); ++c) {
            const CellRecipe& recipe = proto.cells[static_cast<std::size_t>(c)];
            QTextTableCell cell = table->cellAt(row, c);
            QTextCursor cursor = cell.firstCursorPosition();
            if (i == 0) {
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            } else if (cell.format() != recipe.format) {
                cell.setFormat(recipe.format);
            }
            for (std::size_t b = 0; b < recipe.blocks.size(); ++b) {
                const BlockRecipe& block = recipe.blocks[b];
                if (b > 0) {
                    cursor.insertBlock(block.format, block.charFormat);
                } else {
                    if (cursor.blockFormat() != block.format)
                        cursor.setBlockFormat(block.format);
                    if (cursor.blockCharFormat() != block.charFormat)
                        cursor.setBlockCharFormat(block.charFormat);
                }
                bool blank = true;
                for (const Piece& piece : block.pieces) {
                    Substitute(piece.text, values, text, blank);
                    if (!text.isEmpty())
                        cursor.insertText(text, piece.format);
                }
            }
        }
    }
}

}  // namespace

// Qt's PDF engine takes two 10 MB buffers for each page it writes. With glibc's own thresholds
// each of them is mapped fresh and unmapped again, and every page of them faults in anew: on
// a long report that was a third of the painting. While a report is painted, blocks of that
// size come from the heap and stay there; afterwards the usual thresholds return and what
// is left over goes back to the system.
class KeepLargeBlocks {
  public:
    KeepLargeBlocks() { dorvik::sys::KeepFreedMemory(); }
    ~KeepLargeBlocks() { dorvik::sys::ReturnFreedMemory(); }
    KeepLargeBlocks(const KeepLargeBlocks&) = delete;
    KeepLargeBlocks& operator=(const KeepLargeBlocks&) = delete;
};

std::unique_ptr<QTextDocument> Report::build(QPagedPaintDevice& device, qreal& headerH, qreal& footerH) {
    Expander ex(*this);
    ex.deferFrom = kDeferRows;
    QString body = expandWith(ex);
    device.setPageOrientation(landscape_ ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(15, 12, 12, 12), QPageLayout::Millimeter);
    const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const qreal dpi = device.logicalDpiY();

    // Header and footer are laid out once to know the room they take.
    const qreal gap = dpi * 4 / 25.4;
    headerH = footerH = 0;
    if (!header_.isEmpty())
        headerH = Decoration(device, WithPages(header_, 888, 888), paint.width())->size().height() + gap;
    if (!footer_.isEmpty())
        footerH = Decoration(device, WithPages(footer_, 888, 888), paint.width())->size().height() + gap;
    const QSizeF page(paint.width(), std::max<qreal>(paint.height() - headerH - footerH, dpi));

    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->documentLayout()->setPaintDevice(&device);
    doc->setDocumentMargin(0);
    // Lines break between words only: a column is never narrower than its longest word
    // ("диспетчерской" stays whole).
    QTextOption words = doc->defaultTextOption();
    words.setWrapMode(QTextOption::WordWrap);
    doc->setDefaultTextOption(words);
    // A table is laid out whole each time the layout touches it: nothing is laid out until
    // the content is complete and the page size known, and long bands' rows are added in one
    // edit, after which the layout runs once over everything.
    doc->setPageSize(QSizeF(0, 0));
    doc->setHtml(body);
    std::vector<Prototype> protos(ex.deferred.size());
    if (!ex.deferred.empty()) {
        const QString plain = doc->toPlainText();
        for (std::size_t i = 0; i < protos.size(); ++i) {
            std::size_t values = 0;
            for (const Segment& s : ex.deferred[i].body) values += s.kind == Segment::Value ? 1 : 0;
            if (!ReadPrototype(*doc, plain, i, values, protos[i])) {
                // A band this way cannot build goes through the HTML reader like the rest.
                Expander plainEx(*this);
                body = expandWith(plainEx);
                doc->setHtml(body);
                protos.clear();
                break;
            }
        }
    }
    if (protos.empty()) {
        doc->setPageSize(page);
        return doc;
    }
    // The short document with the prototype rows is laid out in full first, so that the
    // rows' edit is laid out in one go rather than in the steps of a fresh layout.
    doc->setPageSize(page);
    (void)doc->pageCount();
    QTextCursor edit(doc.get());
    edit.beginEditBlock();
    // From the last band back, so that rows added to a table leave the earlier bands' rows in place.
    for (std::size_t i = protos.size(); i-- > 0;) FillRows(ex, ex.deferred[i], protos[i]);
    edit.endEditBlock();
    return doc;
}

Report::Layout Report::layOut(QPagedPaintDevice& device) {
    Layout laid;
    laid.body = build(device, laid.headerHeight, laid.footerHeight);
    return laid;
}

int Report::renderTo(QPagedPaintDevice& device) {
    const Layout laid = layOut(device);
    const std::unique_ptr<QTextDocument>& doc = laid.body;
    const qreal headerH = laid.headerHeight;
    const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const QSizeF page = doc->pageSize();
    const int pages = std::max(1, doc->pageCount());

    const KeepLargeBlocks blocks;
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(QStringLiteral("Не удалось начать печать"));
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            device.newPage();
        if (!header_.isEmpty())
            Decoration(device, WithPages(header_, i + 1, pages), paint.width())->drawContents(&painter);
        painter.save();
        painter.translate(0, headerH - i * page.height());
        const QRectF view(0, i * page.height(), page.width(), page.height());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = view;
        painter.setClipRect(view);
        doc->documentLayout()->draw(&painter, ctx);
        painter.restore();
        if (!footer_.isEmpty()) {
            auto fd = Decoration(device, WithPages(footer_, i + 1, pages), paint.width());
            painter.save();
            painter.translate(0, paint.height() - fd->size().height());
            fd->drawContents(&painter);
            painter.restore();
        }
    }
    painter.end();
    return pages;
}

bool Report::exportPdf(const QString& path, QString* error) {
    try {
        TWrittenFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            if (error)
                *error = file.errorString();
            return false;
        }
        QPdfWriter pdf(&file);
        pdf.setResolution(300);
        pdf.setTitle(title());
        pdf.setCreator(author.isEmpty() ? QStringLiteral("ДОРВИК") : author);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        renderTo(pdf);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

QString ReportFolder(const QString& sub) {
    const QString root = Root().isEmpty() ? QCoreApplication::applicationDirPath() : Root();
    return QDir(root).filePath(QStringLiteral("Report/") + sub + QLatin1Char('/'));
}

bool ReportDesignMode() {
    return DesignFlag();
}
void SetReportDesignMode(bool on) {
    DesignFlag() = on;
}

}  // namespace dorvik::desktop::reports
