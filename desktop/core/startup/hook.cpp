/*
 * Writes one log line that names the hook which no module has filled.
 */
#include "desktop/core/startup/hook.h"

#include <QString>

#include "desktop/core/base/k_map.h"

namespace dorvik::desktop {

void ReportMissingHook(const char* name) {
    LogLine(QStringLiteral("No module offers ") + QString::fromLatin1(name));
}

}  // namespace dorvik::desktop
