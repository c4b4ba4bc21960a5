// Amounts in words, the report engine (templates, bands, sums, formats, pages, PDF), the
// report data, the period report dialog, the template picker and the charts.
#include <cmath>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QValueAxis>

#include "database/procedures/codes/P_Charts.h"
#include "database/procedures/codes/P_DriverDocs.h"
#include "database/procedures/codes/reports.h"
#include "desktop/cars/ratings.h"
#include "desktop/cars/reviews.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/session.h"
#include "desktop/drivers/driver_docs.h"
#include "desktop/drivers/drivers_frame.h"
#include "desktop/reports/charts.h"
#include "desktop/reports/propis.h"
#include "desktop/reports/report_engine.h"
#include "desktop/reports/report_forms.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

using reports::Report;
using reports::ReportError;

db::Currency Money(std::int64_t units) {
    return db::Currency{units};
}

// ---- amounts in words ----

TEST(AmountInWords, RoublesAndKopecks) {
    const struct {
        std::int64_t units;
        const char* words;
    } cases[] = {
        {12345600, "одна тысяча двести тридцать четыре рубля 56 копеек"},
        {0, "00 копеек"},
        {500, "05 копеек"},
        {10000000000, "один миллион рублей 00 копеек"},
        {20000000, "две тысячи рублей 00 копеек"},
        {110000, "одиннадцать рублей 00 копеек"},
        {210100, "двадцать один рубль 01 копейка"},
        {120000, "двенадцать рублей 00 копеек"},
        {50000000, "пять тысяч рублей 00 копеек"},
        {110000000, "одиннадцать тысяч рублей 00 копеек"},
        {22000200, "две тысячи двести рублей 02 копейки"},
        {1120000, "сто двенадцать рублей 00 копеек"},
        {1100, "11 копеек"},
        {1200, "12 копеек"},
        {2200, "22 копейки"},
        // half a kopeck goes to the even neighbour; 99.995 carries into the roubles
        {1250, "12 копеек"},
        {1350, "14 копеек"},
        {999950, "сто рублей 00 копеек"},
        {-12345600, "минус одна тысяча двести тридцать четыре рубля 56 копеек"},
        {25000000000000, "два миллиарда пятьсот миллионов рублей 00 копеек"},
    };
    for (const auto& c : cases) EXPECT_EQ(reports::AmountInWords(Money(c.units)), c.words) << c.units;
}

TEST(AmountInWords, NumbersNounsAndMonths) {
    using reports::Propis;
    EXPECT_EQ(Propis(1234), "одна тысяча двести тридцать четыре ");
    EXPECT_EQ(Propis(21000), "двадцать одна тысяча ");
    EXPECT_EQ(Propis(11000), "одиннадцать тысяч ");
    EXPECT_EQ(Propis(2000000), "два миллиона ");
    EXPECT_EQ(Propis(0), "ноль");
    EXPECT_EQ(Propis(-5), "минус пять ");
    EXPECT_EQ(Propis(1000000000000000LL), "одна тысяча триллионов ");
    EXPECT_EQ(Propis(INT64_MIN).rfind(
                  "минус девять миллионов двести двадцать три тысячи триста семьдесят два триллиона ", 0),
              0u)
        << Propis(INT64_MIN);

    const std::string forms = "рубль;рубля;рублей";
    for (const auto& [n, form] : std::vector<std::pair<int, const char*>>{
             {112, "рублей"}, {22, "рубля"}, {101, "рубль"}, {11, "рублей"}, {0, "рублей"}, {5, "рублей"}})
        EXPECT_EQ(reports::NounForm(n, forms), form) << n;
    EXPECT_EQ(reports::NounForm(3, "рубль"), "");

    EXPECT_EQ(reports::MonthNameRU(1), "январь");
    EXPECT_EQ(reports::MonthNameRU(2), "Февраль");
    EXPECT_EQ(reports::MonthNameRU(12), "декабрь");
    EXPECT_EQ(reports::MonthNameRU(13), "");
    EXPECT_EQ(reports::MonthNameRU(0), "");
}

// ---- templates ----

db::Recordset Rows(int n) {
    db::Recordset rs({"Num", "Name", "Summa", "DateIn"});
    for (int i = 1; i <= n; ++i)
        rs.addRow({db::Value(i), db::Value("Строка " + std::to_string(i)),
                   db::Value(db::Currency{i * 10000 + 5000}),
                   db::Value(db::DateTime::FromCivil(2026, 3, i % 28 + 1, 14, 5))});
    return rs;
}

QString Expand(const QString& tpl, db::Recordset rows = Rows(3)) {
    Report r;
    r.templateText = tpl;
    r.setDataset(QStringLiteral("DSQ"), std::move(rows));
    r.setVariable(QStringLiteral("DD1"), db::Value("01.03.2026"));
    return r.expand();
}

TEST(ReportTemplate, BandsRepeatPerRowAndSumsStayExact) {
    const QString out = Expand(QStringLiteral(
        "<p>с [DD1]</p><table><tr data-band=\"DSQ\" class=\"r\"><td>[LINE]</td><td>[DSQ.Name]</td>"
        "<td>[DSQ.Summa|0.00]</td></tr></table><p>[SUM(DSQ.Summa)|# ##0.00] [COUNT(DSQ)] [DSQ.Name]</p>"));
    EXPECT_TRUE(out.contains(QStringLiteral("<p>с 01.03.2026</p>")));
    EXPECT_EQ(out.count(QStringLiteral("<tr class=\"r\">")), 3);
    EXPECT_FALSE(out.contains(QStringLiteral("data-band")));
    EXPECT_TRUE(out.contains(QStringLiteral("<td>3</td><td>Строка 3</td><td>3.50</td>")));
    // 1.5 + 2.5 + 3.5; outside the band a field reads the first row
    EXPECT_TRUE(out.contains(QStringLiteral("<p>7.50 3 Строка 1</p>"))) << out.toStdString();
}

