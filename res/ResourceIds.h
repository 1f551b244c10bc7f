#pragma once

// Dialog, icon, cursor, menu, control, command and message numbers. Each
// widget's object name is its control id, so tests and tools find it by number.

namespace Res {

// Dialog templates.
enum DialogId : int {
    IDD_ABOUTBOX = 100,
    IDD_MAIN = 102,
    IDD_SAVE = 106,
    IDD_SETTINGS = 107,
    IDD_PROXY = 111,
};

// Icons and cursors.
enum IconId : int {
    IDR_MAINFRAME = 128,
    IDI_STATE_STOPPED = 132,
    IDI_LOCAL_MUSIC = 133, // also the trees' roots, categories and charts
    IDI_WEB_PAGE = 136,
    IDI_TOPIC = 137,         // also a chart's songs
    IDC_CURSOR_HSPLIT = 138, // over the horizontal bar
    IDC_CURSOR_VSPLIT = 139, // over the vertical bar
    IDI_SEARCH = 140,
    IDI_ABOUT = 141,
    IDI_STOP = 142,
    IDI_DOWNLOAD = 143,
    IDI_HELP = 144,
    IDI_EXIT = 145,
    IDI_AUDITION = 146,
    IDI_WEB = 147,
    IDI_MORE = 148,
    IDI_SETTINGS = 149,
    IDI_NOTICE_LINK = 150,
    IDI_OPEN = 164,
    IDI_LOOP = 165,
    IDI_ARTIST_INDEX = 167,
    IDI_HEADER = 170,
    IDI_ALBUM_INDEX = 171,
    IDI_GENRE_INDEX = 172,
    IDI_ADD_PLAY = 173,
    // Row images 0..5 of the result and download lists: queued, downloading,
    // completed, failed, a search result, stopped.
    IDI_STATE_DONE = 200,
    IDI_STATE_FAILED = 201,
    IDI_STATE_DOWNLOADING = 202,
    IDI_STATE_QUEUED = 203,
    IDC_CURSOR_HAND = 249, // over a link text
    IDI_SEARCH_RESULT = 898,
};

// Context menus of the result and download lists.
enum MenuId : int {
    IDR_RESULT_MENU = 131,
    IDR_DOWNLOAD_MENU = 132,
};

// Controls of the main window and of its About dialog.
enum ControlId : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDC_TRAY_ICON = 105,
    IDC_TAB = 125,
    IDC_STATUS = 1002,
    IDC_DOWNLOAD = 1004,
    IDC_SEARCH = 1009,
    IDC_RESULT_LIST = 1011,
    IDC_DOWNLOAD_LIST = 1012,
    IDC_ABOUT_HOMEPAGE = 1012,
    IDC_AUDITION = 1013,
    IDC_ABOUT_MAIL = 1013,
    IDC_HELP = 1014,
    IDC_ABOUT = 1015,
    IDC_SETTINGS = 1016,
    IDC_WEB_VIEW = 1017,
    IDC_TYPE_MP3 = 1019,
    IDC_TYPE_RM = 1020,
    IDC_EXIT = 1021,
    IDC_STOP = 1022,
    IDC_KEYWORD = 1023,
    IDC_TYPE_WMA = 1024,
    IDC_TYPE_RING = 1025,
    IDC_CHART_TREE = 1026,
    IDC_TYPE_LYRICS = 1027,
    IDC_TYPE_ALL = 1031,
    IDC_LIBRARY_LIST = 1033,
    IDC_PLAY_LIST = 1034,
    IDC_LIBRARY_TREE = 1035,
    IDC_PLAYER_OPEN = 1036,
    IDC_PLAYER_ADD = 1037,
    IDC_PLAYER_LOOP = 1038,
    IDC_PLAYER_STOP = 1039,
    IDC_EDIT_INFO = 1040,
    IDC_TYPE_LABEL = 1041,
    IDC_BUTTON1 = 1045,
    IDC_MORE = 1057,
    IDC_SEARCH_BROWSER = 123456,
    IDC_WEB_BROWSER = 123457,
    IDC_PLAYER = 246799,
    IDC_ACTIVE_MOVIE = 2467997,
};

// Menu and system-menu commands.
enum CommandId : int {
    IDM_ABOUTBOX = 16,
    ID_AUDITION = 32771,
    ID_OPEN_DOWNLOAD_FOLDER = 32772,
    ID_COPY_DOWNLOADS_TO = 32773,
    ID_MOVE_DOWNLOADS_TO = 32774,
    ID_DELETE_DOWNLOADS = 32775,
    ID_EXPORT_RESULTS = 32776,
    ID_DOWNLOAD_RESULTS = 32777,
    ID_STOP_DOWNLOADS = 32778,
    ID_RESTART_DOWNLOADS = 32780,
    ID_COPY_DOWNLOAD_URLS = 32781,
    ID_COPY_RESULT_URLS = 32782,
    ID_SELECT_ALL_RESULTS = 32783,
    ID_SELECT_ALL_DOWNLOADS = 32791,
};

// Messages posted to the main window.
enum MessageId : int {
    WM_TRAY_NOTIFY = 0x46D,
    WM_DOWNLOAD_PART_ENDED = 0x46F,
    WM_DOWNLOAD_JOB_ENDED = 0x471,
};

// The main window's one timer.
constexpr int kMainTimerId = 1;
constexpr int kMainTimerPeriodMs = 200;

} // namespace Res
