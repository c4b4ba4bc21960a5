/*
 * Lets a user put together a filter from conditions and OR lines, and turns it into SQL text for a
 * WHERE clause. The filter lives in an XML document with one FilterItem element per line of the
 * list; the controls only show and edit the selected item. The caller adds columns and values,
 * loads a filter, and after the dialog asks BuildWhere for the SQL. Each edit writes attributes
 * into the selected element, then remakeLine rebuilds the shown text in both the element and the
 * list. While filling_ is set, changes of the current row made by the code do not call selectLine.
 */
#include "desktop/core/dialogs/filter_form.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QVBoxLayout>

#include "desktop/core/data/formats.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/dialogs/tool_rows.h"

namespace dorvik::desktop {

namespace {

struct Operation {
    const char* text;
    const char* sql;
};
// The position in this table is the combo box row and the number stored in an item's Uslov
// attribute, so reordering would change the meaning of filters already saved. BuildWhere also
// treats index 5 as "contains".
constexpr Operation kOperations[] = {{"равно", "="},
                                     {"больше", ">"},
                                     {"меньше", "<"},
                                     {"больше или равно", ">="},
                                     {"меньше или равно", "<="},
                                     {"содержит", " LIKE "}};

QString Attr(const QDomElement& e, const char* name) {
    return e.attribute(QString::fromLatin1(name));
}

bool IsText(int type) {
    return type == 1;
}
// A type that is neither text nor date is handled as a number in BuildWhere.
bool IsDate(int type) {
    return type == 9 || type == 11;
}

// A typed number, in the form the database reads; nothing for anything else.
std::optional<QString> NumberLiteral(const QString& typed) {
    QString t = typed.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // The result goes into the SQL without quotes, so the pattern admits only an optional minus,
    // digits and one decimal point. " 12,5 " becomes "12.5", while "1e3", ".5" and "1.2.3" give
    // nothing.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    return t;
}

// A typed date ("dd.mm.yyyy", with a time for date-and-time columns); nothing when invalid.
std::optional<QDateTime> DateValue(const QString& typed) {
    const QString t = typed.trimmed();
    // A format has to match the whole text, so each is tried in turn. "05.03.2024" fits only the
    // last and gets the time 00:00:00.
    for (const char* f : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

db::DateTime ToDb(const QDateTime& d) {
    return db::DateTime::FromCivil(d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                                   d.time().minute(), d.time().second());
}

}  // namespace

TFormFilter::TFormFilter(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Фильтр"));
    resize(640, 420);
    auto* tools = new QToolBar(this);
    KeepToolBarWhole(tools);
    tools->addAction(QStringLiteral("Новое условие"), this, [this] { NewCondition(); });
    tools->addAction(QStringLiteral("Добавить ИЛИ"), this, [this] { AddOr(); });
    tools->addAction(QStringLiteral("Удалить"), this, [this] { DeleteItem(); });
    tools->addAction(QStringLiteral("Очистить"), this, [this] { ClearAll(); });
    ListFilter = new QListWidget(this);
    ListFilter->setObjectName(QStringLiteral("ListFilter"));
    Condition = new QGroupBox(QStringLiteral("Условие"), this);
    ColumnList = new QComboBox(Condition);
    UslovList = new QComboBox(Condition);
    // Filled in table order, so that a row number is an index into kOperations.
    for (const Operation& o : kOperations) UslovList->addItem(QString::fromUtf8(o.text));
    ValueEdit = new TMaskEdit(Condition);
    ValueList = new QComboBox(Condition);
    ValueList->hide();
    auto* form = new QFormLayout(Condition);
    form->addRow(QStringLiteral("Столбец:"), ColumnList);
    form->addRow(QStringLiteral("Условие:"), UslovList);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(ValueEdit);
    // Both value controls share one row; showValueControl keeps just one of them visible.
    valueRow->addWidget(ValueList);
    form->addRow(QStringLiteral("Значение:"), valueRow);
    auto* run = new QPushButton(QStringLiteral("Выполнить"), this);
    run->setDefault(true);
    auto* quit = new QPushButton(QStringLiteral("Выход"), this);
    connect(run, &QPushButton::clicked, this, &QDialog::accept);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(quit);
    auto* body = new QHBoxLayout;
    body->addWidget(ListFilter, 1);
    body->addWidget(Condition, 1);
    auto* v = new QVBoxLayout(this);
    v->addWidget(tools);
    v->addLayout(body, 1);
    v->addLayout(buttons);

    connect(ListFilter, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_)
            selectLine(row);
    });
    // activated comes only from the user's choice, not from setCurrentIndex, so the code can set
    // these boxes without calling the handlers again.
    connect(ColumnList, qOverload<int>(&QComboBox::activated), this, [this](int i) { chooseColumn(i); });
    connect(UslovList, qOverload<int>(&QComboBox::activated), this, [this](int i) { chooseOperation(i); });
    // Comes on Enter or when the field loses focus, so the value is stored once typed and not at
    // each key.
    connect(ValueEdit, &QLineEdit::editingFinished, this, [this] { setValueText(ValueEdit->Text()); });
    connect(ValueList, &QComboBox::textActivated, this, [this](const QString& t) { chooseValue(t); });
    // Starts with an empty filter, so root() is a real element even before the caller loads one.
    LoadFilter(QString(), QString());
}

void TFormFilter::addColumn(const FilterColumn& c) {
    // Columns past the hundredth are dropped without notice. The list and the combo box grow
    // together, which lets chooseColumn use a box row as an index into columns_.
    if (columns_.size() >= 100)
        return;
    columns_.push_back(c);
    ColumnList->addItem(c.displayName);
}

void TFormFilter::addValue(const FilterValue& v) {
    values_.push_back(v);
}

QDomElement TFormFilter::root() const {
    return doc_.documentElement();
}

// Replaces the whole filter. Empty or unreadable XML gives a new document with just the
// FilterItems root, which the other methods rely on to add and find items. An empty dialect means
// MSSQL.
void TFormFilter::LoadFilter(const QString& xml, const QString& dialect) {
    dialect_ = dialect.isEmpty() ? QStringLiteral("MSSQL") : dialect;
    // Clearing the list can change its current row, and selectLine must not run while the document
    // is being replaced.
    filling_ = true;
    ListFilter->clear();
    doc_ = QDomDocument();
    if (xml.isEmpty() || !doc_.setContent(xml) || doc_.documentElement().isNull()) {
        doc_ = QDomDocument();
        doc_.appendChild(doc_.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"windows-1251\"")));
        doc_.appendChild(doc_.createElement(QStringLiteral("FilterItems")));
    } else {
        for (QDomElement e = root().firstChildElement(QStringLiteral("FilterItem")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("FilterItem")))
            ListFilter->addItem(Attr(e, "DisplayString"));
    }
    filling_ = false;
    Condition->setEnabled(ListFilter->count() > 0);
}

