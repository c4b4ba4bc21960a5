#include "textgate/pdu/pdu_codec.h"
