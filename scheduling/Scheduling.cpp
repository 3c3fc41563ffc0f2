#include "scheduling/Scheduling.h"

void RegisterSchedulingWindows() {}