TEST(ReportTemplate, FormatsFunctionsAndEscaping) {
    db::Recordset rs({"Summa", "Price", "Note", "DateIn"});
    rs.addRow({db::Value(db::Currency{12345600}), db::Value(12.3456), db::Value("<b>A&B</b>"),
               db::Value(db::DateTime::FromCivil(2026, 3, 7, 9, 5))});
    const QString out =
        Expand(QStringLiteral("[DSQ.Summa|# ##0.00];[DSQ.Price|0.##];[DSQ.Price|0];[DSQ.Note];"
                              "[DSQ.DateIn|dd.mm.yyyy hh:nn];[CONVERTSUMTOPROPIS(DSQ.Summa)];"
                              "[Пропись(21000)][Рубль(22, 'рубль;рубля;рублей')];[MonthNameRU(3)];[[x]"),
               std::move(rs));
    EXPECT_EQ(out, QStringLiteral("1\u00A0234.56;12.35;12;&lt;b&gt;A&amp;B&lt;/b&gt;;07.03.2026 09:05;"
                                  "одна тысяча двести тридцать четыре рубля 56 копеек;"
                                  "двадцать одна тысяча рубля;март;[x]"));
}

TEST(ReportTemplate, MistakesAreReportedNotPrinted) {
    for (const char* tpl :
         {"[Unknown]", "[DSQ.NoSuchField]", "[Nowhere.Name]", "[NoFunction(1)]", "[PAGE]", "[SUM(1)]",
          "[Пропись(1, 2)]", "<tr data-band=\"DSQ\"><td>x</td>", "[DSQ.Name", "[DSQ.Summa|abc]"}) {
        EXPECT_THROW(Expand(QString::fromUtf8(tpl)), ReportError) << tpl;
    }
}

TEST(ReportTemplate, MissingTemplateFileLeavesAnEmptyReportNamedForTheDesigner) {
    Report r;
    EXPECT_FALSE(r.loadFromFile(QStringLiteral("/nonexistent/new.fr3")));
    EXPECT_EQ(r.fileName, QStringLiteral("/nonexistent/new.fr3"));
    EXPECT_TRUE(r.templateText.isEmpty());
    EXPECT_TRUE(r.expand().isEmpty());
}

// ---- PDF ----

QString Tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

QString Output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ReportPdf, FiveHundredRowsMakeEveryPageAndNoBlankOne) {
    if (Tool("pdftoppm").isEmpty() || Tool("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    Report r;
    r.name = QStringLiteral("Проверка");
    r.templateText = QStringLiteral(
        "<html><body><page-footer><p align=\"right\">Страница [PAGE] из [PAGES]</p></page-footer>"
        "<h3>Суммы</h3><p>[CONVERTSUMTOPROPIS(1234.56)]</p><p>[CONVERTSUMTOPROPIS(21.01)]</p>"
        "<p>[CONVERTSUMTOPROPIS(2000)]</p>"
        "<table border=\"1\" width=\"100%\"><thead><tr><th>№</th><th>Имя</th><th>Сумма</th></tr></thead>"
        "<tr data-band=\"DSQ\"><td>[DSQ.Num]</td><td>[DSQ.Name]</td><td>[DSQ.Summa|0.00]</td></tr></table>"
        "<p>Итого [SUM(DSQ.Summa)|0.00]</p></body></html>");
    r.setDataset(QStringLiteral("DSQ"), Rows(500));
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    QString error;
    ASSERT_TRUE(r.exportPdf(pdf, &error)) << error.toStdString();

    ASSERT_EQ(
        QProcess::execute(Tool("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"),
                                             QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("p"))}),
        0);
    const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("p*.png")}, QDir::Files, QDir::Name);
    ASSERT_GT(pngs.size(), 5);  // 500 table rows cannot fit on a handful of A4 pages
    for (const QString& f : pngs) {
        QImage img(dir.filePath(f));
        ASSERT_FALSE(img.isNull());
        int dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    ++dark;
        EXPECT_GT(dark, 200) << f.toStdString() << " is blank";
    }
    const int pages = static_cast<int>(pngs.size());
    const QString text = Output(Tool("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("одна тысяча двести тридцать четыре рубля 56 копеек")));
    EXPECT_TRUE(text.contains(QStringLiteral("двадцать один рубль 01 копейка")));
    EXPECT_TRUE(text.contains(QStringLiteral("две тысячи рублей 00 копеек")));
    // Every page numbered against the true count; every row printed once.
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(text.contains(QStringLiteral("Страница %1 из %2").arg(p).arg(pages))) << p;
    EXPECT_EQ(text.count(QStringLiteral("Строка 500 ")), 1);
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Строка \\d+ "))), 500);
    EXPECT_TRUE(text.contains(QStringLiteral("Итого 125500.00")));
    const QStringList pageTexts = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    EXPECT_TRUE(pageTexts.last().contains(QStringLiteral("Итого")));
    // The heading row repeats above the rows of every page, and every row keeps its three
    // columns side by side on one line: the table fits the page's width.
    static const QRegularExpression row(QStringLiteral("^\\s*(\\d+)\\s+Строка (\\d+)\\s+(\\d+)\\.50\\s*$"),
                                        QRegularExpression::MultilineOption);
    int rows = 0;
    for (const QString& page : pageTexts) {
        if (!page.contains(QStringLiteral("Строка")))
            continue;
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("№\\s+Имя\\s+Сумма"))))
            << page.left(200).toStdString();
        for (auto it = row.globalMatch(page); it.hasNext();) {
            const auto m = it.next();
            EXPECT_EQ(m.captured(1), m.captured(2));
            EXPECT_EQ(m.captured(3).toInt(), m.captured(1).toInt()) << m.captured(0).toStdString();
            ++rows;
        }
    }
    EXPECT_EQ(rows, 500);
}

// A long band's rows are put into the document directly instead of through its HTML; the
// document must come out as the HTML would have made it: the same blocks, texts, block,
// character and cell formats, in the same tables.
struct FormatRun {
    QString where;  // block number and, in a table, row and column
    QString text;
    QTextFormat format;
};

