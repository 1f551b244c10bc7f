/*
 * Holds the one sort direction shared by the lists, starting true.
 */
#include "SortToggle.h"

bool g_bSortToggle = true;