// Adds an item to the end of the document and of the list, and selects it. A new condition has no
// column, no value and operation -1, so BuildWhere passes over it until it is filled in.
void TFormFilter::appendItem(bool isOr) {
    QDomElement e = doc_.createElement(QStringLiteral("FilterItem"));
    const QString shown = isOr ? QStringLiteral("ИЛИ") : QStringLiteral("\"\"");
    e.setAttribute(QStringLiteral("isOR"), isOr ? QStringLiteral("1") : QStringLiteral("0"));
    e.setAttribute(QStringLiteral("DisplayString"), shown);
    e.setAttribute(QStringLiteral("ColName"), QString());
    e.setAttribute(QStringLiteral("ColDisplayName"), QString());
    e.setAttribute(QStringLiteral("ColType"), QStringLiteral("0"));
    e.setAttribute(QStringLiteral("Uslov"), QStringLiteral("-1"));
    e.setAttribute(QStringLiteral("DisplayUslov"), QString());
    e.setAttribute(QStringLiteral("Value"), QString());
    e.setAttribute(QStringLiteral("DisplayValue"), QString());
    root().appendChild(e);
    filling_ = true;
    // The line's text must equal DisplayString, because selectedItem finds the element by it.
    ListFilter->addItem(shown);
    ListFilter->setCurrentRow(ListFilter->count() - 1);
    filling_ = false;
    // Called after filling_ is back to false, since clearControls sets and resets the flag itself;
    // inside another guarded section it would end the guard early.
    clearControls();
    // An OR line has nothing to edit.
    Condition->setEnabled(!isOr);
}

void TFormFilter::NewCondition() {
    appendItem(false);
}
void TFormFilter::AddOr() {
    appendItem(true);
}

void TFormFilter::DeleteItem() {
    const int row = ListFilter->currentRow();
    if (row < 0)
        return;
    // Fetched before the list line is taken away, because the search uses the current line's text.
    QDomElement e = selectedItem();
    if (!e.isNull())
        root().removeChild(e);
    filling_ = true;
    // takeItem hands ownership to the caller, so the line has to be deleted here.
    delete ListFilter->takeItem(row);
    filling_ = false;
    if (ListFilter->count() == 0)
        Condition->setEnabled(false);
}

void TFormFilter::ClearAll() {
    // The first item is looked up afresh each time, as a removed element no longer leads to its
    // next sibling. The root itself stays for later items.
    while (!root().firstChildElement(QStringLiteral("FilterItem")).isNull())
        root().removeChild(root().firstChildElement(QStringLiteral("FilterItem")));
    filling_ = true;
    ListFilter->clear();
    filling_ = false;
    Condition->setEnabled(false);
    clearControls();
}

