// The database layer in one include.
#pragma once

#include "platform/db/call.h"
#include "platform/db/catalogue.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/schema.h"
#include "platform/db/value.h"
