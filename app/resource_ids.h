#pragma once

// Icon groups: the program's icon and a second one.
#define IDI_PROGRAM 107
#define IDI_SECONDARY 108