std::string Properties(const QTextFormat& f) {
    QString out;
    const auto props = f.properties();
    for (auto it = props.begin(); it != props.end(); ++it)
        out += QStringLiteral(" %1=%2").arg(it.key(), 0, 16).arg(it.value().toString());
    return out.toStdString();
}

std::vector<FormatRun> Runs(const QTextDocument& doc) {
    std::vector<FormatRun> out;
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++n) {
        QString where = QString::number(n);
        const QTextCursor at(b);
        if (const QTextTable* t = at.currentTable()) {
            const QTextTableCell cell = t->cellAt(b.position());
            where += QStringLiteral(" cell %1,%2 of %3x%4")
                         .arg(cell.row())
                         .arg(cell.column())
                         .arg(t->rows())
                         .arg(t->columns());
            out.push_back({where, QStringLiteral("cell"), cell.format()});
        }
        out.push_back({where, QStringLiteral("block"), b.blockFormat()});
        out.push_back({where, QStringLiteral("block char"), b.charFormat()});
        // Runs of one format, however the fragments happen to be split.
        for (auto f = b.begin(); !f.atEnd(); ++f) {
            const QTextFragment fr = f.fragment();
            if (!out.empty() && out.back().where == where && out.back().text.startsWith(QLatin1Char('>')) &&
                out.back().format == fr.charFormat())
                out.back().text += fr.text();
            else
                out.push_back({where, QLatin1Char('>') + fr.text(), fr.charFormat()});
        }
    }
    return out;
}

TEST(ReportPdf, LongBandsBuildTheDocumentTheirHtmlDescribes) {
    db::Recordset rs({"Num", "Name", "Summa", "Note", "Color"});
    for (int i = 1; i <= 150; ++i)
        rs.addRow({db::Value(i), db::Value("Строка " + std::to_string(i)),
                   db::Value(db::Currency{i * 123457}),
                   db::Value(i % 3 == 0 ? std::string("  два  пробела\n и <b>A&B</b> ") : std::string()),
                   db::Value(i % 2 ? "#ffeeee" : "#eeffee")});
    db::Recordset other({"Code"});
    for (int i = 0; i < 80; ++i) other.addRow({db::Value("К-" + std::to_string(i))});
    const char* templates[] = {
        // totals row after the band in the same table, a heading row that repeats
        "<h3>Итог</h3><table border=\"1\" cellspacing=\"0\" width=\"100%\"><thead><tr><th>№</th><th>Имя</th>"
        "<th>Сумма</th></tr></thead><tr data-band=\"DSQ\"><td>[LINE]</td><td>[DSQ.Name]</td>"
        "<td align=\"right\">[DSQ.Summa|# ##0.00]</td></tr><tr><td colspan=\"2\">Итого</td>"
        "<td>[SUM(DSQ.Summa)|0.00]</td></tr></table><p>[COUNT(DSQ)] строк</p>",
        // formats, line breaks, paragraphs, blanks and markup in values, empty cells, words
        "<table><tr data-band=\"DSQ\" bgcolor=\"#dddddd\"><td align=\"right\"><b>[DSQ.Summa|0.00]</b> "
        "руб.</td>"
        "<td bgcolor=\"#eeeeee\"><i>[DSQ.Name]</i><br>[DSQ.Note]</td><td><p>[LINE]</p><p style=\"color:red\">"
        "№ [DSQ.Num] [DSQ.Note]</p></td><td></td><td>[Пропись(DSQ.Num)]</td>"
        "<td>[CONVERTSUMTOPROPIS(DSQ.Summa)]</td></tr></table>",
        // two bands in one table and a third table after it
        "<table border=\"1\"><tr data-band=\"DSQ\"><td>[DSQ.Num]</td></tr><tr><td>между</td></tr>"
        "<tr data-band=\"Other\"><td>[Other.Code]</td></tr></table><table><tr "
        "data-band=\"Other\"><td>[LINE]</td>"
        "<td>[Other.Code]</td></tr></table>",
        // a value in an attribute: the HTML carries it
        "<table><tr data-band=\"DSQ\"><td bgcolor=\"[DSQ.Color]\">[DSQ.Name]</td></tr></table>",
        // a band that is no table row, and a table band inside another band
        "<p data-band=\"DSQ\">[DSQ.Name]</p><div data-band=\"Other\"><table><tr "
        "data-band=\"DSQ\"><td>[Other.Code]"
        "</td><td>[DSQ.Num]</td></tr></table></div>",
    };
    QTemporaryDir dir;
    for (const char* tpl : templates) {
        Report r;
        r.templateText = QString::fromUtf8(tpl);
        r.setDataset(QStringLiteral("DSQ"), rs);
        r.setDataset(QStringLiteral("Other"), other);
        QPdfWriter pdf(dir.filePath(QStringLiteral("r.pdf")));
        pdf.setResolution(300);
        const std::unique_ptr<QTextDocument> built = r.layOut(pdf).body;
        QTextDocument html;
        html.setDocumentMargin(0);
        html.setHtml(r.expand());
        const QStringList got = built->toPlainText().split(QLatin1Char('\n'));
        const QStringList want = html.toPlainText().split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
            ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i << " of " << tpl;
        ASSERT_EQ(got.size(), want.size()) << tpl;
        const std::vector<FormatRun> a = Runs(*built), b = Runs(html);
        ASSERT_EQ(a.size(), b.size()) << tpl;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].where, b[i].where) << tpl;
            ASSERT_EQ(a[i].text, b[i].text) << a[i].where.toStdString() << " in " << tpl;
            ASSERT_TRUE(a[i].format == b[i].format)
                << a[i].where.toStdString() << " " << a[i].text.toStdString() << ":"
                << Properties(a[i].format) << " /" << Properties(b[i].format) << " in " << tpl;
        }
    }
}

// ---- with a database ----

