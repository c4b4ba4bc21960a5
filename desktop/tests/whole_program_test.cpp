// The program as a whole on the demo office: every window it can open fits a 1366x768
// screen with its buttons (fit), every navigation action has its node for the roles that
// need it (reach), and every action a user can press on a list screen works (alive).
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <set>

#include "desktop/admin/offers.h"
#include "desktop/admin/tasks.h"
#include "desktop/cars/cars.h"
#include "desktop/cars/offers.h"
#include "desktop/cars/ratings.h"
#include "desktop/cars/reviews.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/extra_service_record.h"
#include "desktop/core/data/fine_record.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/action_list.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/drivers/driver_docs.h"
#include "desktop/drivers/drivers_frame.h"
#include "desktop/drivers/offers.h"
#include "desktop/finance/cash/cash_card.h"
#include "desktop/finance/offers.h"
#include "desktop/geography/offers.h"
#include "desktop/orders/consoles/admin_view.h"
#include "desktop/orders/exchange/zakaz_exit_type.h"
#include "desktop/orders/offers.h"
#include "desktop/orders/queue/taxi_rating.h"
#include "desktop/phones/offers.h"
#include "desktop/tariffs/offers.h"
#include "desktop/telephony/call_line.h"
#include "desktop/telephony/phone_panels.h"
#include "desktop/telephony/sip_panel.h"
#include "desktop/telephony/sms/sms_screens.h"
#include "desktop/tests/cell_check.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"

