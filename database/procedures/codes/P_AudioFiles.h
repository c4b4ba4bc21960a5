// The operation codes (@R) of P_AudioFiles, shared by the procedure and its callers.
// The audio library, the voice robot's patterns with their played entries, and the phrases
// describing cars and order states.
#pragma once

namespace dorvik::proc::P_AudioFiles {

enum Code : int {
    // the library
    List = 1,           // the recordings, by name
    Add = 2,            // a recording chosen by the operator
    FileBody = 3,       // a recording's sound
    Save = 4,           // a recording's name and the number it says
    ReplaceBody = 5,    // a recording's sound replaced
    Delete = 6,         // a recording, out of every pattern and phrase list too
    DeleteAll = 7,      // the whole library; patterns keep their spoken values
    AddFromFolder = 8,  // a recording loaded from a folder, never a number word
    UsedBy = 9,         // a pattern, state or car using a recording, NULL when unused
    // the voice robot's patterns
    Patterns = 100,          // the patterns
    NewOutgoing = 101,       // a new outgoing pattern
    SaveOutgoing = 102,      // an outgoing pattern's settings
    DeletePattern = 103,     // a pattern with its entries
    Entries = 104,           // a pattern's entries in play order
    AddEntry = 105,          // an entry at the end of a pattern
    DeleteEntry = 106,       // an entry; the rest closes up
    EntryUp = 107,           // an entry one place earlier
    EntryDown = 108,         // an entry one place later
    NewConnection = 109,     // a new connection pattern, one of each kind at most
    SaveConnection = 110,    // a connection pattern's settings
    NewIncoming = 301,       // a new incoming pattern
    SaveIncoming = 302,      // an incoming pattern's settings
    NextPatterns = 303,      // patterns a call can go on to: incoming and outgoing
    IncomingPatterns = 304,  // the incoming patterns
    // the phrases describing a car
    CarPhrases = 204,       // a car's phrases in order
    AddCarPhrase = 205,     // a phrase at the end of a car's list
    DeleteCarPhrase = 206,  // a car's phrase; the rest closes up
    CarPhraseUp = 207,      // a car's phrase one place earlier
    CarPhraseDown = 208,    // a car's phrase one place later
    // the phrases of order states
    StatePhrases = 400,       // a state's phrases in order
    AddStatePhrase = 401,     // a phrase at the end of a state's list
    DeleteStatePhrase = 402,  // a state's phrase
    StatePhraseUp = 403,      // a state's phrase one place earlier
    StatePhraseDown = 404,    // a state's phrase one place later
};

}  // namespace dorvik::proc::P_AudioFiles

namespace proc = dorvik::proc;