// The preview's PDF button asks for a file, suggesting the report's title, and writes the
// report there; a cancelled question writes nothing.
TEST(ReportPreview, ItsPdfButtonWritesTheReportToTheFileChosen) {
    QTemporaryDir dir;
    Report r;
    r.name = QStringLiteral("Проверка");
    r.templateText =
        QStringLiteral("<html><head><title>Сводка</title></head><body><p>Итого 42</p></body></html>");
    ScriptedUi ui;
    SetUiService(&ui);
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "saved");
        QString suggested;
        bool asked = false;
        ui.dialog = [&](QDialog& d) {
            if (qobject_cast<QPrintPreviewDialog*>(&d)) {
                auto* pdf = d.findChild<QAction*>(QStringLiteral("ExportPdf"));
                EXPECT_NE(pdf, nullptr);
                if (pdf)
                    pdf->trigger();
                return int(QDialog::Rejected);
            }
            auto* files = qobject_cast<QFileDialog*>(&d);
            if (!files)
                return int(QDialog::Rejected);
            asked = true;
            suggested = QFileInfo(files->selectedFiles().value(0)).fileName();
            if (cancel)
                return int(QDialog::Rejected);
            files->setDirectory(dir.path());
            files->selectFile(QStringLiteral("r.pdf"));
            files->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
            return files->result();
        };
        r.showPreview(nullptr);
        EXPECT_TRUE(asked);
        EXPECT_EQ(suggested, QStringLiteral("Сводка.pdf"));
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text.toStdString();
        QFile written(dir.filePath(QStringLiteral("r.pdf")));
        if (cancel) {
            EXPECT_FALSE(written.exists());
            continue;
        }
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.read(5), QByteArray("%PDF-"));
        if (!Tool("pdftotext").isEmpty()) {
            EXPECT_TRUE(Output(Tool("pdftotext"), {written.fileName(), QStringLiteral("-")})
                            .contains(QStringLiteral("Итого 42")));
        }
    }
    SetUiService(nullptr);
}

class ReportsTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connectAsAdministrator();
        auto c = admin();
        c->exec(
            "INSERT INTO DRIVERS (UniKey, FA, IM, OT, TaxiNum, v_state, ZALOGSUMMA) VALUES "
            "(901, 'Петров', 'Иван', 'Ильич', 77, 0, 150), (902, 'Сидоров', 'Олег', '', 78, 1, -40)");
        auto order = [&](int driver, const char* at, std::int64_t price, int refused, const char* vip) {
            c->exec(
                "INSERT INTO base (Driver, DateIn, PriceFull, ZAKAZPLACE, OTKAZCLIENTA, VIPFIO) VALUES (?, "
                "?, ?, 100, ?, ?)",
                {db::Value(driver), db::Value(*db::DateTime::Parse(at)), db::Value(db::Currency{price}),
                 db::Value(refused), db::Value(vip)});
        };
        order(901, "2026-03-02 10:00", 2500000, 0, "Клиент А");
        order(901, "2026-03-02 11:30", 1005000, 0, "");
        order(902, "2026-03-03 12:00", 3000000, ExitKey("Отказ клиента"), "Клиент А");
        order(901, "2026-04-01 10:00", 999990000, 0, "");  // outside the period
    }
    // The key of a way to close an order (OTKAZCLIENTA holds one).
    long long ExitKey(const char* name) {
        db::Recordset rs =
            admin()->query("SELECT UniKey FROM ZakazExit WHERE ZakazExitName = ?", {db::Value(name)});
        EXPECT_FALSE(rs.empty()) << name;
        return rs.empty() ? -1 : rs["UniKey"].asInt();
    }
    db::Recordset reports(proc::reports::Code code, db::Value driver = {}) {
        db::Call c("reports");
        c.set("@R", code).set("@Date1", *db::DateTime::Parse("2026-03-01 00:00"));
        c.set("@Date2", *db::DateTime::Parse("2026-03-31 23:59")).set("@Unikey", driver);
        return DbLink().conn().open(c);
    }
    db::Recordset chart(long long kind, int type) {
        db::Call c("P_Charts");
        c.set("@R", proc::P_Charts::Run).set("@Date1", *db::DateTime::Parse("2026-03-01 00:00"));
        c.set("@Date2", *db::DateTime::Parse("2026-03-31 23:59"))
            .set("@ChartType", type)
            .set("@UniKey", kind);
        return DbLink().conn().open(c);
    }
    long long addKind(const std::string& sql) {
        db::Call c("P_Charts");
        c.set("@R", proc::P_Charts::Add).set("@ChartName", "Проверка").set("@ChartSQL", sql).out("@UniKey");
        DbLink().conn().execute(c);
        return c.get("@UniKey").asInt();
    }
};

TEST_P(ReportsTest, PeriodReportsCountAndSumTheOrdersOfThePeriod) {
    db::Recordset byTaxi = reports(proc::reports::ByCallSign);
    ASSERT_EQ(byTaxi.recordCount(), 2u);
    EXPECT_EQ(byTaxi["TaxiNum"].asInt(), 77);
    EXPECT_EQ(byTaxi["FIO"].asText(), "Петров Иван Ильич");
    EXPECT_EQ(byTaxi["ZakazCount"].asInt(), 2);
    EXPECT_EQ(byTaxi["Summa"].asCurrency(), db::Currency{3505000});

    db::Recordset second = reports(proc::reports::DoneRefused);
    second.last();
    EXPECT_EQ(second["RefusedCount"].asInt(), 1);
    EXPECT_EQ(second["DoneCount"].asInt(), 0);

    EXPECT_EQ(reports(proc::reports::DriverOrders, db::Value(901)).recordCount(), 2u);
    EXPECT_EQ(reports(proc::reports::DriverOrders).recordCount(), 0u) << "no driver chosen gives no orders";

    db::Recordset vip = reports(proc::reports::VipClients);
    ASSERT_EQ(vip.recordCount(), 1u);
    EXPECT_EQ(vip["ZakazCount"].asInt(), 2);

    // the statements: working drivers, and the ones who left owing
    db::Recordset working = reports(proc::reports::Deposits);
    EXPECT_TRUE(working.locate("TaxiNum", db::Value(77)));
    EXPECT_FALSE(working.locate("TaxiNum", db::Value(78)));
    db::Recordset debtors = reports(proc::reports::LeftWithDebt);
    ASSERT_TRUE(debtors.locate("TaxiNum", db::Value(78)));
    EXPECT_EQ(debtors["Balance"].asCurrency(), db::Currency{-400000});
}

