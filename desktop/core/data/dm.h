// The data module: makes the program's database connection, session, reference lists and
// interface language (each in a header of its own) and ties the connection's reload to the
// lists and rights. A screen includes the service it uses, not this.
#pragma once

#include <memory>

#include "desktop/core/base/current_instance.h"

namespace dorvik::desktop {

class TDbLink;
class TUserSession;
class TReferenceLists;
class TLanguage;

class TDM : public CurrentInstance<TDM> {
  public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

  private:
    std::unique_ptr<TDbLink> link_;
    std::unique_ptr<TUserSession> session_;
    std::unique_ptr<TReferenceLists> refs_;
    std::unique_ptr<TLanguage> language_;
};

}  // namespace dorvik::desktop
