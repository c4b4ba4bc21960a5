/*
 * Builds the "О программе" box entirely in its constructor: a painted strip on the left, and on
 * the right the program's name, a grid of versions, contact lines, a read-only text and the Ok
 * button. The two program versions come from the caller, while the database's version is read from
 * the loaded reference lists. The value labels are kept in members after construction.
 */
#include "desktop/admin/about.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/core/data/references.h"

namespace dorvik::desktop {

TAboutBox::TAboutBox(const QString& productVersion, const QString& fileVersion, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));
    setFixedSize(480, 358);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 8, 8);
    auto* picture = new QLabel(this);
    picture->setFixedWidth(200);
    picture->setAutoFillBackground(true);
    picture->setStyleSheet(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f6c700, stop:1 #1f1f1f);"));
    outer->addWidget(picture);
    // Made without a parent because outer is already the dialog's layout; adding it to outer at
    // the end hands over its ownership.
    auto* lay = new QVBoxLayout;
    ProductName = new QLabel(QStringLiteral("ДОРВИК"), this);
    // A copy of the label's font: the larger size and the bold take effect only with the setFont
    // call.
    QFont big = ProductName->font();
    big.setPointSize(18);
    big.setBold(true);
    ProductName->setFont(big);
    lay->addWidget(ProductName);
    auto* grid = new QGridLayout;
    // Adds one caption and value row and returns the value's label, so that the caller can keep it
    // in a member.
    auto pair = [this, grid](int row, const QString& caption, const QString& value) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        auto* v = new QLabel(value, this);
        grid->addWidget(v, row, 1);
        return v;
    };
    Version = pair(0, QStringLiteral("Версия продукта:"), productVersion);
    FileVersion = pair(1, QStringLiteral("Версия сборки:"), fileVersion);
    // The lists are touched only when there is a current set of them. Without one the text stays
    // empty and the row below says "неизвестно", the same as for lists that hold no version.
    const QString db = TReferenceLists::Current() ? QString::fromStdString(Refs().DBVERText) : QString();
    DBVersion =
        pair(2, QStringLiteral("Версия базы данных:"), db.isEmpty() ? QStringLiteral("неизвестно") : db);
    Copyright = pair(3, QStringLiteral("Авторское право:"), QStringLiteral("© Kelvor"));
    lay->addLayout(grid);
    // The contact lines wrap: the box keeps its size and shows them whole.
    for (const QString& line : {QStringLiteral("Наш сайт в сети Интернет: https://kelvor.ru"),
                                QStringLiteral("По вопросам приобретения обращаться: sales@kelvor.ru")}) {
        auto* l = new QLabel(line, this);
        l->setWordWrap(true);
        lay->addWidget(l);
    }
    auto* text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setPlainText(
        QStringLiteral("ДОРВИК — диспетчерская служба такси.\nРазработчик: Kelvor.\n"
                       "Техническая поддержка: support@kelvor.ru"));
    // The stretch gives this text the height that the other rows leave over in the fixed-size box.
    lay->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    outer->addLayout(lay, 1);
}

}  // namespace dorvik::desktop