// "По бортам №2" counts an order as done or refused by how it was closed: a new order
// starts closed as "Выполнен", so neither the default nor the state alone decides.
TEST_P(ReportsTest, TheSecondBoardsReportCountsOrdersByHowTheyWereClosed) {
    auto c = admin();
    c->exec(
        "INSERT INTO DRIVERS (UniKey, FA, IM, OT, TaxiNum, v_state) VALUES (903, 'Орлов', 'Пётр', '', 79, "
        "0)");
    const struct {
        int state;
        long long exit;
        bool done, refused;
    } cases[] = {
        {100, ExitKey("Выполнен"), true, false},
        {100, 0, true, false},  // closed before ways of closing were kept
        {100, ExitKey("Отказ клиента"), false, true},
        {100, ExitKey("Ложный вызов"), false, true},
        {4, ExitKey("Отказ клиента"), false, true},
        {2, ExitKey("Выполнен"), false, false},  // still under way, with the default
    };
    int done = 0, refused = 0;
    for (const auto& k : cases) {
        c->exec(
            "INSERT INTO base (Driver, DateIn, PriceFull, ZAKAZPLACE, OTKAZCLIENTA) VALUES (903, ?, ?, ?, ?)",
            {db::Value(*db::DateTime::Parse("2026-03-05 10:00")), db::Value(db::Currency{1000000}),
             db::Value(k.state), db::Value(k.exit)});
        done += k.done;
        refused += k.refused;
    }
    db::Recordset rs = reports(proc::reports::DoneRefused);
    ASSERT_TRUE(rs.locate("TaxiNum", db::Value(79)));
    EXPECT_EQ(rs["ZakazCount"].asInt(), static_cast<long long>(std::size(cases)));
    EXPECT_EQ(rs["DoneCount"].asInt(), done);
    EXPECT_EQ(rs["RefusedCount"].asInt(), refused);
}

// The card keeps the price before a discount apart only when it gives one: an order without a
// discount has its whole worth in Price and 0 in PriceFull, and the reports count it all the same.
TEST_P(ReportsTest, AnOrderWithoutADiscountCountsItsPrice) {
    auto c = admin();
    c->exec(
        "INSERT INTO DRIVERS (UniKey, FA, IM, OT, TaxiNum, v_state) VALUES (904, 'Зуев', 'Ян', '', 80, 0)");
    const struct {
        std::int64_t price, full, counted;  // in ten-thousandths of a rouble
    } cases[] = {
        {4000000, 0, 4000000},        // no discount: the price is the whole worth
        {3600000, 4000000, 4000000},  // a discount: the price before it
        {0, 0, 0},                    // nothing charged
    };
    std::int64_t sum = 0;
    for (const auto& k : cases) {
        c->exec("INSERT INTO base (Driver, DateIn, Price, PriceFull, ZAKAZPLACE) VALUES (904, ?, ?, ?, 100)",
                {db::Value(*db::DateTime::Parse("2026-03-06 10:00")), db::Value(db::Currency{k.price}),
                 db::Value(db::Currency{k.full})});
        sum += k.counted;
    }
    for (proc::reports::Code code : {proc::reports::ByCallSign, proc::reports::DoneRefused}) {
        db::Recordset rs = reports(code);
        ASSERT_TRUE(rs.locate("TaxiNum", db::Value(80))) << code;
        EXPECT_EQ(rs["Summa"].asCurrency(), db::Currency{sum}) << code;
    }
    db::Recordset rows = reports(proc::reports::DriverOrders, db::Value(904));
    ASSERT_EQ(rows.recordCount(), std::size(cases));
    std::size_t i = 0;
    for (rows.first(); !rows.eof(); rows.next(), ++i)
        EXPECT_EQ(rows["Summa"].asCurrency(), db::Currency{cases[i].counted}) << i;
}

