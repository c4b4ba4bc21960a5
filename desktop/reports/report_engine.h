// The report engine: printed forms and reports are HTML templates (Report/README.md gives
// the format) filled from named datasets and variables, laid out by QTextDocument and sent
// to the print preview, a printer or a PDF file. Every screen prints through here.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "desktop/reports/offers.h"
#include "platform/db/call.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

class QPagedPaintDevice;
class QTextDocument;
class QWidget;

namespace dorvik::desktop::reports {

class Expander;

// A template that cannot be filled: an unknown variable, dataset or function, or a
// malformed expression. The message names what and where.
class ReportError : public std::runtime_error {
  public:
    explicit ReportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Runs a template's own dataset: a catalogue procedure call, never SQL.
using DatasetSource = std::function<db::Recordset(db::Call&)>;

class Report {
  public:
    // The report's name (the preview's title) and author (the PDF's creator).
    QString name;
    QString author;
    // The template file the designer saves to.
    QString fileName;
    // The template itself.
    QString templateText;

    // Loads a template; false (and an empty template) when the file does not exist, so a
    // designer opened on it creates it. fileName takes the path in both cases.
    bool loadFromFile(const QString& path);
    bool saveToFile(const QString& path) const;

    // A named dataset ("DSQ" is the list a list screen prints).
    void setDataset(const QString& dataset, db::Recordset rows);
    // A variable the template reads by name (report and script variables alike).
    void setVariable(const QString& variable, db::Value value);
    void setDatasetSource(DatasetSource source) { source_ = std::move(source); }

    // The template with every band repeated and every expression filled in, except the page
    // numbers of the page header and footer. Runs the template's own dataset calls.
    // Throws ReportError.
    QString expand();

    // The report laid out on the device's pages: its body, page header and footer apart, and
    // the room those two take on every page. Throws ReportError.
    struct Layout {
        std::unique_ptr<QTextDocument> body;
        qreal headerHeight = 0;
        qreal footerHeight = 0;
    };
    Layout layOut(QPagedPaintDevice& device);
    // Lays the report out and paints its pages, the body between the page header and footer;
    // gives the page count. Throws ReportError.
    int renderTo(QPagedPaintDevice& device);
    // Writes the report as PDF; false with the reason in *error.
    bool exportPdf(const QString& path, QString* error = nullptr);
    // The report's name as its template gives it (its <title>), else `name`: what a preview
    // and a printed file are titled with.
    QString title() const;

    // The print preview (print and PDF from there); a template error is shown as a message.
    void showPreview(QWidget* parent);
    // The template editor with a live preview; saves to fileName.
    void showDesigner(QWidget* parent);
    // The designer in report design mode, else the preview.
    void show(QWidget* parent, bool designMode);

  private:
    std::map<QString, db::Recordset> datasets_;  // key: lower-case name
    std::map<QString, db::Value> variables_;     // key: lower-case name
    DatasetSource source_;
    QString header_, footer_;
    bool landscape_ = false;
    QString expandWith(Expander& ex);
    std::unique_ptr<QTextDocument> build(QPagedPaintDevice& device, qreal& headerH, qreal& footerH);
    friend class Expander;
};

// The folder "Report/<sub>/" beside the program (or under the root a test set).
QString ReportFolder(const QString& sub);

// The main window's report design mode ("ReportDesign").
bool ReportDesignMode();
void SetReportDesignMode(bool on);

}  // namespace dorvik::desktop::reports
