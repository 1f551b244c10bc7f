#pragma once

// One sort direction shared by the column-click sorting of the result list,
// the library list and the play list: every click reverses the next one.
extern bool g_bSortToggle;