TEST_P(ReportsTest, AChosenShiftKeepsOnlyTheOrdersItsEmployeesTook) {
    // Orders 1 and 3 were entered by the day shift's employee 1, order 2 by the night
    // shift's 3601; an order without history belongs to no shift.
    auto c = admin();
    const long long day = c->query("SELECT Smena FROM Users WHERE UniKey = 1")["Smena"].asInt();
    const long long night = c->query("SELECT Smena FROM Users WHERE UniKey = 3601")["Smena"].asInt();
    ASSERT_NE(day, night);
    db::Recordset orders = c->query("SELECT UniKey FROM base WHERE Driver IN (901, 902) ORDER BY DateIn");
    std::vector<long long> keys;
    for (orders.first(); !orders.eof(); orders.next()) keys.push_back(orders["UniKey"].asInt());
    ASSERT_GE(keys.size(), 3u);
    const long long takenBy[] = {1, 3601, 1};
    for (int i = 0; i < 3; ++i) {
        // a later line by someone else does not move the order to another shift
        for (long long user : {takenBy[i], i == 1 ? 1LL : 3601LL})
            c->exec("INSERT INTO HISTORY (BaseKey, ACTIONDATE, UserKey) VALUES (?, ?, ?)",
                    {db::Value(keys[static_cast<std::size_t>(i)]),
                     db::Value(*db::DateTime::Parse("2026-03-02 10:00")), db::Value(user)});
    }
    auto run = [&](proc::reports::Code code, db::Value shift) {
        db::Call call("reports");
        call.set("@R", code).set("@Date1", *db::DateTime::Parse("2026-03-01 00:00"));
        call.set("@Date2", *db::DateTime::Parse("2026-03-31 23:59")).set("@smena", shift);
        return DbLink().conn().open(call);
    };
    const struct {
        proc::reports::Code code;
        db::Value shift;
        std::int64_t orders;
    } cases[] = {{proc::reports::ByOperator, {}, 3},
                 {proc::reports::ByOperator, db::Value(day), 2},
                 {proc::reports::ByOperator, db::Value(night), 1},
                 {proc::reports::DoneRefused, {}, 3},
                 {proc::reports::DoneRefused, db::Value(day), 2},
                 {proc::reports::DoneRefused, db::Value(night), 1},
                 {proc::reports::ByOperator, db::Value(999999), 0}};
    for (const auto& k : cases) {
        db::Recordset rs = run(k.code, k.shift);
        std::int64_t total = 0;
        for (rs.first(); !rs.eof(); rs.next()) total += rs["ZakazCount"].asInt();
        EXPECT_EQ(total, k.orders) << "code " << k.code << " shift " << k.shift.asInt();
    }
    db::Recordset nightDrivers = run(proc::reports::DoneRefused, db::Value(night));
    ASSERT_EQ(nightDrivers.recordCount(), 1u);
    EXPECT_EQ(nightDrivers["TaxiNum"].asInt(), 77);
    EXPECT_EQ(nightDrivers["ZakazCount"].asInt(), 1);

    // the dialog lists the shifts, sends the chosen one and prints its name
    reports::TFormReports_taxi_sum d(2);
    d.FormShow();
    EXPECT_FALSE(d.PanelSmena->isHidden());
    EXPECT_EQ(d.Smena->itemText(0), QString());
    const int i = d.Smena->findData(night);
    ASSERT_GE(i, 0);
    d.Smena->setCurrentIndex(i);
    QString shown;
    ui_.dialog = [&](QDialog& dlg) {
        shown = dlg.windowTitle();
        // The preview with the demo's orders in it, for a look under Xvfb.
        if (qobject_cast<QPrintPreviewDialog*>(&dlg))
            SaveShot(dlg, QStringLiteral("report_preview_operators"));
        return int(QDialog::Rejected);
    };
    d.Date1->setDate(QDate(2026, 3, 1));
    d.Date2->setDate(QDate(2026, 3, 31));
    d.Time1->setTime(QTime(0, 0));
    d.Time2->setTime(QTime(23, 59));
    d.OKClick();
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().text.toStdString();
    EXPECT_EQ(shown, QStringLiteral("Отчет по операторам за период"));
    EXPECT_FALSE(d.PanelSmena->isEnabled());
}

TEST_P(ReportsTest, ChartKindsRunAsOneBoundReadingQuery) {
    db::Recordset days = chart(1, 1);
    ASSERT_EQ(days.recordCount(), 2u);
    EXPECT_EQ(days["ChartLabel"].asText(), "02.03");
    EXPECT_EQ(days["ChartCount"].asInt(), 2);
    EXPECT_EQ(chart(1, 0).recordCount(), 3u);  // 10, 11 and 12 o'clock
    EXPECT_EQ(chart(2, 1).recordCount(), 1u);

    // Delivered kinds keep their keys; an office's own start at 10000.
    const long long own = addKind(
        "SELECT 'x' AS ChartLabel, COUNT(*) AS ChartCount FROM base WHERE DateIn >= @Date1 "
        "AND DateIn <= @Date2 AND @ChartType >= 0;");
    EXPECT_GE(own, 10000);
    EXPECT_EQ(chart(own, 1)["ChartCount"].asInt(), 3);

    const long long before = admin()->query("SELECT COUNT(*) AS n FROM base")["n"].asInt();
    for (const char* bad :
         {"DELETE FROM base", "SELECT 1 AS ChartLabel, 1 AS ChartCount; DELETE FROM base",
          "UPDATE base SET PriceFull = 0", "SELECT 1 AS ChartLabel, 1 AS ChartCount WHERE 1 = ?",
          "SELECT 1 AS ChartLabel, 1 AS ChartCount WHERE @Other = 1", "SELECT 1 AS Other"}) {
        const long long k = addKind(bad);
        EXPECT_THROW(chart(k, 1), db::DbError) << bad;
    }
    EXPECT_EQ(admin()->query("SELECT COUNT(*) AS n FROM base")["n"].asInt(), before);
}

TEST_P(ReportsTest, TemplatesReadTheirOwnDatasetsThroughProcedures) {
    Report r;
    ASSERT_TRUE(
        r.loadFromFile(reports::ReportFolder(QStringLiteral("Other")) + QStringLiteral("drivers.fr3")));
    r.setDatasetSource([this](db::Call& c) { return DbLink().conn().open(c); });
    const QString out = r.expand();
    EXPECT_TRUE(out.contains(QStringLiteral("<td>Петров</td>")));
    EXPECT_TRUE(out.contains(QStringLiteral("Страница")) == false);  // the footer is kept for the pages

    // A dataset naming something that is not a catalogue procedure is refused.
    r.templateText =
        QStringLiteral("<dataset name=\"X\" procedure=\"SELECT * FROM Users\"></dataset>[COUNT(X)]");
    EXPECT_THROW(r.expand(), ReportError);
}

TEST_P(ReportsTest, EveryShippedTemplateFillsFromItsReport) {
    const struct {
        const char* file;
        const char* dataset;
        proc::reports::Code code;
    } shipped[] = {{"taxis.fr3", "Operators_FR4_Dataset", proc::reports::ByCallSign},
                   {"operators.fr3", "Operators_FR4_Dataset", proc::reports::ByOperator},
                   {"taxi.fr3", "Operators_FR4_Dataset", proc::reports::DriverOrders},
                   {"taxis2.fr3", "Operators_FR4_Dataset", proc::reports::DoneRefused},
                   {"stat_VIP.fr3", "Operators_FR4_Dataset", proc::reports::VipClients},
                   {"vedomost.fr3", "QReport", proc::reports::Deposits},
                   {"vedomost.fr3", "QReport", proc::reports::LeftWithDebt},
                   {"vedomost_by_date.fr3", "QReport", proc::reports::DepositsAt},
                   {"vedomost_CA.fr3", "QReport", proc::reports::LegalPersons}};
    for (const auto& s : shipped) {
        Report r;
        ASSERT_TRUE(
            r.loadFromFile(reports::ReportFolder(QStringLiteral("Standard")) + QString::fromLatin1(s.file)));
        r.setDataset(QString::fromLatin1(s.dataset), reports(s.code, db::Value(901)));
        for (const char* v : {"DD1", "DD2", "TT1", "TT2", "Driver_", "smena", "VedomostDate"})
            r.setVariable(QString::fromLatin1(v), db::Value("x"));
        EXPECT_NO_THROW(r.expand()) << s.file;
    }
}

