// The two telephony panels of the main window's left panel.
#pragma once

#include "desktop/telephony/sip_panel.h"
#include "desktop/telephony/sp_record_panel.h"
