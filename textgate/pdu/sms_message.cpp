#include "textgate/pdu/sms_message.h"
