// The main window's navigation actions, declared once: name (also the rights key and the
// tree's inner name), category, caption, shortcut and the prefix of the log line each
// handler writes. The main window builds its action list from this table at start; an
// action whose screen is not built yet stays listed and disabled until a registration
// function wires it.
#pragma once

#include <QString>
#include <vector>

namespace dorvik::desktop {

struct ActionDecl {
    const char* name;
    const char* category;  // "" for none
    const char* caption;
    const char* shortcut;  // "" for none
    // nullptr: "TMainForm." + name + ":"; "": the handler writes no log line.
    const char* logName;
    // A flip action (report design mode, side panels).
    bool checkable = false;
};

const std::vector<ActionDecl>& MainActionTable();
const ActionDecl* FindActionDecl(const QString& name);
// The log line's prefix of a declared action; empty for one that writes none.
QString ActionLogName(const ActionDecl& decl);

}  // namespace dorvik::desktop