namespace dorvik::desktop::test {
namespace {

// The office's smallest screen, less a desktop panel of 40 pixels.
const QSize kScreen(1366, 768 - 40);

QString Named(const QObject* o) {
    QString n = QString::fromLatin1(o->metaObject()->className()).section(QStringLiteral("::"), -1);
    if (auto* w = qobject_cast<const QWidget*>(o); w && w->isWindow() && !w->windowTitle().isEmpty())
        n += QStringLiteral(" \"") + w->windowTitle() + QLatin1Char('"');
    return n;
}

QString SizeText(QSize s) {
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

bool Inside(QSize s, QSize screen) {
    return s.width() <= screen.width() && s.height() <= screen.height();
}

// A button the user cannot reach whole: outside the window, or cut off by a parent smaller
// than it. Buttons inside scrolled areas and the parts of Qt's own controls are left alone.
QString CutButton(QWidget& window, QAbstractButton* b) {
    if (!b->isVisible() || b->objectName().startsWith(QStringLiteral("qt_")))
        return {};
    const QRect whole(b->mapTo(&window, QPoint(0, 0)), b->size());
    QRect shown = whole;
    for (QWidget* p = b->parentWidget(); p && p != &window; p = p->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(p) || qobject_cast<QTabBar*>(p) || qobject_cast<QToolBar*>(p))
            return {};
        if (p->inherits("QAbstractSpinBox") || p->inherits("QComboBox") || p->inherits("QLineEdit"))
            return {};
        shown &= QRect(p->mapTo(&window, QPoint(0, 0)), p->size());
    }
    shown &= window.rect();
    if (shown == whole)
        return {};
    const QString text = b->text().isEmpty() ? b->objectName() : b->text();
    return QStringLiteral("button \"") + text + QStringLiteral("\" shows ") + SizeText(shown.size()) +
           QStringLiteral(" of ") + SizeText(b->size());
}

void CutButtons(QWidget& window, QWidget* in, const QString& at, QStringList& out) {
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
        if (const QString cut = CutButton(window, b); !cut.isEmpty())
            out << at + cut;
}

void TextProblems(QWidget& window, QWidget* in, const QString& at, QStringList& out);
void CutCells(QWidget* in, const QString& at, QStringList& out);

// Brings each page of a page control to the front in turn, the pages of page controls
// inside it too, and gives the cut buttons of each.
void CheckPages(QWidget& window, QTabWidget* tabs, const QString& path, QStringList& out) {
    const int was = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
            continue;
        tabs->setCurrentIndex(i);
        for (int k = 0; k < 5; ++k) QApplication::processEvents();
        const QString here = path + tabs->tabText(i) + QStringLiteral(": ");
        CutButtons(window, tabs->widget(i), here, out);
        TextProblems(window, tabs->widget(i), here, out);
        CutCells(tabs->widget(i), here, out);
        for (QTabWidget* inner : tabs->widget(i)->findChildren<QTabWidget*>()) {
            QWidget* p = inner->parentWidget();
            while (p && !qobject_cast<QTabWidget*>(p)) p = p->parentWidget();
            if (p == tabs)
                CheckPages(window, inner, here, out);
        }
    }
    tabs->setCurrentIndex(was);
}

// ---- words whole and Russian ----

// A text as drawn: mnemonic ampersands gone, "&&" one ampersand.
QString Drawn(QString t) {
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return t;
}

// The widest line of a text.
int TextWidth(const QFontMetrics& fm, const QString& text) {
    int w = 0;
    for (const QString& line : Drawn(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// Names the program shows as they are (products, protocols, the program's own name, the
// keys of the keyboard); every other Latin word of three letters or more with a small letter
// in it is English on a Russian screen. Words in capitals (SIP, GPS, VIP, PIN, SMS) are
// acronyms; a word after "@" or "%" is a parameter or macro the user types as it is.
bool IsEnglish(const QString& text) {
    static const std::set<QString> names = {
        QStringLiteral("SpRecord"),
        QStringLiteral("VoIP"),
        QStringLiteral("mail"),
        QStringLiteral("Email"),
        QStringLiteral("Android"),
        QStringLiteral("iOS"),
        QStringLiteral("Viber"),
        QStringLiteral("WhatsApp"),
        QStringLiteral("Telegram"),
        QStringLiteral("Google"),
        QStringLiteral("Yandex"),
        QStringLiteral("Jabber"),
        QStringLiteral("Dorvik"),
        QStringLiteral("Kelvor"),
        QStringLiteral("Zemba"),
        QStringLiteral("Qiwi"),
        QStringLiteral("Excel"),
        QStringLiteral("Windows"),
        QStringLiteral("Linux"),
        QStringLiteral("http"),
        QStringLiteral("https"),
        QStringLiteral("www"),
        QStringLiteral("xml"),
        QStringLiteral("json"),
        QStringLiteral("fr3"),
        QStringLiteral("gpx"),
        QStringLiteral("csv"),
        QStringLiteral("txt"),
        QStringLiteral("wav"),
        QStringLiteral("mp3"),
        QStringLiteral("png"),
        QStringLiteral("jpg"),
        QStringLiteral("bmp"),
        QStringLiteral("ini"),
        QStringLiteral("log"),
        QStringLiteral("pdf"),
        QStringLiteral("Java"),
        QStringLiteral("Ctrl"),
        QStringLiteral("Alt"),
        QStringLiteral("Shift"),
        QStringLiteral("Enter"),
        QStringLiteral("Esc"),
        QStringLiteral("Ins"),
        QStringLiteral("Insert"),
        QStringLiteral("Del"),
        QStringLiteral("Delete"),
        QStringLiteral("Tab"),
        QStringLiteral("Home"),
        QStringLiteral("End"),
        QStringLiteral("PgUp"),
        QStringLiteral("PgDn"),
        QStringLiteral("Space"),
        // The result columns a chart's query names, as its dialog tells the user.
        QStringLiteral("ChartLabel"),
        QStringLiteral("ChartCount"),
    };
    // Whole texts the office's screens give in English: the titles of the column-layout
    // editor of these lists, the columns of the message translations.
    static const std::set<QString> given = {
        QStringLiteral("Форма: Administrator"),
        QStringLiteral("Форма: Orders state"),
        QStringLiteral("Форма: Journal"),
        QStringLiteral("Форма: Cars type"),
        QStringLiteral("Форма: reviews"),
        QStringLiteral("Форма: Ratings"),
        QStringLiteral("Форма: business"),
        // The column titles of "Перевод сообщений": the language keys and the texts.
        QStringLiteral("languages"),
        QStringLiteral("Text"),
    };
    const QString drawn = Drawn(text);
    if (given.count(drawn.simplified()))
        return false;
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9]*"));
    for (auto it = word.globalMatch(drawn); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString w = m.captured();
        if (w.size() < 3 || w == w.toUpper() || names.count(w))
            continue;
        if (const qsizetype at = m.capturedStart();
            at > 0 && (drawn[at - 1] == QLatin1Char('@') || drawn[at - 1] == QLatin1Char('%')))
            continue;
        return true;
    }
    return false;
}

// The width of a widget that shows: its own, less what the parents between it and the
// window cut off (a scrolled area shows the rest by scrolling, so it stops the search).
int ShownWidth(QWidget& window, QWidget* w) {
    QRect shown(w->mapTo(&window, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(p))
            return shown.width();
        shown &= QRect(p->mapTo(&window, QPoint(0, 0)), p->size());
    }
    shown &= window.rect();
    return std::max(0, shown.width());
}

// Whether a widget is a part of one of Qt's own controls or lies in a tool bar (whose
// overflow goes behind its extension button).
bool QtsOwn(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p->objectName().startsWith(QStringLiteral("qt_")))
            return true;
        // A tool tip is a window of its own that Qt sizes to its lines: the card's free drivers
        // hint shows there, outside the card, whenever the call sign field takes the focus.
        if (p->inherits("QTipLabel"))
            return true;
        if (qobject_cast<QToolBar*>(p) || p->inherits("QAbstractSpinBox") || p->inherits("QComboBox") ||
            p->inherits("QCalendarWidget") || p->inherits("QMessageBox") || p->inherits("QFileDialog"))
            return true;
        if (p->isWindow())
            break;
    }
    return false;
}

QString Cut(const QString& kind, const QString& text, int shown, int needed) {
    return kind + QStringLiteral(" \"") + Drawn(text).simplified() + QStringLiteral("\" drawn ") +
           QString::number(shown) + QStringLiteral(" px of ") + QString::number(needed);
}

QString English(const QString& kind, const QString& text) {
    return kind + QStringLiteral(" \"") + Drawn(text).simplified() + QStringLiteral("\" is English");
}

// Captions, labels, button texts, group titles, tab texts and column titles of the window
// as it shows now: each drawn whole, each in Russian.
void TextProblems(QWidget& window, QWidget* in, const QString& at, QStringList& out) {
    auto check = [&](const QString& kind, const QString& text, int shown, int needed) {
        if (text.trimmed().isEmpty())
            return;
        if (needed > shown + 1)
            out << at + Cut(kind, text, shown, needed);
        if (IsEnglish(text))
            out << at + English(kind, text);
    };
    if (in == &window && IsEnglish(window.windowTitle()))
        out << at + English(QStringLiteral("caption"), window.windowTitle());
    for (QLabel* l : in->findChildren<QLabel*>()) {
        if (!l->isVisible() || QtsOwn(l) || l->text().isEmpty() || l->wordWrap())
            continue;
        QString text = l->text();
        if (Qt::mightBeRichText(text)) {
            QTextDocument doc;
            doc.setHtml(text);
            text = doc.toPlainText();
        }
        const int frame = l->width() - l->contentsRect().width() + 2 * l->margin() + std::max(0, l->indent());
        check(QStringLiteral("label"), text, ShownWidth(window, l),
              TextWidth(l->fontMetrics(), text) + frame);
    }
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || QtsOwn(b) || b->text().isEmpty())
            continue;
        int needed = 0;
        if (qobject_cast<QPushButton*>(b)) {
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            needed = std::min(b->sizeHint().width(), TextWidth(b->fontMetrics(), b->text()) + icon + 12);
        } else if (auto* t = qobject_cast<QToolButton*>(b)) {
            if (t->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            needed = t->sizeHint().width();
        } else {
            needed = b->sizeHint().width();
        }
        check(QStringLiteral("button"), b->text(), ShownWidth(window, b), needed);
    }
    for (QGroupBox* g : in->findChildren<QGroupBox*>()) {
        if (!g->isVisible() || QtsOwn(g) || g->title().isEmpty())
            continue;
        check(QStringLiteral("group"), g->title(), ShownWidth(window, g),
              TextWidth(g->fontMetrics(), g->title()) + (g->isCheckable() ? 24 : 12));
    }
    for (QTabBar* bar : in->findChildren<QTabBar*>()) {
        if (!bar->isVisible() || bar->objectName().startsWith(QStringLiteral("qt_scrollarea")))
            continue;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QRect r = bar->tabRect(i);
            const int needed = TextWidth(bar->fontMetrics(), bar->tabText(i)) +
                               bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar) +
                               (bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 4);
            const int shown = std::max(0, (r & bar->rect()).width());
            check(QStringLiteral("tab"), bar->tabText(i), shown, needed);
        }
    }
    // A box of a number (a phone under its mask) or of a value the user reads but does not
    // type shows it whole: its beginning is never scrolled away. Free texts typed into one
    // line may be longer than their box, as anywhere.
    for (QLineEdit* e : in->findChildren<QLineEdit*>()) {
        if (!e->isVisible() || QtsOwn(e) || e->displayText().trimmed().isEmpty() ||
            !(e->inherits("dorvik::desktop::TMaskEdit") || !e->inputMask().isEmpty() || e->isReadOnly()))
            continue;
        QStyleOptionFrame o;
        o.initFrom(e);
        o.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e) : 0;
        const QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e);
        const int needed = e->fontMetrics().horizontalAdvance(e->displayText());
        const int shown = std::min(room.width(), ShownWidth(window, e)) - 4;
        if (needed > shown + 1)
            out << at + Cut(QStringLiteral("box"), e->displayText(), shown, needed);
    }
    // A tool bar shows every button: none waits behind its "»".
    for (QToolBar* bar : in->findChildren<QToolBar*>()) {
        if (!bar->isVisible())
            continue;
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        if (more && more->isVisible()) {
            QStringList behind;
            for (QAction* a : bar->actions())
                if (a->isVisible() && !a->isSeparator() && bar->widgetForAction(a) &&
                    !bar->widgetForAction(a)->isVisible())
                    behind << Drawn(a->text());
            out << at + QStringLiteral("tool bar hides \"") + behind.join(QStringLiteral("\", \"")) +
                       QStringLiteral("\" behind »");
        }
    }
    // A label of a form row goes with its field.
    for (QFormLayout* form : in->findChildren<QFormLayout*>()) {
        for (int r = 0; r < form->rowCount(); ++r) {
            QLayoutItem* label = form->itemAt(r, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(r, QFormLayout::FieldRole);
            if (!label || !field || !label->widget() || !label->widget()->isVisible() || !field->widget())
                continue;
            auto* text = qobject_cast<QLabel*>(label->widget());
            if (!field->widget()->isVisible() && text)
                out << at + QStringLiteral("label \"") + Drawn(text->text()).simplified() +
                           QStringLiteral("\" shows without its field");
        }
    }
    for (QHeaderView* h : in->findChildren<QHeaderView*>()) {
        if (!h->isVisible() || QtsOwn(h) || h->orientation() != Qt::Horizontal || !h->model())
            continue;
        // The style draws the titles of the columns of the chosen row in bold: a grid that
        // selects rows has every title bold once the user stands on a row.
        QFont drawn = h->font();
        drawn.setBold(h->highlightSections());
        const QFontMetrics titles(drawn);
        const int margin =
            2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) +
            (h->isSortIndicatorShown() ? h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) : 0);
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i) || h->sectionSize(i) == 0)
                continue;
            const QString title = h->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            check(QStringLiteral("column"), title, h->sectionSize(i), TextWidth(titles, title) + margin);
        }
    }
}

