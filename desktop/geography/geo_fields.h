// The field table of the geography cards: each card declares its fields (name, caption,
// kind) and one helper builds the editors, fills them from a list row and reads them back.
#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

#include "platform/db/value.h"

class QFormLayout;
class QWidget;

namespace dorvik::desktop {

class ListFrame;

enum class GeoFieldKind { Text, Int, Real, Money, Pick };

struct FieldDecl {
    std::string name;  // the list's column and, with "@" before it, the call parameter
    QString caption;
    GeoFieldKind kind = GeoFieldKind::Text;
    int maxLength = 0;  // text
    int decimals = 6;   // real
};

class FieldTable {
public:
    // Builds one editor per field into the form.
    void build(QWidget* owner, QFormLayout* form, std::vector<FieldDecl> fields);
    QWidget* editor(const std::string& name) const;
    // A pick list's entries: the first one, empty, stands for none.
    void setChoices(const std::string& name, const std::vector<std::pair<long long, QString>>& choices);
    void set(const std::string& name, const db::Value& v);
    db::Value get(const std::string& name) const;
    QString text(const std::string& name) const;
    double number(const std::string& name) const;
    // Every field from the current row of a list, by the field's name.
    void fill(const ListFrame& list);
    void setReadOnly(bool on);

private:
    std::vector<FieldDecl> fields_;
    std::map<std::string, QWidget*> editors_;
    const FieldDecl* decl(const std::string& name) const;
};

}  // namespace dorvik::desktop
