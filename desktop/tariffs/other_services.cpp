// Extra services of orders and tariffs.
#include <QAction>
#include <QTableView>

#include "database/procedures/codes/P_OtherServices.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/tariffs/tariff_screens.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

// Shows the list of additional services and lets the user add, change and delete its rows. The
// constructor sets the procedure, the columns and the toolbar; InitFrame() applies the rights and
// loads the rows. New, Update and a double click lead to edit(), which builds a card on the stack,
// runs it and writes through P_OtherServices from the card's onAccept. After an accepted card the
// list is read again, and a changed row is looked up by the key taken before the card opened.
TFrameOtherServices::TFrameOtherServices(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameOtherServices"));
    logName = QStringLiteral("TFrameOtherServices");
    procedure = "P_OtherServices";
    listCode = proc::P_OtherServices::List;
    deleteCode = proc::P_OtherServices::Delete;
    deleteCaption = QStringLiteral("Предупреждение");
    defaultOrder = QStringLiteral(" ORDER BY sss.ServiceName");
    std::vector<GridColumn> cols{{"ServiceName", QStringLiteral("Наименование услуги"), 220},
                                 {"MeasureName", QStringLiteral("Единица измерения"), 132},
                                 {"Price", QStringLiteral("Цена"), 70, Qt::AlignRight | Qt::AlignVCenter},
                                 {"PercentPrice", QStringLiteral("Процент"), 70}};
    cols[1].color = QColor(0xCF, 0xFF, 0x88);
    cols[1].titleColor = QColor(0x60, 0xB7, 0x00);
    model->setColumns(cols);
    model->applyWidths(MainGrid);
    // Refresh is already on the bar at this point; it is taken off and put back after New, Update
    // and Del so that it stands last.
    QAction* refresh = action(QStringLiteral("Refresh"));
    toolBar->removeAction(refresh);
    addAction(QStringLiteral("New"), QStringLiteral("Новая услуга"), QStringLiteral("OSNew"), true,
              [this] { edit(true); });
    addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("OsUpdate"), true,
              [this] { edit(false); });
    addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), QStringLiteral("OSDel"), true,
              [this] { deleteCurrent(); });
    toolBar->addAction(refresh);
    // A double click does the same as Update, so it asks that action first; without the test it
    // would open the card even while the button is disabled.
    connect(MainGrid, &QTableView::doubleClicked, this, [this] {
        if (action(QStringLiteral("Update"))->isEnabled())
            edit(false);
    });
}

void TFrameOtherServices::InitFrame() {
    applyRights();
    Refresh();
}

void TFrameOtherServices::edit(bool isNew) {
    if (!isNew && model->recordset().empty())
        return;
    FieldCard f(QStringLiteral("Дополнительная услуга"), this);
    f.addFields({{"ServiceName", FieldKind::Text, QStringLiteral("Наименование дополнительной услуги:"), "",
                  db::Value(""), 128},
                 {"Price", FieldKind::Money, QStringLiteral("Цена услуги:"), "", db::Value(0)},
                 {"PercentPrice", FieldKind::Number, QStringLiteral("и/или процент от цены заказа"), "",
                  db::Value(0.0)},
                 {"Measure", FieldKind::Lookup, QStringLiteral("Единица измерения:"), ""}});
    f.tabs()->hide();
    f.setLookup("Measure",
                DbLink().conn().open(db::Call("P_OtherServices").set("@R", proc::P_OtherServices::Measures)),
                "UniKey", "MeasureName");
    f.setDefaults();
    // With no current cell the row is -1, and max() turns it into 0. That row exists, since an
    // empty list has already returned above.
    if (!isNew)
        f.fillFrom(model->recordset(), static_cast<std::size_t>(std::max(0, MainGrid->currentIndex().row())));
    f.separator.clear();
    // A service needs a name, a measure and at least one of price and percent: price 0 with 5
    // percent passes, both at 0 are refused.
    f.checks = {
        [&f] {
            return f.value("ServiceName").asText().empty() ? QStringLiteral("не введено наименование")
                                                           : QString();
        },
        [&f] {
            return f.value("Price").asCurrency().units == 0 && f.value("PercentPrice").asDouble() == 0
                       ? QStringLiteral("Не введена цена услуги или процент от цены заказа!")
                       : QString();
        },
        [&f] {
            return f.value("Measure").isNull() ? QStringLiteral("Не введена единица измерения !") : QString();
        },
    };
    // 0 stands for a new service: no @UniKey is sent for it, and there is no row to look up after
    // the reload.
    const long long key = isNew ? 0 : currentKey();
    // Captures the card by reference, which holds because f outlives the exec() call below.
    f.onAccept = [&f, key, isNew] {
        db::Call c("P_OtherServices");
        c.set("@R", isNew ? proc::P_OtherServices::Add : proc::P_OtherServices::Save);
        f.bind(c, {"ServiceName", "Price", "Measure", "PercentPrice"});
        if (!isNew)
            c.set("@UniKey", key);
        DbLink().conn().execute(c);
        return true;
    };
    if (UiService().exec(f) != QDialog::Accepted)
        return;
    Refresh();
    if (key)
        locate(key);
}

}  // namespace dorvik::desktop
