#include "framework/PlimvexVersion.h"
