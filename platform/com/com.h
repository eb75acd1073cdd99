#pragma once
// Everything of the COM layer.
#include "platform/com/connpoint.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/server.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
