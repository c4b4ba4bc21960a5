#include "desktop/core/data/dm.h"

#include "desktop/core/data/connection.h"
#include "desktop/core/data/language.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"

namespace dorvik::desktop {

TDM::TDM()
    : link_(std::make_unique<TDbLink>()),
      session_(std::make_unique<TUserSession>()),
      refs_(std::make_unique<TReferenceLists>()),
      language_(std::make_unique<TLanguage>()) {
    // A connection opened again reloads the lists and rights before the program goes on.
    link_->reload = [this] {
        refs_->LoadReferenceData();
        session_->LoadUserRights();
    };
}

TDM::~TDM() = default;

}  // namespace dorvik::desktop