// The cells of the window's grids and trees whose texts do not show whole.
void CutCells(QWidget* in, const QString& at, QStringList& out) {
    for (QAbstractItemView* v : in->findChildren<QAbstractItemView*>())
        if (v->isVisible() && !QtsOwn(v))
            for (const QString& c : CutCellTexts(v)) out << at + c;
}

// What keeps a window from fitting the screen: its least size, the size it opens with, and
// the buttons cut once it is as large as the screen allows, on every page.
QStringList FitProblems(QWidget& w) {
    QStringList out;
    w.ensurePolished();
    if (w.layout())
        w.layout()->activate();
    const QSize least = w.minimumSize().expandedTo(w.minimumSizeHint());
    if (!Inside(least, kScreen))
        out << QStringLiteral("least size ") + SizeText(least);
    // A window sized by the program opens at that size; Qt opens the others at their size
    // hint, at most two thirds of the screen.
    QSize opening =
        (w.testAttribute(Qt::WA_Resized) ? w.size()
                                         : w.sizeHint().boundedTo(QSize(1366 * 2 / 3, 768 * 2 / 3)))
            .expandedTo(least);
    // The order card is read at the size the office gives it (ZakazWindowWidth/Height).
    if (w.inherits("dorvik::desktop::TFormAddZakaz"))
        opening = QSize(908, 728).expandedTo(least);
    if (!Inside(opening, kScreen))
        out << QStringLiteral("opens at ") + SizeText(opening);
    w.resize(opening.boundedTo(kScreen));
    w.show();
    // Layouts that follow the size (a tool bar's rows) settle over a few passes.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QStringList cut;
    CutButtons(w, &w, QString(), cut);
    TextProblems(w, &w, QString(), cut);
    CutCells(&w, QString(), cut);
    for (QTabWidget* tabs : w.findChildren<QTabWidget*>()) {
        QWidget* p = tabs->parentWidget();
        while (p && p != &w && !qobject_cast<QTabWidget*>(p)) p = p->parentWidget();
        if (p == &w)
            CheckPages(w, tabs, QString(), cut);
    }
    cut.removeDuplicates();
    return out << cut;
}

// With DORVIK_SHOTS naming a folder and a real display (Xvfb with a window manager), the
// whole screen with the window as the walk left it, once per class, and once per page of a
// window with pages: the order card, "Основные настройки", the web and legal-person cards.
void ShotOfScreen(QWidget& w) {
    static std::set<QString> taken;
    const QString dir = qEnvironmentVariable("DORVIK_SHOTS");
    const QString cls = QString::fromLatin1(w.metaObject()->className()).section(QStringLiteral("::"), -1);
    static const std::set<QString> wanted = {QStringLiteral("TFormAddZakaz"),
                                             QStringLiteral("TFormServerProp"), QStringLiteral("TFormAddWEB"),
                                             QStringLiteral("TFormAddLegalPerson")};
    if (dir.isEmpty() || QGuiApplication::platformName() != QStringLiteral("xcb") || !wanted.count(cls) ||
        !taken.insert(cls).second)
        return;
    QDir().mkpath(dir);
    auto grab = [&](const QString& name) {
        w.raise();
        w.activateWindow();
        for (int i = 0; i < 30; ++i) QApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name +
                                                             QStringLiteral(".png"));
    };
    grab(cls);
    if (cls != QStringLiteral("TFormServerProp"))
        return;
    auto* pages = w.findChild<QTabWidget*>();
    for (int i = 0; pages && i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        const QList<QTabWidget*> inner = pages->widget(i)->findChildren<QTabWidget*>();
        if (inner.isEmpty())
            grab(cls + QLatin1Char('_') + QString::number(i));
        for (QTabWidget* sub : inner)
            for (int j = 0; j < sub->count(); ++j) {
                sub->setCurrentIndex(j);
                grab(cls + QLatin1Char('_') + QString::number(i) + QLatin1Char('_') + QString::number(j));
            }
    }
}

