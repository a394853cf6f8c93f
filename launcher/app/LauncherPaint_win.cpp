/*
 * Paints the main window by assembling a snapshot of the panel's status, fades, button rectangles,
 * images and fonts, then handing it to the panel drawing code. The status is read once per paint,
 * and the button rectangles are derived from that same snapshot.
 */
#include "launcher/app/LauncherPaint_win.h"

#include "launcher/app/LauncherState_win.h"
#include "launcher/app/PanelDrawing_win.h"

namespace {

PanelView CurrentPanelView() {
    PanelView view;
    // Every field the painter reads comes from this one snapshot, so the status and button choice
    // cannot disagree within a single paint.
    view.status = ReadPanelStatus();
    view.actionFade = ActionFade;
    view.exitFade = ExitFade;
    // The button rectangles follow the same ReadyToPlay as the rest of this paint.
    const PixelRect action = ComputeActionButtonRect(
        ImageSizeOf(LauncherImage(view.status.ReadyToPlay ? RYN_START_BUTTON_IMAGE : RYN_UPDATE_BUTTON_IMAGE)));
    const PixelRect exit = ComputeExitButtonRect(action, ImageSizeOf(LauncherImage(RYN_EXIT_BUTTON_IMAGE)));
    view.actionButton = RECT{action.left, action.top, action.right, action.bottom};
    view.exitButton = RECT{exit.left, exit.top, exit.right, exit.bottom};
    return view;
}

PanelImages CurrentPanelImages() {
    PanelImages images;
    for (int index = 0; index < RYN_PANEL_IMAGE_COUNT; ++index) {
        // The slot order matches LauncherImage's indexing, resource number minus
        // RYN_FIRST_PANEL_IMAGE. An image that failed to load stays null here.
        images.images[index] = LauncherImage(RYN_FIRST_PANEL_IMAGE + index);
    }
    return images;
}

}  // namespace

void PaintLauncher(HWND window) {
    // LauncherFonts may be null when the font collection could not be created, and is passed on as
    // it is.
    PaintPanelToWindow(window, CurrentPanelView(), CurrentPanelImages(), LauncherFonts.get());
}
