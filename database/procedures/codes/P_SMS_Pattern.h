// The operation codes (@R) of P_SMS_Pattern, shared by the procedure and its callers.
// Message templates and the SMS channels the SMS service sends and receives through.
#pragma once

namespace dorvik::proc::P_SMS_Pattern {

enum Code : int {
    Templates = 1,       // the message templates
    ChangeTemplate = 2,  // a template changed
    AddTemplate = 3,     // a new template; its key comes back
    DeleteTemplate = 4,  // a template deleted unless an order-state binding sends it
    TemplateTypes = 5,   // the template types
    Channels = 6,        // the SMS channels in the order the SMS service loads them
    ChangeChannel = 7,   // a channel changed
    AddChannel = 8,      // a new channel after the list's current one
    ChannelUp = 10,      // a channel moved one place up
    ChannelDown = 11,    // a channel moved one place down
};

}  // namespace dorvik::proc::P_SMS_Pattern

namespace proc = dorvik::proc;