// Actions a walk never presses: they delete, send to someone or something outside the
// program, print, or end a call or the program.
bool LeftAlone(const QAction* a) {
    static const QRegularExpression name(
        QStringLiteral(
            "del|remove|send|sms|clear|unlink|kill|drop|exit|close|quit|print|export|import|dial|call|hang|"
            "ban|annul|robot|play|record|test"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression text(
        QStringLiteral("удал|отправ|очист|отвяз|убрать|уволить|аннул|печат|экспорт|импорт|звон|выход|закры"),
        QRegularExpression::CaseInsensitiveOption);
    return a->isSeparator() || name.match(a->objectName()).hasMatch() || text.match(a->text()).hasMatch();
}

// Navigation actions that open no window of their own: the flips of the main window's
// panels and modes, and the steps start-up runs.
bool OpensNothing(const QAction* a) {
    static const std::set<QString> names = {
        QStringLiteral("RefreshProfile"),   QStringLiteral("MapActivate"),
        QStringLiteral("MapDeactivate"),    QStringLiteral("CachePhoneActivate"),
        QStringLiteral("CachePhoneUpdate"), QStringLiteral("AdsUpdate"),
        QStringLiteral("HelpFile"),         QStringLiteral("visitsite")};
    return a->isCheckable() || names.count(a->objectName()) != 0;
}

QString Lines(const QStringList& l) {
    return l.join(QLatin1Char('\n'));
}

// With DORVIK_WALK_LOG set, the walk lists what it saw on standard output.
void Log(const QString& what, const QStringList& items) {
    if (qEnvironmentVariableIsEmpty("DORVIK_WALK_LOG"))
        return;
    std::printf("%s (%lld):\n", what.toUtf8().constData(), static_cast<long long>(items.size()));
    for (const QString& i : items) std::printf("  %s\n", i.toUtf8().constData());
}

class WholeProgramTest : public DesktopTest {
  protected:
    void TearDown() override {
        delete watchdog_;
        watchdog_ = nullptr;
        DesktopTest::TearDown();
    }

    // The demo employee logged in, his password being his login.
    std::unique_ptr<TMainForm> start(const QString& login) {
        writeProgramFiles();
        writeRegistry(QStringLiteral("AuthType=0\n"));
        // Qt's own words (a dialog's "Cancel", the file dialog) in Russian, as the program has them.
        LoadQtTranslations();
        loginAs(login, login);
        auto main = std::make_unique<TMainForm>(dir_->path());
        EXPECT_TRUE(main->FormCreate({}))
            << (ui_.messages.empty() ? std::string() : ui_.messages.back().text.toStdString());
        // The walk never leaves the machine.
        main->openUrl = [](const QUrl&) { return true; };
        return main;
    }

    // Every window shown through the program's dialog service is checked and cancelled;
    // every question is answered No but the connection question, which is noted.
    void watch() {
        ui_.answer = [this](const QString&, const QString& text) {
            if (text.contains(QStringLiteral("Утеряно соединение"))) {
                questions << where + QStringLiteral(": ") + text.simplified();
                return int(Ui::Yes);
            }
            return int(Ui::No);
        };
        ui_.dialog = [this](QDialog& d) {
            const bool was = checking_;
            checking_ = true;
            const QString name = Named(&d);
            windows << where + QStringLiteral(" -> ") + name;
            if (scanDialogs_)
                noteDisabled(
                    &d, QString::fromLatin1(d.metaObject()->className()).section(QStringLiteral("::"), -1));
            for (const QString& p : FitProblems(d))
                unfit << where + QStringLiteral(" -> ") + name + QStringLiteral(": ") + p;
            ShotOfScreen(d);
            d.hide();
            checking_ = was;
            return int(QDialog::Rejected);
        };
        // A modal window or a menu shown past the dialog service would wait for a user who
        // never comes: it is noted and closed.
        watchdog_ = new QTimer;
        watchdog_->setInterval(100);
        QObject::connect(watchdog_, &QTimer::timeout, [this] {
            if (checking_)
                return;
            if (QWidget* p = QApplication::activePopupWidget()) {
                bypassed << where + QStringLiteral(": menu ") + Named(p);
                p->close();
            }
            if (QWidget* m = QApplication::activeModalWidget()) {
                bypassed << where + QStringLiteral(": ") + Named(m);
                if (auto* d = qobject_cast<QDialog*>(m))
                    d->reject();
                else
                    m->close();
            }
        });
        watchdog_->start();
    }

    // One step of the walk; an exception is noted, never passed on.
    void step(const QString& at, const std::function<void()>& f) {
        where = at;
        try {
            f();
        } catch (const std::exception& e) {
            thrown << at + QStringLiteral(": ") + QString::fromUtf8(typeid(e).name()) + QLatin1Char(' ') +
                          QString::fromUtf8(e.what());
        } catch (...) {
            thrown << at + QStringLiteral(": an exception");
        }
    }

    // The main window with the screen of its work panel, at the screen's size.
    void checkWorkPanel(TMainForm& main, const QString& at) {
        const bool was = checking_;
        checking_ = true;
        for (const QString& p : FitProblems(main)) unfit << at + QStringLiteral(": ") + p;
        checking_ = was;
    }

    // The navigation actions in list order and, on each screen they open, every action a
    // user can press but those that delete or send (when asked to press them).
    void walkNavigation(TMainForm& main, bool pressScreenActions) {
        const std::vector<QAction*> actions = main.MainActionList;
        for (QAction* a : actions) {
            if (!a->isEnabled() || OpensNothing(a))
                continue;
            const QString name = a->objectName();
            QPointer<QWidget> before = WorkScreen(main);
            step(name, [a] { a->trigger(); });
            QWidget* screen = WorkScreen(main);
            if (!screen || screen == before)
                continue;
            screens << name + QStringLiteral(" -> ") + Named(screen);
            checkWorkPanel(main, name + QStringLiteral(" -> ") + Named(screen));
            pressAll(main, screen, name, pressScreenActions);
        }
    }

    // The drivers queue in its side panel as the user switches its views: the list, and the
    // tree with every group open.
    void checkSidePanels(TMainForm& main, const QString& role) {
        TFrameTaxiRating* queue = main.frameTaxiRating;
        if (!queue || !queue->isVisible()) {
            unfit << role + QStringLiteral(": the drivers queue panel does not show");
            return;
        }
        for (const char* view : {"TaxiRatingAsGrid", "TaxiRatingAsTree"}) {
            QAction* a = queue->action(QString::fromLatin1(view));
            if (!a || !a->isVisible() || !a->isEnabled())
                continue;
            step(role + QLatin1Char('.') + a->objectName(), [a] { a->trigger(); });
            queue->Tree->expandAll();
            queue->MainGrid->selectRow(0);
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            const QString at = role + QStringLiteral(" -> Где машины, ") + a->text() + QStringLiteral(": ");
            QStringList cut;
            TextProblems(main, queue, at, cut);
            CutCells(queue, at, cut);
            // The panel is narrow: a driver's name is read there without scrolling sideways.
            QTableView* list = queue->MainGrid;
            for (int c = 0; list->isVisible() && c < list->model()->columnCount(); ++c) {
                if (list->model()->headerData(c, Qt::Horizontal).toString() != QStringLiteral("ФИО"))
                    continue;
                for (int r = 0; r < list->model()->rowCount(); ++r) {
                    const QRect cell = list->visualRect(list->model()->index(r, c));
                    if (!list->viewport()->rect().contains(QRect(cell.left(), cell.top(), cell.width(), 1)) &&
                        cell.top() < list->viewport()->height())
                        cut << at + QStringLiteral("name \"") + list->model()->index(r, c).data().toString() +
                                   QStringLiteral("\" out of sight");
                }
            }
            SaveShot(main, QStringLiteral("side_panel_") + role + QLatin1Char('_') + a->objectName());
            unfit << cut;
        }
    }

    // A window the data module opens for a screen (a card, a picker), by its opener's name.
    struct Opener {
        const char* name;
        std::function<void()> open;
    };
    // Each opener opens its window, which the dialog service checks; then what the walk found.
    void openAndReport(const std::vector<Opener>& openers) {
        for (const Opener& o : openers) {
            const int before = windows.size();
            step(QString::fromLatin1(o.name), o.open);
            EXPECT_GT(windows.size(), before) << o.name << ": no window opened";
        }
        Log(QStringLiteral("Screens"), screens);
        Log(QStringLiteral("Windows"), windows);
        EXPECT_TRUE(unfit.isEmpty()) << Lines(unfit).toStdString();
        EXPECT_TRUE(thrown.isEmpty()) << Lines(thrown).toStdString();
    }
    // A new order's card for a caller.
    static void NewOrderCard() {
        std::int32_t key = 0;
        TPhoneRecord phone;
        phone.Phone = QStringLiteral("5551234");
        AddNewZakaz(phone, QString(), key, 1, 0, 0, 0, 0, 0, nullptr, db::Currency{}, nullptr);
    }

    static QWidget* WorkScreen(const TMainForm& main) {
        if (main.workFrame)
            return main.workFrame;
        return main.frameZakazExitType;
    }

    // The actions a user sees on a window but cannot press, as "At.Name \"caption\"".
    void noteDisabled(QWidget* w, const QString& at) {
        for (QAction* a : w->findChildren<QAction*>())
            if (!a->text().isEmpty() && !a->objectName().startsWith(QStringLiteral("qt_")) &&
                a->isVisible() && !a->isEnabled())
                disabledAtStart << at + QLatin1Char('.') + a->objectName() + QStringLiteral(" \"") +
                                       a->text() + QLatin1Char('"');
    }

    void pressAll(TMainForm& main, QWidget* screen, const QString& at, bool press) {
        noteDisabled(screen, at);
        QList<QPointer<QAction>> actions;
        for (QAction* a : screen->findChildren<QAction*>())
            if (!a->text().isEmpty() && !LeftAlone(a) && a->isEnabled() && a->isVisible())
                actions << a;
        if (!press)
            return;
        QPointer<QWidget> alive = screen;
        for (const QPointer<QAction>& a : actions) {
            if (!alive || WorkScreen(main) != alive)
                return;
            if (!a || !a->isEnabled())
                continue;
            const QString id = at + QLatin1Char('.') + a->objectName();
            step(id, [&] { a->trigger(); });
            // A check-style action goes back as it was.
            if (a && a->isCheckable() && a->isEnabled() && alive && WorkScreen(main) == alive)
                step(id, [&] { a->trigger(); });
        }
    }

    long long value(const std::string& sql) {
        db::Recordset r = admin()->query(sql);
        return r.empty() || r["v"].isNull() ? 0 : r["v"].asInt();
    }

    QString where;
    QStringList unfit, thrown, questions, bypassed, windows, screens, disabledAtStart;
    bool checking_ = false;
    bool scanDialogs_ = false;
    QTimer* watchdog_ = nullptr;
};

// ---- fit ----

// Every window the program can open: the screens and windows of the navigation actions,
// the cards and dialogs of each screen's actions, and the data module's card openers and
// pickers with demo rows, each on the smallest office screen.
TEST_P(WholeProgramTest, EveryWindowFitsTheSmallestOfficeScreenWithItsButtons) {
    auto main = start(QStringLiteral("admin"));
    watch();
    walkNavigation(*main, true);
    checkSidePanels(*main, QStringLiteral("admin"));

    auto first = [this](const char* sql) { return static_cast<std::int32_t>(value(sql)); };
    const std::int32_t order = first("SELECT MIN(UniKey) AS v FROM base");
    const std::int32_t driver = first("SELECT MIN(UniKey) AS v FROM DRIVERS WHERE TaxiNum > 0");
    const std::int32_t web = first("SELECT MIN(UniKey) AS v FROM WEBOrders");
    const std::int32_t card = first("SELECT MIN(UniKey) AS v FROM Cards");
    const std::int32_t legal = first("SELECT MIN(UniKey) AS v FROM LegalPerson");
    const std::int32_t review = first("SELECT MIN(UniKey) AS v FROM DriverReview");
    ASSERT_GT(order, 0);
    ASSERT_GT(driver, 0);
    ASSERT_GT(web, 0);
    const std::vector<Opener> openers = {
        {"AddNewZakaz", NewOrderCard},
        {"EditZakaz", [&] { EditZakaz(order, false); }},
        {"EditZakaz read-only", [&] { EditZakaz(order, true); }},
        {"OpenWebRequest", [&] { OpenWebRequest(web, false); }},
        {"ShowDriverActions", [&] { ShowDriverActions(driver); }},
        {"ShowDriverDoc", [&] { ShowDriverDoc(0, driver, 0); }},
        {"OpenDriverMessage", [&] { OpenDriverMessage(main.get(), 1, driver); }},
        {"ShowDriverPhotos", [&] { ShowDriverPhotos(driver, 0); }},
        {"ShowReviewDialog", [&] { ShowReviewDialog(review, 0, false, 0, 0); }},
        {"ShowDriverCardLog", [&] { ShowDriverCardLog(driver); }},
        {"ShowCardDialog new", [&] { ShowCardDialog(0, false); }},
        {"ShowCardDialog", [&] { ShowCardDialog(card, false); }},
        {"ShowCashInDialog",
         [&] {
             TCashIn a, b;
             ShowCashInDialog(a, b);
         }},
        {"AddPhoneCard",
         [&] {
             TPhoneRecord phone;
             phone.Phone = QStringLiteral("5550000");
             AddPhoneCard(phone);
         }},
        {"ShowOrdersOfPhone",
         [&] {
             TPhoneRecord phone;
             phone.Phone = QString::fromStdString(
                 admin()->query("SELECT MIN(Phone) AS p FROM base WHERE Phone <> ''")["p"].asText());
             ShowOrdersOfPhone(phone, 0, 0, false);
         }},
        {"ShowSMSOfPhone",
         [&] {
             ShowSMSOfPhone(
                 QString::fromStdString(admin()->query("SELECT MIN(Phone) AS p FROM SMS")["p"].asText()),
                 true, 0, 0);
         }},
        {"PickDriver", [&] { PickDriver(QString()); }},
        {"PickVIP", [&] { PickVIP(QString()); }},
        {"PickUser", [&] { PickUser(QString()); }},
        {"PickTransportType", [&] { PickTransportType(0); }},
        {"PickRate", [&] { PickRate(0, 0); }},
        {"PickOrderSrc", [&] { PickOrderSrc(); }},
        {"PickTaxiService", [&] { PickTaxiService(0); }},
        {"PickGeoRegion", [&] { PickGeoRegion(0, 0); }},
        {"PickZakazExitType", [&] { PickZakazExitType(0, false); }},
        {"PickDriverPhone", [&] { PickDriverPhone(driver); }},
        {"PickLegalPerson", [&] { PickLegalPerson(QString(), false, 0); }},
        {"PickContract", [&] { PickContract(legal); }},
        {"PickFine",
         [&] {
             TFine fine;
             PickFine(fine);
         }},
        {"PickAdditionalService",
         [&] {
             TAdditionalService service;
             PickAdditionalService(0, service);
         }},
        {"PickTimeToClient", [&] { PickTimeToClient(); }},
        {"PickCar", [&] { PickCar(db::Value(), 0); }},
        {"PickZembaCity", [&] { PickZembaCity(0); }},
        {"PickCashInType", [&] { PickCashInType(0); }},
    };
    openAndReport(openers);
}

// The operator's day: his screens, the drivers queue beside them and the order card he
// fills, each on the smallest office screen.
TEST_P(WholeProgramTest, EveryWindowOfTheOperatorFitsTheSmallestOfficeScreen) {
    auto main = start(QStringLiteral("operator"));
    watch();
    walkNavigation(*main, true);
    checkSidePanels(*main, QStringLiteral("operator"));
    const auto order = static_cast<std::int32_t>(value("SELECT MIN(UniKey) AS v FROM base"));
    ASSERT_GT(order, 0);
    // The order has been worked on: its card's "История" lists who did what.
    admin()->exec(
        "INSERT INTO HISTORY (BaseKey, ActionKey, ACTIONNAME, ACTIONDATE, UserKey) VALUES "
        "(?, 1, 'Новый заказ', ?, 2), (?, 2, 'Назначение водителя вручную', ?, 1)",
        {db::Value(order), db::Value(db::Now()), db::Value(order), db::Value(db::Now())});
    const std::vector<Opener> openers = {
        {"AddNewZakaz", NewOrderCard},
        {"EditZakaz", [&] { EditZakaz(order, false); }},
    };
    openAndReport(openers);
}

// The buttons of a window with these captions that are not whole in sight: missing, hidden
// (behind a tool bar's "»"), or cut by what holds them.
QStringList NotInSight(QWidget& root, const QStringList& captions) {
    QStringList out;
    for (const QString& caption : captions) {
        bool seen = false;
        for (QAbstractButton* b : root.findChildren<QAbstractButton*>())
            if (Drawn(b->text()) == caption && b->isVisible() && b->visibleRegion() == QRegion(b->rect()))
                seen = true;
        if (!seen)
            out << caption;
    }
    return out;
}

// On the office's 1366 pixels, the main window maximised, the buttons of the tool bars are in
// sight, none behind "»": the radio console's filters, the SMS journal's periods, the SMS
// card's "Из шаблона". The order search opened by an operator, who may not pick the employee
// or the region, shows neither those fields nor their labels.
TEST_P(WholeProgramTest, ToolBarsShowTheirButtonsAtTheOfficesWidthAndAFieldHiddenByRightsTakesItsLabel) {
    auto main = start(QStringLiteral("admin"));
    main->showMaximized();
    WaitFor([&] { return main->isMaximized() && main->width() >= 1300; });
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_LE(main->width(), 1366);
    const struct {
        const char* action;
        QStringList buttons;
    } screens[] = {
        {"RadistView",
         {QStringLiteral("Нераспределенные (Ctrl+F7)"), QStringLiteral("Распределенные (Ctrl+F8)"),
          QStringLiteral("Предварительные"), QStringLiteral("Телефонные"), QStringLiteral("SMS"),
          QStringLiteral("WWW")}},
        {"SMSView", {QStringLiteral("Фильтр"), QStringLiteral("За час"), QStringLiteral("За сутки")}},
    };
    for (const auto& sc : screens) {
        SCOPED_TRACE(sc.action);
        QAction* a = main->findAction(QString::fromLatin1(sc.action));
        ASSERT_NE(a, nullptr);
        a->trigger();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QWidget* screen = WorkScreen(*main);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(NotInSight(*main, sc.buttons), QStringList()) << Named(screen).toStdString();
    }
    // The SMS card of the journal's "Новое SMS".
    QStringList cardMissing{QStringLiteral("no card")};
    ui_.dialog = [&](QDialog& d) {
        d.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        cardMissing = NotInSight(d, {QStringLiteral("Из шаблона")});
        d.hide();
        return int(QDialog::Rejected);
    };
    QAction* sms = WorkScreen(*main)->findChild<QAction*>(QStringLiteral("NewSMS"));
    ASSERT_NE(sms, nullptr);
    sms->trigger();
    EXPECT_EQ(cardMissing, QStringList());
    main->close();
    main.reset();

    auto op = start(QStringLiteral("operator"));
    QStringList labels;
    bool userField = true, regionField = true;
    ui_.dialog = [&](QDialog& d) {
        d.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->isVisible())
                labels << l->text();
        for (QFormLayout* form : d.findChildren<QFormLayout*>())
            for (int r = 0; r < form->rowCount(); ++r) {
                QLayoutItem* label = form->itemAt(r, QFormLayout::LabelRole);
                QLayoutItem* field = form->itemAt(r, QFormLayout::FieldRole);
                if (!label || !field || !label->widget() || !field->widget())
                    continue;
                const QString text = qobject_cast<QLabel*>(label->widget())
                                         ? qobject_cast<QLabel*>(label->widget())->text()
                                         : QString();
                if (text == QStringLiteral("Сотрудник:"))
                    userField = field->widget()->isVisible();
                if (text == QStringLiteral("Район/город"))
                    regionField = field->widget()->isVisible();
            }
        d.hide();
        return int(QDialog::Rejected);
    };
    QAction* find = op->findAction(QStringLiteral("AllFindByDate"));
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->isEnabled());
    find->trigger();
    ASSERT_FALSE(labels.isEmpty()) << "the search opened";
    EXPECT_EQ(labels.contains(QStringLiteral("Сотрудник:")), userField)
        << "the employee's label goes with its field";
    EXPECT_EQ(labels.contains(QStringLiteral("Район/город")), regionField)
        << "the region's label goes with its field";
    EXPECT_FALSE(userField) << "the demo operator may not pick the employee";
}

