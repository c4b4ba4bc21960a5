// The reference lists every screen reads (zones, tariffs, users, order states...), loaded at
// start and after a connection is restored, and the database's version.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <string>

#include "desktop/core/base/current_instance.h"
#include "platform/db/recordset.h"

namespace dorvik::db {
class Connection;
}

namespace dorvik::desktop {

// The sounds the office plays for a new SMS and for the phone line's calls.
struct TSoundsRecord {
    bool SoundNewSMSEnabled = false;
    QString SoundNewSMS;
    bool SoundNewSMSBeep = false;
    QString SIPRingInWaveFileName;
    QString SIPRingInWaveFileName2;
    QString SIPRingOutWaveFileName;
    QString SIPDisconnectFileName;
};

class TReferenceLists : public CurrentInstance<TReferenceLists> {
  public:
    TReferenceLists();
    ~TReferenceLists();
    TReferenceLists(const TReferenceLists&) = delete;
    TReferenceLists& operator=(const TReferenceLists&) = delete;

    using Loader = std::function<db::Recordset(db::Connection&)>;
    // A reference list by its component name ("Zone", "P_Rates", "Users"...); empty when not loaded.
    db::Recordset& ref(const std::string& name);
    bool refOpen(const std::string& name) const { return refs_.count(name) != 0; }
    void reopenRef(const std::string& name);
    // Reads a list and keeps its loader for reopenRef.
    void load(const std::string& name, Loader loader);

    bool LoadServerProperties();
    bool LoadReferenceData();
    // Each step of LoadReferenceData is told here (the loading window's line).
    std::function<void(const QString& text)> onStep;

    std::string DBVERText;       // the database version, "неизвестно" for an empty table
    std::string ProductVersion;  // the client version the database expects
    TSoundsRecord sounds;

  private:
    std::map<std::string, db::Recordset> refs_;
    std::map<std::string, Loader> loaders_;
    void step(const QString& text) {
        if (onStep)
            onStep(text);
    }
};

// The reference lists of the data module in force.
TReferenceLists& Refs();

}  // namespace dorvik::desktop
