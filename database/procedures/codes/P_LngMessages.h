// The operation codes (@R) of P_LngMessages, shared by the procedure and its callers.
// Reply texts of the drivers' server, edited per language in the translation window.
#pragma once

namespace dorvik::proc::P_LngMessages {

enum Code : int {
    List = 1,   // every message with its Russian text, or the first language's that has one
    Names = 2,  // the names of the messages
    Save = 3,   // a message's text in one language, added or changed
    Texts = 4,  // one message's text in each language
};

}  // namespace dorvik::proc::P_LngMessages

namespace proc = dorvik::proc;