TEST_P(ReportsTest, PeriodDialogRunsItsKindAndShowsTheFixedTemplate) {
    QString shown;
    ui_.dialog = [&](QDialog& d) {
        if (qobject_cast<QPrintPreviewDialog*>(&d)) {
            shown = d.windowTitle();
            SaveShot(d, QStringLiteral("report_preview"));
        }
        return int(QDialog::Rejected);
    };
    reports::TFormReports_taxi_sum d(3);
    EXPECT_FALSE(d.PanelDriver->isHidden());
    EXPECT_TRUE(d.PanelSmena->isHidden());
    EXPECT_EQ(d.Time1->time(), QTime(9, 0));
    EXPECT_EQ(d.Time2->time(), QTime(21, 0));
    EXPECT_EQ(d.Driver->currentText(), QString());
    d.OKClick();
    EXPECT_EQ(shown, QStringLiteral("Отчет по водителю за период"));
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().text.toStdString();
    EXPECT_FALSE(d.OK->isEnabled());
}

TEST_P(ReportsTest, ListScreensPrintTheirRowsThroughTheirFoldersTemplates) {
    TFrameDrivers drivers;
    drivers.InitFrame(false);
    TFrameRating ratings;
    ratings.InitFrame();
    admin()->exec(
        "INSERT INTO DriverReview (Driver, ReviewText, ReviewType, isEnabled, CreateDate) VALUES (901, "
        "'Вежлив', 1, 1, ?)",
        {db::Value(db::Now())});
    TFrameReview reviews;
    reviews.InitFrame(false, 0);  // today's reviews
    TFrameDriveDoc docs;
    docs.InitFrame(0, 0, false);
    docs.periodCondition.clear();  // every waybill, whatever its date
    docs.Refresh();
    const struct {
        ListFrame* list;
        const char* action;
        const char* title;  // the template's file
        const char* shows;  // a cell of the list's first row the report must hold
        const char* named;  // the report's name: the picker's line and the preview's title
    } cases[] = {{&drivers, "PrintReports", "drivers_list.fr3", "TaxiNum", "Водители"},
                 {&ratings, "Print", "ratings.fr3", "RatingName", "Рейтинги водителей"},
                 {&reviews, "Print", "reviews.fr3", "DriverFIO", "Отзывы о водителях"},
                 {&docs, "PrintList", "waybills.fr3", "DocNumber", "Путевые листы"}};
    for (const auto& c : cases) {
        ASSERT_GT(c.list->model->rowCount(), 0) << c.title;
        c.list->MainGrid->setCurrentIndex(c.list->model->index(0, 1));
        QString picked, file, previewed;
        ui_.dialog = [&](QDialog& d) {
            if (auto* picker = qobject_cast<reports::TFormReports*>(&d)) {
                picked = picker->List->currentItem() ? picker->List->currentItem()->text() : QString();
                file = picker->List->currentItem() ? picker->List->currentItem()->toolTip() : QString();
                return int(QDialog::Accepted);
            }
            if (qobject_cast<QPrintPreviewDialog*>(&d))
                previewed = d.windowTitle();
            return int(QDialog::Rejected);
        };
        QAction* a = c.list->action(QString::fromLatin1(c.action));
        ASSERT_NE(a, nullptr) << c.action;
        EXPECT_TRUE(a->isEnabled()) << c.title;
        a->trigger();
        EXPECT_EQ(picked, QString::fromUtf8(c.named));
        EXPECT_EQ(file, QString::fromLatin1(c.title));
        EXPECT_EQ(previewed, QString::fromUtf8(c.named));
        EXPECT_TRUE(ui_.messages.empty()) << c.title << ": " << ui_.messages.front().text.toStdString();
        ui_.messages.clear();
    }
    // The waybills print the chosen rows, queried again by their keys.
    Report r;
    ASSERT_TRUE(
        r.loadFromFile(reports::ReportFolder(QStringLiteral("DriverDocs")) + QStringLiteral("waybills.fr3")));
    db::Call q("P_DriverDocs");
    q.set("@R", proc::P_DriverDocs::List)
        .set("@SelectOrder",
             " AND DD.UniKey IN(" + std::to_string(docs.currentKey()) + ") ORDER BY DD.DocDate");
    r.setDataset(QStringLiteral("Q"), DbLink().conn().open(q));
    const QString out = r.expand();
    EXPECT_TRUE(out.contains(QStringLiteral("<td>") +
                             QString::fromStdString(docs.currentValue("DocNumber").asText()) +
                             QStringLiteral("</td>")))
        << out.toStdString();
}

