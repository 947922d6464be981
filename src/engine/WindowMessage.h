#pragma once

// Events of the main window, with their fixed numbers. Engine callbacks,
// worker threads and windows post them; the main window handles them in the
// order they were posted.
enum WindowMessage : int {
    UM_REFRESH_STATUS = 1282,
    UM_NOTIFYICON = 1283,
    UM_SETTINGS_APPLY = 1284,
    UM_ON_INCOMING_CALL = 1285,
    UM_CALL_ANSWER = 1286,
    UM_CALL_HANGUP = 1287,
    UM_CALL_TAB_CHECK = 1288,
    UM_OPEN_ACCOUNT = 1289,
    UM_ON_REG_STATE = 1290,
    UM_ON_CALL_STATE = 1291,
    UM_ON_CALL_TRANSFER_STATUS = 1292,
    UM_ON_MWI_INFO = 1293,
    UM_ON_CALL_MEDIA_STATE = 1294,
    UM_ON_BUDDY_STATE = 1297,
    UM_PLAY_SOUND = 1298,
    UM_STOP_SOUND = 1299,
    UM_SET_STATUS_TEXT = 1300,
    UM_REFRESH_LEVELS = 1301,
    UM_USERS_DIRECTORY = 1302,
    UM_CLOSE_TAB = 1319,
    UM_DBLCLICK_TAB = 1320,
    UM_TAB_ACTION = 1321,
    UM_UPDATE_CHECKER_LOADED = 1322,
    // Engine events beyond the fixed set.
    UM_ON_DTMF_DIGIT = 1340,      // wParam: call id, lParam: the digit's character
    UM_ON_RECORDING_DONE = 1341,  // wParam: call id, text: the finished WAV file
    UM_ON_CALL_REFER = 1342,      // wParam: call id, text: the Refer-To address
    UM_ON_CALL_REPLACED = 1343,   // wParam: the replaced call's id, lParam: the new call's id
};
