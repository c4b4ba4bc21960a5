// The error report: a form post to the maker's error-report server.
#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace dorvik::desktop {

// Posts the fields, in their order, as application/x-www-form-urlencoded. Nothing is
// posted to an empty address (false, with the reason). A transport failure or an HTTP
// error status gives false and the reason.
bool PostForm(const QString& url, const std::vector<std::pair<QString, QString>>& fields, QString& error);

}  // namespace dorvik::desktop