void TFormFilter::clearControls() {
    filling_ = true;
    ColumnList->setCurrentIndex(-1);
    UslovList->setCurrentIndex(-1);
    ValueEdit->SetEditMask(QString());
    ValueEdit->clear();
    ValueList->clear();
    ValueList->hide();
    ValueEdit->show();
    filling_ = false;
}

// Finds the element by the shown text of the current line, not by its row. Whoever changes
// DisplayString must therefore change the list line as well. Gives a null element when no line is
// current or none matches, and callers return early on that.
QDomElement TFormFilter::selectedItem() const {
    const QListWidgetItem* line = ListFilter->currentItem();
    if (!line)
        return {};
    for (QDomElement e = root().firstChildElement(QStringLiteral("FilterItem")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("FilterItem")))
        if (Attr(e, "DisplayString") == line->text())
            return e;
    return {};
}

// Compares names exactly, case included. The pointer is into columns_, so it is good only until
// another column is added.
const FilterColumn* TFormFilter::columnByName(const QString& name) const {
    for (const FilterColumn& c : columns_)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Unlike columnByName this ignores case. Values keep the order in which they were added, and the
// pointers last until the next addValue.
std::vector<const FilterValue*> TFormFilter::valuesOf(const QString& column) const {
    std::vector<const FilterValue*> out;
    for (const FilterValue& v : values_)
        if (v.column.compare(column, Qt::CaseInsensitive) == 0)
            out.push_back(&v);
    return out;
}

// Offers a list for columns that have one and an edit field otherwise; a null column gets the
// plain field without a mask.
void TFormFilter::showValueControl(const FilterColumn* c) {
    const bool list = c && c->hasValueList;
    ValueList->setVisible(list);
    ValueEdit->setVisible(!list);
    ValueList->clear();
    if (list) {
        // The key travels as the entry's data, by which selectLine finds the stored choice again.
        for (const FilterValue* v : valuesOf(c->name)) ValueList->addItem(v->text, v->key);
    } else {
        ValueEdit->SetEditMask(c && IsDate(c->type) ? QStringLiteral("00.00.0000;1;_") : QString());
    }
}

// Copies the stored condition into the controls without changing the document.
void TFormFilter::selectLine(int row) {
    if (row < 0)
        return;
    const QDomElement e = selectedItem();
    if (e.isNull())
        return;
    filling_ = true;
    // findText gives -1 for a column no longer offered, which leaves the box without a choice.
    ColumnList->setCurrentIndex(ColumnList->findText(Attr(e, "ColDisplayName")));
    const bool isOr = Attr(e, "isOR") == QLatin1String("1");
    UslovList->setCurrentIndex(isOr ? -1 : Attr(e, "Uslov").toInt());
    Condition->setEnabled(!isOr);
    const FilterColumn* c = columnByName(Attr(e, "ColName"));
    showValueControl(c);
    if (c && c->hasValueList) {
        // Keys are held as int, so the stored text is converted before the search. An empty value
        // is handled apart because it would convert to 0 and could pick the entry with key 0.
        ValueList->setCurrentIndex(
            Attr(e, "Value").isEmpty() ? -1 : ValueList->findData(Attr(e, "Value").toInt()));
    } else {
        ValueEdit->SetText(Attr(e, "Value"));
    }
    filling_ = false;
}

// Rebuilds the line's text from the item's attributes, for example "Цена" больше "100" with the
// quotes included. The element is fetched first, while its text still matches, and then both
// copies of the text change together.
void TFormFilter::remakeLine() {
    QDomElement e = selectedItem();
    if (e.isNull())
        return;
    const QString shown = QLatin1Char('"') + Attr(e, "ColDisplayName") + QStringLiteral("\" ") +
                          Attr(e, "DisplayUslov") + QStringLiteral(" \"") + Attr(e, "Value") +
                          QLatin1Char('"');
    e.setAttribute(QStringLiteral("DisplayString"), shown);
    if (QListWidgetItem* line = ListFilter->currentItem())
        line->setText(shown);
}

void TFormFilter::chooseColumn(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= columns_.size())
        return;
    QDomElement e = selectedItem();
    if (e.isNull())
        return;
    const FilterColumn& c = columns_[static_cast<std::size_t>(index)];
    filling_ = true;
    ColumnList->setCurrentIndex(index);
    showValueControl(&c);
    filling_ = false;
    e.setAttribute(QStringLiteral("ColDisplayName"), c.displayName);
    e.setAttribute(QStringLiteral("ColName"), c.name);
    // Stored with the item because BuildWhere reads the type from there.
    e.setAttribute(QStringLiteral("ColType"), QString::number(c.type));
    remakeLine();
}

