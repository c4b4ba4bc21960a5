// The interface language: "ru" is the built-in Russian; any other name loads
// languages/<name>.lng beside the program.
#pragma once

#include <QString>
#include <map>

#include "desktop/core/base/current_instance.h"

namespace dorvik::desktop {

class TLanguage : public CurrentInstance<TLanguage> {
  public:
    void LoadLanguage(const QString& name, const QString& programDir);
    // A text of the interface in the language in force.
    QString Tr(const QString& original) const;

  private:
    std::map<QString, QString> translations_;
};

// The language of the data module in force.
TLanguage& Language();

}  // namespace dorvik::desktop
