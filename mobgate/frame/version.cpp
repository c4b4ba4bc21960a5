/*
 * Keeps the process's one version text, changeable through the returned reference.
 */
#include "mobgate/frame/version.h"

namespace mobgate {

std::string& VersionText() {
    static std::string version = "1.6.2";
    return version;
}

}  // namespace mobgate