void TFormFilter::chooseOperation(int index) {
    // The range is that of kOperations, which is indexed below.
    if (index < 0 || index > 5)
        return;
    QDomElement e = selectedItem();
    if (e.isNull())
        return;
    UslovList->setCurrentIndex(index);
    e.setAttribute(QStringLiteral("Uslov"), QString::number(index));
    // A filled DisplayUslov is also BuildWhere's sign that an operation was chosen.
    e.setAttribute(QStringLiteral("DisplayUslov"), QString::fromUtf8(kOperations[index].text));
    remakeLine();
}

void TFormFilter::setValueText(const QString& text) {
    // An empty field leaves the stored value as it was.
    if (text.isEmpty())
        return;
    QDomElement e = selectedItem();
    if (e.isNull())
        return;
    e.setAttribute(QStringLiteral("Value"), text);
    remakeLine();
}

// Stores the key of the chosen entry, not its text, so the SQL compares the column with the key.
// Among equal texts the first one counts.
void TFormFilter::chooseValue(const QString& text) {
    QDomElement e = selectedItem();
    if (e.isNull())
        return;
    int key = 0;
    for (const FilterValue* v : valuesOf(Attr(e, "ColName")))
        if (v->text.compare(text, Qt::CaseInsensitive) == 0) {
            key = v->key;
            break;
        }
    e.setAttribute(QStringLiteral("Value"), QString::number(key));
    remakeLine();
}

// Walks the items in order and joins the complete conditions. Column a above 1, an OR line, then
// column b below 5 gives " a>1 OR b<5". The result starts with a space, has no WHERE keyword, and
// is empty when no condition is complete. No brackets are put around the groups, so AND binds
// tighter than OR: a=1 AND b=2 OR c=3 means (a=1 AND b=2) OR c=3.
QString TFormFilter::BuildWhere() const {
    QString sql;
    bool orFlag = false;
    for (QDomElement e = root().firstChildElement(QStringLiteral("FilterItem")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("FilterItem"))) {
        const bool isOr = Attr(e, "isOR") == QLatin1String("1");
        const QString name = Attr(e, "ColName"), value = Attr(e, "Value");
        const int op = Attr(e, "Uslov").toInt();
        // Only the caller's own columns reach the SQL, and each value only in the form
        // its column's type allows; anything else leaves the condition out as incomplete.
        const FilterColumn* column = columnByName(name);
        // The operation's range is checked because it comes from the XML and indexes kOperations.
        if (!isOr && column && !Attr(e, "DisplayUslov").isEmpty() && !value.isEmpty() && op >= 0 && op <= 5) {
            const int type = Attr(e, "ColType").toInt();
            // PostgreSQL folds unquoted names to lower case, so the quotes keep the column's own
            // spelling.
            const QString col = dialect_.compare(QLatin1String("POSTGRESQL"), Qt::CaseInsensitive) == 0
                                    ? QLatin1Char('"') + name + QLatin1Char('"')
                                    : name;
            QString condition;
            if (IsText(type)) {
                condition =
                    col + QString::fromLatin1(kOperations[op].sql) +
                    (op == 5 ? SqlQuote(QLatin1Char('%') + value + QLatin1Char('%')) : SqlQuote(value));
            } else if (IsDate(type)) {
                // Text that is no date leaves the condition empty, and it is skipped further down.
                if (const auto d = DateValue(value)) {
                    const db::DateTime when = ToDb(*d);
                    if (op == 5) {
                        // "Contains" a date: any time of that day, on both backends.
                        const db::DateTime next{when.secs + 86400};
                        condition = QLatin1Char('(') + col + QStringLiteral(">=") + SqlDateLiteral(when) +
                                    QStringLiteral(" AND ") + col + QLatin1Char('<') + SqlDateLiteral(next) +
                                    QLatin1Char(')');
                    } else {
                        condition = col + QString::fromLatin1(kOperations[op].sql) + SqlDateLiteral(when);
                    }
                }
            } else if (const auto n = NumberLiteral(value)) {
                condition = op == 5 ? QStringLiteral("CAST(") + col +
                                          QStringLiteral(" AS VARCHAR(64)) LIKE ") + SqlQuote(*n)
                                    : col + QString::fromLatin1(kOperations[op].sql) + *n;
            }
            if (!condition.isEmpty()) {
                // A joining word is written only after an earlier condition, so an OR line at the
                // very top leaves no stray OR.
                if (!sql.isEmpty())
                    sql += orFlag ? QStringLiteral(" OR") : QStringLiteral(" AND");
                sql += QLatin1Char(' ') + condition;
            }
        }
        // Holds only for the item right after the OR line; every item sets it anew, even one that
        // was skipped.
        orFlag = isOr;
    }
    return sql;
}

}  // namespace dorvik::desktop