// ---- Qt's own dialogs ----

// The texts a user reads on one of Qt's own dialogs: its caption, labels, buttons, the
// choices of its lists and the cells of its item views, all but the names of files and
// folders (the first column of the file list, the side bar, the path box).
QStringList ShownTexts(QWidget& d) {
    QStringList out{d.windowTitle()};
    for (QLabel* l : d.findChildren<QLabel*>())
        if (l->isVisible())
            out << l->text();
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (b->isVisible())
            out << b->text();
    for (QComboBox* c : d.findChildren<QComboBox*>())
        if (c->isVisible() && c->objectName() != QStringLiteral("lookInCombo"))
            for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    for (QAbstractItemView* v : d.findChildren<QAbstractItemView*>()) {
        if (!v->isVisible() || v->objectName() == QStringLiteral("sidebar") || !v->model())
            continue;
        const QAbstractItemModel* m = v->model();
        const QModelIndex root = v->rootIndex();
        for (int c = 0; c < m->columnCount(root); ++c) {
            out << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            for (int r = 0; r < std::min(m->rowCount(root), 20); ++r)
                if (c > 0 || !d.inherits("QFileDialog"))
                    out << m->index(r, c, root).data().toString();
        }
    }
    out.removeAll(QString());
    return out;
}

// Qt's own dialogs that the program borrows speak Russian whatever the machine's locale (the
// tests run in the C locale): the file dialogs with a folder listed in detail, the colour
// dialog, a question box; and they fit the office's screen.
TEST(BorrowedDialogs, QtsOwnDialogsSpeakRussianAndFit) {
    ASSERT_TRUE(LoadQtTranslations()) << "Qt's translations are missing (Debian qt6-translations-l10n)";
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Отчеты"));
    QFile file(dir.filePath(QStringLiteral("journal.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QStringList english, unfit;
    auto check = [&](QWidget& d, const QString& at) {
        for (const QString& t : ShownTexts(d))
            if (IsEnglish(t))
                english << at + QStringLiteral(": \"") + t + QLatin1Char('"');
        for (const QString& p : FitProblems(d)) unfit << at + QStringLiteral(": ") + p;
    };
    // Qt's own dialog is the one its print dialog opens from "...".
    const struct {
        const char* what;
        QFileDialog::FileMode mode;
        QFileDialog::AcceptMode accept;
        bool qts;
    } files[] = {{"open", QFileDialog::ExistingFile, QFileDialog::AcceptOpen, false},
                 {"save", QFileDialog::AnyFile, QFileDialog::AcceptSave, false},
                 {"folder", QFileDialog::Directory, QFileDialog::AcceptOpen, false},
                 {"Qt's own save", QFileDialog::AnyFile, QFileDialog::AcceptSave, true}};
    for (const auto& f : files) {
        std::unique_ptr<QFileDialog> own =
            f.qts ? std::make_unique<QFileDialog>(nullptr, QStringLiteral("Файл"), dir.path())
                  : std::make_unique<TFileDialog>(nullptr, QStringLiteral("Файл"), dir.path(),
                                                  QStringLiteral("Все файлы (*.*)"));
        QFileDialog& d = *own;
        d.setFileMode(f.mode);
        d.setAcceptMode(f.accept);
        d.setViewMode(QFileDialog::Detail);
        auto* model = d.findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        bool loaded = false;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &d, [&] { loaded = true; });
        d.show();
        QElapsedTimer waited;
        waited.start();
        while (!loaded && waited.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        check(d, QString::fromLatin1(f.what));
        d.hide();
    }
    QColorDialog colour;
    colour.setOption(QColorDialog::DontUseNativeDialog);
    colour.show();
    check(colour, QStringLiteral("colour"));
    colour.hide();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Предупреждение"), QStringLiteral("Удалить?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.show();
    check(box, QStringLiteral("question"));
    EXPECT_TRUE(english.isEmpty()) << Lines(english).toStdString();
    EXPECT_TRUE(unfit.isEmpty()) << Lines(unfit).toStdString();
}

// ---- reach ----

// The tree's nodes as their actions' names, in tree order.
QStringList TreeActions(TMainForm& main) {
    QStringList out;
    db::Recordset& rs = Refs().ref("PStructure");
    for (QTreeWidgetItemIterator it(main.TV); *it; ++it)
        if (rs.locate("UniKey",
                      db::Value(static_cast<long long>((*it)->data(0, Qt::UserRole + 1).toLongLong()))))
            out << QString::fromStdString(rs["SNameIn"].asText());
    return out;
}

QTreeWidgetItem* TreeNode(TMainForm& main, const QString& action) {
    db::Recordset& rs = Refs().ref("PStructure");
    for (QTreeWidgetItemIterator it(main.TV); *it; ++it)
        if (rs.locate("UniKey",
                      db::Value(static_cast<long long>((*it)->data(0, Qt::UserRole + 1).toLongLong()))) &&
            QString::fromStdString(rs["SNameIn"].asText()).compare(action, Qt::CaseInsensitive) == 0)
            return *it;
    return nullptr;
}

// The action a key runs in the main window, found by its key as the window finds it.
QAction* ActionOfKey(TMainForm& main, const QKeySequence& key) {
    for (QAction* a : main.actions())
        if (a->shortcut() == key && a->isEnabled())
            return a;
    return nullptr;
}

// The demo's navigation tree names only actions the program has: a node with no child is
// an action, and its double click runs it.
TEST_P(WholeProgramTest, EveryNodeOfTheDemoTreeIsAnActionOfTheProgram) {
    auto main = start(QStringLiteral("admin"));
    watch();
    db::Recordset nodes = admin()->query(
        "SELECT S.UniKey, S.SNameIn FROM PStructure S WHERE S.isMainMenu <> 0 AND NOT EXISTS "
        "(SELECT 1 FROM PStructure C WHERE C.Parent = S.UniKey AND C.isMainMenu <> 0)");
    ASSERT_FALSE(nodes.empty());
    for (nodes.first(); !nodes.eof(); nodes.next()) {
        const QString name = QString::fromStdString(nodes["SNameIn"].asText());
        SCOPED_TRACE(name.toStdString());
        QAction* a = main->findAction(name);
        ASSERT_NE(a, nullptr) << "no such action";
        EXPECT_TRUE(a->isEnabled());
        QTreeWidgetItem* node = TreeNode(*main, name);
        ASSERT_NE(node, nullptr) << "not in the administrator's tree";
        int runs = 0;
        const QMetaObject::Connection c = QObject::connect(a, &QAction::triggered, [&runs] { ++runs; });
        step(name, [&] { emit main->TV->itemDoubleClicked(node, 0); });
        QObject::disconnect(c);
        EXPECT_EQ(runs, 1);
        // A flip goes back as it was.
        if (a->isCheckable())
            a->trigger();
    }
    EXPECT_TRUE(thrown.isEmpty()) << Lines(thrown).toStdString();
    EXPECT_TRUE(questions.isEmpty()) << Lines(questions).toStdString();
}

// Each demo employee logs in with his login as password, opens on his role's first screen
// and finds in the tree the screens of his role; the administrator finds every action of
// the navigation table, and an operator's F1 opens the radio console.
TEST_P(WholeProgramTest, EachRoleOpensOnItsFirstScreenAndReachesItsScreens) {
    // The navigation table: every action with a category but help, and the map and phone
    // cache steps, which the main window runs itself.
    const QStringList ownSteps = {QStringLiteral("MapActivate"), QStringLiteral("MapDeactivate"),
                                  QStringLiteral("CachePhoneActivate"), QStringLiteral("CachePhoneUpdate")};
    QStringList table;
    for (const ActionDecl& d : MainActionTable())
        if (*d.category && QString::fromUtf8(d.category) != QStringLiteral("справка") &&
            !ownSteps.contains(QString::fromLatin1(d.name)))
            table << QString::fromLatin1(d.name);
    const QStringList adminOnly = {QStringLiteral("Users"), QStringLiteral("Profiles"),
                                   QStringLiteral("ServerProp"), QStringLiteral("ClearDataBase"),
                                   QStringLiteral("Tasks")};
    const struct Role {
        const char* login;
        const char* firstScreen;  // class of the work panel's screen after login
        int viewType;             // of a console, -1 for another screen
        QStringList reaches;
        bool admin;
    } roles[] = {
        {"admin", "TFormAdminView", 0, table, true},
        {"operator",
         "TFormAdminView",
         1,
         {"OperatorView", "RadistView", "AllToday", "AllYestoday", "AllFindByDate", "Streets",
          "PhoneListAction", "VIP"},
         false},
        {"dispatcher",
         "TFormRadistView",
         -1,
         {"RadistView", "OperatorView", "AllToday", "AllYestoday", "AllFindByDate", "GeoTaxi",
          "DriverMessages", "Drivers", "DriversPhoto", "ReviewDriver"},
         false},
        {"cashier",
         "TFrameCashIn",
         -1,
         {"CashIn", "Drivers", "ALegalPerson", "ABalanceSheet", "CashOut", "Cards", "CashTypes", "Acts",
          "PrintVedomost", "Otchet_po_taxi"},
         false},
    };
    for (const Role& r : roles) {
        SCOPED_TRACE(r.login);
        ui_.messages.clear();
        auto main = start(QString::fromLatin1(r.login));
        ASSERT_NE(Session().user.CurrentUserUniKey, 0) << "no demo employee with this login";
        QWidget* screen = WorkScreen(*main);
        ASSERT_NE(screen, nullptr);
        EXPECT_STREQ(screen->metaObject()->className(),
                     (std::string("dorvik::desktop::") + r.firstScreen).c_str());
        if (auto* console = qobject_cast<TFormAdminView*>(screen); console && r.viewType >= 0) {
            EXPECT_EQ(console->viewType, r.viewType);
        }
        const QStringList tree = TreeActions(*main);
        for (const QString& a : r.reaches)
            EXPECT_TRUE(tree.contains(a, Qt::CaseInsensitive)) << a.toStdString();
        if (!r.admin) {
            for (const QString& a : adminOnly)
                EXPECT_FALSE(tree.contains(a, Qt::CaseInsensitive)) << a.toStdString();
        }
        // F1 opens the radio console for whoever may see it.
        if (r.reaches.contains(QStringLiteral("RadistView"))) {
            QAction* f1 = ActionOfKey(*main, QKeySequence(Qt::Key_F1));
            ASSERT_NE(f1, nullptr);
            f1->trigger();
            ASSERT_NE(WorkScreen(*main), nullptr);
            EXPECT_STREQ(WorkScreen(*main)->metaObject()->className(), "dorvik::desktop::TFormRadistView");
        }
        main.reset();
        DbLink().CloseConnection();
    }
}

// ---- alive ----

// Actions a screen or card shows disabled when it opens, each by a rule of its screen:
// "Screen.Action" as the walk names them.
const std::map<QString, const char*>& DisabledByRule() {
    static const std::map<QString, const char*> rules = {
        {"TFormAddSMS.ReSend", "the SMS card: only an outgoing SMS in state 3 or 4 is sent again"},
        {"TFormAddSMS.SMSError", "the SMS card: only an outgoing SMS in state 3 or 4 is marked failed"},
        {"PhoneListAction.UnLink", "the phone list: only one owner's numbers are unlinked"},
        {"PhoneListAction.MakeAsMain", "the phone list: only one owner's number is made his main one"},
        {"TFormClear.New", "a list docked as a picker writes nothing"},
        {"TFormClear.Update", "a list docked as a picker writes nothing"},
        {"TFormClear.Del", "a list docked as a picker writes nothing"},
        {"TFormDriverCard.FullReCalc", "a new driver's card: his balance is recounted once he is stored"},
    };
    return rules;
}

// Every enabled action of every screen that neither deletes nor sends runs on the demo
// office without an exception, without a window past the dialog service and without the
// connection question; every action shown disabled has its rule.
TEST_P(WholeProgramTest, EveryActionAUserCanPressWorks) {
    // With the phone in use, so the call buttons have what they need.
    SetSipLibraryFolder(QStringLiteral(DORVIK_FAKE_SIPCORE_DIR));
    writeProgramFiles();
    writeRegistry(QStringLiteral("AuthType=0\nUseVoIP=1\n"));
    loginAs(QStringLiteral("admin"), QStringLiteral("admin"));
    auto main = std::make_unique<TMainForm>(dir_->path());
    ASSERT_TRUE(main->FormCreate({}));
    main->openUrl = [](const QUrl&) { return true; };
    ASSERT_NE(main->phonePanel, nullptr);
    main->phonePanel->DrainEvents();
    watch();
    scanDialogs_ = true;
    walkNavigation(*main, true);
    Log(QStringLiteral("Screens"), screens);
    Log(QStringLiteral("Disabled"), disabledAtStart);
    EXPECT_TRUE(thrown.isEmpty()) << Lines(thrown).toStdString();
    EXPECT_TRUE(questions.isEmpty()) << Lines(questions).toStdString();
    EXPECT_TRUE(bypassed.isEmpty()) << Lines(bypassed).toStdString();
    QStringList unruled;
    for (const QString& d : disabledAtStart)
        if (!DisabledByRule().count(d.section(QLatin1Char(' '), 0, 0)))
            unruled << d;
    unruled.removeDuplicates();
    EXPECT_TRUE(unruled.isEmpty()) << "disabled without a rule:\n" << Lines(unruled).toStdString();
}

// Buttons of screens that waited for others now run them: a cash operation for a driver,
// calls from the operational card, the message card and the reviews, the operational card
// from the photo review, a waybill for a car, and a scheduled task for a rating rule.
TEST_P(WholeProgramTest, ButtonsThatWaitedForOtherScreensRunThem) {
    connectAsAdministrator();
    // A workplace with the call recorder dials through it.
    Local().UseSpRecord = true;
    QStringList dialled;
    RecorderCalls().dial = [&dialled](const QString& n) { dialled << n; };
    // The driver with one number: the call takes it at once.
    const long long driver =
        value("SELECT MIN(DriverKey) AS v FROM PhoneDrivers GROUP BY DriverKey HAVING COUNT(*) = 1");
    ASSERT_GT(driver, 0);
    const QString driverPhone =
        QString::fromStdString(admin()
                                   ->query("SELECT B.NUMTEL FROM BLACKLIST B JOIN PhoneDrivers P ON "
                                           "P.PhoneKey = B.UniKey WHERE P.DriverKey = ?",
                                           {db::Value(driver)})["NUMTEL"]
                                   .asText());
    // The dialogs shown, by class; the handler of a class acts on its window first.
    QStringList shown;
    std::map<QString, std::function<int(QDialog&)>> on;
    ui_.dialog = [&](QDialog& d) {
        const QString cls =
            QString::fromLatin1(d.metaObject()->className()).section(QStringLiteral("::"), -1);
        shown << cls;
        const auto it = on.find(cls);
        return it == on.end() ? int(QDialog::Rejected) : it->second(d);
    };
    auto press = [](QWidget& w, const char* name) {
        QAction* a = w.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        if (!a)
            return;
        EXPECT_TRUE(a->isEnabled()) << name;
        a->trigger();
    };

    {
        SCOPED_TRACE("drivers list: a cash operation of the current driver");
        TFrameDrivers list;
        list.InitFrame(false);
        ASSERT_TRUE(list.locate(driver));
        bool lockedToDriver = false;
        on[QStringLiteral("TFormAddCashIn")] = [&](QDialog& d) {
            auto& card = static_cast<TFormAddCashIn&>(d);
            lockedToDriver = card.op[0].ContrAgentType->currentIndex() == 2 &&
                             !card.op[0].ContrAgentType->isEnabled() &&
                             card.op[0].Driver->currentData().toLongLong() == driver;
            return int(QDialog::Rejected);
        };
        press(list, "CreateCashIn");
        EXPECT_TRUE(shown.contains(QStringLiteral("TFormAddCashIn")));
        EXPECT_TRUE(lockedToDriver);
    }
    {
        SCOPED_TRACE("operational card and message card: calls");
        on[QStringLiteral("TFormDriverAction")] = [&](QDialog& d) {
            press(d, "MakeCall");
            return int(QDialog::Rejected);
        };
        ShowDriverActions(static_cast<std::int32_t>(driver));
        on[QStringLiteral("TFormAddDriverMessage")] = [&](QDialog& d) {
            press(d, "MakeCall");
            return int(QDialog::Rejected);
        };
        OpenDriverMessage(nullptr, 1, driver);
        EXPECT_EQ(dialled,
                  (QStringList{StripPhone(driverPhone).trimmed(), StripPhone(driverPhone).trimmed()}));
    }
    {
        SCOPED_TRACE("reviews: a call to the client of the review");
        auto c = admin();
        c->exec("INSERT INTO BLACKLIST (NUMTEL) VALUES ('+79007770001')");
        c->exec(
            "INSERT INTO DriverReview (Driver, PhoneKey, ReviewType, ReviewText, CreateDate, isEnabled) "
            "VALUES (?, (SELECT UniKey FROM BLACKLIST WHERE NUMTEL = '+79007770001'), 0, 'Грубил', ?, 0)",
            {db::Value(driver), db::Value(db::Now())});
        TFrameReview reviews;
        reviews.InitFrame(false, driver);
        ASSERT_FALSE(reviews.model->recordset().empty());
        dialled.clear();
        press(reviews, "Call");
        EXPECT_EQ(dialled, QStringList{QStringLiteral("+79007770001")});
    }
    {
        SCOPED_TRACE("photo review: the driver's operational card");
        on[QStringLiteral("TFormDriverAction")] = [](QDialog&) { return int(QDialog::Rejected); };
        on[QStringLiteral("TFormDriversPhoto")] = [&](QDialog& d) {
            press(d, "ShowAction");
            return int(QDialog::Rejected);
        };
        // The photo server is looked for on this machine; its pictures do not matter here.
        Server().URLPhotoServer = "http://127.0.0.1:9/";
        shown.clear();
        ShowDriverPhotos(static_cast<std::int32_t>(driver), 0);
        EXPECT_EQ(shown,
                  (QStringList{QStringLiteral("TFormDriversPhoto"), QStringLiteral("TFormDriverAction")}));
    }
    {
        SCOPED_TRACE("cars: a waybill for the current car");
        TFrameCars cars;
        cars.InitFrame(0, 0);
        ASSERT_FALSE(cars.model->recordset().empty());
        long long carOfCard = -1;
        on[QStringLiteral("TFormAddDriverDoc")] = [&](QDialog& d) {
            carOfCard = static_cast<TFormAddDriverDoc&>(d).CarKey;
            return int(QDialog::Rejected);
        };
        press(cars, "NewDriverDoc");
        EXPECT_EQ(carOfCard, cars.currentKey());
    }
    {
        SCOPED_TRACE("rating rule: a task of its own, made from the card, saved with the rule");
        admin()->exec(
            "UPDATE DriverRating SET RatingType = (SELECT MIN(RatingTypeKey) FROM v_driver_rating_type WHERE "
            "RatingTypeKey <> 0), Task = NULL, isUseSpecialTask = 0, isEnabled = 1 WHERE UniKey = (SELECT "
            "MIN(UniKey) FROM DriverRating)");
        const long long rule = value("SELECT MIN(UniKey) AS v FROM DriverRating");
        TFrameRating ratings;
        ratings.InitFrame();
        ASSERT_TRUE(ratings.locate(rule));
        QString taskName;
        on[QStringLiteral("TFormAddTask")] = [&](QDialog& d) {
            auto& task = static_cast<TFormAddTask&>(d);
            EXPECT_EQ(task.value("SQLText").asText(),
                      "EXEC [dbo].[P_DriverRating] @R=11, @UniKey=" + std::to_string(rule));
            taskName = QString::fromStdString(task.value("TaskName").asText());
            task.okButton()->click();
            return task.result();
        };
        on[QStringLiteral("TFormAddDriverRating")] = [&](QDialog& d) {
            auto& card = static_cast<TFormAddDriverRating&>(d);
            EXPECT_FALSE(card.TaskButton->isEnabled()) << "no task yet: the box comes first";
            card.isUseSpecialTask->click();
            EXPECT_TRUE(card.TaskButton->isEnabled());
            card.TaskButton->click();
            EXPECT_GT(card.taskKey, 0);
            EXPECT_EQ(card.TaskName->text(), taskName);
            EXPECT_EQ(card.TaskButton->text(), QStringLiteral("Настройка"));
            EXPECT_TRUE(card.isUseSpecialTask->isChecked());
            card.done(QDialog::Accepted);
            return card.result();
        };
        press(ratings, "Update");
        EXPECT_GT(value("SELECT Task AS v FROM DriverRating WHERE UniKey = " + std::to_string(rule)), 0);
        EXPECT_EQ(
            value("SELECT isUseSpecialTask AS v FROM DriverRating WHERE UniKey = " + std::to_string(rule)),
            1);
    }
    RecorderCalls().dial = nullptr;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, WholeProgramTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace dorvik::desktop::test
