#pragma once
// The launcher's resource numbers, for its resource scripts and its code alike (plain
// definitions, which the resource compiler reads too).

// The lower panel's artwork: RCDATA resources holding PNG files, in this order.
#define RYN_PANEL_IMAGE 101
#define RYN_START_BUTTON_IMAGE 102
#define RYN_START_BUTTON_HOVER_IMAGE 103
#define RYN_UPDATE_BUTTON_IMAGE 104
#define RYN_UPDATE_BUTTON_HOVER_IMAGE 105
#define RYN_EXIT_BUTTON_IMAGE 106
#define RYN_EXIT_BUTTON_HOVER_IMAGE 107
#define RYN_VERSION_ICON_IMAGE 108
#define RYN_DOWNLOAD_ICON_IMAGE 109
#define RYN_STATUS_ICON_IMAGE 110
#define RYN_FIRST_PANEL_IMAGE RYN_PANEL_IMAGE
#define RYN_PANEL_IMAGE_COUNT 10

// The launcher's own fonts: RCDATA resources holding TrueType files, in this order.
#define RYN_QUICKSAND_REGULAR_FONT 201
#define RYN_NUNITO_REGULAR_FONT 202
#define RYN_RUBIK_REGULAR_FONT 203
#define RYN_RUBIK_MEDIUM_FONT 204
#define RYN_RUBIK_BOLD_FONT 205
#define RYN_FIRST_FONT RYN_QUICKSAND_REGULAR_FONT
#define RYN_LAST_FONT RYN_RUBIK_BOLD_FONT