// The picker shows each template by the report's name (its title, else the file's name
// without ".fr3"; two of one name with their files) and gives back the file chosen.
TEST_P(ReportsTest, PickerListsTheFolderByReportNamesAndRefusesAMissingOne) {
    QTemporaryDir dir;
    auto write = [&](const char* file, const char* text) {
        QFile f(dir.filePath(QString::fromUtf8(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("a.fr3", "");
    write("b.txt", "<title>Не отчет</title>");
    write("orders.fr3", "<html><head><title>Список  заказов</title></head></html>");
    write("Журнал звонков.fr3", "<html><body>[DSQ.Phone]</body></html>");
    write("v1.fr3", "<title>Ведомость</title>");
    write("v2.fr3", "<title>Ведомость</title>");
    reports::TFormReports picker;
    std::map<QString, QString> listed;  // shown -> file
    int chosenRow = -1;
    ui_.dialog = [&](QDialog&) {
        for (int i = 0; i < picker.List->count(); ++i) {
            const QListWidgetItem* item = picker.List->item(i);
            listed[item->text()] = item->toolTip();
            if (item->text() == QStringLiteral("Журнал звонков"))
                chosenRow = i;
        }
        EXPECT_FALSE(picker.NewReport->isEnabled());
        picker.List->setCurrentRow(chosenRow);
        SaveShot(picker, QStringLiteral("report_picker"));
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(picker.SelectReport(dir.path() + QLatin1Char('/'), QStringLiteral("*.fr3"), false),
              QStringLiteral("Журнал звонков.fr3"));
    const std::map<QString, QString> expected{
        {QStringLiteral("a"), QStringLiteral("a.fr3")},
        {QStringLiteral("Список заказов"), QStringLiteral("orders.fr3")},
        {QStringLiteral("Журнал звонков"), QStringLiteral("Журнал звонков.fr3")},
        {QStringLiteral("Ведомость (v1.fr3)"), QStringLiteral("v1.fr3")},
        {QStringLiteral("Ведомость (v2.fr3)"), QStringLiteral("v2.fr3")}};
    EXPECT_EQ(listed, expected);

    // a new name in design mode comes back although no such file exists
    picker.askNewName = [](const QString&) { return QStringLiteral("Новый.fr3"); };
    ui_.dialog = [&](QDialog&) {
        EXPECT_TRUE(picker.NewReport->isEnabled());
        picker.NewReport->click();
        return picker.result();
    };
    EXPECT_EQ(picker.SelectReport(dir.path() + QLatin1Char('/'), QStringLiteral("*.fr3"), true),
              QStringLiteral("Новый.fr3"));

    ui_.dialog = nullptr;
    EXPECT_EQ(picker.SelectReport(dir.path() + QStringLiteral("/none/"), QStringLiteral("*.fr3"), true),
              QString());
    EXPECT_TRUE(ui_.saw(QStringLiteral("Заданная папка не существует! ")));
}

TEST_P(ReportsTest, ChartScreenBuildsTickedKindsAndGuardsKindEdits) {
    reports::TFrameChart f;
    f.InitFrame();
    ASSERT_GE(f.Kinds->count(), 2);
    EXPECT_EQ(f.Kinds->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(f.Kinds->item(1)->checkState(), Qt::Unchecked);
    f.Date1->setDate(QDate(2026, 3, 1));
    f.Date2->setDate(QDate(2026, 3, 31));
    f.Kinds->item(1)->setCheckState(Qt::Checked);
    f.Build();
    ASSERT_EQ(f.built.size(), 2u);
    EXPECT_EQ(f.built[0].title, QStringLiteral("Заказы"));
    ASSERT_EQ(f.built[0].points.size(), 2u);
    EXPECT_EQ(f.built[0].points[0], std::make_pair(QStringLiteral("02.03"), 2LL));
    // Counts are scaled in whole steps from zero.
    const auto axes = f.View->chart()->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    auto* y = qobject_cast<QValueAxis*>(axes.first());
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->min(), 0.0);
    EXPECT_GE(y->tickInterval(), 1.0);
    EXPECT_EQ(y->tickInterval(), std::floor(y->tickInterval()));
    EXPECT_EQ(y->labelFormat(), QStringLiteral("%d"));
    f.resize(1000, 600);
    SaveShot(f, QStringLiteral("chart"));

    // no ticked kind: an empty chart
    f.Kinds->item(0)->setCheckState(Qt::Unchecked);
    f.Kinds->item(1)->setCheckState(Qt::Unchecked);
    f.Build();
    EXPECT_TRUE(f.built.empty());

    // an invalid time stops the build
    f.Time2->setText(QStringLiteral("25:00"));
    f.Kinds->item(0)->setCheckState(Qt::Checked);
    f.Build();
    EXPECT_TRUE(f.built.empty());
    EXPECT_TRUE(ui_.saw(QStringLiteral("неверное время")));

    // a delivered kind opens with OK disabled outside developer mode
    bool okEnabled = true;
    ui_.dialog = [&](QDialog& d) {
        if (auto* a = qobject_cast<reports::TFormAddChart*>(&d))
            okEnabled = a->OK->isEnabled();
        return int(QDialog::Rejected);
    };
    f.Kinds->setCurrentRow(0);
    f.EditKind();
    EXPECT_FALSE(okEnabled);

    // without ChartEdit no kind is written, the right checked at the press
    auto kinds = [this] { return admin()->query("SELECT COUNT(*) AS n FROM Charts")["n"].asInt(); };
    const long long before = kinds();
    admin()->exec("UPDATE ProfileRights SET PValue = 0 WHERE SNameIn = 'ChartEdit'");
    Session().LoadUserRights();
    ui_.dialog = [&](QDialog& d) {
        if (auto* a = qobject_cast<reports::TFormAddChart*>(&d)) {
            a->ChartName->setText(QStringLiteral("Новый"));
            a->ChartSQL->setPlainText(QStringLiteral("SELECT 'a' AS ChartLabel, 1 AS ChartCount"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    f.NewKind();
    EXPECT_EQ(kinds(), before);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Нет права на изменение типов графиков.")));
    admin()->exec("UPDATE ProfileRights SET PValue = 1 WHERE SNameIn = 'ChartEdit'");
    Session().LoadUserRights();
    f.NewKind();
    EXPECT_EQ(kinds(), before + 1);
    EXPECT_EQ(f.Kinds->count(), static_cast<int>(before + 1));
}

TEST(ChartKindDialog, RefusesAnEmptyNameOrQuery) {
    ScriptedUi ui;
    SetUiService(&ui);
    reports::TFormAddChart d;
    d.done(QDialog::Accepted);
    EXPECT_TRUE(ui.saw(QStringLiteral("Не введено название графика! Не введен SQL запрос!")));
    EXPECT_NE(d.result(), QDialog::Accepted);
    SetUiService(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReportsTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
