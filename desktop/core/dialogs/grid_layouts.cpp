// Grid layouts: each user's arrangement of a form's columns, stored beside the form's
// defaults.
#include "desktop/core/dialogs/grid_layouts.h"

#include "database/procedures/codes/P_GridPatterns.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/grid_date_pattern.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/grid_patterns.h"
#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/call.h"
#include "platform/db/names.h"

namespace dorvik::desktop {

namespace {

// Stored alignment codes: 0 centre, 1 right, 2 left; other values keep the default.
QVariant AlignmentOf(int code) {
    switch (code) {
        case 0:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
        case 1:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        case 2:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        // An empty QVariant tells the caller to leave the alignment the column already has.
        default:
            return {};
    }
}

// The painter's alignment codes: 0 left, 1 right, 2 centre.
std::uint8_t PainterAlignment(int code) {
    switch (code) {
        case 0:
            return 2;
        case 1:
            return 1;
        // Any other code, 2 included, is drawn left, so a code unknown to AlignmentOf still gives
        // the painter a definite side.
        default:
            return 0;
    }
}

}  // namespace

// Reads the form's layout rows for the current user and builds the model's columns and the
// painter's patterns from them in one pass. When there are no rows, both the model and the
// patterns stay as they were.
bool LoadGridPattern(const QString& formKey, RecordsetModel* model, std::vector<TGridDatePattern>& patterns) {
    db::Call call("P_GridPatterns");
    call.set("@R", proc::P_GridPatterns::Columns)
        .set("@FormName", formKey.toStdString())
        .set("@User", Session().user.CurrentUserUniKey);
    db::Recordset rs = DbLink().conn().open(call);
    if (rs.empty())
        return false;
    std::vector<GridColumn> columns;
    // Sized for every row, hidden ones included. With five rows of which two are hidden, entries 0
    // to 2 are filled and the last two stay default.
    patterns.assign(rs.recordCount(), TGridDatePattern{});
    for (rs.first(); !rs.eof(); rs.next()) {
        // A null DisplayName marks a row without values of the user's own. The "Def" prefix then
        // turns "Width" into "DefWidth" for every value read through v.
        const bool defaults = rs["DisplayName"].isNull();
        const char* p = defaults ? "Def" : "";
        auto v = [&](const char* name) -> const db::Value& { return rs[std::string(p) + name]; };
        if (!v("IsVisible").asBool())
            continue;
        GridColumn c;
        c.field = rs["FieldName"].asText();
        c.title = QString::fromStdString(v("DisplayName").asText());
        c.width = v("Width").asInt32();
        // A width the user chose is taken as it stands by applyWidths, while a default width may
        // still grow to fit the title.
        c.layoutWidth = !defaults;
        c.color = ColorFromNumber(v("Color").asInt32());
        const QVariant align = AlignmentOf(v("Alignment").asInt32());
        if (align.isValid())
            c.align = align.value<Qt::Alignment>();
        c.titleAlign = AlignmentOf(v("ButtonAlignment").asInt32());
        c.titleColor = ColorFromNumber(v("ButtonColor").asInt32());
        c.datePattern = QString::fromStdString(v("DatePattern").asText());
        // How the frame draws a column (a flag as a mark, a picture) is the frame's, not the layout's.
        for (const GridColumn& old : model->columns())
            if (db::SameName(old.field, c.field)) {
                c.mark = old.mark;
                c.picture = old.picture;
            }
        // The size before the push is this column's index, which keeps patterns and columns in
        // step although hidden rows are skipped.
        TGridDatePattern& e = patterns[columns.size()];
        e.FieldName = QString::fromStdString(c.field).toUpper();
        e.Alignment = PainterAlignment(v("Alignment").asInt32());
        e.DatePattern = c.datePattern;
        columns.push_back(std::move(c));
    }
    // Replaced only after the loop, because the loop still looks up marks and pictures in the old
    // columns.
    model->setColumns(std::move(columns));
    return false;
}

// Runs the editor modally and returns true only when it was accepted. The field list lets the
// editor offer columns the layout does not have yet.
bool EditGridPattern(const QString& formKey, const QString& caption, const db::Recordset& fields,
                     QWidget* parent) {
    TFormGridPatterns f(parent);
    f.setWindowTitle(QStringLiteral("Настройки столбцов"));
    f.Prepare(formKey, caption, fields);
    return UiService().exec(f) == QDialog::Accepted;
}

}  // namespace dorvik::desktop
